#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/engine.h"

namespace nemu {

namespace {

constexpr int kCombos = 120;
constexpr int kCompanionPool = 30;

// A position from 1 to `size`, one random value per call: floor(r * size + 1) in single
// precision. The clamp only guards against a rounding surprise at the top of the range.
int draw_position(RandomSource& random, int size)
{
    const float r = random.next();
    const int p = static_cast<int>(std::floor(r * static_cast<float>(size) + 1.0f));
    return std::clamp(p, 1, size);
}

// True when row 5 holds each number 1..43 exactly once, as synthesize_ranking leaves it.
bool total_ranking_complete(const RankTable& rank)
{
    std::array<bool, 44> seen{};
    for (int p = 1; p <= kNumbers; ++p) {
        const int n = rank[5][2][p];
        if (n < 1 || n > kNumbers || seen[n])
            return false;
        seen[n] = true;
    }
    return true;
}

// companion_list: the 42 numbers other than `first` in descending affinity with it, the higher
// number first among equal values; `first` itself (affinity -10) is not placed and entry 43
// stays empty.
void build_companion_list(EngineTables& t, int first)
{
    auto& list = t.companion_list;
    for (int p = 1; p <= kNumbers; ++p)
        list[p] = CompanionEntry{};
    for (int x = 1; x <= kNumbers; ++x) {
        const int32_t value = t.affinity[first][x];
        for (int p = 1; p <= kNumbers; ++p) {
            if (list[p].value <= value) {
                for (int q = kNumbers; q > p; --q)
                    list[q] = list[q - 1];
                list[p].value = static_cast<uint8_t>(std::clamp<int32_t>(value, 0, 255));
                list[p].number = static_cast<uint8_t>(x);
                break;
            }
        }
    }
}

// The six numbers of one combination in drawing order, slots 1..6: the first from ranks 1..A
// of the total ranking, the others from ranks 1..B (normal mode) or from the 30 best companions
// of the first that rank above B (affinity mode), none twice.
std::array<uint8_t, 7> draw_combination(EngineTables& t, int A, int B, bool affinity_mode)
{
    const auto& ranking = t.rank_table[5][2];
    std::array<uint8_t, 7> combo{}; // slot 1..6
    combo[1] = static_cast<uint8_t>(ranking[draw_position(t.random, A)]);
    auto taken = [&](int n, int before_slot) {
        for (int s = 1; s < before_slot; ++s)
            if (combo[s] == n)
                return true;
        return false;
    };

    if (!affinity_mode) {
        for (int slot = 2; slot <= 6; ++slot) {
            int n;
            do {
                n = ranking[draw_position(t.random, B)];
            } while (n == 0 || taken(n, slot));
            combo[slot] = static_cast<uint8_t>(n);
        }
        return combo;
    }
    build_companion_list(t, combo[1]);
    // Affinity mode refuses rank B itself and everything below it.
    auto refused = [&](int n) {
        for (int p = B; p <= kNumbers; ++p)
            if (ranking[p] == n)
                return true;
        return false;
    };
    for (int slot = 2; slot <= 6; ++slot) {
        int n;
        do {
            n = t.companion_list[draw_position(t.random, kCompanionPool)].number;
        } while (n == 0 || taken(n, slot) || refused(n));
        combo[slot] = static_cast<uint8_t>(n);
    }
    return combo;
}

// Slots 1..6 in ascending order: inserted into a descending buffer, then read back reversed.
void sort_slots(std::array<uint8_t, 7>& combo)
{
    std::array<uint8_t, 7> sorted{}; // entry 1..6
    for (int slot = 1; slot <= 6; ++slot) {
        const uint8_t n = combo[slot];
        int p = 1;
        while (p < slot && sorted[p] >= n)
            ++p;
        for (int q = slot; q > p; --q)
            sorted[q] = sorted[q - 1];
        sorted[p] = n;
    }
    for (int slot = 1; slot <= 6; ++slot)
        combo[slot] = sorted[7 - slot];
}

// Whether combinations 1..count-1 already hold `combo`.
bool already_generated(const EngineTables& t, const std::array<uint8_t, 7>& combo, int count)
{
    for (int c = 1; c < count; ++c)
        if (std::equal(combo.begin() + 1, combo.end(), t.generated_combos[c].begin() + 1))
            return true;
    return false;
}

} // namespace

void generate_combinations(EngineTables& t, int16_t mode)
{
    // The draw loops below finish only when the ranking holds every number and the bounds leave
    // enough candidates; the prediction run guarantees both (A 7..15, B 29..37). A ranking that
    // is not complete (no synthesis yet) generates nothing and leaves the tables as they were.
    // Release builds hold A to 1..43 and B to 29..43: with B >= 29 at most 15 of the 30
    // companions are refused, so every slot keeps at least 15 candidates.
    assert(total_ranking_complete(t.rank_table));
    if (!total_ranking_complete(t.rank_table))
        return;
    assert(t.combo_bounds[0] >= 7 && t.combo_bounds[0] <= 15);
    assert(t.combo_bounds[1] >= 29 && t.combo_bounds[1] <= 37);
    const int A = std::clamp<int>(t.combo_bounds[0], 1, kNumbers);
    const int B = std::clamp<int>(t.combo_bounds[1], 29, kNumbers);
    const bool affinity_mode = mode != 0;

    for (auto& combo : t.generated_combos)
        combo.fill(0);

    int counter = 1;
    while (counter <= kCombos) {
        std::array<uint8_t, 7> combo = draw_combination(t, A, B, affinity_mode);
        sort_slots(combo);
        if (already_generated(t, combo, counter))
            continue;
        t.generated_combos[counter] = combo;
        ++counter;
    }

    for (int page = 1; page <= 4; ++page)
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s)
                t.combo_table[page][c][s] = t.generated_combos[30 * (page - 1) + c][s];
}

} // namespace nemu
