#include <algorithm>
#include <cassert>
#include <utility>

#include "engine/engine.h"

namespace nemu {

namespace {

using Row = std::array<std::array<int16_t, 44>, 3>; // [field 1..2][position 1..43]

// Inserts `number` into a ranking row by the engine's insertion rule: it goes to the first
// position whose stored score `fits` (stored <= value being placed); the entries from there to
// the first empty position move one place down. Numbers are placed in increasing order, so among
// equal values the later (higher) number ends up in front.
//
// The scan stops at the first empty position, whose score field of 0 is tested like any other.
// A value that fits nowhere (only a negative one) is still given a position: it is parked at the
// first empty position counted from the end, i.e. position 43 for the first such number, and then
// moved down past parked entries with a higher score. Negative values therefore rank last, in
// descending order among themselves, higher number first on ties, and every number placed ends
// up with exactly one position. With non-negative values nothing is ever parked and this is the
// plain insertion where position 43 drops out on every shift.
template <class Fits>
void insert_ranked(Row& row, int16_t stored_score, int16_t number, Fits fits)
{
    auto& score = row[1];
    auto& num = row[2];

    int first_empty = 0;
    for (int p = 1; p <= kNumbers; ++p) {
        if (num[p] == 0) {
            first_empty = p;
            break;
        }
    }
    assert(first_empty != 0 && "more than 43 numbers placed in one row");
    if (first_empty == 0)
        return;

    for (int p = 1; p <= first_empty; ++p) {
        if (fits(score[p])) {
            for (int q = first_empty; q > p; --q) {
                score[q] = score[q - 1];
                num[q] = num[q - 1];
            }
            score[p] = stored_score;
            num[p] = number;
            return;
        }
    }

    int s = kNumbers;
    while (num[s] != 0)
        --s;
    score[s] = stored_score;
    num[s] = number;
    while (s < kNumbers && !fits(score[s + 1])) {
        std::swap(score[s], score[s + 1]);
        std::swap(num[s], num[s + 1]);
        ++s;
    }
}

void clear_row(Row& row)
{
    for (int p = 1; p <= kNumbers; ++p) {
        row[1][p] = 0;
        row[2][p] = 0;
    }
}

// Nearest whole number of a fixed-point value, a half going to the even integer; exact.
int64_t round_to_integer(Fixed v)
{
    int64_t q = v.raw / Fixed::kScale;
    int64_t rem = v.raw % Fixed::kScale;
    if (rem < 0) { // floor division
        rem += Fixed::kScale;
        --q;
    }
    const int64_t half = Fixed::kScale / 2;
    if (rem > half || (rem == half && (q % 2 != 0)))
        ++q;
    return q;
}

} // namespace

void rank_scores(EngineTables& t, int16_t k)
{
    assert(k >= 1 && k <= 4);
    if (k < 1 || k > 4)
        return;
    Row& row = t.rank_table[k];
    clear_row(row);
    for (int16_t n = 1; n <= kNumbers; ++n) {
        const int16_t value = t.rank_input[n];
        insert_ranked(row, value, n, [value](int16_t stored) { return stored <= value; });
    }
}

void synthesize_ranking(EngineTables& t)
{
    for (int k = 1; k <= 4; ++k)
        for (int n = 1; n <= kNumbers; ++n)
            t.synthesis_points[k][n] = Fixed{};

    for (int k = 1; k <= 4; ++k) {
        const auto& numbers = t.rank_table[k][2];
        if (numbers[1] == 0)
            continue; // the analysis did not take part
        const int U = t.group_bounds[2 * (k - 1)];
        const int L = t.group_bounds[2 * (k - 1) + 1];
        // The prediction run sets U in 5..13 and L in 31..39; any U >= 1 and L <= 43 is sound.
        // The loops stay inside positions 1..43 whatever the bounds, and neither divisor is 0.
        assert(U >= 1 && U <= kNumbers && L >= 1 && L <= kNumbers);
        auto& points = t.synthesis_points[k];

        for (int r = 1; r <= std::min(U, kNumbers); ++r) {
            const double quotient = static_cast<double>(U - r + 1) / static_cast<double>(U);
            if (numbers[r] != 0)
                points[numbers[r]] = Fixed::from_double(quotient * 100.0);
        }
        for (int r = std::max(L, 1); r <= kNumbers; ++r) {
            const double quotient = static_cast<double>(r - L + 1) / static_cast<double>(44 - L);
            if (numbers[r] != 0)
                points[numbers[r]] = Fixed::from_double(quotient * -100.0);
        }
        for (int r = 1; r <= kNumbers; ++r)
            if (numbers[r] != 0)
                points[numbers[r]] += Fixed::from_int(100 + (43 - r));
    }

    for (int n = 1; n <= kNumbers; ++n)
        t.total_points[n] =
            t.synthesis_points[1][n] + t.synthesis_points[2][n] + t.synthesis_points[3][n] + t.synthesis_points[4][n];

    // Each number is compared by its exact total against the rounded totals already stored, so
    // a total just above a stored integer goes in front of a slightly larger total that was
    // rounded down to that integer (290.3333 goes in front of 290.4444 stored as 290).
    Row& row = t.rank_table[5];
    clear_row(row);
    for (int16_t n = 1; n <= kNumbers; ++n) {
        const Fixed total = t.total_points[n];
        const auto stored = static_cast<int16_t>(round_to_integer(total));
        insert_ranked(row, stored, n, [total](int16_t s) { return Fixed::from_int(s) <= total; });
    }
}

} // namespace nemu
