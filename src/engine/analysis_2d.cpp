#include <algorithm>
#include <cassert>

#include "engine/engine_detail.h"
#include "engine/engine.h"

namespace nemu {

void run_2d_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress)
{
    progress.set_status("二次元解析を実行中...");
    progress.wait(50);

    for (int x = 1; x <= kNumbers; ++x) {
        progress.set_bar(x);
        for (int j = 0; j < 5; ++j) {
            for (int y = 1; y <= kNumbers; ++y) {
                t.follow_counts[j][x][y] = 0;
                t.transition_permille[j][x][y] = 0;
            }
        }
    }
    for (int n = 1; n <= kNumbers; ++n)
        t.score_2d[n] = 0;

    // Every main number and the bonus of draw d are from-numbers; every main number and the
    // bonus of draw d + lag are to-numbers. Follow-on draws past draw_count (including any past
    // draw 999) are empty lists and add nothing. A follow-on bonus of 0 would only feed the
    // to-number column 0, which nothing reads, so it is not counted at all.
    const auto lists = detail::make_draw_lists(h);
    const int count = static_cast<int>(lists.size()) - 6;
    for (int d = 1; d <= count; ++d) {
        const detail::DrawLists& from = lists[d];
        for (int j = 0; j < 5; ++j) {
            const detail::DrawLists& to = lists[d + j + 1];
            auto add_follow_on = [&](int x) {
                auto& counts = t.follow_counts[j][x];
                const int mains = to.main_count;
                for (int i = 0; i < mains; ++i)
                    ++counts[to.main[i]];
                if (to.bonus != 0)
                    ++counts[to.bonus];
            };
            for (int i = 0; i < from.main_count; ++i)
                add_follow_on(from.main[i]);
            if (from.bonus != 0)
                add_follow_on(from.bonus);
        }
    }

    for (int x = 1; x <= kNumbers; ++x) {
        for (int j = 0; j < 5; ++j) {
            const auto& counts = t.follow_counts[j][x];
            int32_t total = 0;
            for (int y = 1; y <= kNumbers; ++y)
                total += counts[y];
            if (total == 0)
                continue; // a from-number never followed at this lag keeps shares of 0
            for (int y = 1; y <= kNumbers; ++y) {
                t.transition_permille[j][x][y] = detail::per_mille(counts[y], total);
            }
        }
    }

    // Callers pass 1..5 and numbers 0..43 in recent_draws; 0 stands for "no number" and adds 0.
    assert(level >= 1 && level <= 5);
    const int levels = std::clamp<int>(level, 1, 5);
    for (int lag = 1; lag <= levels; ++lag) {
        for (int s = 0; s < 7; ++s) {
            const int r = t.recent_draws[lag - 1][s];
            assert(r >= 0 && r <= kNumbers);
            if (r < 1 || r > kNumbers)
                continue;
            const auto& shares = t.transition_permille[lag - 1][r];
            for (int n = 1; n <= kNumbers; ++n)
                t.score_2d[n] += shares[n];
        }
    }
}

} // namespace nemu
