#pragma once
// The draw history: the in-memory tables and the data file loto6.dat.

#include <array>
#include <cstdint>
#include <functional>

#include <QByteArray>
#include <QString>

namespace nemu {

constexpr int kNumbers = 43;   // numbers 1..43
constexpr int kMaxDraws = 999; // draws 1..999
constexpr int kRecordSize = 48;
constexpr int kBonusColumn = 44;

struct DrawHistory {
    // [draw 1..999][column 1..44]: columns 1..43 main-number flags, column 44 the bonus (0 = not entered).
    std::array<std::array<uint8_t, 45>, kMaxDraws + 1> draw_flags{};
    // Number of the last entered draw; 0 when the history is empty.
    int16_t draw_count = 0;
    // [draw 1..999][slot 1..7]: slots 1..6 main numbers ascending, slot 7 the bonus; -1 when not entered.
    std::array<std::array<int16_t, 8>, kMaxDraws + 1> draw_numbers{};

    // True when n (1..43) was drawn in draw d as a main number or as the bonus.
    // Draws outside 1..draw_count count as not entered.
    bool drawn(int d, int n) const
    {
        if (d < 1 || d > draw_count)
            return false;
        return draw_flags[d][n] == 1 || draw_flags[d][kBonusColumn] == n;
    }
    // Main-number flag of draw d for n, 0 for draws outside 1..draw_count.
    int main_flag(int d, int n) const { return (d >= 1 && d <= draw_count) ? draw_flags[d][n] : 0; }
    // Bonus of draw d, 0 for draws outside 1..draw_count.
    int bonus(int d) const { return (d >= 1 && d <= draw_count) ? draw_flags[d][kBonusColumn] : 0; }
};

enum LoadResult : int { kLoaded = 0, kDamaged = 1 };

// Reads the 999 records of the file at `path` into draw_flags and finds draw_count.
// Returns kDamaged (1) at the first damaged record, leaving the records before it loaded and
// draw_count unchanged. On success calls `wait`(1500) before returning kLoaded (0).
int load_draw_file(DrawHistory& history, const QString& path,
                   const std::function<void(int)>& wait = {});

// The 999 records of draw_flags in the file format (999 x 48 bytes).
QByteArray encode_draw_file(const DrawHistory& history);

// Writes all 999 records to `path` through a new file that replaces the old one only when complete.
// Returns false when anything failed; the previous file then stays as it was.
bool save_draw_file(const DrawHistory& history, const QString& path);

// Rewrites draw_numbers for all 999 draws from draw_flags and draw_count.
void rebuild_draw_numbers(DrawHistory& history);

// Rewrites draw_numbers for one draw d (1..999) from draw_flags.
void rebuild_draw_numbers_of(DrawHistory& history, int d);

// The number of the last entered draw: the draw before the first with bonus 0, or 999.
int16_t find_draw_count(const DrawHistory& history);

// Stores one draw (six main numbers and the bonus, each 1..43) into draw_flags.
void set_draw(DrawHistory& history, int d, const std::array<int, 6>& main_numbers, int bonus);

// Path of loto6.dat in the given program directory.
QString draw_file_path(const QString& program_dir);

} // namespace nemu
