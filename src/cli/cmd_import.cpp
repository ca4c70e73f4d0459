// nemuralto-cli import: a results CSV file into the draw data file, as the File menu's import does.

#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

#include <QFileInfo>

#include "base/messages.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "history/history_commands.h"
#include "record/record_db.h"

namespace nemu::cli {

namespace {

// Help text for the command; the printed keys it lists are the ones print_import writes, in the
// same order.
const char* const kAbout =
    "Imports a results CSV file into the draw data file, as ﾌｧｲﾙ → CSVファイルの読み込み... does.\n"
    "The file is this program's export (header draw,date,n1,...,n6,bonus) or a Japanese result\n"
    "file (開催回, 日付, 第1数字 ... 第6数字, BONUS数字; further columns are ignored; the draw\n"
    "number as 2099 or 第2099回), in UTF-8 or Shift-JIS (code page 932). Every row is checked: six\n"
    "different main numbers 1..43, a bonus 1..43 not among them, a draw number of 1 or more, no\n"
    "draw twice with different numbers or different winners, prizes, carry-over or sales, as\n"
    "many fields as the header (empty ones may follow), and a line end after the last row (a\n"
    "file without one may have been cut off). A bad row refuses the whole file.\n"
    "\n"
    "Either layout may also give each draw's winners and prize per unit of 1等..5等, carry-over\n"
    "and sales: winners1,prize1,...,winners5,prize5,carryover,sales (this program's export) or\n"
    "1等口数,1等賞金,...,5等口数,5等賞金,キャリーオーバー,販売実績額 (\"200,000,000円\"; 該当なし is\n"
    "no winner: 0 units and no amount; an empty cell is unknown). A cell that is negative, no\n"
    "number, or contradicts its row (a prize with 0 units, a 1等..4等 prize of 0 yen whose units\n"
    "are not 0, more 1等 units than 5等) cannot be read: without --skip-unread nothing is\n"
    "written and stderr counts such cells and names the first 10 (line and column); with it,\n"
    "those cells stay unknown and are counted and named all the same. A 5等 prize other than\n"
    "1,000 yen is stored but named on stderr: the account counts 5等 as 1,000 yen.\n"
    "These facts are stored per draw in the record (nemuralto.db beside the data file), where\n"
    "the account finds the prizes. A prize typed with 'record prizes set' that differs from the\n"
    "file's, or of a tier that the file says nobody won, is kept, and its draws are named on\n"
    "stderr; --replace-prizes replaces it with the file's amount, or removes it where nobody won.\n"
    "\n"
    "The stored draws and the file's draws are joined and the newest N of them are kept as\n"
    "records 1..N; the data file then starts at the first of them (its first_draw). Without\n"
    "--keep, all of them are kept when they are consecutive and fit in the 999 records (so an\n"
    "export imported again gives the same history), otherwise the newest 900. A draw that both\n"
    "hold with different numbers is a conflict: without --overwrite nothing is written. So is a\n"
    "draw that the history does not hold but the record keeps a result of (an older draw,\n"
    "dropped from the history), whether or not the draw is kept: the record's result is named\n"
    "and replaced only with --overwrite. Kept draws that are not consecutive are refused,\n"
    "naming the missing draws. The data file and the record are written together: a record\n"
    "that cannot be read or written stops the import before anything is written.\n"
    "\n"
    "Prints, when the file was written:\n"
    "  added draws: N       kept draws that only the CSV file held\n"
    "  replaced draws: N    kept draws whose stored numbers the file's replaced (--overwrite)\n"
    "  replaced results: N  only when N > 0: results of the record (draws the history does not\n"
    "                       hold) that the file's numbers replaced (--overwrite)\n"
    "  dropped draws: N     stored draws older than the kept ones, no longer in the history\n"
    "  left out draws: N    draws of the CSV file older than the kept ones, not imported\n"
    "  first_draw: N        the real number of the draw in record 1\n"
    "  last_draw: N         the real number of the last entered draw\n"
    "  draw_count: N        the number of entered records\n"
    "  draws with winners and prizes: N\n"
    "                       draws of the CSV file that give winners, prizes, carry-over or sales\n"
    "  stored winners and prizes: N\n"
    "                       of these, the draws whose facts went into the record\n";

// Exit statuses, matching the returns of run_import and write_import: Done, NotWritten or
// DamagedData, and Refused or Usage.
const char* const kDetails =
    "exit status: 0 imported; 1 damaged or missing data file, a record (nemuralto.db) that\n"
    "             cannot be read or written (damaged, of a newer version, in a folder that\n"
    "             cannot be written, or busy with another program past 5 seconds), or the data\n"
    "             file could not be written (the previous file is kept; also when another\n"
    "             program kept it locked for 5 seconds); 2 wrong usage, a refused CSV file\n"
    "             (the line and what is wrong on stderr; also the draw data file itself given\n"
    "             as the CSV file), conflicts without --overwrite (each listed on stderr),\n"
    "             cells of winners or prizes that cannot be read without --skip-unread\n"
    "             (counted on stderr, the first 10 named) or missing draws among the kept\n"
    "             ones. Nothing is written unless 0.\n";

// Names the draws whose numbers differ, for a refusal without --overwrite.
void print_conflicts(const std::vector<DrawConflict>& conflicts)
{
    // The heading comes from conflicts_heading and the legend from conflict_legend. The whole
    // message goes to stderr, because in this file stdout carries only the counts of a written
    // import.
    write_line(stderr, QStringLiteral("CSVファイルには、%1--overwriteを付けると、ファイルの数字で置き換えます。")
                           .arg(conflicts_heading(conflicts)));
    write_line(stderr, conflict_legend(conflicts));
    // The limit is the full size, so every conflict is listed, as kDetails says.
    for (const QString& line : conflict_lines(conflicts, int(conflicts.size())))
        write_line(stderr, line);
}

// Prints what the import did: the counts on stdout, then on stderr what the user should know of
// the file's facts: the cells left unknown (the first few) and 5等 amounts that are not counted.
void print_import(const ImportPreview& preview, const DrawHistory& history, int stored)
{
    write_line(stdout, QStringLiteral("added draws: %1").arg(preview.plan.added));
    write_line(stdout, QStringLiteral("replaced draws: %1").arg(preview.plan.replaced));
    // The replaced results line is left out when it is zero, so the usual output keeps its fixed
    // set of keys.
    if (preview.plan.replaced_results > 0)
        write_line(stdout, QStringLiteral("replaced results: %1").arg(preview.plan.replaced_results));
    write_line(stdout, QStringLiteral("dropped draws: %1").arg(preview.dropped));
    write_line(stdout, QStringLiteral("left out draws: %1").arg(preview.left_out));
    write_line(stdout, QStringLiteral("first_draw: %1").arg(history.first_draw));
    write_line(stdout, QStringLiteral("last_draw: %1").arg(history.real_draw(history.draw_count)));
    write_line(stdout, QStringLiteral("draw_count: %1").arg(history.draw_count));
    write_line(stdout, QStringLiteral("draws with winners and prizes: %1").arg(preview.csv.draws_with_facts()));
    write_line(stdout, QStringLiteral("stored winners and prizes: %1").arg(stored));
    // With --skip-unread the unreadable cells are still named here, at most kListedUnreadCells of
    // them, after the counts.
    for (const QString& line : unread_cell_lines(preview.csv.unread, kListedUnreadCells))
        write_line(stderr, line);
    // An empty result means there is nothing to report, so no blank line is written.
    if (const QString fifth = fifth_prize_line(preview.csv.draws); !fifth.isEmpty())
        write_line(stderr, fifth);
}

// Refuses a file with unreadable cells: counts them and names the first few.
ExitStatus refuse_unread(const CsvReadResult& csv, const QString& csv_path)
{
    write_line(stderr, QStringLiteral("CSVファイルに読めない欄があります。--skip-unreadを付けると、その欄を"
                                      "不明のままにして読み込みます。 (%1)\n%2")
                           .arg(csv_path, unread_cell_lines(csv.unread, kListedUnreadCells).join(u'\n')));
    return ExitStatus::Refused;
}

// Why nothing was written: the record could not be read or written.
ExitStatus record_refusal(const QString& error, ExitStatus status)
{
    write_line(stderr, QStringLiteral("nemuralto-cli import: %1\n抽選データも記録も書き込んでいません。").arg(error));
    return status;
}

// Writes the planned history and keeps the file's facts and results (also of draws the history
// leaves out) in the record, together: the record's transaction holds its write lock while the
// data file is written and commits only after it. No record is made for a file without facts
// when there is none. Sets how many draws' facts were stored; the status of a failure, after
// which nothing is written.
std::optional<ExitStatus> write_import(DrawHistory& history, const ImportPreview& preview, const QString& data_path,
                                       TypedPrizes typed, int& stored)
{
    const std::vector<PublishedFacts> facts = facts_of_draws(preview.csv.draws);
    const QString record_path = record_file_path(data_path);
    // A copy of the history before apply_import changes it. It is put back and saved again if the
    // record's commit fails after the data file was written.
    const auto before = std::make_unique<DrawHistory>(history);
    // attempted tells whether keep_import reached the write at all; written holds what
    // apply_import returned. Both are set only inside write_history.
    bool attempted = false;
    bool written = false;
    // Handed to keep_import, which runs it inside the record's transaction; on the path without a
    // record it is called directly.
    const auto write_history = [&] {
        attempted = true;
        return written = apply_import(history, preview.plan, data_path);
    };
    // A file without facts and no record file yet: the data file is written alone, so importing
    // plain draws never creates a record.
    if (facts.empty() && !QFileInfo::exists(record_path)) {
        write_history();
    } else {
        RecordDb record(record_path);
        const RecordResult<FactsKept> kept =
            record.keep_import(facts, results_of_draws(preview.csv.draws), typed, write_history);
        // keep_import failed before calling write_history, so the data file was not touched and
        // only the record's error is reported.
        if (!attempted)
            return record_refusal(kept.error(), ExitStatus::NotWritten);
        if (written && !kept.ok()) {
            // The commit failed after the data file was written: the previous history goes back.
            history = *before;
            // A failed restore is only reported; the status stays NotWritten either way.
            if (!save_draw_file(history, data_path))
                write_line(stderr, QStringLiteral("%1 (%2)").arg(message::write_error(), data_path));
            return record_refusal(kept.error(), ExitStatus::NotWritten);
        }
        // Set whenever the record path ran, even when the write then failed; the caller prints it
        // only after a successful write.
        stored = kept.value.draws;
        // The note on typed prizes is printed only after a successful write. With
        // TypedPrizes::Keep it ends with the hint to use --replace-prizes; with Replace it stands
        // alone.
        if (const QString note = typed_prizes_note(kept.value, typed); written && !note.isEmpty())
            write_line(stderr,
                       typed == TypedPrizes::Keep
                           ? note + QStringLiteral("\n--replace-prizesを付けると、CSVファイルのとおりにします。")
                           : note);
    }
    // apply_import returned false, on either path, so the data file was not written.
    if (!written) {
        write_line(stderr, QStringLiteral("%1 (%2)").arg(message::write_error(), data_path));
        return ExitStatus::NotWritten;
    }
    // No status means success. stored holds the count of draws whose facts went into the record,
    // and stays 0 on the path without a record.
    return std::nullopt;
}

} // namespace

// The order of checks keeps every refusal ahead of the lock and the write: options, the data file
// given as CSV, the CSV's content and unreadable cells, then the lock, the history, the record's
// draws, the plan and its conflicts. Only then does write_import run.
ExitStatus run_import(const QStringList& args)
{
    CommandLine cl(QStringLiteral("import"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const QCommandLineOption csv_option(
        QStringLiteral("csv"), QStringLiteral("the results CSV file to import (required)"), QStringLiteral("FILE"));
    const QCommandLineOption keep_option(
        QStringLiteral("keep"),
        QStringLiteral("how many of the newest draws to keep, 1..%1 (default: all when they fit,\n"
                       "otherwise %2)")
            .arg(kMaxDraws)
            .arg(kDefaultKeepDraws),
        QStringLiteral("N"));
    const QCommandLineOption overwrite_option(
        QStringLiteral("overwrite"), QStringLiteral("let the file's numbers replace stored ones that differ (also the\n"
                                                    "record's results of draws the history does not hold)"));
    const QCommandLineOption skip_unread_option(
        QStringLiteral("skip-unread"),
        QStringLiteral("import even when cells of winners or prizes cannot be read; they stay unknown"));
    const QCommandLineOption replace_prizes_option(
        QStringLiteral("replace-prizes"),
        QStringLiteral("let the file's prizes replace typed ones that differ, and remove typed ones\n"
                       "of tiers that the file says nobody won"));
    for (const QCommandLineOption* o :
         {&csv_option, &keep_option, &overwrite_option, &skip_unread_option, &replace_prizes_option})
        cl.add(*o);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    if (!cl.is_set(csv_option))
        return cl.usage_error(QStringLiteral("--csv を指定してください。"));
    // Without --keep the value is kKeepWhatFits: keep all draws when they are consecutive and fit,
    // else kDefaultKeepDraws. A given value must lie in 1..kMaxDraws. When no value comes back,
    // the command ends with Usage.
    const std::optional<int> keep = cl.int_value(keep_option, kKeepWhatFits, 1, kMaxDraws);
    if (!keep)
        return ExitStatus::Usage;

    const QString data_path = cl.data_path();
    const QString csv_path = cl.value(csv_option);
    // Giving the data file itself as the CSV is refused before anything is read.
    if (is_data_file(csv_path, data_path)) {
        write_line(stderr, QStringLiteral("%1 (%2)").arg(import_from_data_file_error(), csv_path));
        return ExitStatus::Refused;
    }
    // The CSV is read and checked before the data file is locked, so a bad file refuses the whole
    // import without waiting for the lock.
    CsvReadResult csv = read_draw_csv_file(csv_path);
    if (!csv.ok()) {
        write_line(stderr, QStringLiteral("%1 (%2)").arg(csv.error(), csv_path));
        return ExitStatus::Refused;
    }
    if (!csv.unread.empty() && !cl.is_set(skip_unread_option))
        return refuse_unread(csv, csv_path);
    // The data file stays locked from the read to the write, so that no other writer's draws
    // are lost in between.
    DataFileLock lock(data_path);
    // A lock that cannot be taken ends with NotWritten before the history is read.
    if (!lock_data_file(lock))
        return ExitStatus::NotWritten;
    DrawHistory history;
    // Loaded only after the lock, so the history that is changed and written back is the one on
    // disk while no other writer can change it.
    if (!load_history(history, data_path))
        return ExitStatus::DamagedData;
    // The record's results count as stored draws; a record that cannot be read stops the import
    // before anything is written, so that the history and the record never disagree.
    const RecordResult<std::vector<RealDraw>> recorded = recorded_draws(data_path);
    if (!recorded.ok())
        return record_refusal(recorded.error(), ExitStatus::DamagedData);

    // csv is moved into the preview and is used only as preview.csv from here on. recorded.value
    // lets the plan see the record's results of draws that the history does not hold.
    const ImportPreview preview = preview_import(history, std::move(csv), *keep, recorded.value);
    // A plan that cannot be made, such as kept draws that are not consecutive, ends with its error
    // and Refused; nothing has been written.
    if (!preview.plan.ok()) {
        write_line(stderr, preview.plan.error());
        return ExitStatus::Refused;
    }
    const auto& conflicts = preview.plan.conflicts;
    // With --overwrite the conflicts are not printed; the plan's replaced and replaced_results
    // counts report them after the write.
    if (!conflicts.empty() && !cl.is_set(overwrite_option)) {
        print_conflicts(conflicts);
        return ExitStatus::Refused;
    }

    // Filled in by write_import; stays 0 when no record is involved.
    int stored = 0;
    if (const std::optional<ExitStatus> failed =
            write_import(history, preview, data_path,
                         cl.is_set(replace_prizes_option) ? TypedPrizes::Replace : TypedPrizes::Keep, stored))
        return *failed;
    print_import(preview, history, stored);
    return ExitStatus::Done;
}

} // namespace nemu::cli
