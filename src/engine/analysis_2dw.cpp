#include <algorithm>
#include <cassert>

#include "engine/engine.h"
#include "engine/engine_detail.h"

namespace nemu {

void run_2dw_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress)
{
    progress.set_status("二次元Ｗ解析を実行中...");
    progress.set_bar(0);
    progress.wait(50);

    for (int n = 1; n <= kNumbers; ++n)
        t.score_2dw[n] = 0;

    const auto lists = detail::make_draw_lists(h);
    const int count = static_cast<int>(lists.size()) - 6;

    // Draws that hold each number (as a main number or the bonus), so that the pairs of a first
    // number visit only the draws in which it was drawn.
    std::array<std::vector<int16_t>, kNumbers + 1> draws_with;
    for (int d = 1; d <= count; ++d)
        for (int i = 0; i < lists[d].drawn_count; ++i)
            draws_with[lists[d].drawn[i]].push_back(static_cast<int16_t>(d));

    // What each draw adds to the counts of a pair it follows: how often each to-number is among
    // its main numbers and its bonus, as packed lanes. A follow-on bonus of 0 would only feed
    // to-number 0, which nothing reads, so it is not counted at all; draws past draw_count (or
    // past 999) add nothing.
    const auto follow_on = detail::make_follow_on_lanes(lists);

    // For the current first number x: pair_draws[y] holds the draws, ascending, that contain
    // both x and y (y > x).
    std::array<std::vector<int16_t>, kNumbers + 1> pair_draws;

    for (int x = 1; x <= kNumbers - 1; ++x) {
        progress.set_bar(x + 1);
        for (int y = x + 1; y <= kNumbers; ++y)
            pair_draws[y].clear();
        for (const int d : draws_with[x]) {
            const detail::DrawLists& pair_draw = lists[d];
            for (int i = 0; i < pair_draw.drawn_count; ++i)
                if (pair_draw.drawn[i] > x)
                    pair_draws[pair_draw.drawn[i]].push_back(static_cast<int16_t>(d));
        }

        // Every row of a pair x < y is rewritten in full on every call (to-number 0 included,
        // as 0), which clears what the previous call left. Rows with x >= y are never written
        // by anything and keep their initial 0. A row is built in local arrays and copied into
        // the tables whole.
        for (int y = x + 1; y <= kNumbers; ++y) {
            for (int j = 0; j < 5; ++j) {
                std::array<int32_t, detail::kLanes> counts;
                const int32_t largest = detail::count_follow_ons(pair_draws[y], j + 1, follow_on, counts);
                int32_t total = 0;
                for (int z = 0; z < detail::kLanes; ++z)
                    total += counts[z];
                std::array<int32_t, 44> shares;
                if (total == 0) { // a pair never followed at this lag has shares of 0
                    shares.fill(0);
                } else {
                    shares[0] = 0;
                    detail::per_mille_row(counts, total, largest, shares);
                }
                std::copy_n(counts.begin(), 44, t.pair_follow_counts[j][x][y].begin());
                t.pair_follow_permille[j][x][y] = shares;
            }
        }
    }

    // Callers pass 1..5 (the prediction run 3..5) and numbers 0..43 in recent_draws. A pair of
    // equal numbers or one holding 0 adds nothing.
    assert(level >= 1 && level <= 5);
    const int levels = std::clamp<int>(level, 1, 5);
    for (int lag = 1; lag <= levels; ++lag) {
        const auto& row = t.recent_draws[lag - 1];
        for (int s = 0; s < 6; ++s) {
            for (int u = s + 1; u < 7; ++u) {
                const int a = row[s];
                const int b = row[u];
                assert(a >= 0 && a <= kNumbers && b >= 0 && b <= kNumbers);
                if (a == b || a < 1 || b < 1 || a > kNumbers || b > kNumbers)
                    continue;
                const auto& shares = t.pair_follow_permille[lag - 1][std::min(a, b)][std::max(a, b)];
                for (int n = 1; n <= kNumbers; ++n)
                    t.score_2dw[n] += shares[n];
            }
        }
    }
}

} // namespace nemu
