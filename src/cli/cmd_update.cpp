// nemuralto-cli update: the online update of the update window, without the window.

#include <cstdio>
#include <limits>
#include <memory>
#include <optional>

#include <QDate>
#include <QEventLoop>

#include "base/messages.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "history/draw_file.h"
#include "update/downloaded_draws.h"
#include "update/update_session.h"

namespace nemu::cli {

namespace {

const char* const kAbout =
    "Downloads the draw results as the online update window (オンラインアップデート) does: the\n"
    "monthly results pages from the given date's month backwards, then the fifty-draw pages from\n"
    "draw 1, with the same requests in the same order. The draws read in full are merged into the\n"
    "draw data file, which is then written and read again; draws that the download did not deliver\n"
    "keep what the file held. Each draw goes to its record (draw number - first_draw + 1): draws\n"
    "before the history's first draw are left out, and so are draws past record 999 unless\n"
    "--make-room is given, which first drops the oldest draws (as many as the new draws need,\n"
    "rounded up to a multiple of 100) and raises first_draw by as many. When another program\n"
    "has written the data file during the download, the draws are merged into what it wrote.\n"
    "\n"
    "Prints each requested page path and each status text as the update goes, then\n"
    "  dropped draws: K   the oldest draws dropped to make room (only with --make-room, when some were)\n"
    "  merged draws: N    the draws taken from the download\n"
    "  draw_count: M      the number of records (draws) in the history after the update\n"
    "  first_draw: F      the real number of record 1 and of the newest draw (these two lines only\n"
    "  last_draw: L       when the history does not start at draw 1)\n";

const char* const kDetails =
    "exit status: 0 update completed, 1 network error, 2 wrong usage,\n"
    "             3 damaged or missing data file, 4 the data file could not be written (the\n"
    "             previous file is kept; also when another program kept it locked for 5\n"
    "             seconds), 5 update completed, but draws read past record 999\n"
    "             were not written (a line on standard error names them; --make-room makes room)\n";

// The update completed, but draws read past record 999 were not written.
constexpr int kRoomNeeded = 5;

} // namespace

int run_update(const QStringList& args)
{
    CommandLine cl(QStringLiteral("update"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const QCommandLineOption host_option(QStringLiteral("host"),
                                         QStringLiteral("host name of the results site, also sent as the Host header\n"
                                                        "(default: the host the program was built with)"),
                                         QStringLiteral("HOST"));
    const QCommandLineOption port_option(
        QStringLiteral("port"), QStringLiteral("TCP port of the results site (default: the program's, normally 80)"),
        QStringLiteral("PORT"));
    const QCommandLineOption date_option(
        QStringLiteral("date"), QStringLiteral("the date whose month is requested first, YYYY/MM/DD (default: today)"),
        QStringLiteral("DATE"));
    const QCommandLineOption pause_option(
        QStringLiteral("pause-ms"),
        QStringLiteral("pause between the end of a response and the next request (default 1000)"), QStringLiteral("N"));
    cl.add(host_option);
    cl.add(port_option);
    cl.add(date_option);
    const QCommandLineOption make_room_option(
        QStringLiteral("make-room"),
        QStringLiteral("when draws read lie past record 999, drop the oldest draws first so that they fit"));
    cl.add(pause_option);
    cl.add(make_room_option);
    if (const std::optional<int> done = cl.parse(args))
        return *done;

    const QString data_path = cl.data_path();
    const QString host = cl.is_set(host_option) ? cl.value(host_option) : default_results_host();
    const std::optional<int> port = cl.int_value(port_option, default_results_port(), 1, 65535);
    if (!port)
        return kUsageError;
    QDate date = QDate::currentDate();
    if (cl.is_set(date_option)) {
        date = QDate::fromString(cl.value(date_option), QStringLiteral("yyyy/MM/dd"));
        if (!date.isValid() || date.year() < 1000 || date.year() > 9999)
            return cl.bad_value(date_option);
    }
    const std::optional<int> pause_ms = cl.int_value(pause_option, 1000, 0, std::numeric_limits<int>::max());
    if (!pause_ms)
        return kUsageError;

    DrawHistory history;
    DataFileStamp read;
    if (!load_history(history, data_path, &read))
        return 3;

    DownloadedDraws downloaded;
    UpdateSession session(history, downloaded);
    session.set_host(host);
    session.set_port(static_cast<quint16>(*port));
    session.set_today(date);
    session.set_pause_ms(*pause_ms);
    session.set_data_path(data_path);
    const bool make_room = cl.is_set(make_room_option);
    session.set_make_room([make_room](const RoomNeeded&) { return make_room; });
    // A file that another program has written during the download is read again, and the
    // draws downloaded go into what it holds now.
    session.set_file_check([&](DrawHistory& h) {
        if (file_still_as_read(data_path, read))
            return UpdateSession::FileCheck::Unchanged;
        auto fresh = std::make_unique<DrawHistory>();
        if (load_draw_file(*fresh, data_path, {}, &read) != LoadResult::Loaded)
            return UpdateSession::FileCheck::Changed;
        h = *fresh;
        return UpdateSession::FileCheck::Reloaded;
    });

    QObject::connect(&session, &UpdateSession::page_requested,
                     [](const QString& path) { write_line(stdout, QStringLiteral("GET /") + path); });
    QObject::connect(&session, &UpdateSession::status_changed, [](const QString& text) { write_line(stdout, text); });
    QObject::connect(&session, &UpdateSession::completed,
                     [](int) { write_line(stdout, update_text::kCompleted); });

    int status = 0;
    bool done = false;
    QEventLoop loop;
    QObject::connect(&session, &UpdateSession::finished, &loop, [&](UpdateSession::Outcome outcome) {
        switch (outcome) {
        case UpdateSession::Outcome::Completed: {
            if (session.dropped_draws() > 0)
                write_line(stdout, QStringLiteral("dropped draws: %1").arg(session.dropped_draws()));
            write_line(stdout, QStringLiteral("merged draws: %1").arg(session.merged_draws()));
            write_line(stdout, QStringLiteral("draw_count: %1").arg(history.draw_count));
            if (history.first_draw != 1) {
                write_line(stdout, QStringLiteral("first_draw: %1").arg(history.first_draw));
                write_line(stdout, QStringLiteral("last_draw: %1").arg(history.draw_count > 0 ? history.real_draw(history.draw_count) : 0));
            }
            status = 0;
            const RoomNeeded& room = session.room();
            if (room.count > 0 && session.dropped_draws() == 0) {
                const QString draws = room.first == room.last
                                          ? QStringLiteral("draw %1").arg(room.first)
                                          : QStringLiteral("draws %1 to %2").arg(room.first).arg(room.last);
                write_line(stderr, QStringLiteral("nemuralto-cli update: not written, past record 999: %1; "
                                                  "--make-room drops the oldest %2 draws (%3 to %4) to make room")
                                       .arg(draws)
                                       .arg(room.drop)
                                       .arg(room.first_draw)
                                       .arg(room.first_draw + room.drop - 1));
                status = kRoomNeeded;
            }
            break;
        }
        case UpdateSession::Outcome::ReloadDamaged:
            write_line(stderr, update_text::kReloadError + QStringLiteral(" (%1)").arg(data_path));
            status = 3;
            break;
        case UpdateSession::Outcome::WriteFailed:
            write_line(stderr, update_text::kWriteError + QStringLiteral(" (%1)").arg(data_path));
            status = 4;
            break;
        case UpdateSession::Outcome::FileChanged:
            // Only when the file that another program wrote no longer reads.
            write_line(stderr, QStringLiteral("%1 (%2)").arg(message::damaged_file(), data_path));
            status = 3;
            break;
        case UpdateSession::Outcome::Busy:
            write_line(stderr, QStringLiteral("%1 (%2)").arg(message::data_file_busy(), data_lock_path(data_path)));
            status = 4;
            break;
        case UpdateSession::Outcome::NetworkError:
            write_line(stderr, update_text::kNetworkError);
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
