#pragma once
// The draws that online updates have read during this run of the program.

#include <array>
#include <bitset>
#include <cstdint>

#include "engine/draw_history.h"

namespace nemu {

// The highest real draw number the update keeps: the last draw of the last block page whose
// name the four digits of "miniloto/loto6NNNN.html" can give (9951..10000). Draws numbered above
// it are passed over.
constexpr int kMaxDownloadedDraw = 10000;

struct DownloadedDraws {
    // [real draw 0..kMaxDownloadedDraw][slot 1..7]: slots 1..6 the main numbers in the order of
    // the page, slot 7 the bonus; 0 where nothing has been read. Draw 0 is never used. Indexed by
    // the draw's real number, whatever the history's first draw: the merge maps each draw to its
    // record, so that the draws read stay right for a later update of the run even when the
    // history has moved in between.
    std::array<std::array<int16_t, 8>, kMaxDownloadedDraw + 1> numbers{};
    // The draws that a page has delivered in full; only these may reach the history.
    std::bitset<kMaxDownloadedDraw + 1> read;
};

} // namespace nemu
