#pragma once
// The number statistics of one number, computed without windows: the analyses the statistics
// window reruns when it opens, the bonus counts, the two companion rankings, the wave graph and
// the shown texts. The window and the command-line tool both take what they show from here.

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

#include "engine/draw_history.h"
#include "engine/engine.h"
#include "engine/progress.h"

namespace nemu::stats {

constexpr int kSegments = 60; // line segments of the wave graph
constexpr int kAxisLabels = 7; // draw numbers under the long ticks
constexpr int kRowCells = 8; // cells in each row of best or worst numbers
constexpr int kOpeningWaveKind = 1;
constexpr int kOpeningTarget = 192;

// Wave kinds of the cycle analysis.
enum WaveKind : int { kBasicWave = 1, kCorrectedWave = 2, kCompositeWave = 3 };

// Reruns what the window reads: the cycle analysis (basic wave, target 192), the
// two-dimensional follow-on table (level 1) and the affinity matrix, in this order.
void run_opening_analyses(EngineTables& t, const DrawHistory& h, Progress& progress);

// Per number 1..43: how many of draws 1..draw_count have it as their bonus.
using BonusCounts = std::array<uint8_t, kNumbers + 1>;
BonusCounts count_bonuses(const DrawHistory& h);

// A ranking of 43 entries (index 1..43, entry 1 the highest value); number 0 marks an empty entry.
struct RankEntry {
    int16_t value = 0;
    int16_t number = 0;
};
using Ranking = std::array<RankEntry, kNumbers + 1>;

// Adds `number` with `value` to the first `filled` entries: it goes before every entry whose
// value is not higher, so that inserting in increasing number order puts, among equal values,
// the higher number first.
void insert_ranked(Ranking& r, int filled, int16_t value, int16_t number);

// Row n of the affinity matrix without n itself: 42 entries, entry 43 empty.
Ranking affinity_ranking(const EngineTables& t, int n);
// The shares of all 43 numbers in the draw right after a draw that holds n.
Ranking next_draw_ranking(const EngineTables& t, int n);

// The four rows of eight numbers the window shows for the shown number.
struct CompanionRows {
    std::array<int, kRowCells> affinity_best{}; // entries 1..8, best first
    std::array<int, kRowCells> affinity_worst{}; // entries 42..35, worst first
    std::array<int, kRowCells> next_best{}; // entries 1..8
    std::array<int, kRowCells> next_worst{}; // entries 43..36, lowest first
};
CompanionRows companion_rows(const Ranking& affinity, const Ranking& next_draw);

// Vertical position of a wave value: (w + 1) x 25 in extended precision, rounded to the
// nearest integer with a half going to the even one, plus 127. 0 -> 152, 2 -> 202, -2 -> 102.
int graph_y(float w);

// The wave value of a number at a draw; 0 for a draw outside 1..999.
float wave_value(const EngineTables& t, int kind, int n, int d);

enum class SegmentColour { Red, Yellow, Blue };
SegmentColour segment_colour(int kind);

struct Segment {
    int x1 = 0;
    int y1 = 0;
    int x2 = 0;
    int y2 = 0;
};

// The segments of the graph of `kind` for number n: segment i joins draw draw_count + i to the
// next draw. Only segments whose both ends lie within the history's 999 draws exist, so a
// history of more than 939 draws gives fewer than 60 (none at all with 999 draws).
std::vector<Segment> wave_segments(const EngineTables& t, int draw_count, int kind, int n);

// The wave values under the graph: draws draw_count .. draw_count + 60, as far as draw 999.
std::vector<float> graph_waves(const EngineTables& t, int draw_count, int kind, int n);

// The draw numbers under the long ticks: draw_count, draw_count + 10, ..., draw_count + 60.
std::array<int, kAxisLabels> axis_labels(int draw_count);

// "00.00" of an exact decimal: at least two integer digits, two decimals, halves away from zero
// (7.5 -> "07.50", 12.125 -> "12.13", 104.25 -> "104.25").
QString format_mean_interval(Fixed v);
// A count followed by 回 ("52回").
QString format_times(int count);

// The texts of the top strip.
struct NumberFigures {
    QString number; // lab_number
    QString mean_interval; // lab_hz
    QString interval_count; // lab_gen
    QString bonus_count; // lab_bgen
};
NumberFigures number_figures(const EngineTables& t, const BonusCounts& bonus, int n);

// Everything the window shows for number n with wave kind `kind`, once the analyses have run.
struct NumberView {
    int number = 0;
    int kind = kBasicWave;
    NumberFigures figures;
    Fixed mean_interval;
    int interval_count = 0;
    int bonus_count = 0;
    CompanionRows rows;
    std::array<int, kAxisLabels> axis{};
    std::vector<Segment> segments;
    SegmentColour colour = SegmentColour::Red;
};
NumberView number_view(const EngineTables& t, const DrawHistory& h, const BonusCounts& bonus, int n, int kind);

} // namespace nemu::stats
