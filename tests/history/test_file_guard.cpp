// The data file's lock and stamp: one writer at a time, a lock left by an ended process taken
// over, and a file changed behind a reader's back told from one that is still as read.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "history/draw_file.h"
#include "history/file_guard.h"
#include "support/files.h"
#include "support/fixtures.h"

using namespace nemu;
using nemu::testing::bytes_of;
using nemu::testing::real_history;
using nemu::testing::write_bytes;

class FileGuardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void one_writer_at_a_time()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("loto6.dat"));
        DataFileLock first(data);
        QCOMPARE(first.acquire(), DataFileLock::Result::kLocked);
        QVERIFY(QFile::exists(data + QStringLiteral(".lock")));

        DataFileLock second(data);
        QCOMPARE(second.acquire(std::chrono::milliseconds(200)), DataFileLock::Result::kBusy);
        first.release();
        QCOMPARE(second.acquire(std::chrono::milliseconds(200)), DataFileLock::Result::kLocked);
        second.release();
        QVERIFY(!QFile::exists(data + QStringLiteral(".lock")));
    }

    void lock_of_an_ended_process_is_taken_over()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("loto6.dat"));
        const QString lock_path = data_lock_path(data);

        // A lock file as this machine writes it, naming a process that has ended.
        QByteArray contents;
        {
            DataFileLock live(data);
            QCOMPARE(live.acquire(), DataFileLock::Result::kLocked);
            contents = bytes_of(lock_path);
        }
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForStarted());
        const qint64 pid = ended.processId();
        QVERIFY(ended.waitForFinished());
        contents = QByteArray::number(pid) + contents.mid(contents.indexOf('\n'));
        QVERIFY(write_bytes(lock_path, contents));

        // Taken over at once, though a live writer's lock would keep it waiting for 5 s.
        DataFileLock next(data);
        QCOMPARE(next.acquire(), DataFileLock::Result::kLocked);
    }

    // A writer killed inside QSaveFile's commit leaves the new file under a temporary name; the
    // next writer removes it once it holds the lock, and only what that write left.
    void leftovers_of_a_killed_write_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("noted");
        QTest::addColumn<bool>("there_before");
        QTest::addColumn<int>("made_after_s"); // made this many seconds after the write began
        QTest::addColumn<bool>("removed");
        QTest::newRow("left by the killed write") << "loto6.dat.vqApVi" << true << false << 0 << true;
        QTest::newRow("there before the write") << "loto6.dat.Backup" << true << true << 0 << false;
        QTest::newRow("no write was interrupted") << "loto6.dat.vqApVi" << false << false << 0 << false;
        QTest::newRow("made an hour before") << "loto6.dat.vqApVi" << true << false << -3600 << false;
        QTest::newRow("made an hour after") << "loto6.dat.vqApVi" << true << false << 3600 << false;
        QTest::newRow("not six letters") << "loto6.dat.vqApV1" << true << false << 0 << false;
        QTest::newRow("longer") << "loto6.dat.vqApVi.csv" << true << false << 0 << false;
        QTest::newRow("another file's") << "loto7.dat.vqApVi" << true << false << 0 << false;
    }

    void leftovers_of_a_killed_write()
    {
        QFETCH(QString, name);
        QFETCH(bool, noted);
        QFETCH(bool, there_before);
        QFETCH(int, made_after_s);
        QFETCH(bool, removed);
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("loto6.dat"));
        QVERIFY(save_draw_file(real_history(900), data));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 QStringList{QStringLiteral("loto6.dat")}); // nothing beside it
        if (noted)
            QVERIFY(write_bytes(data_write_note_path(data), there_before ? name.toUtf8() + '\n' : QByteArray()));
        const QString leftover = dir.filePath(name);
        QVERIFY(write_bytes(leftover, bytes_of(data)));
        QFile file(leftover);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(
            file.setFileTime(QDateTime::currentDateTime().addSecs(made_after_s), QFileDevice::FileModificationTime));
        file.close();

        DataFileLock lock(data);
        QCOMPARE(lock.acquire(), DataFileLock::Result::kLocked);
        QCOMPARE(QFile::exists(leftover), !removed);
        QVERIFY(!QFile::exists(data_write_note_path(data)));
        QVERIFY(QFile::exists(data));
    }

    void stamp_tells_a_changed_file()
    {
        QTemporaryDir dir;
        const QString data = dir.filePath(QStringLiteral("loto6.dat"));
        QVERIFY(save_draw_file(real_history(900), data));
        DrawHistory h;
        DataFileStamp read;
        QCOMPARE(load_draw_file(h, data, {}, &read), LoadResult::Loaded);
        QVERIFY(read.known);
        QCOMPARE(read, stamp_of_bytes(encode_draw_file(h)));
        QVERIFY(file_still_as_read(data, read));

        // Written again with the same bytes: nothing of it would be lost.
        const QByteArray bytes = bytes_of(data);
        QVERIFY(write_bytes(data, bytes));
        QVERIFY(file_still_as_read(data, read));

        // One byte other, the same size: changed.
        QByteArray other = bytes;
        other[10] = other[10] == '0' ? '1' : '0';
        QVERIFY(write_bytes(data, other));
        QVERIFY(!file_still_as_read(data, read));
        // Gone: changed. Nothing recorded: nothing to check.
        QVERIFY(QFile::remove(data));
        QVERIFY(!file_still_as_read(data, read));
        QVERIFY(file_still_as_read(data, DataFileStamp{}));
    }
};

QTEST_GUILESS_MAIN(FileGuardTest)
#include "test_file_guard.moc"
