// What the number statistics window shows, computed without windows.

#include "stats/number_stats.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base/format.h"

namespace nemu::stats {

void run_opening_analyses(EngineTables& t, const DrawHistory& h, Progress& progress)
{
    // All three calls update t in place and run in sequence; only the first two get progress.
    run_cycle_analysis(t, h, kOpeningWaveKind, kOpeningTarget, progress);
    run_2d_analysis(t, h, 1, progress);
    build_affinity(t, h);
}

BonusCounts count_bonuses(const DrawHistory& h)
{
    BonusCounts counts{};
    // The loop also stops at kMaxDraws, so a draw_count above it cannot index past draw_flags.
    // Bonus values outside 1..kNumbers are not counted.
    for (int d = 1; d <= h.draw_count && d <= kMaxDraws; ++d) {
        const int b = h.draw_flags[d][kBonusColumn];
        if (b >= 1 && b <= kNumbers)
            ++counts[b];
    }
    return counts;
}

void insert_ranked(Ranking& r, int filled, int16_t value, int16_t number)
{
    int pos = 1;
    // pos becomes the first entry whose value is not higher. For example, with values 5,3 filled,
    // inserting 3 gives pos 2, and the old entry 2 moves to entry 3.
    while (pos <= filled && r[pos].value > value)
        ++pos;
    // The min caps the shift so that a full ranking drops its last entry instead of writing past
    // index kNumbers.
    for (int i = std::min(filled, kNumbers - 1); i >= pos; --i)
        r[i + 1] = r[i];
    r[pos] = RankEntry{value, number};
}

Ranking affinity_ranking(const EngineTables& t, int n)
{
    Ranking r{};
    int filled = 0;
    for (int i = 1; i <= kNumbers; ++i) {
        if (i == n)
            continue; // the number itself (-10) takes no place
        // filled counts only the inserted numbers, so the other 42 numbers fill entries 1..42.
        insert_ranked(r, filled++, static_cast<int16_t>(t.affinity[n][i]), static_cast<int16_t>(i));
    }
    return r;
}

Ranking next_draw_ranking(const EngineTables& t, int n)
{
    Ranking r{};
    for (int i = 1; i <= kNumbers; ++i)
        insert_ranked(r, i - 1, static_cast<int16_t>(t.transition_permille[0][n][i]), static_cast<int16_t>(i));
    return r;
}

CompanionRows companion_rows(const Ranking& affinity, const Ranking& next_draw)
{
    CompanionRows rows;
    for (int i = 0; i < kRowCells; ++i) {
        rows.affinity_best[i] = affinity[i + 1].number;
        // The worst affinity row starts at 42 because that ranking holds only 42 entries; the
        // next-draw row starts at 43.
        rows.affinity_worst[i] = affinity[42 - i].number;
        rows.next_best[i] = next_draw[i + 1].number;
        rows.next_worst[i] = next_draw[43 - i].number;
    }
    return rows;
}

int graph_y(float w)
{
    const long double v =
        (static_cast<long double>(w) + static_cast<long double>(1.0f)) * static_cast<long double>(25.0f);
    if (!std::isfinite(v))
        return 152; // a value the analysis could not compute lies on the centre line
    long double whole = std::floor(v);
    const long double rest = v - whole;
    // This rounds half to even by hand. For v = 2.5, whole stays 2; for v = 3.5, whole becomes 4.
    if (rest > 0.5L || (rest == 0.5L && std::fmod(whole, 2.0L) != 0.0L))
        whole += 1.0L;
    // Far outside the graph the exact position no longer matters; keep it within int.
    constexpr long double kLimit = 1.0e6L;
    whole = std::clamp(whole, -kLimit, kLimit);
    return static_cast<int>(whole) + 127;
}

float wave_value(const EngineTables& t, int kind, int n, int d)
{
    if (kind < 1 || kind > 3 || n < 1 || n > kNumbers || d < 1 || d > kMaxDraws)
        return 0.0f;
    return t.cycle_wave[kind][n][d];
}

SegmentColour segment_colour(int kind)
{
    if (kind == kCorrectedWave)
        return SegmentColour::Yellow;
    if (kind == kCompositeWave)
        return SegmentColour::Blue;
    return SegmentColour::Red;
}

std::vector<Segment> wave_segments(const EngineTables& t, int draw_count, int kind, int n)
{
    std::vector<Segment> out;
    out.reserve(kSegments);
    for (int i = 0; i < kSegments; ++i) {
        const int d = draw_count + i;
        // Each segment needs draw d + 1. With draw_count 950, segment 49 would need draw 1000, so
        // only 49 segments come out.
        if (d + 1 > kMaxDraws)
            break;
        // Each segment is 5 pixels wide, and segment 0 starts at x = 51.
        out.push_back(Segment{51 + 5 * i, graph_y(wave_value(t, kind, n, d)), 56 + 5 * i,
                              graph_y(wave_value(t, kind, n, d + 1))});
    }
    return out;
}

std::vector<float> graph_waves(const EngineTables& t, int draw_count, int kind, int n)
{
    std::vector<float> out;
    // Both ends are counted, so this yields up to 61 values, one more than the segments.
    for (int d = draw_count; d <= draw_count + kSegments && d <= kMaxDraws; ++d)
        out.push_back(wave_value(t, kind, n, d));
    return out;
}

std::array<int, kAxisLabels> axis_labels(int draw_count)
{
    std::array<int, kAxisLabels> labels{};
    for (int i = 0; i < kAxisLabels; ++i)
        labels[i] = draw_count + 10 * i;
    return labels;
}

QString format_mean_interval(Fixed v)
{
    // Ten-thousandths to hundredths, a half going away from zero, on the exact decimal.
    const bool negative = v.raw < 0;
    const int64_t magnitude = negative ? -v.raw : v.raw;
    // raw is in ten-thousandths, and adding 50 rounds the magnitude's halves up. For example, raw
    // 121250 (12.125) gives 1213, shown as "12.13".
    const int64_t hundredths = (magnitude + 50) / 100;
    QString text = QStringLiteral("%1.%2")
                       .arg(hundredths / 100, 2, 10, QLatin1Char('0'))
                       .arg(hundredths % 100, 2, 10, QLatin1Char('0'));
    // A value that rounds to zero shows no sign: raw -40 gives "00.00".
    if (negative && hundredths != 0)
        text.prepend(QLatin1Char('-'));
    return text;
}

QString format_times(int count)
{
    return QString::number(count) + QStringLiteral("回");
}

NumberFigures number_figures(const EngineTables& t, const BonusCounts& bonus, int n)
{
    return NumberFigures{format_00(n), format_mean_interval(t.number_cycle[n].mean_interval),
                         format_times(t.interval_count[n]), format_times(bonus[n])};
}

NumberView number_view(const EngineTables& t, const DrawHistory& h, const BonusCounts& bonus, int n, int kind)
{
    NumberView v;
    v.number = n;
    v.kind = kind;
    v.figures = number_figures(t, bonus, n);
    v.mean_interval = t.number_cycle[n].mean_interval;
    v.interval_count = t.interval_count[n];
    v.bonus_count = bonus[n];
    // Both rankings are rebuilt on every call from the current tables.
    v.rows = companion_rows(affinity_ranking(t, n), next_draw_ranking(t, n));
    v.axis = axis_labels(h.draw_count);
    v.segments = wave_segments(t, h.draw_count, kind, n);
    v.colour = segment_colour(kind);
    return v;
}

} // namespace nemu::stats
