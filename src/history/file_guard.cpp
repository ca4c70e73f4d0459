#include "history/file_guard.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace nemu {

DataFileStamp stamp_of_bytes(const QByteArray& bytes, qint64 size)
{
    DataFileStamp s;
    s.known = true;
    s.size = size < 0 ? bytes.size() : size;
    s.hash = QCryptographicHash::hash(bytes.left(kStampedBytes), QCryptographicHash::Sha256);
    return s;
}

DataFileStamp stamp_of_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        DataFileStamp s;
        s.known = true;
        return s;
    }
    const QByteArray bytes = file.read(kStampedBytes);
    if (file.error() != QFileDevice::NoError) {
        DataFileStamp s;
        s.known = true;
        return s;
    }
    return stamp_of_bytes(bytes, file.size());
}

bool file_still_as_read(const QString& path, const DataFileStamp& read)
{
    return !read.known || stamp_of_file(path) == read;
}

QString data_lock_path(const QString& data_path)
{
    return data_path + QStringLiteral(".lock");
}

DataFileLock::DataFileLock(const QString& data_path)
    : data_path_(data_path),
      path_(data_lock_path(data_path)),
      lock_(path_)
{}

DataFileLock::~DataFileLock() = default; // QLockFile unlocks

DataFileLock::Result DataFileLock::acquire(std::chrono::milliseconds wait)
{
    if (lock_.isLocked())
        return Result::kLocked;
    // QLockFile takes over a lock whose process has ended (or that is older than its stale
    // time, 30 s: no writer holds the lock for that long).
    if (lock_.tryLock(wait)) {
        remove_interrupted_write(data_path_);
        return Result::kLocked;
    }
    return lock_.error() == QLockFile::LockFailedError ? Result::kBusy : Result::kFailed;
}

void DataFileLock::release()
{
    if (lock_.isLocked())
        lock_.unlock();
}

namespace {

// The names beside the data file that QSaveFile gives its temporary files for it: the file's name,
// a dot and six letters.
QStringList temporary_names(const QString& data_path)
{
    const QFileInfo data(data_path);
    const QRegularExpression form(
        QStringLiteral("^%1\\.[A-Za-z]{6}$").arg(QRegularExpression::escape(data.fileName())));
    QStringList names = data.dir().entryList(QDir::Files | QDir::Hidden | QDir::System);
    names.removeIf([&form](const QString& name) { return !form.match(name).hasMatch(); });
    return names;
}

// A write takes milliseconds; a file made this long after its note began is not its temporary file.
constexpr qint64 kWriteLastsAtMostMs = 60'000;

} // namespace

QString data_write_note_path(const QString& data_path)
{
    return data_path + QStringLiteral(".write");
}

DataFileWriteNote::DataFileWriteNote(const QString& data_path)
    : path_(data_write_note_path(data_path))
{
    QSaveFile note(path_);
    const QByteArray names = temporary_names(data_path).join(QLatin1Char('\n')).toUtf8();
    if (note.open(QIODevice::WriteOnly) && note.write(names) == names.size())
        note.commit();
}

DataFileWriteNote::~DataFileWriteNote()
{
    QFile::remove(path_);
}

int remove_interrupted_write(const QString& data_path)
{
    const QString note_path = data_write_note_path(data_path);
    QFile note(note_path);
    if (!note.open(QIODevice::ReadOnly))
        return 0;
    const QStringList before = QString::fromUtf8(note.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    note.close();
    const QDateTime began = QFileInfo(note_path).lastModified();
    const QDir dir = QFileInfo(data_path).dir();
    int removed = 0;
    for (const QString& name : temporary_names(data_path)) {
        const QDateTime made = QFileInfo(dir.filePath(name)).lastModified();
        // Made while the write lasted (the file system's times may be coarse: a second's margin).
        const bool during = made >= began.addMSecs(-1000) && made <= began.addMSecs(kWriteLastsAtMostMs);
        if (!before.contains(name) && during && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    QFile::remove(note_path);
    return removed;
}

} // namespace nemu
