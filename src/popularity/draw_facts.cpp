/*
 * Supplies the counting formula, the exact tier chances, the mapping from matches to tier, and the
 * pool lookup from published figures that the header declares.
 */
#include "popularity/draw_facts.h"

namespace nemu {

double choose(int n, int k)
{
    if (k < 0 || n < 0 || k > n)
        return 0;
    double r = 1;
    // After step i, r equals choose(n − k + i, i), so every partial result is a whole number; for
    // example, choose(43, 6) is 6096454.
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

double tier_chance(int tier, int n)
{
    const double all = choose(n, kPick);
    switch (tier) {
    case 1:
        return 1 / all;
    case 2:
        return kPick / all;
    case 3:
        // This counts five of the six drawn numbers plus one of the n − 7 numbers that are neither
        // drawn nor the bonus; for n = 43 that is 6 × 36 = 216 tickets.
        return kPick * (n - kPick - 1) / all;
    case 4:
        // Any two of the n − 6 undrawn numbers are allowed here, the bonus among them.
        return choose(kPick, 4) * choose(n - kPick, 2) / all;
    case 5:
        return choose(kPick, 3) * choose(n - kPick, 3) / all;
    default:
        return 0;
    }
}

int tier_of(int matches, bool holds_bonus)
{
    switch (matches) {
    case 6:
        return 1;
    case 5:
        return holds_bonus ? 2 : 3;
    case 4:
        return 4;
    case 3:
        return 5;
    default:
        return 0;
    }
}

std::optional<double> tier_pool(const DrawFacts& d, int tier)
{
    // If either published figure is absent, the pool is unknown; a zero figure still gives a pool
    // of 0.
    if (!d.units[tier] || !d.prize_yen[tier])
        return std::nullopt;
    return static_cast<double>(*d.units[tier]) * static_cast<double>(*d.prize_yen[tier]);
}

} // namespace nemu
