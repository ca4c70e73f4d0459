// Files written at a path the user chose never go over the program's own files, whatever name
// leads to them.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

#include "history/own_files.h"
#include "support/files.h"

using namespace nemu;
using namespace nemu::testing;

// Each test function runs on a fresh scratch tree: data holds the history and the files beside it,
// bin the shipped files, and mine the user's own files and links.
class OwnFilesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init();
    void refuses_the_programs_own_files_data();
    void refuses_the_programs_own_files();
    void writes_other_files_whole();

private:
    // Held by pointer so that init can replace it before every test and every data row; the
    // replaced folder is removed along with everything in it.
    std::unique_ptr<QTemporaryDir> dir_;
    QString data_; // the user's folder: loto6.dat and what belongs to it
    QString program_; // the program's folder: the shipped files
    QString path(const QString& name) const { return dir_->filePath(name); }
};

void OwnFilesTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("data")));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("bin")));
    QVERIFY(QDir(dir_->path()).mkpath(QStringLiteral("mine")));
    // The history's own path, not its folder; own_file_at and write_chosen_file take it together
    // with the program's folder.
    data_ = path(QStringLiteral("data/loto6.dat"));
    program_ = path(QStringLiteral("bin"));
    // Each file holds "kept " and its own name, so a later comparison shows whether that very file
    // was touched.
    for (const char* name :
         {"data/loto6.dat", "data/nemuralto.db", "data/nemuralto.db-wal", "data/loto6-prizes.csv",
          "bin/loto6-prizes.csv", "bin/help.htm", "bin/nemuralto-cli", "mine/loto6.dat", "mine/old.csv"})
        QVERIFY(write_bytes(path(QString::fromLatin1(name)), QByteArray("kept ") + name));
    QVERIFY(QFile::link(data_, path(QStringLiteral("mine/link.csv"))));
    // A hard link shares the history's contents under a name that no path arithmetic leads back to
    // data.
    QVERIFY(::link(QFile::encodeName(data_).constData(), QFile::encodeName(path("mine/hard.csv")).constData()) == 0);
    // A link to a lock that is not there while nobody writes.
    QVERIFY(QFile::link(path(QStringLiteral("data/loto6.dat.lock")), path(QStringLiteral("mine/lock.csv"))));
}

void OwnFilesTest::refuses_the_programs_own_files_data()
{
    QTest::addColumn<QString>("target"); // under the scratch folder
    QTest::addColumn<QString>("what");
    const QString history = QStringLiteral("抽選データ");
    const QString record = QStringLiteral("予想と購入の記録");
    const QString facts = QStringLiteral("当せん口数・賞金");
    QTest::newRow("history") << "data/loto6.dat" << history;
    // Goes up out of mine and through a dot, ending at the same history file.
    QTest::newRow("history by another path") << "mine/../data/./loto6.dat" << history;
    QTest::newRow("symbolic link to the history") << "mine/link.csv" << history;
    QTest::newRow("hard link to the history") << "mine/hard.csv" << history;
    QTest::newRow("record") << "data/nemuralto.db" << record;
    QTest::newRow("record's WAL") << "data/nemuralto.db-wal" << record;
    // Absent from the scratch tree, so the refusal here must come from the name beside the record
    // rather than from an existing file.
    QTest::newRow("record's shared memory, not there yet") << "data/nemuralto.db-shm" << record;
    QTest::newRow("lock, not there yet") << "data/loto6.dat.lock" << QStringLiteral("抽選データのロック");
    QTest::newRow("link to the lock") << "mine/lock.csv" << QStringLiteral("抽選データのロック");
    QTest::newRow("facts beside the history") << "data/loto6-prizes.csv" << facts;
    QTest::newRow("shipped facts") << "bin/loto6-prizes.csv" << facts;
    QTest::newRow("help") << "bin/help.htm" << QStringLiteral("ヘルプ");
    QTest::newRow("the program") << "bin/nemuralto-cli" << QStringLiteral("このプログラム");
}

void OwnFilesTest::refuses_the_programs_own_files()
{
    QFETCH(QString, target);
    QFETCH(QString, what);
    const QString at = path(target);
    // Existence and contents are taken before the attempt so that a refused write is shown to
    // neither create nor alter the target.
    const bool existed = QFileInfo::exists(at);
    const QByteArray before = bytes_of(at);
    const std::optional<OwnFile> own = own_file_at(at, data_, program_);
    QVERIFY(own);
    QCOMPARE(own->what, what);
    const Refusal written = write_chosen_file(at, QByteArray("draw,date\r\n"), data_, program_);
    QVERIFY(!written.ok());
    QCOMPARE(written.error(),
             what + QStringLiteral("のファイルには書き出せません。別のファイル名を指定してください。"));
    QCOMPARE(QFileInfo::exists(at), existed);
    QCOMPARE(bytes_of(at), before);
    // For the link rows the target is not the history's own path, so the history is checked by its
    // own name too.
    QCOMPARE(bytes_of(data_), QByteArray("kept data/loto6.dat"));
}

void OwnFilesTest::writes_other_files_whole()
{
    // A file of the same name elsewhere, an existing file of the user's and a new one are written.
    for (const char* name : {"mine/loto6.dat", "mine/old.csv", "mine/new.csv", "mine/nemuralto.db"}) {
        const QString at = path(QString::fromLatin1(name));
        QVERIFY2(!own_file_at(at, data_, program_), name);
        QVERIFY2(write_chosen_file(at, "new", data_, program_).ok(), name);
        // Written in full: the old contents of an existing file are replaced, not appended to.
        QCOMPARE(bytes_of(at), QByteArray("new"));
    }
    // Nothing to write, or a folder in the way: refused, and nothing is left behind.
    QVERIFY(!write_chosen_file(path(QStringLiteral("mine/empty.csv")), {}, data_, program_).ok());
    const Refusal folder = write_chosen_file(path(QStringLiteral("mine")), "new", data_, program_);
    QCOMPARE(folder.error(), QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。"));
    // Init left four regular files here; with new.csv and nemuralto.db that makes six, so neither
    // the empty write nor the folder write left a file behind.
    QCOMPARE(QDir(path(QStringLiteral("mine"))).entryList(QDir::Files).size(), 6);
}

QTEST_GUILESS_MAIN(OwnFilesTest)
#include "test_own_files.moc"
