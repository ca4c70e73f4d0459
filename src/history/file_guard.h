#pragma once
// One writer of the data file at a time, and no writer over changes it has not seen.
//
// Every program that rewrites loto6.dat (the windows and nemuralto-cli) holds the lock file beside
// it, "loto6.dat.lock", from the moment it reads what it will change until the new file has
// replaced the old one. A second writer waits a short while for the lock and then gives up,
// writing nothing. A lock left behind by a process that has ended is taken over at once.
//
// A writer that read the file long before it writes (a window) also checks, with the lock held,
// that the file is still the one it read: its bytes, told by their size and a hash.
//
// A writer killed while QSaveFile replaces the file can leave the new file under its temporary
// name beside it ("loto6.dat." and six letters). So a write is noted in "loto6.dat.write" while it
// lasts, with the names of that form that were there before it; the next writer, once it holds
// the lock, removes the names of that form that the interrupted write left (made while it lasted),
// and nothing else.

#include <chrono>

#include <QByteArray>
#include <QLockFile>
#include <QString>

namespace nemu {

// What a data file held when it was read or written.
struct DataFileStamp {
    bool known = false; // false: nothing has been recorded, and nothing is checked
    qint64 size = -1; // -1: there was no file, or it could not be read
    QByteArray hash; // of the whole file

    friend bool operator==(const DataFileStamp&, const DataFileStamp&) = default;
};

// The bytes of a file that a stamp's hash covers: its first 4 MiB, more than any data file holds.
inline constexpr qint64 kStampedBytes = 4 * 1024 * 1024;

// The stamp of a file that holds `bytes`; `size` is the file's, when only its first
// kStampedBytes were read.
DataFileStamp stamp_of_bytes(const QByteArray& bytes, qint64 size = -1);
// The stamp of the file at `path` as it is now.
DataFileStamp stamp_of_file(const QString& path);
// True when the file at `path` holds what `read` recorded, or when nothing was recorded.
bool file_still_as_read(const QString& path, const DataFileStamp& read);

// How long a writer waits for another one to finish.
inline constexpr std::chrono::milliseconds kDataLockWait{5000};

class DataFileLock {
public:
    enum class Result { kLocked, kBusy, kFailed };

    // The lock of the data file at `data_path`; nothing is locked yet.
    explicit DataFileLock(const QString& data_path);
    ~DataFileLock();
    DataFileLock(const DataFileLock&) = delete;
    DataFileLock& operator=(const DataFileLock&) = delete;

    // Takes the lock, waiting up to `wait` while another writer holds it. kBusy: another writer
    // still holds it. kFailed: the lock file cannot be made because the folder cannot be
    // written; the writer goes on without the lock, and its write fails as it always did.
    // Once locked, the temporary files of an interrupted write are removed
    // (remove_interrupted_write).
    Result acquire(std::chrono::milliseconds wait = kDataLockWait);
    void release();
    bool held() const { return lock_.isLocked(); }
    QString lock_path() const { return path_; }

private:
    QString data_path_;
    QString path_;
    QLockFile lock_;
};

// The path of the lock file of the data file at `data_path`.
QString data_lock_path(const QString& data_path);

// The note of a write of the data file at `data_path`, held while it lasts (save_draw_file): made
// with the names of the form of QSaveFile's temporary files that are there before, removed when
// the write has ended, whatever its outcome.
class DataFileWriteNote {
public:
    explicit DataFileWriteNote(const QString& data_path);
    ~DataFileWriteNote();
    DataFileWriteNote(const DataFileWriteNote&) = delete;
    DataFileWriteNote& operator=(const DataFileWriteNote&) = delete;

private:
    QString path_;
};

// The path of the note of a write of the data file at `data_path`.
QString data_write_note_path(const QString& data_path);

// With the lock held: when a write's note is left (its writer ended before it), the files beside
// the data file named as QSaveFile names its temporary files for it, that the note does not list
// and that were made while the write lasted, are removed, then the note. Returns how many files
// were removed.
int remove_interrupted_write(const QString& data_path);

namespace message {
// Another writer kept the data file locked for longer than a writer waits.
inline QString data_file_busy()
{
    return QStringLiteral("抽選データを他のプログラムが書き込み中です。しばらくしてからやり直してください。");
}
// Another program has written the data file since the window read it.
inline QString data_file_changed()
{
    return QStringLiteral("抽選データが他のプログラムで変更されました。読み込み直します。");
}
} // namespace message

} // namespace nemu
