#pragma once
// Whole files as bytes, for tests that compare what was written.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace nemu::testing {

// The file's bytes; empty when it cannot be read.
inline QByteArray bytes_of(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline bool write_bytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Writes `bytes` as the file `name` in a test's temporary folder and returns its path.
inline QString write_in(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    write_bytes(path, bytes);
    return path;
}

} // namespace nemu::testing
