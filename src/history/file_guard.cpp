#include "history/file_guard.h"

#include <QCryptographicHash>
#include <QFile>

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
    : path_(data_lock_path(data_path)),
      lock_(path_)
{}

DataFileLock::~DataFileLock() = default; // QLockFile unlocks

DataFileLock::Result DataFileLock::acquire(std::chrono::milliseconds wait)
{
    if (lock_.isLocked())
        return Result::kLocked;
    // QLockFile takes over a lock whose process has ended (or that is older than its stale
    // time, 30 s: no writer holds the lock for that long).
    if (lock_.tryLock(wait))
        return Result::kLocked;
    return lock_.error() == QLockFile::LockFailedError ? Result::kBusy : Result::kFailed;
}

void DataFileLock::release()
{
    if (lock_.isLocked())
        lock_.unlock();
}

} // namespace nemu
