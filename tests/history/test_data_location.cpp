// Where the draw history lives: beside a program whose folder can be written, else in the user's
// data folder, made once from the shipped history.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include "base/messages.h"
#include "history/data_location.h"
#include "history/draw_file.h"
#include "support/fixtures.h"

using namespace nemu;
using nemu::testing::real_history;

namespace {

// Creates the parent folders first so that a file can be placed under home/.local/share or
// usr/share. The mkpath result is ignored, so a folder that cannot be made shows up as a failed
// open. Returns true only if the whole byte array was written.
bool write(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A file that cannot be opened reads as an empty array. The checks therefore compare a missing
// file as empty rather than failing inside the helper.
QByteArray read(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Which history a file holds, by its last draw: beside 300, user 450, shipped 900; -1 damaged.
int loaded_draw_count(const QString& path)
{
    // Any result other than Loaded counts as -1, a missing file as well as a damaged one. The rows
    // "build folder without its file" and "installed, only looking" expect -1 for a file that was
    // never written.
    DrawHistory h;
    return load_draw_file(h, path) == LoadResult::Loaded ? h.draw_count : -1;
}

} // namespace

// Checks locate_draw_data through one data-driven test that lays out a fake install tree per row,
// plus one check of user_data_folder against HOME.
class DataLocationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rule_data();
    void rule();
    void user_folder_follows_the_home_folder();
};

// The first five columns set up the tree, make is passed through as MakeUserFile, and the last
// four are the expected DataLocation fields and the history that its data_path loads.
void DataLocationTest::rule_data()
{
    QTest::addColumn<bool>("beside"); // a loto6.dat beside the program
    QTest::addColumn<bool>("shipped"); // <prefix>/share/nemuralto/loto6.dat
    QTest::addColumn<bool>("program_read_only");
    QTest::addColumn<QByteArray>("user_file"); // already in the user's folder; empty: none
    QTest::addColumn<bool>("user_blocked"); // the user's folder cannot be created
    QTest::addColumn<bool>("make");
    QTest::addColumn<bool>("in_user_folder");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("read_only");
    QTest::addColumn<int>("loads"); // draw_count of the file to load; -1 damaged

    // A 450-draw history marks the user's own file, so it can be told apart from the 300 beside
    // the program and the 900 that is shipped.
    const QByteArray older = encode_draw_file(real_history(450));
    QByteArray damaged = older;
    // Overwrites the single byte at index 483 (48 * 10 + 3) so that loading fails; the "damaged
    // user file" row expects -1 from it.
    damaged[48 * 10 + 3] = '7';

    // A beside file wins while the program folder is writable, even with a shipped history
    // present: it loads 300 and nothing is created.
    QTest::newRow("writable program folder")
        << true << true << false << QByteArray() << false << true << false << false << false << 300;
    QTest::newRow("portable copy, nothing shared")
        << true << false << false << QByteArray() << false << true << false << false << false << 300;
    // With neither file and a writable program folder, the data path still points beside the
    // program, at a file that does not exist.
    QTest::newRow("build folder without its file")
        << false << false << false << QByteArray() << false << true << false << false << false << -1;
    // With no beside file and a shipped history present, the user folder is chosen and filled with
    // a byte copy of the shipped 900 draws.
    QTest::newRow("installed, first start")
        << false << true << false << QByteArray() << false << true << true << true << false << 900;
    // A read-only program folder ignores its beside file (300) and moves to the user folder, which
    // is made from the shipped 900.
    QTest::newRow("read-only program folder, first start")
        << true << true << true << QByteArray() << false << true << true << true << false << 900;
    // Without MakeUserFile::Yes the user path is reported but not created, so it loads as -1.
    QTest::newRow("installed, only looking")
        << false << true << false << QByteArray() << false << false << true << false << false << -1;
    // An existing user file is kept even though the shipped history holds more draws.
    QTest::newRow("user file kept, shipped one newer")
        << false << true << false << older << false << true << true << false << false << 450;
    // When the user folder cannot be made, the shipped file itself is loaded, read-only, and a
    // write error is reported.
    QTest::newRow("user folder not creatable")
        << false << true << false << QByteArray() << true << true << true << false << true << 900;
    QTest::newRow("damaged user file") << false << true << false << damaged << false << true << true << false << false
                                       << -1;
    QTest::newRow("installed without a shipped history")
        << false << false << true << QByteArray() << false << true << true << false << false << -1;
}

void DataLocationTest::rule()
{
    QFETCH(bool, beside);
    QFETCH(bool, shipped);
    QFETCH(bool, program_read_only);
    QFETCH(QByteArray, user_file);
    QFETCH(bool, user_blocked);
    QFETCH(bool, make);
    QFETCH(bool, in_user_folder);
    QFETCH(bool, created);
    QFETCH(bool, read_only);
    QFETCH(int, loads);
    // Root ignores permission bits, so the read-only program folder could not be simulated.
    if (program_read_only && geteuid() == 0)
        QSKIP("root writes into a read-only folder");

    // Only bin and user are handed to locate_draw_data, so the expected shared path
    // (usr/share/nemuralto beside usr/bin) must be found from bin alone.
    QTemporaryDir tmp;
    const QString bin = tmp.filePath(QStringLiteral("usr/bin"));
    const QString shared = tmp.filePath(QStringLiteral("usr/share/nemuralto"));
    QVERIFY(QDir().mkpath(bin));
    if (beside)
        QVERIFY(write(bin + QStringLiteral("/loto6.dat"), encode_draw_file(real_history(300))));
    const QByteArray shipped_bytes = encode_draw_file(real_history(900));
    if (shipped)
        QVERIFY(write(shared + QStringLiteral("/loto6.dat"), shipped_bytes));
    // A folder under a plain file cannot be made, not even by root.
    QString user = tmp.filePath(QStringLiteral("home/.local/share/nemuralto"));
    // A plain file named share stands where a folder of the user path must go, so any mkpath below
    // it fails.
    if (user_blocked) {
        QVERIFY(write(tmp.filePath(QStringLiteral("home/.local/share")), "a file"));
    }
    if (!user_file.isEmpty())
        QVERIFY(write(user + QStringLiteral("/loto6.dat"), user_file));
    // Dropping the owner's write bit makes the program folder read-only for a non-root user.
    if (program_read_only)
        QVERIFY(QFile::setPermissions(bin, QFile::ReadOwner | QFile::ExeOwner));
    // Restores write permission so that QTemporaryDir can delete the tree. The guard is declared
    // after tmp, so it runs before tmp's destructor, and it also runs when a QVERIFY returns
    // early.
    const auto writable_again =
        qScopeGuard([&] { QFile::setPermissions(bin, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });

    const DataLocation where = locate_draw_data(bin, user, make ? MakeUserFile::Yes : MakeUserFile::No);

    QCOMPARE(where.in_user_folder, in_user_folder);
    QCOMPARE(where.created, created);
    QCOMPARE(where.read_only, read_only);
    QCOMPARE(loaded_draw_count(where.data_path), loads);
    const QString user_path = user + QStringLiteral("/loto6.dat");
    // In the program-folder case the help file stays relative and the user folder must not have
    // been created at all.
    if (!in_user_folder) {
        QCOMPARE(where.data_path, bin + QStringLiteral("/loto6.dat"));
        QCOMPARE(where.help_path, QStringLiteral("help.htm")); // the working directory, as ever
        QVERIFY(!QFileInfo::exists(user));
        return;
    }
    QCOMPARE(where.help_path, shared + QStringLiteral("/help.htm"));
    QCOMPARE(where.shipped_path, shared + QStringLiteral("/loto6.dat"));
    QVERIFY(!QFileInfo::exists(bin + QStringLiteral("/loto6.dat")) || beside); // nothing beside the program
    // If the user file cannot be written, data_path falls back to the shipped file, and error_path
    // names the user path that failed.
    if (read_only) {
        QCOMPARE(where.error, message::write_error());
        QCOMPARE(where.error_path, user_path);
        QCOMPARE(where.data_path, where.shipped_path);
        return;
    }
    QCOMPARE(where.error, QString());
    QCOMPARE(where.data_path, user_path);
    // A created file must be a byte copy of the shipped one. An existing user file must be
    // untouched. Otherwise, as with make off or no shipped history, no user file appears.
    if (created)
        QCOMPARE(read(user_path), shipped_bytes);
    else if (!user_file.isEmpty())
        QCOMPARE(read(user_path), user_file); // never replaced, damaged or older
    else
        QVERIFY(!QFileInfo::exists(user_path));
    // The shipped history is never written.
    if (shipped)
        QCOMPARE(read(shared + QStringLiteral("/loto6.dat")), shipped_bytes);

    // A second start finds the user's file and leaves it alone.
    if (created) {
        // Replaces the fresh copy with a 450-draw history and calls again without the third
        // argument. Expecting 450 shows that the existing user file is used over the shipped 900
        // and is not recreated.
        QVERIFY(write(user_path, encode_draw_file(real_history(450))));
        const DataLocation again = locate_draw_data(bin, user);
        QVERIFY(!again.created);
        QCOMPARE(loaded_draw_count(again.data_path), 450);
    }
}

void DataLocationTest::user_folder_follows_the_home_folder()
{
    QTemporaryDir home;
    // Changes HOME for the rest of the process. XDG_DATA_HOME is removed so that the HOME-based
    // .local/share location is what gets checked.
    qputenv("HOME", home.path().toLocal8Bit());
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(user_data_folder(), home.filePath(QStringLiteral(".local/share/nemuralto")));
}

// Runs under a QCoreApplication, since these tests need no GUI.
QTEST_GUILESS_MAIN(DataLocationTest)
#include "test_data_location.moc"
