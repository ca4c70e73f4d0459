#pragma once
// Helpers shared by the engine's analyses. Internal to the engine.

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/draw_history.h"
#include "engine/fixed_point.h"
#include "engine/kept_draws.h"

namespace nemu::detail {

// The set bits of a mask in increasing order, as a range: for (const int n : bits_of(mask)).
class BitRange {
public:
    explicit BitRange(uint64_t mask)
        : mask_(mask)
    {}

    class iterator {
    public:
        explicit iterator(uint64_t rest)
            : rest_(rest)
        {}
        int operator*() const { return std::countr_zero(rest_); }
        iterator& operator++()
        {
            rest_ &= rest_ - 1;
            return *this;
        }
        bool operator!=(const iterator& other) const { return rest_ != other.rest_; }

    private:
        uint64_t rest_;
    };
    iterator begin() const { return iterator(mask_); }
    iterator end() const { return iterator(0); }

private:
    uint64_t mask_;
};

inline BitRange bits_of(uint64_t mask)
{
    return BitRange(mask);
}

// The bits of the numbers above n.
inline uint64_t numbers_above(int n)
{
    return ~((uint64_t{2} << n) - 1);
}

// Bit i set for each of the eight bytes of `word` (byte i in bits 8i..8i+7) that equals 1.
inline uint64_t bytes_equal_to_one(uint64_t word)
{
    constexpr uint64_t kOnes = 0x0101010101010101u;
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;
    const uint64_t v = word ^ kOnes; // bytes equal to 1 become 0
    const uint64_t zero = ~(((v & kLow7) + kLow7) | v | kLow7); // 0x80 in exactly the zero bytes
    // The multiplication moves bit 8i + 7 of `zero`, for every i, to bit 56 + i; nothing carries.
    return ((zero >> 7) * 0x0102040810204080u) >> 56;
}

// bytes_equal_to_one for flags, which are nearly always 0 or 1: then the bytes that equal 1 are
// the bytes' low bits, gathered by the multiplication alone.
inline uint64_t flags_equal_to_one(uint64_t word)
{
    if ((word & 0xFEFEFEFEFEFEFEFEu) != 0)
        return bytes_equal_to_one(word);
    return (word * 0x0102040810204080u) >> 56;
}

// Up to eight bytes as a word, byte i in bits 8i..8i+7; missing bytes are 0.
inline uint64_t load_bytes(const uint8_t* bytes, int count)
{
    uint64_t word = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&word, bytes, static_cast<size_t>(count));
    } else {
        for (int i = 0; i < count; ++i)
            word |= uint64_t{bytes[i]} << (8 * i);
    }
    return word;
}

// The numbers of record d (1..draw_count) of a history.
inline DrawNumbers record_numbers(const DrawHistory& h, int d)
{
    DrawNumbers draw;
    const auto& flags = h.draw_flags[static_cast<size_t>(d)];
    // The flags equal to 1, eight columns at a time: columns 0..39, then 40..44. Column 0 is
    // no flag and column 44 is the bonus.
    static_assert(kBonusColumn == 44 && std::tuple_size_v<std::decay_t<decltype(flags)>> == 45);
    uint64_t ones = 0;
    for (int i = 0; i < 5; ++i)
        ones |= flags_equal_to_one(load_bytes(&flags[static_cast<size_t>(8 * i)], 8)) << (8 * i);
    ones |= flags_equal_to_one(load_bytes(&flags[40], 5)) << 40;
    draw.main = ones & ((uint64_t{1} << (kNumbers + 1)) - 2);
    const int b = flags[kBonusColumn];
    draw.bonus = (b >= 1 && b <= kNumbers) ? b : 0;
    draw.drawn = draw.main | (draw.bonus != 0 ? uint64_t{1} << draw.bonus : 0);
    return draw;
}

// The numbers of draws 0..count + 5 into draws[0..count + 5], count = draw_count within 0..999,
// so that every follow-on draw d + lag (lag 1..5) of an entered draw d has an entry; draws
// outside 1..count, including any past 999, are empty.
inline void fill_draw_numbers(const DrawHistory& h, int count, DrawNumbers* draws)
{
    for (int d = 0; d <= count + 5; ++d)
        draws[d] = DrawNumbers{};
    for (int d = 1; d <= count; ++d)
        draws[d] = record_numbers(h, d);
}

// The numbers of draws 0..draw_count + 5 (fill_draw_numbers) in a list of their own.
inline std::vector<DrawNumbers> make_draw_numbers(const DrawHistory& h)
{
    const int count = std::clamp<int>(h.draw_count, 0, kMaxDraws);
    std::vector<DrawNumbers> draws(static_cast<size_t>(count) + 6);
    fill_draw_numbers(h, count, draws.data());
    return draws;
}

inline void fill_follow_on_lanes(std::span<const DrawNumbers> draws, PackedLanes* lanes);

// `kept` for the history of a backtest's next target, `count` records: one record more at the
// end (grows) or the same records moved one place towards the front (slides), the new last
// record taken from h. The lanes follow when they are made.
inline void keep_next_record(KeptDraws& kept, const DrawHistory& h, int count, bool slides)
{
    const size_t record = sizeof kept.flags[0];
    const auto n = static_cast<size_t>(count);
    if (slides) {
        std::memmove(&kept.flags[1], &kept.flags[2], record * (n - 1));
        std::memmove(&kept.draws[1], &kept.draws[2], sizeof kept.draws[0] * (n - 1));
        if (kept.lanes_made)
            std::memmove(&kept.follow_on[1], &kept.follow_on[2], sizeof kept.follow_on[0] * (n - 1));
    }
    std::memcpy(&kept.flags[n], &h.draw_flags[n], record);
    kept.draws[n] = record_numbers(h, count);
    kept.draws[n + 5] = DrawNumbers{}; // past the records: empty
    if (kept.lanes_made) {
        fill_follow_on_lanes({&kept.draws[n], 1}, &kept.follow_on[n]);
        fill_follow_on_lanes({&kept.draws[n + 5], 1}, &kept.follow_on[n + 5]);
    }
    kept.count = count;
}

// The numbers of draws 0..draw_count + 5, from `kept` when they were made from the same flags
// (records 1..draw_count compared byte for byte), otherwise made again and kept there. The
// history of a backtest's next target changes only at its ends, and only those are made again.
inline std::span<const DrawNumbers> kept_draw_numbers(KeptDraws& kept, const DrawHistory& h)
{
    const int count = std::clamp<int>(h.draw_count, 0, kMaxDraws);
    const auto same = [&kept, &h](int kept_from, int from, int records) {
        return std::memcmp(kept.flags.data() + kept_from, h.draw_flags.data() + from,
                           sizeof h.draw_flags[0] * static_cast<size_t>(records)) == 0;
    };
    const std::span<const DrawNumbers> draws{kept.draws.data(), static_cast<size_t>(count) + 6};
    if (kept.count == count && same(1, 1, count))
        return draws;
    if (kept.count >= 0 && count == kept.count + 1 && same(1, 1, kept.count)) {
        keep_next_record(kept, h, count, false);
    } else if (kept.count == count && count >= 2 && same(2, 1, count - 1)) {
        keep_next_record(kept, h, count, true);
    } else {
        fill_draw_numbers(h, count, kept.draws.data());
        std::memcpy(kept.flags.data() + 1, h.draw_flags.data() + 1,
                    sizeof h.draw_flags[0] * static_cast<size_t>(count));
        kept.count = count;
        kept.lanes_made = false;
    }
    return draws;
}

// The numbers 1..43 as bits.
constexpr uint64_t kAllNumbers = ((uint64_t{1} << (kNumbers + 1)) - 1) & ~uint64_t{1};

// The numbers 1..43 among the seven of a recent-draw row, as bits; 0 and anything outside 1..43
// stand for no number.
inline uint64_t numbers_in(const std::array<int16_t, 7>& row)
{
    uint64_t numbers = 0;
    for (const int n : row)
        if (n >= 1 && n <= kNumbers)
            numbers |= uint64_t{1} << n;
    return numbers;
}

// Per number of `numbers` (all by default), the draws in which it was drawn as a main number or
// as the bonus, ascending; the other numbers' lists stay empty.
inline std::array<std::vector<int16_t>, kNumbers + 1> make_appearances(std::span<const DrawNumbers> draws,
                                                                       uint64_t numbers = kAllNumbers)
{
    std::array<int, kNumbers + 1> count{};
    for (size_t d = 1; d < draws.size(); ++d)
        for (const int n : bits_of(draws[d].drawn & numbers))
            ++count[static_cast<size_t>(n)];
    std::array<std::vector<int16_t>, kNumbers + 1> appearances;
    for (const int n : bits_of(numbers))
        appearances[static_cast<size_t>(n)].reserve(static_cast<size_t>(count[static_cast<size_t>(n)]));
    for (size_t d = 1; d < draws.size(); ++d)
        for (const int n : bits_of(draws[d].drawn & numbers))
            appearances[static_cast<size_t>(n)].push_back(static_cast<int16_t>(d));
    return appearances;
}

// Follow-on counting of the two-dimensional analyses: what the draws d + lag hold, added up over
// a list of draws d. Each draw's numbers are kept as counts of to-numbers 0..43 in eight-bit
// lanes, eight to a 64-bit word (lane z is bits 8 (z % 8) to 8 (z % 8) + 7 of word z / 8), so
// that one addition of two words adds eight lanes at once. Lanes 44 and 45 stay 0; lanes 46 and
// 47 hold, as one 16-bit field, how many to-numbers the draw has, so that the same addition also
// adds up the row's total.
constexpr int kCountedLanes = kNumbers + 1; // to-numbers 0..43

// A draw adds at most 2 to a lane (a number that is a main number and also the bonus of a
// damaged record), so a sum over 127 draws stays below 256 and never carries into the next lane;
// a draw holds at most 44 to-numbers, so the total field stays below 127 x 44 = 5,588.
constexpr size_t kDrawsPerBatch = 127;
constexpr int kTotalShift = 48; // the total field: bits 48..63 of the last word

inline int32_t lanes_total(const PackedLanes& lanes)
{
    return static_cast<int32_t>(lanes[kPackedWords - 1] >> kTotalShift);
}

// Per draw of `draws`, how often each to-number is among its main numbers and its bonus, and how
// many there are. A bonus of 0 would only feed to-number 0, which nothing reads, so it is not
// counted at all; draws past draw_count add nothing.
inline void fill_follow_on_lanes(std::span<const DrawNumbers> draws, PackedLanes* lanes)
{
    auto add = [](PackedLanes& l, int z) { l[static_cast<size_t>(z / 8)] += uint64_t{1} << (8 * (z % 8)); };
    for (size_t d = 0; d < draws.size(); ++d) {
        lanes[d] = PackedLanes{};
        for (const int n : bits_of(draws[d].main))
            add(lanes[d], n);
        if (draws[d].bonus != 0)
            add(lanes[d], draws[d].bonus);
        int size = draws[d].bonus != 0 ? 1 : 0;
        for (uint64_t m = draws[d].main; m != 0; m &= m - 1)
            ++size;
        lanes[d][kPackedWords - 1] += static_cast<uint64_t>(size) << kTotalShift;
    }
}

// The lanes of draws 0..draw_count + 5 of `h`, kept in `kept` beside their draws.
inline std::span<const PackedLanes> kept_follow_on_lanes(KeptDraws& kept, const DrawHistory& h)
{
    const std::span<const DrawNumbers> draws = kept_draw_numbers(kept, h);
    if (!kept.lanes_made) {
        fill_follow_on_lanes(draws, kept.follow_on.data());
        kept.lanes_made = true;
    }
    return {kept.follow_on.data(), draws.size()};
}

// A running sum of lanes, kept in registers: three 128-bit words where the processor has them
// (one addition adds sixteen lanes), else six 64-bit words. Either way each 64-bit word of the
// sum is the plain sum of the same words of the lanes added.
class LaneSum {
public:
#if defined(__SSE2__)
    void add(const PackedLanes& lanes)
    {
        const auto* l = reinterpret_cast<const __m128i*>(lanes.data());
        a_ = _mm_add_epi64(a_, _mm_loadu_si128(l));
        b_ = _mm_add_epi64(b_, _mm_loadu_si128(l + 1));
        c_ = _mm_add_epi64(c_, _mm_loadu_si128(l + 2));
    }
    PackedLanes value() const
    {
        PackedLanes out;
        auto* o = reinterpret_cast<__m128i*>(out.data());
        _mm_storeu_si128(o, a_);
        _mm_storeu_si128(o + 1, b_);
        _mm_storeu_si128(o + 2, c_);
        return out;
    }

private:
    __m128i a_ = _mm_setzero_si128(), b_ = _mm_setzero_si128(), c_ = _mm_setzero_si128();
#else
    // Written out word by word so that the compiler keeps the sum in registers.
    void add(const PackedLanes& lanes)
    {
        static_assert(kPackedWords == 6);
        sum_[0] += lanes[0];
        sum_[1] += lanes[1];
        sum_[2] += lanes[2];
        sum_[3] += lanes[3];
        sum_[4] += lanes[4];
        sum_[5] += lanes[5];
    }
    PackedLanes value() const
    {
        return sum_;
    }

private:
    PackedLanes sum_{};
#endif
};

// The sum of the lanes of draws d + lag over the draws d in `draws` (at most kDrawsPerBatch).
inline PackedLanes sum_follow_ons(std::span<const int16_t> draws, int lag, std::span<const PackedLanes> follow_on)
{
    assert(draws.size() <= kDrawsPerBatch);
    LaneSum sum;
    const PackedLanes* shifted = follow_on.data() + lag;
    for (const int16_t d : draws)
        sum.add(shifted[d]);
    return sum.value();
}

// sum_follow_ons at lags `lag` and lag + 1 in one walk over the draws.
inline std::array<PackedLanes, 2> sum_follow_ons_twice(std::span<const int16_t> draws, int lag,
                                                       std::span<const PackedLanes> follow_on)
{
    assert(draws.size() <= kDrawsPerBatch);
    LaneSum first, second;
    const PackedLanes* shifted = follow_on.data() + lag;
    for (const int16_t d : draws) {
        first.add(shifted[d]);
        second.add(shifted[d + 1]);
    }
    return {first.value(), second.value()};
}

// The counting lanes 0..43 of a sum, as bytes.
inline std::array<uint8_t, kLanes> lane_values(const PackedLanes& lanes)
{
    std::array<uint8_t, kLanes> values;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(values.data(), lanes.data(), sizeof values); // lane z is byte z
    } else {
        for (int z = 0; z < kLanes; ++z)
            values[z] = static_cast<uint8_t>(lanes[z / 8] >> (8 * (z % 8)));
    }
    return values;
}

// counts[z] = lane z of `sum` and shares[z] = table[lane z], for z = 0..43: a whole row written
// straight from the words, each lane taken out by a shift.
template <size_t... I>
inline void write_lanes(uint64_t word, const int32_t* table, int32_t* counts, int32_t* shares,
                        std::index_sequence<I...>)
{
    ((counts[I] = static_cast<int32_t>((word >> (8 * I)) & 0xFF), shares[I] = table[(word >> (8 * I)) & 0xFF]), ...);
}

inline void write_counted_lanes(const PackedLanes& sum, const int32_t* table, int32_t* counts, int32_t* shares)
{
    static_assert(kCountedLanes == 44 && kPackedWords == 6);
#if defined(__SSE2__)
    if constexpr (std::endian::native == std::endian::little) {
        // The counts widened from bytes sixteen lanes at a time, then each share looked up.
        const __m128i zero = _mm_setzero_si128();
        const auto store = [](int32_t* to, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), v); };
        for (int w = 0; w < 3; ++w) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(sum.data() + 2 * w));
            const __m128i low = _mm_unpacklo_epi8(bytes, zero);
            const __m128i high = _mm_unpackhi_epi8(bytes, zero);
            int32_t* to = counts + 16 * w;
            store(to, _mm_unpacklo_epi16(low, zero));
            store(to + 4, _mm_unpackhi_epi16(low, zero));
            store(to + 8, _mm_unpacklo_epi16(high, zero));
            if (w < 2) // lanes 44..47 are not counted
                store(to + 12, _mm_unpackhi_epi16(high, zero));
        }
        [&]<size_t... Z>(std::index_sequence<Z...>)
        {
            ((shares[Z] = table[counts[Z]]), ...);
        }
        (std::make_index_sequence<kCountedLanes>());
        return;
    }
#endif
    for (int w = 0; w < 5; ++w)
        write_lanes(sum[w], table, counts + 8 * w, shares + 8 * w, std::make_index_sequence<8>());
    write_lanes(sum[5], table, counts + 40, shares + 40, std::make_index_sequence<4>());
}

// counts[z] for z = 0..43: how often z is among the numbers of the draws d + lag, over the
// draws d in `draws` (a draw listed twice counts twice); counts[0] is 0. Returns their total.
inline int32_t count_follow_ons(std::span<const int16_t> draws, int lag, std::span<const PackedLanes> follow_on,
                                std::array<int32_t, kCountedLanes>& counts)
{
    const size_t first_batch = std::min(draws.size(), kDrawsPerBatch);
    PackedLanes sum = sum_follow_ons(draws.first(first_batch), lag, follow_on);
    auto values = lane_values(sum);
    for (int z = 0; z < kCountedLanes; ++z)
        counts[z] = values[z];
    int32_t total = lanes_total(sum);
    for (size_t first = first_batch; first < draws.size(); first += kDrawsPerBatch) {
        sum = sum_follow_ons(draws.subspan(first, std::min(draws.size() - first, kDrawsPerBatch)), lag, follow_on);
        values = lane_values(sum);
        for (int z = 0; z < kCountedLanes; ++z)
            counts[z] += values[z];
        total += lanes_total(sum);
    }
    return total;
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

// values[c] = per_mille(c, total) for c = from..to (0 <= from <= to, 1000 to and 2 total within
// 32 bits), without a division per entry: 1000c = q total + r is stepped from c to c + 1, and q is rounded up when r
// is more than half of total, or exactly half with q odd. The double quotient of per_mille
// rounds the same way: it is exact at a half, and elsewhere lies at least 1 / (2 total) from the
// half, far beyond its rounding error, so both give the same integer.
inline void fill_per_mille(int32_t* values, int32_t from, int32_t to, int32_t total)
{
    int32_t q = 1000 * from / total;
    int32_t r = 1000 * from % total;
    const int32_t step_q = 1000 / total;
    const int32_t step_r = 1000 % total;
    for (int32_t c = from; c <= to; ++c) {
        const bool up = (2 * r > total) | ((2 * r == total) & ((q & 1) != 0));
        values[c] = q + static_cast<int32_t>(up);
        q += step_q;
        r += step_r;
        if (r >= total) {
            r -= total;
            ++q;
        }
    }
}

// Tables of per_mille(c, total) for counts c from 0 to 255, one per total, kept for the rows of
// one analysis when the same totals recur from row to row. A table is filled only as far as a
// row needs it.
class PerMilleTables {
public:
    static constexpr int32_t kLargestCount = 255;
    static constexpr int32_t kLargestTotal = 2047;

    // The table for 1 <= total <= kLargestTotal, valid for counts 0..largest (<= kLargestCount).
    // The pointer holds until the next call.
    const int32_t* table(int32_t total, int32_t largest)
    {
        Table& t = tables_[static_cast<size_t>(total)];
        if (t.start < 0) {
            t.start = static_cast<int32_t>(values_.size());
            values_.resize(values_.size() + kLargestCount + 1);
        }
        int32_t* values = values_.data() + t.start;
        if (t.filled <= largest) {
            fill_per_mille(values, t.filled, largest, total);
            t.filled = largest + 1;
        }
        return values;
    }

private:
    struct Table {
        int32_t start = -1; // in values_
        int32_t filled = 0; // entries 0..filled - 1 are worked out
    };
    std::vector<Table> tables_ = std::vector<Table>(kLargestTotal + 1);
    std::vector<int32_t> values_;
};

// shares[z] = per_mille(counts[z], total) for z = 1..43, where total > 0 and every count lies
// from 0 to `largest`; entry 0 is left alone. With `tables` the row looks its shares up there;
// without, in a table of its own. A row with a larger count is divided entry by entry.
template <size_t N>
void per_mille_row(const std::array<int32_t, N>& counts, int32_t total, int32_t largest, PerMilleTables* tables,
                   std::array<int32_t, 44>& shares)
{
    static_assert(N >= 44);
    if (largest > PerMilleTables::kLargestCount || (tables && total > PerMilleTables::kLargestTotal)) {
        for (int z = 1; z <= kNumbers; ++z)
            shares[z] = per_mille(counts[z], total);
        return;
    }
    std::array<int32_t, PerMilleTables::kLargestCount + 1> own;
    const int32_t* table = own.data();
    if (tables)
        table = tables->table(total, largest);
    else
        fill_per_mille(own.data(), 0, largest, total);
    for (int z = 1; z <= kNumbers; ++z) {
        assert(counts[z] >= 0 && counts[z] <= largest);
        shares[z] = table[counts[z]];
    }
}

// Fixed::from_double(v) without library calls for 0 <= v * 10000 < 2^62, the range of the cluster
// centres, the phases and their means; other values take Fixed::from_double itself. Truncation is the floor
// there and the fraction is exact, so the half test matches round_half_even.
inline Fixed fixed_from_double(double v)
{
    const double x = v * 10000.0;
    if (!(x >= 0.0 && x < 4611686018427387904.0))
        return Fixed::from_double(v);
    const auto whole = static_cast<int64_t>(x);
    const double fraction = x - static_cast<double>(whole);
    const bool up = (fraction > 0.5) | ((fraction == 0.5) & ((whole & 1) != 0));
    return Fixed::from_raw(whole + static_cast<int64_t>(up));
}

} // namespace nemu::detail
