// Qt's own texts (the standard buttons, the save dialog) read in Japanese.

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/dialogs.h"

using namespace nemu;

namespace {

// Yes and No of a question box, and the save dialog's accept and cancel buttons.
QStringList standard_texts()
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("確認"), QStringLiteral("?"),
                    QMessageBox::Yes | QMessageBox::No);
    QFileDialog d(nullptr, QStringLiteral("保存"));
    d.setOption(QFileDialog::DontUseNativeDialog);
    d.setAcceptMode(QFileDialog::AcceptSave);
    auto* buttons = d.findChild<QDialogButtonBox*>();
    if (!buttons)
        return {};
    return {box.button(QMessageBox::Yes)->text(), box.button(QMessageBox::No)->text(),
            buttons->button(QDialogButtonBox::Save)->text(), buttons->button(QDialogButtonBox::Cancel)->text()};
}

const QStringList kEnglish{"&Yes", "&No", "&Save", "Cancel"};
const QStringList kJapanese{"はい(&Y)", "いいえ(&N)", "保存(&S)", "キャンセル"};

} // namespace

// The cases run in this order: the translation is not installed until the second.
class QtTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void missing_translation_is_harmless();
    void standard_texts_read_in_japanese();
};

void QtTextsTest::missing_translation_is_harmless()
{
    QTemporaryDir empty;
    QVERIFY(!install_qt_translations(empty.path()));
    QFile broken(empty.filePath(QStringLiteral("qtbase_ja.qm")));
    QVERIFY(broken.open(QIODevice::WriteOnly));
    broken.write("not a translation");
    broken.close();
    QVERIFY(!install_qt_translations(empty.path()));
    QCOMPARE(standard_texts(), kEnglish);
}

void QtTextsTest::standard_texts_read_in_japanese()
{
    QVERIFY2(install_qt_translations(qt_translations_directory()), qPrintable(qt_translations_directory()));
    QCOMPARE(standard_texts(), kJapanese);
    // Installing twice, or failing to install later, keeps the Japanese texts.
    QVERIFY(install_qt_translations(qt_translations_directory()));
    QVERIFY(!install_qt_translations(QStringLiteral("/nonexistent")));
    QCOMPARE(standard_texts(), kJapanese);
}

QTEST_MAIN(QtTextsTest)
#include "test_qt_texts.moc"
