#include <algorithm>
#include <cassert>

#include "engine/engine_detail.h"
#include "engine/engine.h"

namespace nemu {

namespace {

// [lag index 0..4]: the from-numbers whose rows a pass writes. Every row for the windows; for
// the scores alone, the rows of the recent draws' numbers at the lags that the level adds up.
std::array<uint64_t, 5> rows_to_write(const EngineTables& t, int levels, TableScope scope)
{
    std::array<uint64_t, 5> rows{};
    for (int j = 0; j < 5; ++j) {
        if (scope == TableScope::All)
            rows[j] = detail::kAllNumbers;
        else if (j < levels)
            rows[j] = detail::numbers_in(t.recent_draws[j]);
    }
    return rows;
}

} // namespace

void run_2d_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress, TableScope scope)
{
    progress.set_status("二次元解析を実行中...");
    progress.wait(50);

    for (int n = 1; n <= kNumbers; ++n)
        t.score_2d[n] = 0;

    // Callers pass 1..5 and numbers 0..43 in recent_draws; 0 stands for "no number" and adds 0.
    assert(level >= 1 && level <= 5);
    const int levels = std::clamp<int>(level, 1, 5);
    const std::array<uint64_t, 5> rows = rows_to_write(t, levels, scope);
    const uint64_t from_numbers = rows[0] | rows[1] | rows[2] | rows[3] | rows[4];

    // Every main number and the bonus of draw d are from-numbers; every main number and the
    // bonus of draw d + lag are to-numbers. Follow-on draws past draw_count (including any past
    // draw 999) hold no numbers and add nothing.
    const auto draws = detail::kept_draw_numbers(t.kept_draws, h);
    const auto follow_on = detail::kept_follow_on_lanes(t.kept_draws, h);
    // Per from-number, the draws in which it was drawn: once as a main number and once more as
    // the bonus (twice for a damaged record that holds it as both).
    std::array<std::vector<int16_t>, kNumbers + 1> from_draws;
    for (const int x : detail::bits_of(from_numbers))
        from_draws[x].reserve(draws.size());
    for (size_t d = 1; d < draws.size(); ++d) {
        for (const int x : detail::bits_of(draws[d].main & from_numbers))
            from_draws[x].push_back(static_cast<int16_t>(d));
        if (draws[d].bonus != 0 && ((from_numbers >> draws[d].bonus) & 1u) != 0)
            from_draws[draws[d].bonus].push_back(static_cast<int16_t>(d));
    }

    // Each row of a from-number is counted and normalised in one go and written in full (to-numbers
    // 1..43; to-number 0 is never written), which clears what the previous call left. Rows with
    // the same total share their per-mille table.
    detail::PerMilleTables per_mille_tables;
    for (int x = 1; x <= kNumbers; ++x) {
        progress.set_bar(x);
        for (int j = 0; j < 5; ++j) {
            if (((rows[j] >> x) & 1u) == 0)
                continue;
            std::array<int32_t, detail::kCountedLanes> counts;
            const int32_t total = detail::count_follow_ons(from_draws[x], j + 1, follow_on, counts);
            std::copy(counts.begin() + 1, counts.end(), t.follow_counts[j][x].begin() + 1);
            auto& shares = t.transition_permille[j][x];
            if (total == 0) { // a from-number never followed at this lag has shares of 0
                std::fill(shares.begin() + 1, shares.end(), 0);
            } else {
                const int32_t largest = *std::max_element(counts.begin() + 1, counts.end());
                detail::per_mille_row(counts, total, largest, &per_mille_tables, shares);
            }
        }
    }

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
