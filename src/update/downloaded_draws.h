#pragma once
// The draws that online updates have read during this run of the program.

#include <array>
#include <bitset>
#include <cstdint>

#include "engine/draw_history.h"

namespace nemu {

struct DownloadedDraws {
    // [draw 0..999][slot 1..7]: slots 1..6 the main numbers in the order of the page, slot 7 the
    // bonus; 0 where nothing has been read. Draw 0 is never used.
    std::array<std::array<int16_t, 8>, kMaxDraws + 1> numbers{};
    // The draws that a page has delivered in full; only these may reach the history.
    std::bitset<kMaxDraws + 1> read;
};

} // namespace nemu
