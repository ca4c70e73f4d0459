#pragma once
// What every analysis first derives from the draw history: each draw's numbers as bit masks and
// what a draw adds to the follow-on counts. The engine tables keep them for the next analysis
// of the same history. Internal to the engine.

#include <array>
#include <cstdint>

#include "engine/draw_history.h"

namespace nemu::detail {

// The numbers of one draw as bit masks (bit n for number n), so that the analyses visit only the
// numbers a draw holds instead of testing all 43 flags.
struct DrawNumbers {
    // Main numbers: the flags equal to 1. A well-formed draw has six; the data file admits any
    // pattern of flags.
    uint64_t main = 0;
    // The bonus, or 0 when the draw is not entered or its bonus lies outside 1..43 (the data
    // file admits bonus values up to 255; such a value matches no number and indexes nothing).
    int bonus = 0;
    // Numbers drawn as a main number or as the bonus.
    uint64_t drawn = 0;

    bool holds(int n) const { return (drawn >> n) & 1u; }
};

// Counts of to-numbers in eight-bit lanes, eight to a 64-bit word (see engine_detail.h).
constexpr int kLanes = 48;
constexpr int kPackedWords = kLanes / 8;
using PackedLanes = std::array<uint64_t, kPackedWords>;

// Draws 0..draw_count + 5 of a history: every follow-on draw d + lag (lag 1..5) of an entered
// draw has an entry.
constexpr int kKeptDraws = kMaxDraws + 6;

// The masks and lanes of the history whose flags (records 1..count) are kept beside them.
struct KeptDraws {
    int count = -1; // -1: nothing kept yet
    bool lanes_made = false; // follow_on holds the lanes of these draws
    std::array<std::array<uint8_t, kBonusColumn + 1>, kMaxDraws + 1> flags{};
    std::array<DrawNumbers, kKeptDraws> draws{};
    std::array<PackedLanes, kKeptDraws> follow_on{};
};

} // namespace nemu::detail
