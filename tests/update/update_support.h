#pragma once
// Online update tests: the local results site on 127.0.0.1, a program directory with the shipped
// history, and the draw files an update should leave.

#include <csignal>
#include <memory>
#include <sys/resource.h>

#include <QDate>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>

#include "history/draw_file.h"
#include "results_site.h"
#include "support/fixtures.h"

namespace nemu::testing {

inline QByteArray file_bytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// data/loto6.dat: draws 1..900.
inline QByteArray shipped_draw_file()
{
    return file_bytes(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"));
}

// The draw file of the real draws 1..last.
inline QByteArray expected_draw_file(int last)
{
    return encode_draw_file(real_history(last));
}

// The first draw whose record differs between two draw files; 0 when they are the same, -1
// when their lengths differ.
inline int different_draw(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size())
        return -1;
    for (qsizetype at = 0; at < a.size(); at += kRecordSize)
        if (a.mid(at, kRecordSize) != b.mid(at, kRecordSize))
            return int(at / kRecordSize) + 1;
    return 0;
}

// The results site of the real draws 1..newest as it stood on `today`, listening on a free port.
inline std::unique_ptr<results::ResultsServer> start_site(int newest, const QDate& today, int months = 12,
                                                          bool mixed_case = false)
{
    results::ResultsSite site;
    if (!site.load_csv(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv")))
        return nullptr;
    site.set_options({newest, today, months, mixed_case});
    auto server = std::make_unique<results::ResultsServer>(std::move(site));
    if (!server->listen_local(0))
        return nullptr;
    return server;
}

// A port on 127.0.0.1 that nobody listens on.
inline quint16 closed_port()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// A program directory holding a copy of the shipped loto6.dat.
struct ProgramDir {
    QTemporaryDir dir;
    ProgramDir()
    {
        QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), data_path());
        QFile::setPermissions(data_path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    QString path() const { return dir.path(); }
    QString data_path() const { return draw_file_path(dir.path()); }
};

// While it lives, this process cannot write files larger than `bytes` (the write fails instead of
// the process being stopped), so that writing loto6.dat fails part-way.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lower = old_;
        lower.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

} // namespace nemu::testing
