#include <algorithm>
#include <cassert>

#include "engine/draw_lists.h"
#include "engine/engine.h"

namespace nemu {

void run_2dw_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress)
{
    progress.set_status("二次元Ｗ解析を実行中...");
    progress.set_bar(0);
    progress.wait(50);

    // Entries outside numbers 1..43 and pairs with first >= second are never written, so
    // clearing the whole tables is the same as clearing the entries that take part.
    for (auto& lag : t.pair_follow_counts)
        for (auto& first : lag)
            for (auto& second : first)
                second.fill(0);
    for (auto& lag : t.pair_follow_permille)
        for (auto& first : lag)
            for (auto& second : first)
                second.fill(0);
    for (int n = 1; n <= kNumbers; ++n)
        t.score_2dw[n] = 0;

    const auto lists = detail::make_draw_lists(h);
    const int count = static_cast<int>(lists.size()) - 6;

    // Draws that hold each number (as a main number or the bonus), so that a pair visits only
    // the draws in which its first number was drawn.
    std::array<std::vector<int16_t>, kNumbers + 1> draws_with;
    for (int d = 1; d <= count; ++d)
        for (int i = 0; i < lists[d].drawn_count; ++i)
            draws_with[lists[d].drawn[i]].push_back(static_cast<int16_t>(d));

    for (int x = 1; x <= kNumbers - 1; ++x) {
        progress.set_bar(x + 1);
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
                    auto& counts = t.pair_follow_counts[j][x][y];
                    for (int k = 0; k < to.main_count; ++k)
                        ++counts[to.main[k]];
                    if (to.bonus != 0)
                        ++counts[to.bonus];
                }
            }
        }
    }

    for (int x = 1; x <= kNumbers - 1; ++x) {
        for (int y = x + 1; y <= kNumbers; ++y) {
            for (int j = 0; j < 5; ++j) {
                const auto& counts = t.pair_follow_counts[j][x][y];
                int32_t total = 0;
                for (int z = 1; z <= kNumbers; ++z)
                    total += counts[z];
                if (total == 0)
                    continue; // a pair never followed at this lag keeps shares of 0
                auto& shares = t.pair_follow_permille[j][x][y];
                for (int z = 1; z <= kNumbers; ++z) {
                    const int32_t scaled = counts[z] * 1000;
                    shares[z] = static_cast<int32_t>(round_half_even(static_cast<double>(scaled) / total));
                }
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
