#include "engine/engine_detail.h"
#include "engine/engine.h"

namespace nemu {

void build_affinity(EngineTables& t, const DrawHistory& h)
{
    for (int i = 1; i <= kNumbers; ++i)
        for (int j = 1; j <= kNumbers; ++j)
            t.pair_counts[i][j] = 0;

    // A draw counts for every number drawn in it, as a main number or as the bonus. Its main
    // numbers and its bonus are companions, and the number itself is taken off again, so a
    // well-formed draw adds its six other numbers to the row. A bonus outside 1..43 adds nothing.
    for (const detail::DrawNumbers& draw : detail::kept_draw_numbers(t.kept_draws, h)) {
        for (const int i : detail::bits_of(draw.drawn)) {
            auto& row = t.pair_counts[i];
            for (const int m : detail::bits_of(draw.main))
                ++row[m];
            if (draw.bonus != 0)
                ++row[draw.bonus];
            --row[i];
        }
    }

    for (int i = 1; i <= kNumbers; ++i) {
        const auto& counts = t.pair_counts[i];
        auto& shares = t.affinity[i];
        int32_t total = 0;
        for (int j = 1; j <= kNumbers; ++j)
            total += counts[j];
        for (int j = 1; j <= kNumbers; ++j) {
            // A number never drawn has a row total of 0: its row stays all 0, which its readers
            // (who only compare values within one row) take as "no preference".
            shares[j] = total == 0 ? 0 : detail::per_mille(counts[j], total);
        }
        shares[i] = -10;
    }
}

} // namespace nemu
