#pragma once
// Draw results as CSV files: reading them (this program's layout and the layout of Japanese
// result files, UTF-8 or code page 932), writing the export, and planning how the draws of a file
// join the history.

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

#include "base/refusal.h"
#include "history/draw_file.h"

namespace nemu {

// One draw under its real draw number.
struct RealDraw {
    int draw = 0;
    std::array<int, 6> main{}; // ascending
    int bonus = 0;
    QString date; // as the file wrote it; empty when unknown
    // The published facts of the draw, each unknown until a file gives it. Index [1..5] is
    // 1等..5等 ([0] is unused): the winning units, and the prize per unit in yen (0 or unknown
    // when no unit won). The history file keeps none of them.
    std::array<std::optional<qint64>, 6> winners{};
    std::array<std::optional<qint64>, 6> prize_yen{};
    std::optional<qint64> carryover_yen; // carried over to the next draw's 1等
    std::optional<qint64> sales_yen;

    // True when any of the facts above is known.
    bool has_facts() const;
    // Same draw number and numbers; the date does not count.
    bool same_numbers(const RealDraw& o) const { return draw == o.draw && main == o.main && bonus == o.bonus; }
    friend bool operator==(const RealDraw&, const RealDraw&) = default;
};

// What one unit of 5等 pays, always: the account counts it so whatever a results file says.
inline constexpr qint64 kFifthPrizeYen = 1000;

// Files above this size are refused before they are read.
constexpr qsizetype kMaxCsvBytes = 16 * 1024 * 1024;

// A winner, prize, carry-over or sales cell that could not be read. Its value, and any value it
// contradicts, is left unknown; the rest of the row is read.
struct UnreadCell {
    int line = 0; // line of the file
    QString column; // the column's name as the header writes it
    QString what; // Japanese: what is wrong with it

    // "5行目「1等口数」: 数字ではありません（「abc」）。"
    QString message() const;
    friend bool operator==(const UnreadCell&, const UnreadCell&) = default;
};

// ok(), or error(): Japanese, ready to show: "3行目: ..." or a message about the whole file.
struct CsvReadResult : Refusal {
    int line = 0; // line of the file that the error names; 0 for the whole file
    std::vector<RealDraw> draws; // sorted by draw number, each once; empty when !ok
    std::vector<UnreadCell> unread; // in the order of the file; empty when !ok

    // How many of the draws carry any winners, prizes, carry-over or sales.
    int draws_with_facts() const;
};

// Reads a results CSV from its bytes.
//
// The header row names the columns, in any order; further columns are ignored:
//   draw, date, n1..n6, bonus                    (this program's export)
//   開催回, 日付, 第1数字..第6数字, BONUS数字    (Japanese result files)
// and, in either layout, optional columns of the draw's published facts:
//   winners1, prize1, ..., winners5, prize5, carryover, sales
//   1等口数, 1等賞金, ..., 5等口数, 5等賞金, キャリーオーバー, 販売実績額
// Header names are compared after Unicode compatibility folding (full-width letters and digits
// count as half-width) and without regard to case.
//
// Facts are whole numbers of 0 or more, commas and a trailing 円 or 口 allowed
// ("200,000,000円"). An empty cell is unknown. "該当なし" is no winner: 0 units, and in a prize
// column no amount (the prize stays unknown, the units become 0 unless the row gives them); as
// the carry-over it is 0. A cell that is no such number, or that contradicts the row (a prize
// above 0 with 0 units, a prize of 0 yen of 1等..4等 whose units are not known to be 0, more
// 1等 units than 5等), is left unknown together with what it contradicts, and is listed in
// `unread`; it never refuses the file.
//
// Encoding: UTF-8 with or without a byte-order mark when the bytes are valid UTF-8, otherwise
// code page 932. NUL bytes, control characters or bytes that neither encoding accepts make the
// file "not text".
//
// CSV: RFC 4180 quoting (quoted fields, doubled quotes, separators and line ends inside quotes);
// fields are trimmed; CR LF, LF and CR line ends in any mix. Rows that are empty or hold only
// empty fields are skipped wherever they are. Line numbers count physical lines from 1; a row
// that spans lines is named by its first line. Every row has as many fields as the header up to
// its last named column, followed by nothing but empty fields; a row with fewer or more is
// refused. The last row must end with a line end: without one the file may have been cut off.
//
// Every row must give a draw number of 1 or more ("2099" or "第2099回"), six different main
// numbers 1..43 and a bonus 1..43 that is not among them. A draw given twice with the same
// numbers and facts is kept once (with the first date); with different numbers, or a fact that
// one row gives and the other gives otherwise or not at all, the file is refused. The first such
// fault refuses the whole file.
CsvReadResult read_draw_csv(const QByteArray& bytes);

// Reads the CSV file at `path` (see read_draw_csv); files above kMaxCsvBytes are refused unread.
CsvReadResult read_draw_csv_file(const QString& path);

// The export: header "draw,date,n1,n2,n3,n4,n5,n6,bonus", one row per draw in the given order,
// UTF-8 without byte-order mark, CR LF line ends. A date is written as given (quoted when it
// needs quotes); draws from the data file have none, so their date column is empty. When any
// draw has facts, the header goes on with "winners1,prize1,...,winners5,prize5,carryover,sales"
// and every row with the facts it knows, an empty cell for each unknown one.
QByteArray encode_draw_csv(const std::vector<RealDraw>& draws);

// A draw that the history (or the record) and the file both hold with different numbers.
struct DrawConflict {
    int draw = 0;
    RealDraw stored;
    RealDraw from_file;
    // The stored numbers are a result the record keeps for a draw that the history does not hold.
    bool recorded = false;
};

constexpr int kDefaultKeepDraws = 900;
// The import's default: every draw when the joined draws are consecutive and fit in the 999
// records, otherwise the newest kDefaultKeepDraws.
constexpr int kKeepWhatFits = -1;

// ok(), or error(): why the plan is refused (Japanese, ready to show).
struct ImportPlan : Refusal {
    // Every draw held by both with different numbers, ascending; filled whether or not the plan
    // was refused for them.
    std::vector<DrawConflict> conflicts;
    // When the kept draws have gaps: the first missing draw numbers (at most kListedMissing)
    // and how many are missing in all.
    std::vector<int> missing;
    int missing_count = 0;

    // The new history: kept[i] is record i + 1, holding draw first_draw + i.
    int first_draw = 1;
    std::vector<RealDraw> kept;
    int added = 0; // kept draws that only the file held
    int replaced = 0; // kept draws whose stored numbers the file's replaced (overwrite)
    // Results of the record (draws the history does not hold) that the file's numbers replace
    // (overwrite), whether the draws are kept or not.
    int replaced_results = 0;

    static constexpr int kListedMissing = 10;
};

// Plans an import: the stored draws together with the file's draws, of which the newest `keep`
// (1..999, or kKeepWhatFits) are kept. A draw held by both with different numbers is a conflict: the plan is
// refused unless `overwrite`, which lets the file's numbers win. `recorded` are the results the
// record keeps: one of a draw that `stored` does not hold and the file gives with other numbers
// is a conflict too (recorded), whether or not the draw is kept; the record's results never
// join the history. Kept draws that are not consecutive refuse the plan, naming the missing
// draws. Fewer draws than `keep` are all kept.
ImportPlan plan_import(const std::vector<RealDraw>& stored, const std::vector<RealDraw>& from_file,
                       int keep = kKeepWhatFits, bool overwrite = false, const std::vector<RealDraw>& recorded = {});

// The draws of records 1..draw_count, record r as draw first_draw + r - 1, without dates.
// A damaged record that has not exactly six main flags gives its lowest six numbers, 0 for the
// ones it lacks.
std::vector<RealDraw> draws_from_history(const DrawHistory& history, int first_draw);

// Replaces draw_flags with the kept draws as records 1..kept.size() (at most 999; all later
// records empty), sets draw_count and, when there are draws, first_draw to the first of them.
// draw_numbers is left to rebuild_draw_numbers.
void fill_history(DrawHistory& history, const std::vector<RealDraw>& kept);

} // namespace nemu
