// Cycle analysis: the appearances of each number as a periodic signal. Cluster centres, phase
// angles, the mean phase of every number at the centres of every other, the mean interval and
// angular step, three waves per number over the draws up to 999, and the scores at the target.

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/engine.h"
#include "engine/engine_detail.h"

namespace nemu {

namespace {

constexpr float kPi = 3.1415927f; // 0x40490FDB
// pi + pi from the single-precision value; exactly 6.283185482025146484375.
constexpr double kTwoPi = static_cast<double>(kPi) + static_cast<double>(kPi);

// The numbers of draws 0..last_draw + 5 (kept_draw_numbers); draws outside 1..last_draw are empty.
using Draws = std::span<const detail::DrawNumbers>;
// Per number, the draws 1..last_draw in which it was drawn (make_appearances).
using Appearances = std::array<std::vector<int16_t>, kNumbers + 1>;

constexpr int kSlots = 200; // cluster_centres slots per number
constexpr int kMaxUsableCentres = 199; // the interval step reads the slot after the last centre

// First draw of the corrected wave and of the scaling: the last entered draw, or draw 1 for an
// empty history.
int first_wave_draw(int last_draw)
{
    return std::max(1, last_draw);
}

// a / b rounded to the nearest integer, a half going to the even integer (b > 0).
int64_t div_round_half_even(int64_t a, int64_t b)
{
    int64_t q = a / b;
    int64_t r = a % b;
    if (r < 0) { // floor division
        --q;
        r += b;
    }
    if (2 * r > b || (2 * r == b && (q & 1) != 0))
        ++q;
    return q;
}

// Product of two fixed-point values rounded to four places, a half going to the even digit.
Fixed fixed_product(Fixed a, Fixed b)
{
    return Fixed::from_raw(div_round_half_even(a.raw * b.raw, Fixed::kScale));
}

// Step 2: the cluster walk of one number over the draws in which it appears, ascending. A
// cluster runs on while the number reappears within two draws (one draw without it does not end
// it) and is closed by two draws without it, which must lie in draws 1..last_draw; its centre is
// the midpoint of its first and last appearance. Writes at most kSlots centres into `centres`
// and returns how many closed clusters the history holds (which may be more).
int find_cluster_centres(const std::vector<int16_t>& appearances, int last_draw, std::array<Fixed, kSlots + 1>& centres)
{
    int found = 0;
    for (size_t i = 0; i < appearances.size(); ++i) {
        const int first = appearances[i];
        while (i + 1 < appearances.size() && appearances[i + 1] - appearances[i] <= 2)
            ++i;
        const int last = appearances[i];
        if (last + 2 > last_draw)
            break; // not closed yet
        ++found;
        if (found <= kSlots)
            // last - (last - first) / 2 lies on a whole or a half draw: exact in fixed point.
            centres[found] =
                Fixed::from_raw(int64_t{last} * Fixed::kScale - int64_t{last - first} * (Fixed::kScale / 2));
    }
    return found;
}

// The true number of closed clusters of every number; cluster_centres keeps at most kSlots.
struct CentreCounts {
    std::array<int, kNumbers + 1> found{};

    int stored(int n) const { return std::min(found[n], kSlots); }
    // A number has a usable cycle when it has at least two centres (an interval to average and
    // a centre before the last to anchor the basic wave) and no more than fit before the list's
    // terminating 0. Any other number gets mean interval 0, angular step 0, flat waves and
    // score 0.
    bool usable(int n) const { return found[n] >= 2 && found[n] <= kMaxUsableCentres; }
};

// Step 2 for every number, the progress bar showing the number.
// With TableScope::Scores the slots after each number's stored centres are not cleared: nothing
// of that pass reads them.
CentreCounts find_all_cluster_centres(EngineTables& t, const Appearances& appearances, int last_draw,
                                      Progress& progress, TableScope scope)
{
    CentreCounts counts;
    if (scope == TableScope::All)
        for (int n = 0; n <= kNumbers; ++n)
            t.cluster_centres[n].fill(Fixed{});
    for (int n = 1; n <= kNumbers; ++n) {
        progress.set_bar(n);
        counts.found[n] = find_cluster_centres(appearances[n], last_draw, t.cluster_centres[n]);
    }
    return counts;
}

// Step 3: phase angles, falling from just under 2*pi after a centre to 0 at the next.
float phase_angle_at(Fixed rest, Fixed period)
{
    return static_cast<float>((rest.to_double() / period.to_double()) * kTwoPi);
}

// A phase angle and its fixed-point value, as the mean phases (step 5) add it up.
struct Phase {
    float angle = 0.0f;
    int32_t fixed = 0; // ten-thousandths; an angle lies from 0 to 2*pi, so at most 62,832

    static Phase of(float angle)
    {
        return {angle, static_cast<int32_t>(detail::fixed_from_double(static_cast<double>(angle)).raw)};
    }
};

// The fixed-point phase angles by draw and number, [w][k], for the mean phases; column 0 and
// the draws outside every segment hold 0.
using FixedPhases = std::unique_ptr<std::array<int32_t, kNumbers + 1>[]>;

// Phases by period and distance to the next centre. Centres lie on whole or half draws, so both
// are whole numbers of half draws, and the same pairs recur across the segments of all numbers:
// each phase is worked out once per call, by phase_angle_at itself.
class PhaseCache {
public:
    static constexpr int64_t kHalf = Fixed::kScale / 2;
    static constexpr int kLongestPeriod = 2 * kMaxDraws; // in half draws

    // True when the cache can serve a segment ending at centre `next` with this period.
    static bool covers(Fixed next, Fixed period)
    {
        return next.raw % kHalf == 0 && period.raw % kHalf == 0 && period.raw > 0 &&
               period.raw <= kLongestPeriod * kHalf;
    }

    // The phases of one period by distance to the next centre in half draws; a negative angle
    // until worked out.
    Phase* phases(Fixed period)
    {
        const auto halves = static_cast<size_t>(period.raw / kHalf);
        int32_t& start = row_start_[halves];
        if (start < 0) {
            start = static_cast<int32_t>(phases_.size());
            phases_.resize(phases_.size() + halves, Phase{-1.0f, 0});
        }
        return phases_.data() + start;
    }

private:
    std::vector<int32_t> row_start_ = std::vector<int32_t>(kLongestPeriod + 1, -1);
    std::vector<Phase> phases_;
};

FixedPhases fill_phase_angles(EngineTables& t, const CentreCounts& counts)
{
    // Every entry is written below, once: no clearing first.
    auto fixed_phases = std::make_unique_for_overwrite<std::array<int32_t, kNumbers + 1>[]>(kMaxDraws + 1);
    PhaseCache cache;
    t.phase_angle[0].fill(0.0f);
    for (int w = 0; w <= kMaxDraws; ++w)
        fixed_phases[w][0] = 0;
    for (int n = 1; n <= kNumbers; ++n) {
        const auto& c = t.cluster_centres[n];
        auto& phase = t.phase_angle[n];
        // The segments between consecutive centres cover the draws just after the first centre
        // up to the last centre; the draws outside hold 0.
        const int stored = counts.stored(n);
        const int covered_from = stored >= 2 ? static_cast<int>(c[1].whole_part()) + 1 : kMaxDraws + 1;
        const int covered_to = stored >= 2 ? static_cast<int>(c[stored].whole_part()) : kMaxDraws;
        std::fill(phase.begin(), phase.begin() + covered_from, 0.0f);
        std::fill(phase.begin() + covered_to + 1, phase.end(), 0.0f);
        for (int w = 0; w < covered_from; ++w)
            fixed_phases[w][n] = 0;
        for (int w = covered_to + 1; w <= kMaxDraws; ++w)
            fixed_phases[w][n] = 0;

        for (int i = 1; i < stored; ++i) {
            const Fixed period = c[i + 1] - c[i];
            const int from = static_cast<int>(c[i].whole_part()) + 1;
            const int to = static_cast<int>(c[i + 1].whole_part());
            if (!PhaseCache::covers(c[i + 1], period)) {
                for (int k = from; k <= to; ++k) {
                    const Phase p = Phase::of(phase_angle_at(c[i + 1] - Fixed::from_int(k), period));
                    phase[k] = p.angle;
                    fixed_phases[k][n] = p.fixed;
                }
                continue;
            }
            // The distance to the next centre falls by one draw, two halves, from draw to draw.
            Phase* p = cache.phases(period) + (c[i + 1] - Fixed::from_int(from)).raw / PhaseCache::kHalf;
            for (int k = from; k <= to; ++k, p -= 2) {
                if (p->angle < 0.0f)
                    *p = Phase::of(phase_angle_at(c[i + 1] - Fixed::from_int(k), period));
                phase[k] = p->angle;
                fixed_phases[k][n] = p->fixed;
            }
        }
    }
    return fixed_phases;
}

// Step 4: the window in which every number has been seen, over draws 1..last_draw.
void find_window(EngineTables& t, const Appearances& appearances, int last_draw)
{
    int latest_first = 0;
    int earliest_last = last_draw;
    for (int n = 1; n <= kNumbers; ++n) {
        if (appearances[n].empty())
            continue; // a number never drawn changes neither value
        latest_first = std::max<int>(latest_first, appearances[n].front());
        earliest_last = std::min<int>(earliest_last, appearances[n].back());
    }
    t.latest_first_draw = static_cast<int16_t>(latest_first);
    t.earliest_last_draw = static_cast<int16_t>(earliest_last);
}

// One row of mean_phase from the sums of the phases at a number's centres inside the window; no
// centre inside the window leaves the row 0.
void write_mean_phases(std::array<Fixed, kNumbers + 1>& row, const std::array<int32_t, kNumbers + 1>& sums, int inside)
{
    for (int k = 0; k <= kNumbers; ++k)
        row[k] = inside == 0 ? Fixed{} : detail::fixed_from_double(Fixed::from_raw(sums[k]).to_double() / inside);
}

// Step 5: mean phases at the centres inside the window, over draws 1..last_draw. Consecutive
// centres of a number lie at least three draws apart, so no two share a whole part: collect per
// draw which numbers have a centre there inside the window, then add that draw's fixed-point
// phases to the sums of those numbers.
void average_phases(EngineTables& t, const FixedPhases& fixed_phases, int last_draw)
{
    const Fixed window_low = Fixed::from_int(t.latest_first_draw);
    const Fixed window_high = Fixed::from_int(t.earliest_last_draw);
    std::array<uint64_t, kMaxDraws + 1> centre_mask{}; // bit n: n has a centre in the draw
    std::array<int, kNumbers + 1> inside_count{};
    for (int n = 1; n <= kNumbers; ++n) {
        for (int s = 1; s <= kSlots; ++s) {
            const Fixed c = t.cluster_centres[n][s];
            if (c == Fixed{} || !(c > window_low && c < window_high))
                continue;
            centre_mask[c.whole_part()] |= uint64_t{1} << n;
            ++inside_count[n];
        }
    }
    // Sums of the phases in ten-thousandths, [n][k], two phases to a 64-bit word so that one
    // addition adds both. A number has at most kSlots centres and a phase is at most 62,832, so
    // a sum stays far below 2^32 and never carries into its neighbour, in either half.
    constexpr int kPairs = (kNumbers + 1) / 2;
    std::array<std::array<uint64_t, kPairs>, kNumbers + 1> pair_sums{};
    for (int w = 1; w <= last_draw; ++w) {
        std::array<uint64_t, kPairs> phase;
        std::memcpy(phase.data(), fixed_phases[w].data(), sizeof phase);
        for (uint64_t m = centre_mask[w]; m != 0; m &= m - 1) {
            auto& sum = pair_sums[std::countr_zero(m)];
            [&]<size_t... I>(std::index_sequence<I...>)
            {
                ((sum[I] += phase[I]), ...);
            }
            (std::make_index_sequence<kPairs>());
        }
    }
    std::array<std::array<int32_t, kNumbers + 1>, kNumbers + 1> sums;
    static_assert(sizeof sums == sizeof pair_sums);
    std::memcpy(sums.data(), pair_sums.data(), sizeof sums);
    for (int n = 0; n <= kNumbers; ++n)
        write_mean_phases(t.mean_phase[n], sums[n], inside_count[n]);
}

// Steps 6 and 7: mean interval and angular step.
void measure_intervals(EngineTables& t, const CentreCounts& counts)
{
    for (auto& cycle : t.number_cycle)
        cycle = NumberCycle{};
    t.interval_count.fill(0);
    for (int n = 1; n <= kNumbers; ++n) {
        // The true number of intervals, saturated at the byte's range.
        t.interval_count[n] = static_cast<uint8_t>(std::clamp(counts.found[n] - 1, 0, 255));
        if (!counts.usable(n))
            continue;
        const int m = counts.found[n];
        const auto& c = t.cluster_centres[n];
        Fixed span{};
        for (int i = 1; i < m; ++i)
            span += c[i + 1] - c[i];
        t.number_cycle[n].mean_interval = Fixed::from_double(span.to_double() / (m - 1));
        t.number_cycle[n].angular_step = Fixed::from_double(kTwoPi / t.number_cycle[n].mean_interval.to_double());
    }
}

// First draw of the basic wave of n: its last centre rounded with halves upwards, at least 1;
// past draw 999 for a number without a usable cycle.
int basic_wave_start(const EngineTables& t, const CentreCounts& counts, int n)
{
    if (!counts.usable(n))
        return kMaxDraws + 1;
    const Fixed last = t.cluster_centres[n][counts.found[n]];
    return std::max(1, static_cast<int>((last + Fixed::from_raw(Fixed::kScale / 2)).whole_part()));
}

// The highest number of draw `last_draw`, whose mean phases phase the corrected waves; 0 when
// the draw holds none.
int highest_number(Draws draws, int last_draw)
{
    const uint64_t last = draws[last_draw].drawn;
    return last != 0 ? 63 - std::countl_zero(last) : 0;
}

// Number n's waves at one draw, unscaled, as steps 8 to 10 work them out (a usable cycle).
struct WaveShape {
    Fixed anchor; // the centre before the last
    Fixed step; // the angular step
    Fixed offset; // the corrected wave's phase
    int start = 0; // the basic wave's first draw
    int last_draw = 0;

    WaveShape(const EngineTables& t, const CentreCounts& counts, int n, int highest, int last)
        : anchor(t.cluster_centres[n][counts.found[n] - 1]),
          step(t.number_cycle[n].angular_step),
          offset(Fixed::from_double(static_cast<double>(
              static_cast<float>((highest != 0 ? t.mean_phase[highest][n] : Fixed{}).to_double())))),
          start(basic_wave_start(t, counts, n)),
          last_draw(last)
    {}

    float basic(int d) const
    {
        return d < start ? 0.0f
                         : static_cast<float>(std::cos(fixed_product(step, Fixed::from_int(d) - anchor).to_double()));
    }
    float corrected(int d) const
    {
        return static_cast<float>(std::cos((Fixed::from_raw(step.raw * (d - last_draw)) + offset).to_double()));
    }
    float value(int kind, int d) const
    {
        if (kind == 1)
            return basic(d);
        if (kind == 2)
            return corrected(d);
        return static_cast<float>(static_cast<long double>(corrected(d)) + static_cast<long double>(basic(d)));
    }
};

// Step 8: basic wave, from the last centre on, anchored at the centre before it. Draws before
// the start, and every draw of a number without a usable cycle, hold 0.
void draw_basic_wave(EngineTables& t, const CentreCounts& counts)
{
    auto& basic = t.cycle_wave[1];
    basic[0].fill(0.0f);
    for (int n = 1; n <= kNumbers; ++n) {
        const int start = basic_wave_start(t, counts, n);
        std::fill(basic[n].begin(), basic[n].begin() + start, 0.0f);
        if (!counts.usable(n))
            continue;
        const WaveShape w(t, counts, n, 0, 0);
        for (int d = start; d <= kMaxDraws; ++d)
            basic[n][d] = w.basic(d);
    }
}

// Step 9: corrected wave from draw `last_draw` on (draw 1 for an empty history), phased by the
// mean phases at the centres of the highest number of that draw. With no draw at all there is
// no such number and the phase is 0. Earlier draws hold 0.
void draw_corrected_wave(EngineTables& t, Draws draws, const CentreCounts& counts, int last_draw)
{
    auto& corrected = t.cycle_wave[2];
    corrected[0].fill(0.0f);
    const int highest = highest_number(draws, last_draw);
    for (int j = 1; j <= kNumbers; ++j) {
        if (!counts.usable(j)) {
            corrected[j].fill(0.0f);
            continue;
        }
        std::fill(corrected[j].begin(), corrected[j].begin() + first_wave_draw(last_draw), 0.0f);
        const WaveShape w(t, counts, j, highest, last_draw);
        for (int d = first_wave_draw(last_draw); d <= kMaxDraws; ++d)
            corrected[j][d] = w.corrected(d);
    }
}

// Step 10: composite of the unscaled waves.
void add_composite_wave(EngineTables& t, const CentreCounts& counts, int last_draw)
{
    const auto& basic = t.cycle_wave[1];
    const auto& corrected = t.cycle_wave[2];
    auto& composite = t.cycle_wave[3];
    composite[0].fill(0.0f);
    for (int n = 1; n <= kNumbers; ++n) {
        // Both waves hold 0 before their first draws, and so does their sum.
        const int start = std::min(basic_wave_start(t, counts, n), first_wave_draw(last_draw));
        std::fill(composite[n].begin(), composite[n].begin() + start, 0.0f);
        if (!counts.usable(n)) {
            std::fill(composite[n].begin() + start, composite[n].end(), 0.0f);
            continue;
        }
        for (int d = start; d <= kMaxDraws; ++d)
            composite[n][d] =
                static_cast<float>(static_cast<long double>(corrected[n][d]) + static_cast<long double>(basic[n][d]));
    }
}

// The factor that takes a wave's peak to 2, in fixed point. A wave with no positive value in the
// range (a window of a single draw can give one) is left unscaled rather than divided by a zero
// or negative peak; a peak so small that the factor would leave the fixed-point range is treated
// alike.
std::optional<double> wave_scale(float peak)
{
    if (!(peak > 0.0f))
        return std::nullopt;
    const float factor = 2.0f / peak;
    if (!(factor < 1.0e12f))
        return std::nullopt;
    return Fixed::from_double(static_cast<double>(factor)).to_double();
}

// A score from a wave's (scaled) value at the target.
int32_t wave_point(float value)
{
    return static_cast<int32_t>(round_half_even(static_cast<double>(value)));
}

// Step 11: scale every wave so that its largest value from draw `last_draw` on is 2.
void scale_waves(EngineTables& t, const CentreCounts& counts, int last_draw)
{
    const int from = first_wave_draw(last_draw);
    for (int n = 1; n <= kNumbers; ++n) {
        if (!counts.usable(n))
            continue;
        for (int kind = 1; kind <= 3; ++kind) {
            auto& wave = t.cycle_wave[kind][n];
            float peak = 0.0f;
            for (int d = from; d <= kMaxDraws; ++d)
                if (wave[d] > peak)
                    peak = wave[d];
            if (const std::optional<double> scale = wave_scale(peak))
                for (int d = from; d <= kMaxDraws; ++d)
                    wave[d] = static_cast<float>(*scale * static_cast<double>(wave[d]));
        }
    }
}

// Step 12: scores at the target draw; 0 for a wave kind other than 1..3.
void set_scores(EngineTables& t, int16_t wave_kind, int16_t target)
{
    t.score_cycle.fill(0);
    if (wave_kind < 1 || wave_kind > 3 || target < 1 || target > kMaxDraws)
        return;
    for (int n = 1; n <= kNumbers; ++n)
        t.score_cycle[n] = wave_point(t.cycle_wave[wave_kind][n][target]);
}

// ---- The scores alone (TableScope::Scores) ----

// The mean phases of number n alone, as average_phases gives them: the phase of every number at
// each of n's centres inside the window, worked out as fill_phase_angles works it out (0 outside
// the segments between that number's stored centres).
void average_phases_of(EngineTables& t, const CentreCounts& counts, int n)
{
    const Fixed window_low = Fixed::from_int(t.latest_first_draw);
    const Fixed window_high = Fixed::from_int(t.earliest_last_draw);
    std::vector<int> at; // the draws of n's centres inside the window, ascending
    for (int s = 1; s <= counts.stored(n); ++s) {
        const Fixed c = t.cluster_centres[n][s];
        if (c > window_low && c < window_high)
            at.push_back(static_cast<int>(c.whole_part()));
    }
    std::array<int32_t, kNumbers + 1> sums{};
    for (int k = 1; k <= kNumbers; ++k) {
        const auto& c = t.cluster_centres[k];
        const int stored = counts.stored(k);
        int i = 1; // segment i holds the draws after centre i up to centre i + 1
        for (const int w : at) {
            while (i < stored && c[i + 1].whole_part() < w)
                ++i;
            if (i >= stored || w <= c[i].whole_part())
                continue; // before the first centre or after the last
            sums[k] += Phase::of(phase_angle_at(c[i + 1] - Fixed::from_int(w), c[i + 1] - c[i])).fixed;
        }
    }
    write_mean_phases(t.mean_phase[n], sums, static_cast<int>(at.size()));
}

// Re(z e^(i k step)) for k = 0, 1, 2, ... by turning the vector z step by step: within 1e-12 of
// the true values over a thousand steps, for |z| up to 2.
class Rotation {
public:
    Rotation(double re, double im, double step)
        : re_(re),
          im_(im),
          turn_re_(std::cos(step)),
          turn_im_(std::sin(step))
    {}
    double real() const { return re_; }
    void advance()
    {
        const double re = re_ * turn_re_ - im_ * turn_im_;
        im_ = im_ * turn_re_ + re_ * turn_im_;
        re_ = re;
    }

private:
    double re_, im_, turn_re_, turn_im_;
};

// The largest value of a wave of `kind` (1..3) over the draws from `from` to 999, exactly as the
// values are worked out, while working out only the few values that can be the largest.
//
// Between draws, both waves' angles grow by the angular step: the corrected wave's exactly, and
// the basic wave's up to its rounding to four places (half of 0.0001 either way). So each
// value is known to within a margin from one rotation (the composite's two cosines turn
// together): the cosines of those ideal angles within 1e-12, each rounding to single precision
// within 3e-8 and the composite's sum within 6e-8; the basic wave adds its 0.00005. A draw
// whose estimate lies more than two margins below the best estimate is below the largest value
// and need not be worked out.
float wave_peak(const WaveShape& w, int kind, int from)
{
    float peak = -2.0f;
    if (w.start > from) { // not the case for a usable cycle; worked out draw by draw
        for (int d = from; d <= kMaxDraws; ++d)
            peak = std::max(peak, w.value(kind, d));
        return peak;
    }
    // S (d - anchor) and S (d - last) + offset at draw `from`, in radians, S the step's raw value.
    const double basic = static_cast<double>(w.step.raw * (Fixed::from_int(from) - w.anchor).raw) / 1.0e8;
    const double corrected = static_cast<double>(w.step.raw * (from - w.last_draw) + w.offset.raw) / 10000.0;
    double re = 0.0;
    double im = 0.0;
    if (kind != 2) {
        re += std::cos(basic);
        im += std::sin(basic);
    }
    if (kind != 1) {
        re += std::cos(corrected);
        im += std::sin(corrected);
    }
    Rotation wave(re, im, static_cast<double>(w.step.raw) / 10000.0);
    std::array<double, kMaxDraws + 1> estimate;
    double best = -3.0;
    for (int d = from; d <= kMaxDraws; ++d) {
        estimate[d] = wave.real();
        best = std::max(best, estimate[d]);
        wave.advance();
    }
    const double margin = kind == 2 ? 1.0e-6 : 1.0e-4;
    for (int d = from; d <= kMaxDraws; ++d)
        if (estimate[d] >= best - 2 * margin)
            peak = std::max(peak, w.value(kind, d));
    return peak;
}

// The score of number n at the target from its wave of `wave_kind` (1..3), as steps 8 to 12 give
// it, without writing the waves. The target lies from the first wave draw to 999.
int32_t wave_score(const EngineTables& t, const CentreCounts& counts, int n, int wave_kind, int highest, int last_draw,
                   int target)
{
    if (!counts.usable(n))
        return 0; // flat waves
    const WaveShape w(t, counts, n, highest, last_draw);
    float value = w.value(wave_kind, target);
    // Scaled as scale_waves scales the wave.
    if (const std::optional<double> scale = wave_scale(wave_peak(w, wave_kind, first_wave_draw(last_draw))))
        value = static_cast<float>(*scale * static_cast<double>(value));
    return wave_point(value);
}

// Steps 5 to 12 for the scores alone: the mean phases of the number that the corrected wave reads,
// the intervals, and each number's score from its wave.
void score_waves(EngineTables& t, Draws draws, const CentreCounts& counts, int wave_kind, int last_draw, int target)
{
    measure_intervals(t, counts);
    t.score_cycle.fill(0);
    if (wave_kind < 1 || wave_kind > 3)
        return;
    const int highest = highest_number(draws, last_draw);
    if (wave_kind != 1 && highest != 0)
        average_phases_of(t, counts, highest);
    for (int n = 1; n <= kNumbers; ++n)
        t.score_cycle[n] = wave_score(t, counts, n, wave_kind, highest, last_draw, target);
}

} // namespace

void run_cycle_analysis(EngineTables& t, const DrawHistory& h, int16_t wave_kind, int16_t target, Progress& progress,
                        TableScope scope)
{
    assert(target >= 1 && target <= kMaxDraws);

    progress.set_status("周期解析を実行中...");
    progress.wait(50);

    // The steps in order; each rebuilds the tables it writes.
    const int last_draw = std::clamp<int>(h.draw_count, 0, kMaxDraws);
    const Draws draws = detail::kept_draw_numbers(t.kept_draws, h);
    const Appearances appearances = detail::make_appearances(draws);
    // A target before the first wave draw reads a part of a wave that the scores alone leave out.
    const TableScope written = target >= first_wave_draw(last_draw) ? scope : TableScope::All;
    const CentreCounts counts = find_all_cluster_centres(t, appearances, last_draw, progress, written);
    find_window(t, appearances, last_draw);
    if (written == TableScope::Scores) {
        score_waves(t, draws, counts, wave_kind, last_draw, target);
        return;
    }
    const FixedPhases fixed_phases = fill_phase_angles(t, counts);
    average_phases(t, fixed_phases, last_draw);
    measure_intervals(t, counts);
    draw_basic_wave(t, counts);
    draw_corrected_wave(t, draws, counts, last_draw);
    add_composite_wave(t, counts, last_draw);
    scale_waves(t, counts, last_draw);
    set_scores(t, wave_kind, target);
}

} // namespace nemu
