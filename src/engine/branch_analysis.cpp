// Branch prediction analysis: per position of the sorted seven numbers of a draw and per value,
// the average change to the next draw and to the draw after it; the draws before the target are
// moved by those changes and the predicted numbers and their neighbours collect points.

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "engine/engine.h"
#include "engine/engine_detail.h"

namespace nemu {

namespace {

constexpr int kSlots = 7; // six main numbers and the bonus

bool is_number(int v)
{
    return v >= 1 && v <= kNumbers;
}

// 5 points for the predicted number, one less per step away, down to 1 at distance 4.
void award(std::array<int32_t, 44>& score, int predicted)
{
    for (int k = -4; k <= 4; ++k) {
        const int x = predicted + k;
        if (is_number(x))
            score[x] += 5 - std::abs(k);
    }
}

// The average of `count` changes summing to `sum`, rounded half to even.
int16_t average(int16_t sum, int16_t count)
{
    return static_cast<int16_t>(round_half_even(static_cast<double>(sum) / count));
}

// The average change of value v in one column of sorted_draws over `lag` draws (draws 1..dc),
// as the learning and the normalising below work it out: the sum kept in 16 bits as the tables
// keep it, 0 for a value never followed.
int16_t average_change(const std::array<int16_t, kMaxDraws + 1>& column, int v, int lag, int dc)
{
    int16_t sum = 0;
    int16_t count = 0;
    for (int d = 1; d <= dc - lag; ++d) {
        if (column[d] != v || !is_number(column[d + lag]))
            continue;
        sum = static_cast<int16_t>(sum + (column[d + lag] - v));
        count = static_cast<int16_t>(count + 1);
    }
    return count != 0 ? average(sum, count) : int16_t{0};
}

// Score: the recent rows are used slot by slot as stored (main numbers, then the bonus), not
// sorted again, each value moved by its average change change(slot, value, lag) over one draw
// (row 0) or two (row 1). The caller admits only numbers 1..43; anything else predicts nothing.
template <class Change>
void score_recent_slots(EngineTables& t, const Change& change)
{
    for (int s = 1; s <= kSlots; ++s) {
        const int r1 = t.recent_draws[0][s - 1];
        const int r2 = t.recent_draws[1][s - 1];
        assert(is_number(r1) && is_number(r2));
        if (is_number(r1))
            award(t.score_branch, r1 + change(s, r1, 1));
        if (is_number(r2))
            award(t.score_branch, r2 + change(s, r2, 2));
    }
}

} // namespace

void run_branch_analysis(EngineTables& t, const DrawHistory& h, Progress& progress, TableScope scope)
{
    progress.set_status("分岐予測解析を実行中...");
    progress.wait(50);

    if (scope == TableScope::All) {
        for (int s = 1; s <= kSlots; ++s) {
            t.step_change_1[s].fill(0);
            t.step_count_1[s].fill(0);
            t.step_change_2[s].fill(0);
            t.step_count_2[s].fill(0);
        }
    }
    t.score_branch.fill(0);

    const int dc = std::clamp<int>(h.draw_count, 0, kMaxDraws);

    // Sort: the numbers of each draw, bonus included, in ascending order. A damaged record with
    // more than seven numbers keeps its seven lowest; one with fewer leaves 0 in the slots it
    // cannot fill, and a 0 takes no part in learning.
    const auto draws = detail::kept_draw_numbers(t.kept_draws, h);
    for (int d = 1; d <= dc; ++d) {
        int slot = 1;
        for (const int x : detail::bits_of(draws[d].drawn)) {
            if (slot > kSlots)
                break;
            t.sorted_draws[slot++][d] = static_cast<int16_t>(x);
        }
        for (; slot <= kSlots; ++slot)
            t.sorted_draws[slot][d] = 0;
    }

    if (scope == TableScope::Scores) { // the changes of the recent rows' values alone, no step tables
        score_recent_slots(t,
                           [&t, dc](int s, int v, int lag) { return average_change(t.sorted_draws[s], v, lag, dc); });
        return;
    }

    // Learn: sums and counts of the changes over one and over two draws.
    for (int s = 1; s <= kSlots; ++s) {
        const auto& column = t.sorted_draws[s];
        for (int d = 1; d <= dc - 1; ++d) {
            const int v = column[d];
            if (!is_number(v) || !is_number(column[d + 1]))
                continue;
            t.step_change_1[s][v] = static_cast<int16_t>(t.step_change_1[s][v] + (column[d + 1] - v));
            t.step_count_1[s][v] = static_cast<int16_t>(t.step_count_1[s][v] + 1);
        }
        for (int d = 1; d <= dc - 2; ++d) {
            const int v = column[d];
            if (!is_number(v) || !is_number(column[d + 2]))
                continue;
            t.step_change_2[s][v] = static_cast<int16_t>(t.step_change_2[s][v] + (column[d + 2] - v));
            t.step_count_2[s][v] = static_cast<int16_t>(t.step_count_2[s][v] + 1);
        }
    }

    // Normalise: sums become average changes; a value never seen keeps 0.
    for (int v = 1; v <= kNumbers; ++v) {
        progress.set_bar(v);
        for (int s = 1; s <= kSlots; ++s) {
            if (t.step_count_1[s][v] != 0)
                t.step_change_1[s][v] = average(t.step_change_1[s][v], t.step_count_1[s][v]);
            if (t.step_count_2[s][v] != 0)
                t.step_change_2[s][v] = average(t.step_change_2[s][v], t.step_count_2[s][v]);
        }
    }

    score_recent_slots(
        t, [&t](int s, int v, int lag) { return lag == 1 ? t.step_change_1[s][v] : t.step_change_2[s][v]; });
}

} // namespace nemu
