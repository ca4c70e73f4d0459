// The file dialogs tell a file's type by its name alone: a file whose contents never end (/proc's)
// must not be read to guess its type.

#include <QDir>
#include <QFileIconProvider>
#include <QTemporaryDir>
#include <QtTest>

#include "gui/dialogs.h"
#include "support/files.h"

using namespace nemu;

class FileDialogsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void types_come_from_names_alone()
    {
        QTemporaryDir dir;
        // A PDF by its contents, without a name that says so: Qt's own provider reads it.
        const QString unnamed = nemu::testing::write_in(dir, QStringLiteral("noext"), "%PDF-1.4\n");
        QVERIFY(QFileIconProvider().type(QFileInfo(unnamed)).contains(QStringLiteral("PDF")));
        const NameOnlyIconProvider icons;
        QCOMPARE(icons.type(QFileInfo(unnamed)), QStringLiteral("ファイル"));
        QCOMPARE(icons.type(QFileInfo(dir.path())), QStringLiteral("フォルダー"));
        // A name that says what the file is still gives its type.
        const QString named = nemu::testing::write_in(dir, QStringLiteral("a.pdf"), "not read");
        QVERIFY(icons.type(QFileInfo(named)) != QStringLiteral("ファイル"));
        QVERIFY(!icons.icon(QFileInfo(unnamed)).isNull());
    }
};

QTEST_MAIN(FileDialogsTest)
#include "test_file_dialogs.moc"
