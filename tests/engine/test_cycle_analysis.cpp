/*
 * Checks run_cycle_analysis. For each number it groups the draws holding that number, bonus
 * included, into clusters and keeps their centres in cluster_centres. From these it derives a mean
 * interval and an angular step of two pi over that interval. It then fills phase_angle per draw,
 * mean_phase over a draw window, and three waves in cycle_wave (basic, corrected, composite), each
 * scaled so its peak from the latest draw on is 2. score_cycle is the chosen wave at the target
 * draw, rounded half to even. history_with_hits builds histories where kN appears at chosen draws,
 * and Checksum pins every written table bit for bit.
 */
#include <QList>
#include <QTest>

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "support/fixtures.h"
#include "support/history_rows.h"
#include "support/recording_progress.h"

using nemu::DrawHistory;
using nemu::EngineTables;
using nemu::Fixed;
using nemu::testing::real_history;

namespace {

constexpr int kN = 17; // the number the constructed histories follow
// This is pi rounded to float, added in double: 6.2831854820251465, the figure the step checks
// below use.
constexpr double kTwoPi = static_cast<double>(3.1415927f) + static_cast<double>(3.1415927f);

// A history of `draws` draws in which `n` is drawn exactly in `hits` (as a main number, or only
// as the bonus); the other numbers of every draw rotate through the remaining 42.
DrawHistory history_with_hits(int draws, int n, const QList<int>& hits, bool as_bonus = false)
{
    // These are the 42 numbers other than n, so n is drawn only where a hit puts it.
    std::vector<int> others;
    for (int x = 1; x <= nemu::kNumbers; ++x)
        if (x != n)
            others.push_back(x);
    DrawHistory h;
    for (int d = 1; d <= draws; ++d) {
        std::array<int, 6> main{};
        // Draw d takes seven consecutive entries of others from index 5d mod 42, six main numbers
        // and one bonus. The seven are distinct and shift by five per draw, so draw 1 uses indices
        // 5..10 for its main numbers and 11 for the bonus.
        for (int i = 0; i < 6; ++i)
            main[i] = others[(d * 5 + i) % 42];
        int bonus = others[(d * 5 + 6) % 42];
        // A hit replaces the first main number or the bonus by n, and since n is not among others
        // no duplicate arises.
        if (hits.contains(d)) {
            if (as_bonus)
                bonus = n;
            else
                main[0] = n;
        }
        nemu::set_draw(h, d, main, bonus);
    }
    // The count and the per-draw rows are worked out once every draw is set.
    h.draw_count = nemu::find_draw_count(h);
    nemu::rebuild_draw_numbers(h);
    return h;
}

// Hits at draws 1, 4, 7, ...: `count` single-draw clusters, each closed by two misses.
QList<int> every_third_draw(int count)
{
    QList<int> hits;
    // Hit i lands on draw 3i + 1, so each run is one draw long and is closed by the two misses
    // after it; the last of count hits is draw 3 x count - 2.
    for (int i = 0; i < count; ++i)
        hits << 3 * i + 1;
    return hits;
}

std::unique_ptr<EngineTables> analyse(const DrawHistory& h, int16_t wave_kind = 1, int16_t target = 999)
{
    // Each call gets new tables. The defaults are the basic wave and target 999.
    auto t = nemu::make_engine_tables();
    nemu::SilentProgress quiet;
    nemu::run_cycle_analysis(*t, h, wave_kind, target, quiet);
    return t;
}

int centre_count(const EngineTables& t, int n)
{
    int m = 0;
    // Centres are read from slot 1 up to the first zero entry, at most 200 of them.
    while (m < 200 && t.cluster_centres[n][m + 1] != Fixed{})
        ++m;
    return m;
}

// A number without a usable cycle: no figures, flat waves, score 0.
void verify_without_cycle(const EngineTables& t, const DrawHistory& h, int n)
{
    // Without a cycle the mean interval and step stay 0, every wave stays 0 from the latest draw
    // (draw 1 for an empty history) to 999, and the score is 0.
    QCOMPARE(t.number_cycle[n].mean_interval.raw, 0);
    QCOMPARE(t.number_cycle[n].angular_step.raw, 0);
    for (int kind = 1; kind <= 3; ++kind)
        for (int d = std::max<int>(1, h.draw_count); d <= 999; ++d)
            QCOMPARE(t.cycle_wave[kind][n][d], 0.0f);
    QCOMPARE(t.score_cycle[n], 0);
}

// FNV-1a over the bytes of a value, least significant first, so that the sum does not depend
// on the machine's byte order.
class Checksum {
public:
    void add(uint64_t v, int bytes)
    {
        // Bytes go in from the lowest up, each XORed in and then multiplied by the FNV prime.
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (v >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ull;
        }
    }
    // A float enters as its 32-bit pattern, so values that compare equal but differ in bits hash
    // apart.
    void add(float v) { add(std::bit_cast<uint32_t>(v), 4); }
    // A Fixed enters as its raw integer widened to 64 bits.
    void add(Fixed v) { add(static_cast<uint64_t>(v.raw), 8); }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Every table the analysis writes, bit for bit.
void add_tables(Checksum& sum, const EngineTables& t)
{
    for (int n = 1; n <= 43; ++n) {
        for (int s = 1; s <= 200; ++s)
            sum.add(t.cluster_centres[n][s]);
        for (int d = 1; d <= 999; ++d)
            sum.add(t.phase_angle[n][d]);
        for (int k = 1; k <= 43; ++k)
            sum.add(t.mean_phase[n][k]);
        sum.add(t.number_cycle[n].mean_interval);
        sum.add(t.number_cycle[n].angular_step);
        // Only the low byte of interval_count is hashed.
        sum.add(t.interval_count[n], 1);
        for (int kind = 1; kind <= 3; ++kind)
            for (int d = 1; d <= 999; ++d)
                sum.add(t.cycle_wave[kind][n][d]);
    }
    // The two window bounds go in as 16-bit values.
    sum.add(static_cast<uint16_t>(t.latest_first_draw), 2);
    sum.add(static_cast<uint16_t>(t.earliest_last_draw), 2);
}

} // namespace

class TestCycleAnalysis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cluster_centres_data()
    {
        QTest::addColumn<int>("draws");
        QTest::addColumn<QList<int>>("hits");
        QTest::addColumn<bool>("as_bonus");
        QTest::addColumn<QList<double>>("centres");

        // The single miss at 12 joins 10, 11 and 13 into one cluster, whose centre is the mean of
        // its first and last draw, (10 + 13) / 2 = 11.5.
        QTest::newRow("single miss bridged, first to last")
            << 15 << QList<int>{10, 11, 13} << false << QList<double>{11.5};
        QTest::newRow("single appearance") << 23 << QList<int>{20} << false << QList<double>{20};
        QTest::newRow("30 and 32 are one cluster") << 35 << QList<int>{30, 32} << false << QList<double>{31};
        // The two misses at 41 and 42 close the first cluster, so 40 and 43 stand apart.
        QTest::newRow("two misses split 40 and 43") << 46 << QList<int>{40, 43} << false << QList<double>{40, 43};
        // A hit in the last draw leaves its cluster open, and an open cluster gives no centre.
        QTest::newRow("open in the last draw") << 20 << QList<int>{5, 20} << false << QList<double>{5};
        // Draw 19 is followed by only one miss, so that cluster is still open.
        QTest::newRow("open in the draw before the last") << 20 << QList<int>{5, 19} << false << QList<double>{5};
        // Draw 18 is closed by the misses at 19 and 20.
        QTest::newRow("closed by the last two draws") << 20 << QList<int>{5, 18} << false << QList<double>{5, 18};
        // An appearance as the bonus counts like a main one.
        QTest::newRow("bonus only") << 15 << QList<int>{10, 11, 13} << true << QList<double>{11.5};
        QTest::newRow("never drawn") << 20 << QList<int>{} << false << QList<double>{};
        // Intervals of 7 and 8 give the figures that centres_12_19_27_give_cycle_figures checks.
        QTest::newRow("centres 12 19 27") << 30 << QList<int>{12, 19, 27} << false << QList<double>{12, 19, 27};
    }
    void cluster_centres()
    {
        QFETCH(int, draws);
        QFETCH(QList<int>, hits);
        QFETCH(bool, as_bonus);
        QFETCH(QList<double>, centres);

        const DrawHistory h = history_with_hits(draws, kN, hits, as_bonus);
        const auto t = analyse(h, 1, static_cast<int16_t>(draws));

        for (int s = 1; s <= 200; ++s) {
            const double expected = s <= centres.size() ? centres[s - 1] : 0.0;
            QCOMPARE(t->cluster_centres[kN][s], Fixed::from_double(expected));
        }
        // There is one interval fewer than there are centres, and none for zero or one centre.
        QCOMPARE(int(t->interval_count[kN]), std::max<int>(0, centres.size() - 1));
        if (centres.size() < 2)
            verify_without_cycle(*t, h, kN);
    }

    void centres_12_19_27_give_cycle_figures()
    {
        const auto t = analyse(history_with_hits(30, kN, {12, 19, 27}));
        // (27 - 12) / 2 = 7.5, and raw values carry four decimal places.
        QCOMPARE(t->number_cycle[kN].mean_interval.raw, 75000); // 7.5
        QCOMPARE(int(t->interval_count[kN]), 2);
        QCOMPARE(t->number_cycle[kN].angular_step.raw, 8378); // 6.2831854820251465 / 7.5
    }

    void phase_angle_data()
    {
        QTest::addColumn<int>("draw");
        QTest::addColumn<float>("expected");
        // Draws before the first centre and after the last have angle 0.
        QTest::newRow("before the first centre") << 5 << 0.0f;
        QTest::newRow("first centre") << 12 << 0.0f;
        // Within a segment the angle is two pi times the draws left to the next centre, over the
        // segment length. Draw 13 has 6 of 7 left.
        QTest::newRow("draw after a centre") << 13 << static_cast<float>((6.0 / 7.0) * kTwoPi);
        QTest::newRow("draw before the next") << 18 << static_cast<float>((1.0 / 7.0) * kTwoPi);
        QTest::newRow("next centre") << 19 << 0.0f;
        // Segment 19..27 is 8 long and draw 20 has 7 left, giving 7 / 8 of two pi.
        QTest::newRow("second segment") << 20 << static_cast<float>((7.0 / 8.0) * kTwoPi);
        QTest::newRow("last centre") << 27 << 0.0f;
        QTest::newRow("after the last centre") << 28 << 0.0f;
    }
    void phase_angle()
    {
        QFETCH(int, draw);
        QFETCH(float, expected);
        const auto t = analyse(history_with_hits(30, kN, {12, 19, 27}));
        QCOMPARE(t->phase_angle[kN][draw], expected);
    }

    // Values before draw_count are not scaled, so the first draws of the basic wave show the
    // plain cosine of step x (d - second-to-last centre).
    void basic_wave_data()
    {
        QTest::addColumn<int>("draws");
        QTest::addColumn<QList<int>>("hits");
        QTest::addColumn<int>("start");
        QTest::addColumn<QList<double>>("angles"); // at start, start + 1, start + 2

        // Centres 12, 19, 27: step 0.8378, anchored at 19, so draw 27 gives cos(8 x step).
        QTest::newRow("anchored at the centre before the last")
            << 30 << QList<int>{12, 19, 27} << 27 << QList<double>{6.7024, 7.5402, 8.3780};
        // Centres 12, 19, 27.5: step 2pi / 7.75 = 0.8107, start 27.5 rounded up.
        QTest::newRow("last centre on a half draw")
            << 31 << QList<int>{12, 19, 27, 28} << 28 << QList<double>{7.2963, 8.1070, 8.9177};
    }
    void basic_wave()
    {
        QFETCH(int, draws);
        QFETCH(QList<int>, hits);
        QFETCH(int, start);
        QFETCH(QList<double>, angles);

        const auto t = analyse(history_with_hits(draws, kN, hits));
        const auto& basic = t->cycle_wave[1][kN];
        // The basic wave is 0 before its start, the last centre rounded up. From there it is the
        // cosine of the step times the draws since the centre before the last.
        QCOMPARE(basic[start - 1], 0.0f);
        for (int i = 0; i < angles.size(); ++i)
            QCOMPARE(basic[start + i], static_cast<float>(std::cos(angles[i])));
    }

    // The corrected wave takes its phase from the highest number of the latest draw (in draw
    // 894 the bonus); the composite adds the unscaled waves; each wave has its own scale.
    void waves_follow_cycle_figures()
    {
        const DrawHistory h = real_history(894);
        QCOMPARE(int(h.draw_count), 894);
        const auto t = analyse(h);
        const int dc = h.draw_count;
        // Draw 894's bonus is its highest number, as the loop below confirms.
        const int highest = h.bonus(dc);
        for (int x = highest + 1; x <= 43; ++x)
            QVERIFY(!h.drawn(dc, x));

        for (int n = 1; n <= 43; ++n) {
            const int m = centre_count(*t, n);
            QVERIFY(m >= 2);
            const double step = t->number_cycle[n].angular_step.to_double();
            const double anchor = t->cluster_centres[n][m - 1].to_double();
            // The corrected wave's phase is the mean phase of the highest number, read at n:
            // mean_phase[highest][n].
            const double phase = t->mean_phase[highest][n].to_double();

            std::vector<double> corrected, composite;
            for (int d = dc; d <= 999; ++d) {
                corrected.push_back(std::cos(step * (d - dc) + phase));
                // The composite adds the unscaled basic wave, cos(step x (d - anchor)), to the
                // corrected one.
                composite.push_back(corrected.back() + std::cos(step * (d - anchor)));
            }
            const std::vector<double>* unscaled[] = {&corrected, &composite};
            for (int i = 0; i < 2; ++i) {
                const int kind = i + 2;
                const double peak = *std::max_element(unscaled[i]->begin(), unscaled[i]->end());
                QVERIFY(peak > 0);
                // Each wave is multiplied by 2 over its own peak from draw_count to 999.
                const double scale = 2.0 / peak;
                for (int d = dc; d <= 999; ++d)
                    QVERIFY2(std::fabs(t->cycle_wave[kind][n][d] - scale * (*unscaled[i])[d - dc]) <= 2e-4 * scale,
                             qPrintable(QStringLiteral("kind %1 number %2 draw %3").arg(kind).arg(n).arg(d)));
            }
            // Before draw_count the corrected wave is 0 and nothing is scaled.
            for (int d = 1; d < dc; ++d)
                QCOMPARE(t->cycle_wave[3][n][d], t->cycle_wave[1][n][d]);
        }
    }

    void window_and_mean_phases()
    {
        const DrawHistory h = real_history(120);
        const auto t = analyse(h);

        // A number never drawn keeps first and last at 0, which pulls the window's end down to 0.
        int latest_first = 0, earliest_last = h.draw_count;
        for (int n = 1; n <= 43; ++n) {
            int first = 0, last = 0;
            for (int d = 1; d <= h.draw_count; ++d)
                if (h.drawn(d, n)) {
                    last = d;
                    if (first == 0)
                        first = d;
                }
            latest_first = std::max(latest_first, first);
            earliest_last = std::min(earliest_last, last);
        }
        QCOMPARE(int(t->latest_first_draw), latest_first);
        QCOMPARE(int(t->earliest_last_draw), earliest_last);

        bool some_excluded = false;
        for (int n = 1; n <= 43; ++n) {
            std::vector<int> inside;
            for (int s = 1; s <= centre_count(*t, n); ++s) {
                const double c = t->cluster_centres[n][s].to_double();
                // Only centres strictly inside the window count, and a centre on a half draw reads
                // the phase at the draw below it.
                if (c > latest_first && c < earliest_last)
                    inside.push_back(static_cast<int>(c));
                else
                    some_excluded = true;
            }
            for (int k = 1; k <= 43; ++k) {
                Fixed sum{};
                for (int w : inside)
                    sum += Fixed::from_double(t->phase_angle[k][w]);
                const Fixed expected = inside.empty() ? Fixed{} : Fixed::from_double(sum.to_double() / inside.size());
                QCOMPARE(t->mean_phase[n][k], expected);
            }
        }
        QVERIFY(some_excluded); // the window does cut centres off
    }

    void scaling_pins_the_peak_to_two()
    {
        const DrawHistory h = real_history(900);
        const auto t = analyse(h);
        for (int n = 1; n <= 43; ++n) {
            // With 900 real draws every number has a cycle.
            QVERIFY(t->number_cycle[n].mean_interval.raw > 0);
            for (int kind = 1; kind <= 3; ++kind) {
                const auto& w = t->cycle_wave[kind][n];
                // The peak is taken from draw_count on; earlier values are not scaled.
                const float peak = *std::max_element(w.begin() + h.draw_count, w.end());
                QVERIFY2(std::fabs(peak - 2.0f) <= 1.0e-4f,
                         qPrintable(QStringLiteral("kind %1 number %2 peak %3").arg(kind).arg(n).arg(peak)));
            }
        }
    }

    void scores_data()
    {
        QTest::addColumn<int>("wave_kind");
        QTest::addColumn<int>("target");
        // Kinds outside 1..3 select no wave and give every score 0.
        QTest::newRow("kind 0") << 0 << 950;
        QTest::newRow("kind 4") << 4 << 950;
        // Target 900 is the latest draw itself.
        QTest::newRow("basic at the latest draw") << 1 << 900;
        QTest::newRow("basic") << 1 << 950;
        QTest::newRow("corrected") << 2 << 950;
        QTest::newRow("composite") << 3 << 950;
        QTest::newRow("composite at draw 999") << 3 << 999;
    }
    void scores()
    {
        QFETCH(int, wave_kind);
        QFETCH(int, target);
        const auto t = analyse(real_history(900), static_cast<int16_t>(wave_kind), static_cast<int16_t>(target));
        bool nonzero_wave = false;
        for (int n = 1; n <= 43; ++n) {
            // The basic wave is checked at the target for every kind, to show the waves are filled
            // even when the score is not.
            nonzero_wave = nonzero_wave || t->cycle_wave[1][n][target] != 0.0f;
            if (wave_kind < 1 || wave_kind > 3) {
                QCOMPARE(t->score_cycle[n], 0);
                continue;
            }
            const float v = t->cycle_wave[wave_kind][n][target];
            // The score rounds the wave value at the target half to even, so with peaks of 2 it
            // never exceeds 2.
            QCOMPARE(t->score_cycle[n], static_cast<int32_t>(nemu::round_half_even(v)));
            QVERIFY(t->score_cycle[n] <= 2);
        }
        QVERIFY(nonzero_wave); // the waves are computed whatever the kind
    }

    void score_rounding_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("score");
        // Halves go to the even neighbour: 0.5 to 0, 1.5 to 2 and -1.5 to -2.
        QTest::newRow("0.5") << 0.5 << 0.0;
        QTest::newRow("1.5") << 1.5 << 2.0;
        QTest::newRow("-0.5") << -0.5 << 0.0;
        QTest::newRow("-1.5") << -1.5 << -2.0;
        QTest::newRow("1.49") << 1.49 << 1.0;
        QTest::newRow("-1.51") << -1.51 << -2.0;
    }
    void score_rounding()
    {
        QFETCH(double, value);
        QFETCH(double, score);
        QCOMPARE(nemu::round_half_even(value), score);
    }

    // 199 centres are the most the table can take with its terminating 0 behind them.
    void centre_limit_data()
    {
        QTest::addColumn<int>("clusters");
        QTest::addColumn<int>("draws");
        QTest::addColumn<bool>("usable");
        QTest::addColumn<int>("intervals");
        // Hits on every third draw give centres 3 apart, so the mean interval is 3 (raw 30000).
        // 600 draws leave two misses after the last hit at 595.
        QTest::newRow("199 centres") << 199 << 600 << true << 198;
        // 200 centres fill the table with no terminating 0, and the number gets no cycle.
        QTest::newRow("200 centres") << 200 << 603 << false << 199;
        // Only the first 200 of 333 centres are kept, and the interval count stops at 255 instead
        // of 332.
        QTest::newRow("333 centres") << 333 << 999 << false << 255;
    }
    void centre_limit()
    {
        QFETCH(int, clusters);
        QFETCH(int, draws);
        QFETCH(bool, usable);
        QFETCH(int, intervals);

        const DrawHistory h = history_with_hits(draws, kN, every_third_draw(clusters));
        const auto t = analyse(h, 1, static_cast<int16_t>(draws));
        QCOMPARE(int(t->interval_count[kN]), intervals);
        QCOMPARE(centre_count(*t, kN), std::min(clusters, 200));
        // The last kept centre is the hit 3 (k - 1) + 1 for k kept centres, which is 598 for 200.
        QCOMPARE(t->cluster_centres[kN][std::min(clusters, 200)],
                 Fixed::from_int(3 * (std::min(clusters, 200) - 1) + 1));
        if (usable)
            QCOMPARE(t->number_cycle[kN].mean_interval.raw, 30000);
        else
            verify_without_cycle(*t, h, kN);
    }

    // Short and full histories: every table filled, nothing infinite or NaN, and every wave
    // either pinned to 2 or, without a positive value to scale by, left as it was.
    void histories_of_any_length_data() { nemu::testing::add_history_length_rows(); }
    void histories_of_any_length()
    {
        QFETCH(int, draws);
        const DrawHistory h = nemu::testing::history_of_length(draws);
        QCOMPARE(int(h.draw_count), draws);
        // An empty history still needs a target of at least 1.
        const int target = std::max(1, draws);
        for (int16_t kind = 1; kind <= 3; ++kind) {
            const auto t = analyse(h, kind, static_cast<int16_t>(target));
            for (int n = 1; n <= 43; ++n) {
                const int m = centre_count(*t, n);
                if (m < 2)
                    verify_without_cycle(*t, h, n);
                for (int k = 1; k <= 3; ++k) {
                    const auto& w = t->cycle_wave[k][n];
                    for (int d = 1; d <= 999; ++d)
                        QVERIFY(std::isfinite(w[d]));
                    const float peak = *std::max_element(w.begin() + target, w.end());
                    // A wave with no positive value from the target on is left unscaled.
                    QVERIFY(peak <= 0.0f || std::fabs(peak - 2.0f) <= 1.0e-4f);
                }
                for (int d = 1; d <= 999; ++d)
                    QVERIFY(std::isfinite(t->phase_angle[n][d]));
                QVERIFY(t->score_cycle[n] <= 2);
            }
            // With no draws both window bounds are 0.
            if (draws == 0) {
                QCOMPARE(int(t->latest_first_draw), 0);
                QCOMPARE(int(t->earliest_last_draw), 0);
            }
        }
    }

    // A second call on another history leaves nothing of the first behind.
    void second_call_matches_a_fresh_one_data()
    {
        QTest::addColumn<int>("draws");
        QTest::newRow("empty") << 0;
        QTest::newRow("30 draws") << 30;
    }
    void second_call_matches_a_fresh_one()
    {
        QFETCH(int, draws);
        const DrawHistory h = nemu::testing::history_of_length(draws);
        const auto fresh = analyse(h, 3, 999);

        // The first run on 999 real draws fills every table, and the second must replace all of
        // it.
        auto t = analyse(real_history(999), 3, 999);
        nemu::SilentProgress quiet;
        nemu::run_cycle_analysis(*t, h, 3, 999, quiet);
        QVERIFY(t->cluster_centres == fresh->cluster_centres);
        QVERIFY(t->phase_angle == fresh->phase_angle);
        QVERIFY(t->mean_phase == fresh->mean_phase);
        QVERIFY(t->interval_count == fresh->interval_count);
        QVERIFY(t->cycle_wave == fresh->cycle_wave);
        QVERIFY(t->score_cycle == fresh->score_cycle);
        for (int n = 1; n <= 43; ++n)
            QVERIFY(t->number_cycle[n].mean_interval == fresh->number_cycle[n].mean_interval &&
                    t->number_cycle[n].angular_step == fresh->number_cycle[n].angular_step);
    }

    // The scores alone, which work out only the few wave values that can be a peak, against the
    // waves in full: every wave kind, short to full histories, the target just after the history
    // and later ones, on tables that a pass over another history left behind.
    void scores_alone_match_the_waves()
    {
        // One set of tables is reused for every scores-only run, starting with what a 700-draw
        // pass left behind.
        auto scores = analyse(real_history(700), 3, 701);
        nemu::SilentProgress quiet;
        // Histories of 40, 81, 122 draws and so on, 41 draws apart.
        for (int draws = 40; draws <= 999; draws += 41) {
            const DrawHistory h = real_history(draws);
            for (int kind = 1; kind <= 3; ++kind) {
                // The targets are the draw just after the history and one eight draws later,
                // capped at 999.
                for (const int target : {draws + 1, std::min(draws + 9, 999)}) {
                    if (target > 999)
                        continue;
                    const auto full = analyse(h, static_cast<int16_t>(kind), static_cast<int16_t>(target));
                    // Scores mode is compared only on score_cycle.
                    nemu::run_cycle_analysis(*scores, h, static_cast<int16_t>(kind), static_cast<int16_t>(target),
                                             quiet, nemu::TableScope::Scores);
                    QVERIFY2(
                        scores->score_cycle == full->score_cycle,
                        qPrintable(QStringLiteral("%1 draws, kind %2, target %3").arg(draws).arg(kind).arg(target)));
                }
            }
        }
    }

    // The analysis's numbers pinned bit for bit: single-precision pi, the fixed-point roundings
    // and the float/double steps all leave their mark on the waves and phases, which the
    // comparisons above only check to a tolerance. The sums hold for this platform's cos; a
    // change of either the arithmetic or the library shows here first.
    void tables_are_pinned_data()
    {
        QTest::addColumn<int>("draws");
        QTest::addColumn<quint64>("checksum");
        QTest::newRow("30 draws") << 30 << Q_UINT64_C(0xA2E2D1CFAAACED81);
        QTest::newRow("900 draws") << 900 << Q_UINT64_C(0xD63F7F7AAF5AEB40);
        QTest::newRow("999 draws") << 999 << Q_UINT64_C(0x06E8A6C3A1229B3C);
    }
    void tables_are_pinned()
    {
        QFETCH(int, draws);
        QFETCH(quint64, checksum);
        const DrawHistory h = real_history(draws);
        Checksum sum;
        std::unique_ptr<EngineTables> t;
        // Six runs feed their scores in: every kind, at the latest draw and at 999. The tables of
        // the last run, kind 3 at target 999, feed the rest.
        for (int16_t kind = 1; kind <= 3; ++kind) {
            for (int target : {draws, 999}) {
                t = analyse(h, kind, static_cast<int16_t>(target));
                for (int n = 1; n <= 43; ++n)
                    sum.add(static_cast<uint32_t>(t->score_cycle[n]), 4);
            }
        }
        add_tables(sum, *t);
        QCOMPARE(sum.value(), checksum);
    }

    void reports_progress()
    {
        auto t = nemu::make_engine_tables();
        nemu::testing::RecordingProgress progress;
        // Kind 1 with target 101, one past the 100 draws.
        nemu::run_cycle_analysis(*t, real_history(100), 1, 101, progress);

        using Event = nemu::testing::RecordingProgress::Event;
        // The status and the wait come first, followed by one bar per number, 1..43.
        QVERIFY(progress.events.size() >= 2);
        QCOMPARE(progress.events[0].kind, Event::Status);
        QCOMPARE(QString::fromStdString(progress.events[0].text), QStringLiteral("周期解析を実行中..."));
        QCOMPARE(progress.events[1].kind, Event::Wait);
        QCOMPARE(progress.events[1].value, 50);
        std::vector<int> expected(43);
        for (int i = 0; i < 43; ++i)
            expected[i] = i + 1;
        QVERIFY(progress.bars() == expected);
        QCOMPARE(progress.events.size(), size_t(2 + 43));
    }
};

QTEST_APPLESS_MAIN(TestCycleAnalysis)
#include "test_cycle_analysis.moc"
