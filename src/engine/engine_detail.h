#pragma once
// Helpers shared by the engine's counting analyses. Internal to the engine.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "engine/draw_history.h"
#include "engine/fixed_point.h"

namespace nemu::detail {

// The numbers of one draw as lists, so that the counting loops visit only the numbers a draw
// holds instead of all 43 flags.
struct DrawLists {
    // Main numbers (flag 1) in ascending order. A well-formed draw has six; the data file
    // admits any pattern of flags, so there is room for all 43.
    std::array<uint8_t, kNumbers> main{};
    int main_count = 0;
    // The bonus, or 0 when the draw is not entered or its bonus lies outside 1..43 (the data
    // file admits bonus values up to 255; such a value matches no number and indexes nothing).
    uint8_t bonus = 0;
    // Distinct numbers drawn as a main number or as the bonus, ascending.
    std::array<uint8_t, kNumbers> drawn{};
    int drawn_count = 0;
};

// Lists for draws 0..draw_count + 5, so that every follow-on draw d + lag (lag 1..5) of an
// entered draw d has an entry; draws outside 1..draw_count, including any past 999, are empty.
inline std::vector<DrawLists> make_draw_lists(const DrawHistory& h)
{
    const int count = std::clamp<int>(h.draw_count, 0, kMaxDraws);
    std::vector<DrawLists> lists(static_cast<size_t>(count) + 6);
    for (int d = 1; d <= count; ++d) {
        DrawLists& l = lists[static_cast<size_t>(d)];
        const int b = h.bonus(d);
        l.bonus = (b >= 1 && b <= kNumbers) ? static_cast<uint8_t>(b) : 0;
        for (int n = 1; n <= kNumbers; ++n) {
            const bool main = h.main_flag(d, n) == 1;
            if (main)
                l.main[static_cast<size_t>(l.main_count++)] = static_cast<uint8_t>(n);
            if (main || n == l.bonus)
                l.drawn[static_cast<size_t>(l.drawn_count++)] = static_cast<uint8_t>(n);
        }
    }
    return lists;
}

// count x 1000 (32-bit) divided by total in double precision, rounded to the nearest integer
// with a half going to the even integer. total must not be 0.
inline int32_t per_mille(int32_t count, int32_t total)
{
    const double q = static_cast<double>(count * 1000) / static_cast<double>(total);
    if (q < 0.0 || q >= 2147483647.0)
        return static_cast<int32_t>(round_half_even(q));
    // Non-negative: truncation is the floor, so the half test needs no library call. The tests
    // are combined without branches: their outcome is data-dependent and hard to predict.
    const auto whole = static_cast<int32_t>(q);
    const double fraction = q - whole;
    const bool up = (fraction > 0.5) | ((fraction == 0.5) & ((whole & 1) != 0));
    return whole + static_cast<int32_t>(up);
}

} // namespace nemu::detail
