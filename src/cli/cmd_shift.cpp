// nemuralto-cli shift: makes room at the end of the history by dropping its oldest draws, as the
// File menu's 古い抽選データの削除 does.

#include <cstdio>
#include <optional>

#include "base/messages.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "history/history_commands.h"

namespace nemu::cli {

namespace {

// Help text shown by --help under the synopsis; the four lines it lists are the ones run_shift
// prints on success, in the same order.
const char* const kAbout =
    "Makes room at the end of the history, as ﾌｧｲﾙ → 古い抽選データの削除... does: drops the\n"
    "oldest K entered draws, moves the others to records 1.. and raises first_draw by K, so that\n"
    "K more draws can be entered. Every kept draw keeps its real draw number.\n"
    "\n"
    "Prints, when the file was written:\n"
    "  dropped draws: K     the draws dropped\n"
    "  first_draw: N        the real number of the draw now in record 1\n"
    "  last_draw: N         the real number of the last entered draw\n"
    "  draw_count: N        the number of entered records\n";

// Appended last in the help, after the default data location line; it lists the exit statuses that
// run_shift returns.
const char* const kDetails =
    "exit status: 0 done; 1 damaged or missing data file, or the data file could not be written\n"
    "             (the previous file is kept; also when another program kept it locked for 5\n"
    "             seconds); 2 wrong usage, or K more than the entered draws\n";

} // namespace

// Takes the lock, reads the history, drops and saves, then prints from the history as it stands
// after the save. The lock is taken before the read so that the file read is the one written back.
ExitStatus run_shift(const QStringList& args)
{
    CommandLine cl(QStringLiteral("shift"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const QCommandLineOption drop_option(
        QStringLiteral("drop"),
        QStringLiteral("how many of the oldest draws to drop, 1..%1 and at most the entered draws (default %2)")
            .arg(kMaxDraws)
            .arg(kDefaultDropDraws),
        QStringLiteral("K"));
    cl.add(drop_option);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    // An absent --drop gives kDefaultDropDraws unchecked; a value outside 1..kMaxDraws has already
    // been reported by int_value, so only the status is returned. Whether K exceeds the entered
    // draws is checked later, by drop_oldest_and_save.
    const std::optional<int> k = cl.int_value(drop_option, kDefaultDropDraws, 1, kMaxDraws);
    if (!k)
        return ExitStatus::Usage;

    const QString data_path = cl.data_path();
    DataFileLock lock(data_path);
    // lock_data_file has already printed the busy message with the lock file's path.
    if (!lock_data_file(lock))
        return ExitStatus::NotWritten;
    DrawHistory history;
    // load_history has already printed why the file could not be read.
    if (!load_history(history, data_path))
        return ExitStatus::DamagedData;
    const DropOutcome dropped = drop_oldest_and_save(history, *k, data_path);
    // A refusal, such as K above the entered draws, prints the error text alone, without the path,
    // because nothing was written.
    if (dropped.result == DropResult::kRefused) {
        write_line(stderr, dropped.error());
        return ExitStatus::Refused;
    }
    if (!dropped.ok()) {
        write_line(stderr, QStringLiteral("%1 (%2)").arg(dropped.error(), data_path));
        return ExitStatus::NotWritten;
    }
    // Example: first_draw 1 with 999 entered records and K = 100 should print first_draw 101,
    // draw_count 899 and last_draw 101 + 899 - 1 = 999, so every kept draw keeps its real number.
    write_line(stdout, QStringLiteral("dropped draws: %1").arg(*k));
    write_line(stdout, QStringLiteral("first_draw: %1").arg(history.first_draw));
    write_line(stdout, QStringLiteral("last_draw: %1").arg(history.real_draw(history.draw_count)));
    write_line(stdout, QStringLiteral("draw_count: %1").arg(history.draw_count));
    return ExitStatus::Done;
}

} // namespace nemu::cli
