#pragma once
// The commands that change or export the draw history: entering one draw, importing a results
// CSV, exporting the history as CSV, and dropping the oldest draws to make room at the end. The windows and
// nemuralto-cli run the same functions. Each one that changes the history writes loto6.dat
// through a new file that replaces the old one only when complete, and changes neither the file
// nor the tables when it is refused or the file cannot be written.

#include <array>
#include <functional>

#include <QString>
#include <QStringList>

#include "base/refusal.h"
#include "history/draw_csv.h"
#include "history/draw_file.h"

namespace nemu {

// ---- Entering a draw ----

// True when record `draw` holds data that entering a draw there would replace.
bool draw_holds_data(const DrawHistory& history, int draw);

// Makes record `draw` (1..999) these six main numbers and bonus, brings the count and the
// number lists in line with the master table (as the next start of the program will find them),
// calls `changed` and writes the history to `data_path`. False when the file could not be
// written: the previous file then stays in place, and the tables keep the new draw.
bool enter_draw(DrawHistory& history, int draw, const std::array<int, 6>& numbers, int bonus, const QString& data_path,
                const std::function<void()>& changed = {});

// ---- CSV import ----

// What importing a CSV file would do to a history.
struct ImportPreview {
    CsvReadResult csv; // the file; !csv.ok(): refused as a whole (csv.error() names the line)
    // When the file was read: the plan with the file's numbers winning. plan.conflicts lists the
    // stored draws whose numbers the file would replace, which the user must agree to first;
    // !plan.ok(): refused (the kept draws have gaps, or keep is out of range).
    ImportPlan plan;
    int dropped = 0; // stored draws that the kept draws leave out (older than plan.first_draw)
    // The file's draws that the kept draws leave out (older than plan.first_draw), and the first
    // and last of them.
    int left_out = 0;
    int left_out_first = 0;
    int left_out_last = 0;

    bool ok() const { return csv.ok() && plan.ok(); }
    // The reason for a refusal, Japanese and ready to show; empty when ok().
    QString error() const { return !csv.ok() ? csv.error() : plan.error(); }
};

// Joins the draws of a read CSV with the stored draws of `history` (records 1..draw_count) and
// keeps the newest `keep` (1..999) of them; by default all when they fit, see kKeepWhatFits.
// `recorded`: the results the record keeps; those of draws the history does not hold are
// compared with the file's too (see plan_import).
ImportPreview preview_import(const DrawHistory& history, CsvReadResult csv, int keep = kKeepWhatFits,
                             const std::vector<RealDraw>& recorded = {});
// The same for the CSV file at `csv_path`.
ImportPreview preview_csv_file_import(const DrawHistory& history, const QString& csv_path, int keep = kKeepWhatFits,
                                      const std::vector<RealDraw>& recorded = {});

// Makes the planned draws the history: records 1..N, first_draw the first of them, every later
// record empty, draw_numbers rebuilt, and writes it to `data_path`. The plan must be ok. False
// when the file could not be written: the file and `history` are then as they were.
bool apply_import(DrawHistory& history, const ImportPlan& plan, const QString& data_path);

// "保存されている抽選データと数字が異なる回が3回あります。", naming the record too when some of
// the stored numbers are its results.
QString conflicts_heading(const std::vector<DrawConflict>& conflicts);
// One line per conflict, "第1200回: 01 05 12 20 33 41 (07) → 01 05 12 20 33 42 (07)": the stored
// numbers, then the file's, the bonus in brackets; "第50回（記録）: ..." when the stored numbers
// are the record's. At most `shown` lines; when there are more, a last line "ほか3回".
QStringList conflict_lines(const std::vector<DrawConflict>& conflicts, int shown);
// What conflict_lines shows, as a line to put above them (two when some are the record's).
QString conflict_legend(const std::vector<DrawConflict>& conflicts);

// How many unread cells an import names; the rest are counted.
constexpr int kListedUnreadCells = 10;
// The file's cells of winners, prizes, carry-over and sales that could not be read (they stay
// unknown): a line that counts them, then one line per cell as UnreadCell::message() gives it,
// at most `shown`; when there are more, a last line "ほか3欄". Empty when every cell was read.
QStringList unread_cell_lines(const std::vector<UnreadCell>& unread, int shown);
// "当せん口数・賞金などのある回: 12回分": how many of the file's draws carry facts.
QString facts_count_line(const CsvReadResult& csv);
// The draws whose 5等 prize per unit the file gives as other than kFifthPrizeYen, which the
// account counts all the same: "5等の賞金が1,000円でない回があります（...）: 第5回（1,200円）、...".
// Empty when there are none.
QString fifth_prize_line(const std::vector<RealDraw>& draws);
// "記録の当せん番号をファイルの数字で置き換えた回: 2回分", or empty when the plan replaces none.
QString replaced_results_line(const ImportPlan& plan);

// ---- The data file is no CSV file ----

// True when `path` names the data file at `data_path`: the same file after links are resolved,
// or the same device and inode (a hard link).
bool is_data_file(const QString& path, const QString& data_path);
// Why a CSV file is refused when it is the data file (Japanese, ready to show).
QString import_from_data_file_error();

// ---- CSV export ----

// ---- Making room ----

constexpr int kDefaultDropDraws = 100;

// Why dropping the oldest `k` draws of `history` is refused (Japanese, ready to show), or an
// empty string when it may go ahead: k must lie in 1..draw_count, and first_draw must stay
// within kMaxFirstDraw.
QString drop_refusal(const DrawHistory& history, int k);

enum class DropResult { kDropped, kRefused, kWriteFailed };

// What dropping the oldest draws did: ok(), or error() (the refusal as drop_refusal says, or the
// write error) with `result` telling which.
struct DropOutcome : Refusal {
    DropResult result = DropResult::kRefused;
};

// Drops the oldest `k` draws (drop_oldest_draws) and writes the history to `data_path`. Refused
// as drop_refusal says; on kRefused and kWriteFailed the file and `history` are as they were.
DropOutcome drop_oldest_and_save(DrawHistory& history, int k, const QString& data_path);

// The real number of the first draw that the history has no record for: record 999 + 1.
inline int first_draw_past_records(const DrawHistory& history)
{
    return history.real_draw(kMaxDraws + 1);
}

} // namespace nemu
