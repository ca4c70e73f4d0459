#pragma once
// The prediction engine: four analyses, the ranking and synthesis, the affinity matrix and the
// combination generator. Plain C++; every routine communicates only through EngineTables.
//
// Indexing follows the tables' own numbering: numbers 1..43, draws 1..999, ranking rows 1..5,
// positions 1..43. Index 0 (and a few declared-from-0 subscripts) is unused unless noted.

#include <array>
#include <cstdint>
#include <memory>
#include <random>

#include "engine/draw_history.h"
#include "engine/fixed_point.h"
#include "engine/kept_draws.h"
#include "engine/progress.h"

namespace nemu {

// Uniform values 0 <= r < 1 from a fixed seed: the same sequence after every start,
// never reseeded, continuing across calls.
class RandomSource {
public:
    static constexpr uint32_t kSeed = 20001005u;
    float next()
    {
        // 24 random bits scaled by 2^-24: exactly representable, never 1.0.
        return static_cast<float>(engine_() >> 8) * (1.0f / 16777216.0f);
    }

private:
    std::mt19937 engine_{kSeed};
};

struct NumberCycle {
    Fixed mean_interval;
    Fixed angular_step;
};

struct CompanionEntry {
    uint8_t value = 0;
    uint8_t number = 0;
};

// rank_table[row 1..5][field 1..2][position 1..43]; field 1 score, field 2 number (0 = empty).
using RankTable = std::array<std::array<std::array<int16_t, 44>, 3>, 6>;
// combo_table[page 1..4][combination 1..30][slot 1..6]; -1 = empty.
using ComboTable = std::array<std::array<std::array<int16_t, 7>, 31>, 5>;
// [lag index 0..4][from 0..43][to 0..43]
using FollowTable = std::array<std::array<std::array<int32_t, 44>, 44>, 5>;
// [lag index 0..4][first 0..43][second 0..43][to 0..43]
using PairFollowTable = std::array<std::array<std::array<std::array<int32_t, 44>, 44>, 44>, 5>;

struct EngineTables {
    // Scores of the four analyses, per number 1..43.
    std::array<int32_t, 44> score_2d{};
    std::array<int32_t, 44> score_2dw{};
    std::array<int32_t, 44> score_cycle{};
    std::array<int32_t, 44> score_branch{};

    // Ranking and synthesis.
    std::array<int16_t, 44> rank_input{};
    std::array<uint8_t, 8> group_bounds{}; // U1, L1, U2, L2, U3, L3, U4, L4 at indexes 0..7
    RankTable rank_table{};
    std::array<std::array<Fixed, 44>, 5> synthesis_points{}; // [k 1..4][n 1..43]
    std::array<Fixed, 44> total_points{};

    // Inputs that the prediction run sets.
    std::array<std::array<int16_t, 7>, 5> recent_draws{}; // [row 0..4][slot 0..6]
    int16_t target_draw = 0;
    std::array<int16_t, 2> combo_bounds{}; // [0] = A (first-number pool), [1] = B (bound of the rest)

    // Two-dimensional analysis.
    FollowTable follow_counts{};
    FollowTable transition_permille{};

    // Two-dimensional W analysis.
    PairFollowTable pair_follow_counts{};
    PairFollowTable pair_follow_permille{};

    // Cycle analysis.
    std::array<std::array<Fixed, 201>, 44> cluster_centres{}; // [n][slot 1..200]
    std::array<std::array<float, 1000>, 44> phase_angle{}; // [n][draw 1..999]
    int16_t latest_first_draw = 0;
    int16_t earliest_last_draw = 0;
    std::array<std::array<Fixed, 44>, 44> mean_phase{}; // [n][k]
    std::array<NumberCycle, 44> number_cycle{};
    std::array<uint8_t, 44> interval_count{};
    std::array<std::array<std::array<float, 1000>, 44>, 4> cycle_wave{}; // [kind 1..3][n][draw 1..999]

    // Branch prediction analysis.
    std::array<std::array<int16_t, 1000>, 8> sorted_draws{}; // [slot 1..7][draw 1..999]
    std::array<std::array<int16_t, 44>, 8> step_change_1{}; // [slot 1..7][value 1..43]
    std::array<std::array<int16_t, 44>, 8> step_count_1{};
    std::array<std::array<int16_t, 44>, 8> step_change_2{};
    std::array<std::array<int16_t, 44>, 8> step_count_2{};

    // Affinity matrix.
    std::array<std::array<int32_t, 44>, 44> pair_counts{}; // [i][j]
    std::array<std::array<int32_t, 44>, 44> affinity{}; // [i][j], diagonal -10

    // Combination generator.
    std::array<std::array<uint8_t, 7>, 121> generated_combos{}; // [combination 1..120][slot 1..6]
    std::array<CompanionEntry, 44> companion_list{}; // [entry 1..43]
    ComboTable combo_table{};
    RandomSource random;

    // Not a result: the draws' masks and lanes that the analyses derive from the history, kept
    // for the next analysis of the same history (each compares the history's flags with them).
    detail::KeptDraws kept_draws;
};

// The tables are several megabytes: always on the heap.
inline std::unique_ptr<EngineTables> make_engine_tables()
{
    return std::make_unique<EngineTables>();
}

// How much of its tables a pass writes: every table, as the windows show them, or only what the
// scores, the ranking and the combinations read, for a pass whose tables nobody looks at (one
// target of a backtest). With Scores, the rows of the follow-on tables that no score reads, the
// phase angles, the mean phases, the waves, the branch analysis's step tables and, for the normal
// combination mode, the affinity matrix keep what an earlier pass left in them.
enum class TableScope { All, Scores };

// Ranking and synthesis.
void rank_scores(EngineTables& t, int16_t k);
void synthesize_ranking(EngineTables& t);

// The four analyses. Each reports its text, bar values and 50 ms wait through `progress`.
void run_2d_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress,
                     TableScope scope = TableScope::All);
void run_2dw_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress,
                      TableScope scope = TableScope::All);
void run_cycle_analysis(EngineTables& t, const DrawHistory& h, int16_t wave_kind, int16_t target, Progress& progress,
                        TableScope scope = TableScope::All);
void run_branch_analysis(EngineTables& t, const DrawHistory& h, Progress& progress, TableScope scope = TableScope::All);

// Affinity matrix; no progress, no wait.
void build_affinity(EngineTables& t, const DrawHistory& h);

// Fills generated_combos and combo_table with 120 combinations from row 5 of rank_table.
// mode 0 normal, any other value affinity. The caller then shows page 1 and the labels.
void generate_combinations(EngineTables& t, int16_t mode);

} // namespace nemu
