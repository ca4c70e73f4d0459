#pragma once
// The numbers of each draw as lists, so that the counting loops of the analyses visit only the
// numbers a draw holds instead of all 43 flags. Internal to the engine.

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "history/draw_history.h"

namespace nemu::detail {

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

// Lists for draws 0..draw_count + 5; draws outside 1..draw_count are empty.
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

} // namespace nemu::detail
