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

    // The pairs of one first number x are counted in a small buffer [second][lag index][to],
    // which stays in cache, and then written to both tables row by row. Every row of a pair
    // x < y is written in full on every call (to-number 0 included, as 0), which clears what the
    // previous call left. Rows with x >= y are never written by anything and keep their initial 0.
    using PairRows = std::array<std::array<int32_t, 44>, 5>;
    std::vector<PairRows> pair_counts(kNumbers + 1);

    for (int x = 1; x <= kNumbers - 1; ++x) {
        progress.set_bar(x + 1);
        std::fill(pair_counts.begin() + x + 1, pair_counts.end(), PairRows{});

        for (const int d : draws_with[x]) {
            const detail::DrawLists& pair_draw = lists[d];
            for (int i = 0; i < pair_draw.drawn_count; ++i) {
                const int y = pair_draw.drawn[i];
                if (y <= x)
                    continue;
                for (int j = 0; j < 5; ++j) {
                    // Follow-on draws past draw_count (or past 999) are empty. A follow-on bonus
                    // of 0 would only feed to-number 0, which nothing reads.
                    const detail::DrawLists& to = lists[d + j + 1];
                    auto& counts = pair_counts[y][j];
                    const int mains = to.main_count;
                    for (int k = 0; k < mains; ++k)
                        ++counts[to.main[k]];
                    if (to.bonus != 0)
                        ++counts[to.bonus];
                }
            }
        }

        for (int y = x + 1; y <= kNumbers; ++y) {
            for (int j = 0; j < 5; ++j) {
                const auto& counts = pair_counts[y][j];
                t.pair_follow_counts[j][x][y] = counts;
                auto& shares = t.pair_follow_permille[j][x][y];
                int32_t total = 0;
                for (int z = 1; z <= kNumbers; ++z)
                    total += counts[z];
                if (total == 0) { // a pair never followed at this lag has shares of 0
                    shares.fill(0);
                    continue;
                }
                shares[0] = 0;
                for (int z = 1; z <= kNumbers; ++z)
                    shares[z] = detail::per_mille(counts[z], total);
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
