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

// Help text for --help. It also describes the exit status 5 case that report_completed detects.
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

// Exit statuses returned by read_choices, run_update and report_outcome.
const char* const kDetails =
    "exit status: 0 update completed, 1 network error, 2 wrong usage,\n"
    "             3 damaged or missing data file, 4 the data file could not be written (the\n"
    "             previous file is kept; also when another program kept it locked for 5\n"
    "             seconds), 5 update completed, but draws read past record 999\n"
    "             were not written (a line on standard error names them; --make-room makes room)\n";

// The options of update, kept in one object so that add_to and read_choices refer to the same
// QCommandLineOption values.
struct Options {
    QCommandLineOption host{QStringLiteral("host"),
                            QStringLiteral("host name of the results site, also sent as the Host header\n"
                                           "(default: the host the program was built with)"),
                            QStringLiteral("HOST")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("TCP port of the results site (default: the program's, normally 80)"),
                            QStringLiteral("PORT")};
    QCommandLineOption date{QStringLiteral("date"),
                            QStringLiteral("the date whose month is requested first, YYYY/MM/DD (default: today)"),
                            QStringLiteral("DATE")};
    QCommandLineOption pause{QStringLiteral("pause-ms"),
                             QStringLiteral("pause between the end of a response and the next request (default 1000)"),
                             QStringLiteral("N")};
    // Has no value name, so it is a plain flag, and the empty or "--" value check in
    // CommandLine::parse skips it.
    QCommandLineOption make_room{
        QStringLiteral("make-room"),
        QStringLiteral("when draws read lie past record 999, drop the oldest draws first so that they fit")};

    void add_to(CommandLine& cl) const
    {
        cl.add(host);
        cl.add(port);
        cl.add(date);
        cl.add(pause);
        cl.add(make_room);
    }
};

// The checked option values that run_session hands to the session.
struct Choices {
    QString data_path;
    QString host;
    int port = 0;
    QDate date;
    int pause_ms = 0;
    bool make_room = false;
};

// Reads and checks the option values; returns the exit status after a usage error.
std::optional<ExitStatus> read_choices(const CommandLine& cl, const Options& o, Choices& c)
{
    c.data_path = cl.data_path();
    // The host is taken as given; CommandLine::parse has already refused an empty value.
    c.host = cl.is_set(o.host) ? cl.value(o.host) : default_results_host();
    // The range 1..65535 keeps the later cast to quint16 lossless.
    const std::optional<int> port = cl.int_value(o.port, default_results_port(), 1, 65535);
    if (!port)
        return ExitStatus::Usage;
    c.port = *port;
    c.date = QDate::currentDate();
    if (cl.is_set(o.date)) {
        // number_text applies NFKC normalisation, so full-width input such as "２０１５／０９／０５" becomes
        // "2015/09/05" before the yyyy/MM/dd format is applied.
        c.date = QDate::fromString(cl.number_text(o.date), QStringLiteral("yyyy/MM/dd"));
        // Invalid dates and years outside four digits are refused, with the expected format as the
        // hint.
        if (!c.date.isValid() || c.date.year() < 1000 || c.date.year() > 9999)
            return cl.bad_value(o.date, QStringLiteral("年/月/日（例: 2015/09/05）で指定してください。"));
    }
    // Zero is allowed and means no pause; there is no upper limit other than the int range.
    const std::optional<int> pause_ms = cl.int_value(o.pause, 1000, 0, std::numeric_limits<int>::max());
    if (!pause_ms)
        return ExitStatus::Usage;
    c.pause_ms = *pause_ms;
    c.make_room = cl.is_set(o.make_room);
    return std::nullopt;
}

// Prints the counts of a completed update; says so on standard error when draws read past
// record 999 were not written.
ExitStatus report_completed(const UpdateSession& session, const DrawHistory& history)
{
    // The dropped line appears only when --make-room actually dropped draws.
    if (session.dropped_draws() > 0)
        write_line(stdout, QStringLiteral("dropped draws: %1").arg(session.dropped_draws()));
    write_line(stdout, QStringLiteral("merged draws: %1").arg(session.merged_draws()));
    write_line(stdout, QStringLiteral("draw_count: %1").arg(history.draw_count));
    if (history.first_draw != 1) {
        write_line(stdout, QStringLiteral("first_draw: %1").arg(history.first_draw));
        write_line(
            stdout,
            QStringLiteral("last_draw: %1").arg(history.draw_count > 0 ? history.real_draw(history.draw_count) : 0));
    }
    const RoomNeeded& room = session.room();
    // Done when nothing fell past record 999, or when room was made for it; otherwise the draws
    // left out are named and status 5 is returned.
    if (room.count == 0 || session.dropped_draws() > 0)
        return ExitStatus::Done;
    // Example: room.first 1000, room.last 1003, room.drop 100 and room.first_draw 1 give "draws
    // 1000 to 1003; --make-room drops the oldest 100 draws (1 to 100)".
    const QString draws = room.first == room.last ? QStringLiteral("draw %1").arg(room.first)
                                                  : QStringLiteral("draws %1 to %2").arg(room.first).arg(room.last);
    write_line(stderr, QStringLiteral("nemuralto-cli update: not written, past record 999: %1; "
                                      "--make-room drops the oldest %2 draws (%3 to %4) to make room")
                           .arg(draws)
                           .arg(room.drop)
                           .arg(room.first_draw)
                           .arg(room.first_draw + room.drop - 1));
    return ExitStatus::RoomNeeded;
}

// Prints what the update ended with and returns its exit status.
ExitStatus report_outcome(UpdateSession::Outcome outcome, const UpdateSession& session, const DrawHistory& history,
                          const QString& data_path)
{
    // Each Outcome value maps to one message and exit status; only Completed prints to stdout.
    switch (outcome) {
    case UpdateSession::Outcome::Completed:
        return report_completed(session, history);
    case UpdateSession::Outcome::ReloadDamaged:
        write_line(stderr, update_text::kReloadError + QStringLiteral(" (%1)").arg(data_path));
        return ExitStatus::UpdateDamagedData;
    case UpdateSession::Outcome::WriteFailed:
        write_line(stderr, update_text::kWriteError + QStringLiteral(" (%1)").arg(data_path));
        return ExitStatus::UpdateNotWritten;
    case UpdateSession::Outcome::FileChanged:
        // Only when the file that another program wrote no longer reads.
        write_line(stderr, QStringLiteral("%1 (%2)").arg(message::damaged_file(), data_path));
        return ExitStatus::UpdateDamagedData;
    case UpdateSession::Outcome::Busy:
        // The busy message names the lock file, not the data file.
        write_line(stderr, QStringLiteral("%1 (%2)").arg(message::data_file_busy(), data_lock_path(data_path)));
        return ExitStatus::UpdateNotWritten;
    case UpdateSession::Outcome::NetworkError:
        write_line(stderr, update_text::kNetworkError);
        return ExitStatus::NetworkError;
    }
    // Reached only for a value outside the listed Outcome cases.
    return ExitStatus::Done;
}

// Runs the update on the history read from the data file and returns its exit status.
ExitStatus run_session(const Choices& c, DrawHistory& history, DataFileStamp& read)
{
    DownloadedDraws downloaded;
    // history is the object that report_completed later reads its draw_count and first_draw from.
    UpdateSession session(history, downloaded);
    session.set_host(c.host);
    session.set_port(static_cast<quint16>(c.port));
    session.set_today(c.date);
    session.set_pause_ms(c.pause_ms);
    session.set_data_path(c.data_path);
    const bool make_room = c.make_room;
    // The callback captures the flag by value and gives the same answer to every room request.
    session.set_make_room([make_room](const RoomNeeded&) { return make_room; });
    // A file that another program has written during the download is read again, and the
    // draws downloaded go into what it holds now.
    const QString& data_path = c.data_path;
    // Captures data_path and read by reference; both outlive the session because run_session
    // returns only after finished. The reload goes into a separate history, so a file that no
    // longer reads leaves h as it was. Because &read is passed, later checks compare against the
    // reloaded file.
    session.set_file_check([&](DrawHistory& h) {
        if (file_still_as_read(data_path, read))
            return UpdateSession::FileCheck::Unchanged;
        auto fresh = std::make_unique<DrawHistory>();
        if (load_draw_file(*fresh, data_path, {}, &read) != LoadResult::Loaded)
            return UpdateSession::FileCheck::Changed;
        h = *fresh;
        return UpdateSession::FileCheck::Reloaded;
    });

    // Page paths, status texts and the completion text are printed as the session emits them.
    QObject::connect(&session, &UpdateSession::page_requested,
                     [](const QString& path) { write_line(stdout, QStringLiteral("GET /") + path); });
    QObject::connect(&session, &UpdateSession::status_changed, [](const QString& text) { write_line(stdout, text); });
    QObject::connect(&session, &UpdateSession::completed, [](int) { write_line(stdout, update_text::kCompleted); });

    ExitStatus status = ExitStatus::Done;
    bool done = false;
    QEventLoop loop;
    // The outcome is reported inside the finished handler while session is still alive, and the
    // resulting status is kept for the return.
    QObject::connect(&session, &UpdateSession::finished, &loop, [&](UpdateSession::Outcome outcome) {
        status = report_outcome(outcome, session, history, data_path);
        done = true;
        loop.quit();
    });
    session.start();
    // finished may already have come during start(); a quit() before exec() would not end a later
    // exec(), so the loop is skipped in that case.
    if (!done)
        loop.exec();
    return status;
}

} // namespace

// Parses and checks options, reads the history together with its file stamp, and then runs the
// session, which can compare the stamp to detect a file written by another program during the
// download.
ExitStatus run_update(const QStringList& args)
{
    CommandLine cl(QStringLiteral("update"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const Options options;
    options.add_to(cl);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    Choices choices;
    if (const std::optional<ExitStatus> refused = read_choices(cl, options, choices))
        return *refused;

    DrawHistory history;
    DataFileStamp read;
    if (!load_history(history, choices.data_path, &read))
        return ExitStatus::UpdateDamagedData;
    return run_session(choices, history, read);
}

} // namespace nemu::cli
