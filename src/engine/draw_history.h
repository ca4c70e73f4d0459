#pragma once
// The draw history tables: per draw the 43 main-number flags and the bonus, the number of the
// last entered draw, and the numbers of each draw in ascending order. Plain C++; the data file
// that holds them lives in history/draw_file.h.

#include <array>
#include <cstdint>

namespace nemu {

constexpr int kNumbers = 43; // numbers 1..43
constexpr int kMaxDraws = 999; // draws 1..999
constexpr int kBonusColumn = 44;
// Record r of a history holds real draw first_draw + r - 1; the largest first_draw allowed.
constexpr int kMaxFirstDraw = 1'000'000;

struct DrawHistory {
    // [draw 1..999][column 1..44]: columns 1..43 main-number flags, column 44 the bonus (0 = not entered).
    std::array<std::array<uint8_t, 45>, kMaxDraws + 1> draw_flags{};
    // Number of the last entered draw; 0 when the history is empty.
    int16_t draw_count = 0;
    // [draw 1..999][slot 1..7]: slots 1..6 main numbers ascending, slot 7 the bonus; -1 when not entered.
    std::array<std::array<int16_t, 8>, kMaxDraws + 1> draw_numbers{};
    // The real number of the draw in record 1. The analyses work on record numbers 1..999; the
    // user and the scripts see real draw numbers.
    int first_draw = 1;

    // The real number of the draw in record r (which may lie outside 1..999).
    int real_draw(int r) const { return first_draw + r - 1; }
    // The record of real draw `draw` (which may lie outside 1..999).
    int record_of(int draw) const { return draw - first_draw + 1; }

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

// Rewrites draw_numbers for all 999 draws from draw_flags and draw_count.
void rebuild_draw_numbers(DrawHistory& history);

// Rewrites draw_numbers for one draw d (1..999) from draw_flags.
void rebuild_draw_numbers_of(DrawHistory& history, int d);

// The number of the last entered draw: the draw before the first with bonus 0, or 999.
int16_t find_draw_count(const DrawHistory& history);

// Makes room at the end of a history: drops the oldest `k` records (1..999), moves the others to
// the front, empties the records freed at the end and raises first_draw by k. draw_count
// follows; draw_numbers is rebuilt. False, with nothing changed, for a k outside 1..999 or a
// first_draw that would pass kMaxFirstDraw.
bool drop_oldest_draws(DrawHistory& history, int k);

// Stores one draw (six main numbers and the bonus, each 1..43) into draw_flags.
void set_draw(DrawHistory& history, int d, const std::array<int, 6>& main_numbers, int bonus);

} // namespace nemu
