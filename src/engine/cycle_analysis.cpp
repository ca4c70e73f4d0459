// Cycle analysis: the appearances of each number as a periodic signal. Cluster centres, phase
// angles, the mean phase of every number at the centres of every other, the mean interval and
// angular step, three waves per number over the draws up to 999, and the scores at the target.

#include <algorithm>
#include <cassert>
#include <cmath>

#include "engine/engine.h"

namespace nemu {

namespace {

constexpr float kPi = 3.1415927f; // 0x40490FDB
// pi + pi from the single-precision value; exactly 6.283185482025146484375.
constexpr double kTwoPi = static_cast<double>(kPi) + static_cast<double>(kPi);

constexpr int kSlots = 200;          // cluster_centres slots per number
constexpr int kMaxUsableCentres = 199; // the interval step reads the slot after the last centre

// First draw of the corrected wave and of the scaling: the last entered draw, or draw 1 for an
// empty history.
int first_wave_draw(int last_draw) { return std::max(1, last_draw); }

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

// Step 2: the cluster walk of one number. Writes at most kSlots centres into `centres` and
// returns how many closed clusters the history holds (which may be more).
int find_cluster_centres(const DrawHistory& h, int n, std::array<Fixed, kSlots + 1>& centres)
{
    enum class State { Before, InCluster, OneMiss, Gap };
    State state = State::Before;
    int run = 0;
    int found = 0;
    for (int d = 1; d <= h.draw_count; ++d) {
        const bool hit = h.drawn(d, n);
        switch (state) {
        case State::Before:
        case State::Gap:
            if (hit) {
                run = 0;
                state = State::InCluster;
            }
            break;
        case State::InCluster:
            if (hit)
                run += 1;
            else
                state = State::OneMiss;
            break;
        case State::OneMiss:
            if (hit) {
                run += 2;
                state = State::InCluster;
            } else {
                // Midpoint between the first and the last appearance: (d - 2) is the last.
                ++found;
                if (found <= kSlots)
                    centres[found] = Fixed::from_double(static_cast<double>(d - 2) - run / 2.0);
                state = State::Gap;
            }
            break;
        }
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
CentreCounts find_all_cluster_centres(EngineTables& t, const DrawHistory& h, Progress& progress)
{
    CentreCounts counts;
    for (int n = 0; n <= kNumbers; ++n)
        t.cluster_centres[n].fill(Fixed{});
    for (int n = 1; n <= kNumbers; ++n) {
        progress.set_bar(n);
        counts.found[n] = find_cluster_centres(h, n, t.cluster_centres[n]);
    }
    return counts;
}

// Step 3: phase angles, falling from just under 2*pi after a centre to 0 at the next.
void fill_phase_angles(EngineTables& t, const CentreCounts& counts)
{
    for (auto& row : t.phase_angle)
        row.fill(0.0f);
    for (int n = 1; n <= kNumbers; ++n) {
        const auto& c = t.cluster_centres[n];
        for (int i = 1; i < counts.stored(n); ++i) {
            const Fixed period = c[i + 1] - c[i];
            const double p = period.to_double();
            const int from = static_cast<int>(c[i].whole_part()) + 1;
            const int to = static_cast<int>(c[i + 1].whole_part());
            for (int k = from; k <= to; ++k) {
                const double rest = (c[i + 1] - Fixed::from_int(k)).to_double();
                t.phase_angle[n][k] = static_cast<float>((rest / p) * kTwoPi);
            }
        }
    }
}

// Step 4: the window in which every number has been seen, over draws 1..last_draw.
void find_window(EngineTables& t, const DrawHistory& h, int last_draw)
{
    int latest_first = 0;
    int earliest_last = last_draw;
    for (int n = 1; n <= kNumbers; ++n) {
        for (int d = 1; d <= last_draw; ++d) {
            if (h.drawn(d, n)) {
                latest_first = std::max(latest_first, d);
                break;
            }
        }
        for (int d = last_draw; d >= 1; --d) {
            if (h.drawn(d, n)) {
                earliest_last = std::min(earliest_last, d);
                break;
            }
        }
    }
    t.latest_first_draw = static_cast<int16_t>(latest_first);
    t.earliest_last_draw = static_cast<int16_t>(earliest_last);
}

// Step 5: mean phases at the centres inside the window, over draws 1..last_draw. Consecutive
// centres of a number lie at least three draws apart, so no two share a whole part: collect per
// draw which numbers have a centre there inside the window, then convert each phase angle of
// that draw to fixed point once.
void average_phases(EngineTables& t, int last_draw)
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
    for (auto& row : t.mean_phase)
        row.fill(Fixed{});
    for (int w = 1; w <= last_draw; ++w) {
        if (centre_mask[w] == 0)
            continue;
        std::array<Fixed, kNumbers + 1> phase{};
        for (int k = 1; k <= kNumbers; ++k)
            phase[k] = Fixed::from_double(static_cast<double>(t.phase_angle[k][w]));
        for (int n = 1; n <= kNumbers; ++n)
            if (centre_mask[w] & (uint64_t{1} << n))
                for (int k = 1; k <= kNumbers; ++k)
                    t.mean_phase[n][k] += phase[k];
    }
    for (int n = 1; n <= kNumbers; ++n) {
        // No centre inside the window: the row stays 0.
        if (inside_count[n] == 0)
            continue;
        for (int k = 1; k <= kNumbers; ++k)
            t.mean_phase[n][k] = Fixed::from_double(t.mean_phase[n][k].to_double() / inside_count[n]);
    }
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
        t.number_cycle[n].angular_step =
            Fixed::from_double(kTwoPi / t.number_cycle[n].mean_interval.to_double());
    }
}

// Step 8: basic wave, from the last centre on, anchored at the centre before it. Draws before
// the start, and every draw of a number without a usable cycle, hold 0.
void draw_basic_wave(EngineTables& t, const CentreCounts& counts)
{
    auto& basic = t.cycle_wave[1];
    for (auto& row : basic)
        row.fill(0.0f);
    for (int n = 1; n <= kNumbers; ++n) {
        if (!counts.usable(n))
            continue;
        const int m = counts.found[n];
        const Fixed last = t.cluster_centres[n][m];
        const Fixed anchor = t.cluster_centres[n][m - 1];
        const Fixed step = t.number_cycle[n].angular_step;
        const int start = static_cast<int>((last + Fixed::from_raw(Fixed::kScale / 2)).whole_part());
        for (int d = std::max(1, start); d <= kMaxDraws; ++d) {
            const Fixed angle = fixed_product(step, Fixed::from_int(d) - anchor);
            basic[n][d] = static_cast<float>(std::cos(angle.to_double()));
        }
    }
}

// Step 9: corrected wave from draw `last_draw` on (draw 1 for an empty history), phased by the
// mean phases at the centres of the highest number of that draw. With no draw at all there is
// no such number and the phase is 0. Earlier draws hold 0.
void draw_corrected_wave(EngineTables& t, const DrawHistory& h, const CentreCounts& counts, int last_draw)
{
    auto& corrected = t.cycle_wave[2];
    for (auto& row : corrected)
        row.fill(0.0f);
    int highest = 0;
    for (int x = 1; x <= kNumbers; ++x)
        if (h.drawn(last_draw, x))
            highest = x;
    for (int j = 1; j <= kNumbers; ++j) {
        if (!counts.usable(j))
            continue;
        const Fixed step = t.number_cycle[j].angular_step;
        const Fixed mean = highest != 0 ? t.mean_phase[highest][j] : Fixed{};
        const Fixed offset =
            Fixed::from_double(static_cast<double>(static_cast<float>(mean.to_double())));
        for (int d = first_wave_draw(last_draw); d <= kMaxDraws; ++d) {
            const Fixed angle = Fixed::from_raw(step.raw * (d - last_draw)) + offset;
            corrected[j][d] = static_cast<float>(std::cos(angle.to_double()));
        }
    }
}

// Step 10: composite of the unscaled waves.
void add_composite_wave(EngineTables& t, const CentreCounts& counts)
{
    const auto& basic = t.cycle_wave[1];
    const auto& corrected = t.cycle_wave[2];
    auto& composite = t.cycle_wave[3];
    for (auto& row : composite)
        row.fill(0.0f);
    for (int n = 1; n <= kNumbers; ++n) {
        if (!counts.usable(n))
            continue;
        for (int d = 1; d <= kMaxDraws; ++d)
            composite[n][d] = static_cast<float>(static_cast<long double>(corrected[n][d]) +
                                                 static_cast<long double>(basic[n][d]));
    }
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
            // A wave with no positive value in the range (a window of a single draw can give
            // one) is left unscaled rather than divided by a zero or negative peak. A peak so
            // small that the factor would leave the fixed-point range is treated alike.
            if (!(peak > 0.0f))
                continue;
            const float factor = 2.0f / peak;
            if (!(factor < 1.0e12f))
                continue;
            const double scale = Fixed::from_double(static_cast<double>(factor)).to_double();
            for (int d = from; d <= kMaxDraws; ++d)
                wave[d] = static_cast<float>(scale * static_cast<double>(wave[d]));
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
        t.score_cycle[n] =
            static_cast<int32_t>(round_half_even(static_cast<double>(t.cycle_wave[wave_kind][n][target])));
}

} // namespace

void run_cycle_analysis(EngineTables& t, const DrawHistory& h, int16_t wave_kind, int16_t target,
                        Progress& progress)
{
    assert(target >= 1 && target <= kMaxDraws);

    progress.set_status("周期解析を実行中...");
    progress.wait(50);

    // The steps in order; each rebuilds the tables it writes.
    const int last_draw = std::clamp<int>(h.draw_count, 0, kMaxDraws);
    const CentreCounts counts = find_all_cluster_centres(t, h, progress);
    fill_phase_angles(t, counts);
    find_window(t, h, last_draw);
    average_phases(t, last_draw);
    measure_intervals(t, counts);
    draw_basic_wave(t, counts);
    draw_corrected_wave(t, h, counts, last_draw);
    add_composite_wave(t, counts);
    scale_waves(t, counts, last_draw);
    set_scores(t, wave_kind, target);
}

} // namespace nemu
