// nemuralto-cli update: the online update of the update window, without the window.

#include "cli/commands.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDate>
#include <QEventLoop>

#include "history/draw_history.h"
#include "update/downloaded_draws.h"
#include "update/update_session.h"

namespace nemu::cli {

namespace {

const char* const kUpdateUsage =
    "usage: nemuralto-cli update [--data FILE] [--host HOST] [--port PORT] [--date YYYY/MM/DD]\n"
    "                            [--pause-ms N]\n"
    "\n"
    "Downloads the draw results as the online update window (オンラインアップデート) does: the\n"
    "monthly results pages from the given date's month backwards, then the fifty-draw pages from\n"
    "draw 1, with the same requests in the same order. The draws read in full are merged into the\n"
    "draw data file, which is then written and read again; draws that the download did not deliver\n"
    "keep what the file held.\n"
    "\n"
    "Prints each requested page path and each status text as the update goes, then\n"
    "  merged draws: N    the draws taken from the download\n"
    "  draw_count: M      the number of the last entered draw after the update\n"
    "\n"
    "options:\n"
    "  --data FILE     the draw data file (default: loto6.dat beside the program)\n"
    "  --host HOST     host name of the results site, also sent as the Host header\n"
    "                  (default: the host the program was built with)\n"
    "  --port PORT     TCP port of the results site (default: the program's, normally 80)\n"
    "  --date DATE     the date whose month is requested first, YYYY/MM/DD (default: today)\n"
    "  --pause-ms N    pause between the end of a response and the next request (default 1000)\n"
    "  -h, --help      show this help\n"
    "\n"
    "exit status: 0 update completed, 1 network error, 2 wrong usage,\n"
    "             3 damaged or missing data file, 4 the data file could not be written (the\n"
    "             previous file is kept)\n";

void print_line(FILE* out, const QString& text)
{
    QString t = text;
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    const QByteArray bytes = t.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    std::fflush(out);
}

int usage_error(const QString& text)
{
    std::fprintf(stderr, "nemuralto-cli update: %s\n\n%s", qPrintable(text), kUpdateUsage);
    return 2;
}

} // namespace

int run_update(const QStringList& args)
{
    QString data_path;
    QString host = default_results_host();
    quint16 port = default_results_port();
    QDate date = QDate::currentDate();
    int pause_ms = 1000;

    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("-h") || a == QLatin1String("--help")) {
            std::fputs(kUpdateUsage, stdout);
            return 0;
        }
        QString name = a;
        QString value;
        bool has_value = false;
        if (const qsizetype eq = a.indexOf(QLatin1Char('=')); a.startsWith(QLatin1String("--")) && eq > 0) {
            name = a.left(eq);
            value = a.mid(eq + 1);
            has_value = true;
        }
        static const QStringList known{QStringLiteral("--data"), QStringLiteral("--host"), QStringLiteral("--port"),
                                       QStringLiteral("--date"), QStringLiteral("--pause-ms")};
        if (!known.contains(name))
            return usage_error(QStringLiteral("unknown option '%1'").arg(a));
        if (!has_value) {
            if (i + 1 >= args.size())
                return usage_error(QStringLiteral("%1 needs a value").arg(name));
            value = args[++i];
        }
        bool ok = true;
        if (name == QLatin1String("--data")) {
            data_path = value;
            ok = !value.isEmpty();
        } else if (name == QLatin1String("--host")) {
            host = value;
            ok = !value.isEmpty();
        } else if (name == QLatin1String("--port")) {
            const uint p = value.toUInt(&ok);
            ok = ok && p >= 1 && p <= 65535;
            port = static_cast<quint16>(p);
        } else if (name == QLatin1String("--date")) {
            date = QDate::fromString(value, QStringLiteral("yyyy/MM/dd"));
            ok = date.isValid() && date.year() >= 1000 && date.year() <= 9999;
        } else {
            pause_ms = value.toInt(&ok);
            ok = ok && pause_ms >= 0;
        }
        if (!ok)
            return usage_error(QStringLiteral("bad value '%1' for %2").arg(value, name));
    }
    if (data_path.isEmpty())
        data_path = draw_file_path(QCoreApplication::applicationDirPath());

    DrawHistory history;
    if (load_draw_file(history, data_path) != kLoaded) {
        print_line(stderr, QStringLiteral("データが破損しています。 (%1)").arg(data_path));
        return 3;
    }

    DownloadedDraws downloaded;
    UpdateSession session(history, downloaded);
    session.set_host(host);
    session.set_port(port);
    session.set_today(date);
    session.set_pause_ms(pause_ms);
    session.set_data_path(data_path);

    QObject::connect(&session, &UpdateSession::page_requested,
                     [](const QString& path) { print_line(stdout, QStringLiteral("GET /") + path); });
    QObject::connect(&session, &UpdateSession::status_changed, [](const QString& text) { print_line(stdout, text); });
    QObject::connect(&session, &UpdateSession::completed,
                     [](int) { print_line(stdout, update_text::kCompleted); });

    int status = 0;
    bool done = false;
    QEventLoop loop;
    QObject::connect(&session, &UpdateSession::finished, &loop, [&](UpdateSession::Outcome outcome) {
        switch (outcome) {
        case UpdateSession::Outcome::Completed:
            print_line(stdout, QStringLiteral("merged draws: %1").arg(session.merged_draws()));
            print_line(stdout, QStringLiteral("draw_count: %1").arg(history.draw_count));
            status = 0;
            break;
        case UpdateSession::Outcome::ReloadDamaged:
            print_line(stderr, update_text::kReloadError + QStringLiteral(" (%1)").arg(data_path));
            status = 3;
            break;
        case UpdateSession::Outcome::WriteFailed:
            print_line(stderr, update_text::kWriteError + QStringLiteral(" (%1)").arg(data_path));
            status = 4;
            break;
        case UpdateSession::Outcome::NetworkError:
            print_line(stderr, update_text::kNetworkError);
            status = 1;
            break;
        }
        done = true;
        loop.quit();
    });
    session.start();
    if (!done)
        loop.exec();
    return status;
}

} // namespace nemu::cli
