/*
 * Keeps each draw's flags in draw_flags and derives draw_count and the ascending draw_numbers from
 * them. set_draw writes flags only, so draw_count and draw_numbers must be rebuilt after it;
 * drop_oldest_draws shifts the records and then rebuilds both.
 */
#include "engine/draw_history.h"

namespace nemu {

int16_t find_draw_count(const DrawHistory& h)
{
    // The first record with bonus 0 ends the history: if record 5 is the first, the count is 4 and
    // later records are ignored.
    for (int d = 1; d <= kMaxDraws; ++d)
        if (h.draw_flags[d][kBonusColumn] == 0)
            return static_cast<int16_t>(d - 1);
    return kMaxDraws;
}

void rebuild_draw_numbers_of(DrawHistory& h, int d)
{
    auto& row = h.draw_numbers[d];
    int slot = 1;
    for (int n = 1; n <= kNumbers && slot <= 6; ++n)
        if (h.draw_flags[d][n] == 1)
            row[slot++] = static_cast<int16_t>(n);
    // A damaged record with fewer than six flags shows its missing numbers as not entered;
    // one with more than six keeps its six lowest numbers.
    for (; slot <= 6; ++slot)
        row[slot] = -1;
    row[7] = h.draw_flags[d][kBonusColumn];
}

void rebuild_draw_numbers(DrawHistory& h)
{
    for (int d = 1; d <= kMaxDraws; ++d) {
        // Records past draw_count read -1 in every slot, whatever their flags hold.
        if (d <= h.draw_count)
            rebuild_draw_numbers_of(h, d);
        else
            h.draw_numbers[d].fill(-1);
    }
}

void set_draw(DrawHistory& h, int d, const std::array<int, 6>& main_numbers, int bonus)
{
    for (int n = 1; n <= kNumbers; ++n)
        h.draw_flags[d][n] = 0;
    for (int v : main_numbers)
        h.draw_flags[d][v] = 1;
    h.draw_flags[d][kBonusColumn] = static_cast<uint8_t>(bonus);
}

bool drop_oldest_draws(DrawHistory& h, int k)
{
    // The test subtracts k instead of adding it, so it cannot overflow: with first_draw 999,990, k
    // 20 is refused.
    if (k < 1 || k > kMaxDraws || h.first_draw > kMaxFirstDraw - k)
        return false;
    for (int r = 1; r <= kMaxDraws; ++r) {
        if (r + k <= kMaxDraws)
            h.draw_flags[r] = h.draw_flags[r + k];
        else
            h.draw_flags[r].fill(0);
    }
    h.first_draw += k;
    h.draw_count = find_draw_count(h);
    rebuild_draw_numbers(h);
    return true;
}

} // namespace nemu
