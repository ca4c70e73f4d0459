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

#include "history/draw_csv.h"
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

// The real draws 1..2099 of data/loto6-results.csv, the draws these tests publish and add to:
// a copy of the file cut after draw 2099, made once.
inline QString results_csv()
{
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString p = dir.filePath(QStringLiteral("results-2099.csv"));
        const QByteArray all = file_bytes(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
        const qsizetype after = all.indexOf("\n2100,");
        QFile f(p);
        if (after < 0 || !f.open(QIODevice::WriteOnly) || f.write(all.left(after + 1)) != after + 1)
            return QString();
        return p;
    }();
    return path;
}

// The date of draw 2099, the last of the real results.
inline QDate last_real_date()
{
    return QDate(2026, 5, 4);
}

// A results file in `dir`: the real draws followed by `extra` (at most 7) draws 2100, 2101, ...
// made up for the tests, three days apart from 2026-05-07.
inline QString results_csv_with_new_draws(const QTemporaryDir& dir, int extra)
{
    const QString path = dir.filePath(QStringLiteral("results.csv"));
    QByteArray csv = file_bytes(results_csv());
    if (!csv.endsWith('\n'))
        csv += '\n';
    for (int i = 0; i < extra; ++i) {
        csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9\n")
                   .arg(2100 + i)
                   .arg(last_real_date().addDays(3 * (i + 1)).toString(Qt::ISODate))
                   .arg(1 + i)
                   .arg(8 + i)
                   .arg(15 + i)
                   .arg(22 + i)
                   .arg(29 + i)
                   .arg(36 + i)
                   .arg(43 - i)
                   .toLatin1();
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
        return {};
    return path;
}

// The history of draws first..last of a results file: record 1 holds draw `first`.
inline DrawHistory history_of_draws(int first, int last, const QString& csv = results_csv())
{
    const CsvReadResult read = read_draw_csv_file(csv);
    std::vector<RealDraw> kept;
    for (const RealDraw& d : read.draws)
        if (d.draw >= first && d.draw <= last)
            kept.push_back(d);
    DrawHistory h;
    fill_history(h, kept);
    rebuild_draw_numbers(h);
    return h;
}

// The results site of the draws 1..newest of `csv` as it stood on `today`, listening on a free port.
inline std::unique_ptr<results::ResultsServer> start_site(int newest, const QDate& today, int months = 12,
                                                          bool mixed_case = false, const QString& csv = results_csv())
{
    results::ResultsSite site;
    if (!site.load_csv(csv))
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
    // Replaces the shipped history with `history`.
    bool use(const DrawHistory& history) const { return save_draw_file(history, data_path()); }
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
