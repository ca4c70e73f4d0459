// The help document names every entry of the main window's menus, as the menus show it.

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <QtTest>

#include "app/main_window.h"
#include "gui/session.h"

using namespace nemu;

namespace {

// The menus' texts as shown: "予想(&S)" reads "予想(S)".
void collect_texts(const QList<QAction*>& actions, QStringList& texts)
{
    for (QAction* a : actions) {
        if (a->isSeparator())
            continue;
        texts << a->text().remove(u'&');
        if (a->menu())
            collect_texts(a->menu()->actions(), texts);
    }
}

} // namespace

class HelpDocumentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_menu_entry_is_named();
};

void HelpDocumentTest::every_menu_entry_is_named()
{
    QFile file(QStringLiteral(NEMU_SOURCE_DIR "/data/help.htm"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString help = QString::fromUtf8(file.readAll());

    QTemporaryDir dir;
    Session session(dir.filePath(QStringLiteral("loto6.dat")));
    MainWindow main(session);
    QStringList texts;
    collect_texts(main.menuBar()->actions(), texts);
    QVERIFY(texts.size() > 20); // the menus were found

    QStringList missing;
    for (const QString& text : texts)
        if (!help.contains(text))
            missing << text;
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QStringLiteral(", "))));
}

QTEST_MAIN(HelpDocumentTest)
#include "test_help_document.moc"
