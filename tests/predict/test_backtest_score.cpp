// Backtest scoring: prize tiers of combinations, top-k hits of rankings, and the chance figures
// and tails of the summary, checked against hand-worked values and against independent sums.

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include <QtTest>

#include "predict/backtest_score.h"
#include "support/fixtures.h"

using namespace nemu;

namespace {

using Numbers = std::array<int, 6>;

const DrawOutcome kDraw{{4, 11, 17, 23, 30, 42}, 8};

ComboTable empty_combos()
{
    ComboTable t{};
    for (auto& page : t)
        for (auto& combo : page)
            combo.fill(-1);
    return t;
}

void set_combo(ComboTable& t, int page, int c, const std::array<int, 6>& numbers)
{
    for (int s = 1; s <= 6; ++s)
        t[page][c][s] = static_cast<int16_t>(numbers[s - 1]);
}

// A ranking row with the given numbers at positions 1.. (0 = empty position).
void set_ranking(RankTable& t, int row, const std::vector<int>& numbers)
{
    for (size_t p = 0; p < numbers.size(); ++p)
        t[row][2][p + 1] = static_cast<int16_t>(numbers[p]);
}

bool close(double a, double b, double rel)
{
    return std::fabs(a - b) <= rel * std::max(std::fabs(a), std::fabs(b));
}

// The tail of the sum of `targets` independent top-k hit counts by a plain convolution in long
// double that keeps every term.
std::vector<long double> plain_hit_sum_tails(int targets, int k)
{
    const auto pmf = top_k_hit_probabilities(k);
    std::vector<long double> dist{1.0L};
    for (int t = 0; t < targets; ++t) {
        std::vector<long double> next(dist.size() + 6, 0.0L);
        for (size_t s = 0; s < dist.size(); ++s)
            for (int h = 0; h <= 6; ++h)
                next[s + h] += dist[s] * pmf[h];
        dist.swap(next);
    }
    std::vector<long double> tail(dist.size() + 1, 0.0L);
    for (size_t s = dist.size(); s-- > 0;)
        tail[s] = tail[s + 1] + dist[s];
    return tail;
}

} // namespace

class BacktestScoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void prize_tier_of_one_combination_data()
    {
        QTest::addColumn<Numbers>("combination");
        QTest::addColumn<int>("tier");
        // The draw is 4 11 17 23 30 42, bonus 8.
        QTest::newRow("all six, any order") << Numbers{42, 4, 30, 11, 23, 17} << 1;
        QTest::newRow("five and the bonus") << Numbers{4, 8, 11, 17, 23, 30} << 2;
        QTest::newRow("five") << Numbers{4, 11, 17, 23, 30, 31} << 3;
        QTest::newRow("four and the bonus") << Numbers{4, 8, 11, 17, 23, 1} << 4;
        QTest::newRow("four") << Numbers{1, 2, 4, 11, 17, 42} << 4;
        QTest::newRow("three and the bonus") << Numbers{4, 8, 11, 17, 1, 2} << 5;
        QTest::newRow("three") << Numbers{23, 30, 42, 1, 2, 3} << 5;
        QTest::newRow("two and the bonus") << Numbers{4, 8, 11, 1, 2, 3} << 0;
        QTest::newRow("none") << Numbers{1, 2, 3, 5, 6, 7} << 0;
    }

    void prize_tier_of_one_combination()
    {
        QFETCH(Numbers, combination);
        QFETCH(int, tier);
        QCOMPARE(static_cast<int>(prize_tier(combination, kDraw)), tier);
    }

    // Every one of the C(43,6) tickets against one draw: the counts per tier are the ones the
    // chance figures derive from binomial coefficients, and those are the known figures.
    void every_ticket_against_a_draw()
    {
        std::array<int64_t, 6> counts{};
        std::array<int, 6> c{};
        for (c[0] = 1; c[0] <= 38; ++c[0])
            for (c[1] = c[0] + 1; c[1] <= 39; ++c[1])
                for (c[2] = c[1] + 1; c[2] <= 40; ++c[2])
                    for (c[3] = c[2] + 1; c[3] <= 41; ++c[3])
                        for (c[4] = c[3] + 1; c[4] <= 42; ++c[4])
                            for (c[5] = c[4] + 1; c[5] <= 43; ++c[5])
                                ++counts[static_cast<int>(prize_tier(c, kDraw))];
        const std::array<int64_t, 6> known{6096454 - 165613, 1, 6, 216, 9990, 155400};
        int64_t all = 0;
        for (int tier = 0; tier <= kPrizeTiers; ++tier) {
            QCOMPARE(counts[tier], known[tier]);
            QCOMPARE(tier_ticket_count(static_cast<PrizeTier>(tier)), known[tier]);
            QCOMPARE(tier_probability(static_cast<PrizeTier>(tier)), double(known[tier]) / 6096454.0);
            all += counts[tier];
        }
        QCOMPARE(all, kAllTickets);
        QCOMPARE(binomial_coefficient(43, 6), kAllTickets);
    }

    void combinations_of_the_table()
    {
        ComboTable t = empty_combos();
        for (int page = 1; page <= 4; ++page)
            for (int c = 1; c <= 30; ++c)
                set_combo(t, page, c, {1, 2, 3, 5, 6, 7});
        set_combo(t, 1, 1, {4, 11, 17, 23, 30, 42}); // 1st
        set_combo(t, 2, 30, {4, 8, 11, 17, 23, 30}); // 2nd
        set_combo(t, 3, 7, {4, 11, 17, 23, 30, 31}); // 3rd
        set_combo(t, 3, 8, {4, 8, 11, 17, 23, 1}); // 4th
        set_combo(t, 4, 2, {4, 8, 11, 17, 1, 2}); // 5th
        set_combo(t, 4, 3, {4, 11, 17, 23, 30, 42}); // would be 1st: one slot empty
        t[4][3][4] = -1;
        set_combo(t, 4, 30, {-1, -1, -1, -1, -1, -1});

        const ComboScore s = score_combinations(t, kDraw);
        QCOMPARE(s.tickets, 118);
        QCOMPARE(s.tier_counts, (std::array<int, 6>{113, 1, 1, 1, 1, 1}));
        QCOMPARE(s.combos.size(), size_t(118));
        std::vector<std::array<int, 3>> winners;
        for (const ComboTier& c : s.combos) {
            QVERIFY(!(c.page == 4 && (c.position == 3 || c.position == 30)));
            if (c.tier != PrizeTier::None)
                winners.push_back({c.page, c.position, static_cast<int>(c.tier)});
        }
        QCOMPARE(winners, (std::vector<std::array<int, 3>>{{1, 1, 1}, {2, 30, 2}, {3, 7, 3}, {3, 8, 4}, {4, 2, 5}}));
        QCOMPARE(s.combos.front().page, 1);
        QCOMPARE(s.combos.front().position, 1);
        QCOMPARE(s.combos.back().page, 4);
        QCOMPARE(s.combos.back().position, 29);

        QCOMPARE(score_combinations(empty_combos(), kDraw).tickets, 0);
    }

    void top_k_hits_of_a_ranking()
    {
        RankTable t{};
        // Row 1: drawn numbers at positions 1, 6, 7, 10, 11 and 15; the bonus at position 2.
        set_ranking(t, 1, {4, 8, 1, 2, 3, 11, 17, 5, 6, 23, 30, 7, 9, 10, 42, 12});
        // Row 2: as row 1 with position 6 empty: the number at 7 does not move into the top 6.
        set_ranking(t, 2, {4, 8, 1, 2, 3, 0, 17, 5, 6, 23, 30, 7, 9, 10, 42, 12});
        // Row 3 holds no ranking.
        const int hits[3][3] = {{2, 4, 6}, {1, 3, 5}, {0, 0, 0}};
        for (int row = 1; row <= 3; ++row)
            for (int i = 0; i < 3; ++i)
                QCOMPARE(top_k_hits(t, row, kTopSizes[i], kDraw), hits[row - 1][i]);
        QCOMPARE(top_k_hits(t, 1, 0, kDraw), 0);
        QCOMPARE(top_k_hits(t, 1, 43, kDraw), 6);

        const RankingHits r = score_rankings(t, kDraw);
        QCOMPARE(r.ranked, (std::array<bool, 6>{false, true, true, false, false, false}));
        QCOMPARE(r.hits[2], (std::array<int, 3>{1, 3, 5}));
    }

    void outcome_of_a_history_draw()
    {
        const DrawHistory h = testing::history_of({{{1, 2, 3, 4, 5, 6}, 7}, {{4, 11, 17, 23, 30, 42}, 8}});
        const auto d = draw_outcome(h, 2);
        QVERIFY(d.has_value());
        QCOMPARE(d->main, kDraw.main);
        QCOMPARE(d->bonus, 8);
        QVERIFY(!draw_outcome(h, 0));
        QVERIFY(!draw_outcome(h, 3));
    }

    void binomial_tail_by_hand_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<double>("p");
        QTest::addColumn<qint64>("m");
        QTest::addColumn<double>("tail");
        const double p = 0.3;
        QTest::newRow("n=1: P(X>=1) = p") << qint64(1) << p << qint64(1) << p;
        QTest::newRow("n=3: P(X>=2)") << qint64(3) << p << qint64(2) << 3 * p * p * (1 - p) + p * p * p;
        QTest::newRow("n=3: P(X>=3)") << qint64(3) << p << qint64(3) << p * p * p;
        QTest::newRow("n=3: P(X>=1)") << qint64(3) << p << qint64(1) << 1 - (1 - p) * (1 - p) * (1 - p);
        QTest::newRow("n=10 fair: P(X>=8)") << qint64(10) << 0.5 << qint64(8) << 56.0 / 1024;
        QTest::newRow("m=0") << qint64(3) << p << qint64(0) << 1.0;
        QTest::newRow("m>n") << qint64(3) << p << qint64(4) << 0.0;
        QTest::newRow("p=0") << qint64(3) << 0.0 << qint64(1) << 0.0;
        QTest::newRow("p=1") << qint64(3) << 1.0 << qint64(3) << 1.0;
    }

    void binomial_tail_by_hand()
    {
        QFETCH(qint64, n);
        QFETCH(double, p);
        QFETCH(qint64, m);
        QFETCH(double, tail);
        const double got = binomial_upper_tail(n, p, m);
        QVERIFY2(close(got, tail, 1e-13), qPrintable(QString::number(got, 'g', 17)));
    }

    // Large n and far tails against closed forms and against a plain long double sum of all terms
    // from X = 0 (whose first term, as small as 1e-2700, needs the wide exponent of x87).
    void binomial_tail_for_many_tickets()
    {
        const double p1 = tier_probability(PrizeTier::First);
        const int64_t n = 240000;
        const double none = std::exp(n * std::log1p(-p1));
        QVERIFY(close(binomial_upper_tail(n, p1, 1), -std::expm1(n * std::log1p(-p1)), 1e-12));
        QVERIFY(close(binomial_upper_tail(n, p1, 2), 1 - none - n * p1 * none / (1 - p1), 1e-11));

        if (std::numeric_limits<long double>::min_exponent10 > -3000)
            QSKIP("long double has no wider exponent than double here");
        for (const PrizeTier tier : {PrizeTier::Third, PrizeTier::Fifth}) {
            const long double p = tier_probability(tier);
            std::vector<long double> term(n + 1);
            term[0] = std::exp(static_cast<long double>(n) * std::log1p(-p));
            for (int64_t x = 0; x < n; ++x)
                term[x + 1] = term[x] * static_cast<long double>(n - x) / static_cast<long double>(x + 1) * p / (1 - p);
            std::vector<long double> tail(n + 2, 0.0L);
            for (int64_t x = n; x >= 0; --x)
                tail[x] = tail[x + 1] + term[x];
            const double mean = n * static_cast<double>(p);
            const double sd = std::sqrt(mean * (1 - static_cast<double>(p)));
            for (const double z : {-30.0, -3.0, -0.5, 0.0, 0.5, 2.0, 8.0, 40.0}) {
                const auto m = static_cast<int64_t>(std::llround(mean + z * sd));
                if (m < 0)
                    continue;
                const double expected = static_cast<double>(std::min(tail[m], 1.0L));
                const double got = binomial_upper_tail(n, static_cast<double>(p), m);
                QVERIFY2(
                    close(got, expected, 1e-12),
                    qPrintable(
                        QStringLiteral("m=%1: %2 against %3").arg(m).arg(got, 0, 'g', 17).arg(expected, 0, 'g', 17)));
            }
        }
    }

    // The counting of the simulation against every possible draw. One ticket: each tier is
    // reached by its share of all draws. Two tickets sharing s = 0..5 numbers: both reach a figure
    // in as many draws as the classes of numbers allow (s shared, 6 - s of each alone, 31 + s of
    // neither), worked out here from binomial coefficients. The bonus matters only for the 2nd
    // tier, so it is varied only where a ticket holds five main numbers.
    void counting_against_every_draw()
    {
        const uint64_t ticket = (uint64_t{1} << 7) - 2; // 1..6
        std::vector<TicketCounter> pairs;
        for (int s = 0; s <= 5; ++s) {
            uint64_t other = 0;
            for (int n = 1; n <= s; ++n)
                other |= uint64_t{1} << n;
            for (int n = 0; n < 6 - s; ++n)
                other |= uint64_t{1} << (20 + n);
            const std::array<uint64_t, 2> both{ticket, other};
            pairs.emplace_back(both);
        }
        const std::array<uint64_t, 1> one{ticket};
        const TicketCounter single(one);

        std::array<int64_t, 7> tiers{}; // [figure] over (main, bonus) pairs
        std::array<std::array<int64_t, 7>, 6> joint{}; // [s][figure]: draws where both count
        std::array<int, 6> m{};
        for (m[0] = 1; m[0] <= 38; ++m[0])
            for (m[1] = m[0] + 1; m[1] <= 39; ++m[1])
                for (m[2] = m[1] + 1; m[2] <= 40; ++m[2])
                    for (m[3] = m[2] + 1; m[3] <= 41; ++m[3])
                        for (m[4] = m[3] + 1; m[4] <= 42; ++m[4])
                            for (m[5] = m[4] + 1; m[5] <= 43; ++m[5]) {
                                int hits = 0;
                                for (int n : m)
                                    hits += n <= 6;
                                if (hits == 5) {
                                    for (int b = 1; b <= kNumbers; ++b)
                                        if (std::find(m.begin(), m.end(), b) == m.end()) {
                                            const auto c = single.count(m, b);
                                            for (int f = 0; f < 7; ++f)
                                                tiers[f] += c[f];
                                        }
                                } else {
                                    const auto c = single.count(m, 43 - (m[5] == 43));
                                    for (int f = 0; f < 7; ++f)
                                        tiers[f] += int64_t{37} * c[f];
                                }
                                for (int s = 0; s <= 5; ++s) {
                                    const auto c = pairs[s].count(m, 0);
                                    for (int f : {kAnyPrize, 4, 5, kThirdOrBetter})
                                        joint[s][f] += c[f] == 2;
                                }
                            }
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            QCOMPARE(tiers[tier], 37 * tier_ticket_count(static_cast<PrizeTier>(tier)));
        // The pair counts of the exact variance, the bonus included, agree with every draw.
        for (int f = 0; f < kTicketFigures; ++f)
            QCOMPARE(both_counting_draws(f, 6, 0, 0), tiers[f]);
        QCOMPARE(tiers[kThirdOrBetter], 37 * (1 + 6 + 216));
        QCOMPARE(tiers[kAnyPrize], 37 * (1 + 6 + 216 + 9990 + 155400));

        // Both tickets hold a main-number count in [lo, hi]: i shared, j of the first alone,
        // k of the second alone, the rest of neither.
        const auto both = [](int s, int lo, int hi) {
            int64_t ways = 0;
            for (int i = 0; i <= s; ++i)
                for (int j = 0; j <= 6 - s; ++j)
                    for (int k = 0; k <= 6 - s; ++k) {
                        if (i + j < lo || i + j > hi || i + k < lo || i + k > hi || i + j + k > 6)
                            continue;
                        ways += binomial_coefficient(s, i) * binomial_coefficient(6 - s, j) *
                                binomial_coefficient(6 - s, k) * binomial_coefficient(31 + s, 6 - i - j - k);
                    }
            return ways;
        };
        for (int s = 0; s <= 5; ++s) {
            QCOMPARE(joint[s][5], both(s, 3, 3));
            QCOMPARE(joint[s][4], both(s, 4, 4));
            QCOMPARE(joint[s][kThirdOrBetter], both(s, 5, 6));
            QCOMPARE(joint[s][kAnyPrize], both(s, 3, 6));
            for (int f : {kAnyPrize, 4, 5, kThirdOrBetter})
                QCOMPARE(both_counting_draws(f, s, 6 - s, 6 - s), 37 * joint[s][f]);
        }
        // Hand-worked: sharing nothing, both hold three only when the draw takes three from each.
        QCOMPARE(joint[0][5], int64_t{20 * 20});
        // Sharing five: both reach the 3rd tier or better with those five and any sixth number
        // (38 draws), or with four of them and the number of each ticket alone (5 draws).
        QCOMPARE(joint[5][kThirdOrBetter], int64_t{43});
        // Sharing five, both hold exactly three: three shared and three of the 36 others, or two
        // shared, the number of each alone and two others.
        QCOMPARE(joint[5][5], int64_t{10 * 7140 + 10 * 630});
    }

    // The simulation: exact mean, the variance of a pair of tickets near its exact value, the
    // p-value (1 + c) / (N + 1), and results independent of the order of the targets.
    void simulation_of_the_null()
    {
        const int n = 99999;
        NullSimulation sim(n);
        // Two tickets sharing five numbers: the variance of their 5th tier count is
        // 2 p (1 - p) + 2 (P(both) - p^2), with P(both) worked out above; the binomial one leaves
        // out the second term, a third of the whole.
        const std::array<uint64_t, 2> pair{(uint64_t{1} << 7) - 2, ((uint64_t{1} << 6) - 2) | (uint64_t{1} << 30)};
        const TicketFigures v = sim.add_target(pair, 1);
        const double p = figure_probability(5);
        const double exact = 2 * p * (1 - p) + 2 * (77700.0 / kAllTickets - p * p);
        QVERIFY2(std::fabs(v[5] - exact) < 0.05 * exact, qPrintable(QString::number(v[5] / exact)));
        QVERIFY(close(figure_variance(pair)[5], exact, 1e-12));
        QCOMPARE(sim.p_value(5, 0), 1.0);
        QCOMPARE(sim.p_value(1, 3), 1.0 / (n + 1)); // two tickets never reach the 1st tier three times

        // Merging per-target simulations in any order gives the same totals.
        const std::vector<uint64_t> a = random_tickets(120, 5), b = random_tickets(120, 6);
        NullSimulation one(999), two(999), left(999), right(999);
        one.add_target(a, 11);
        one.add_target(b, 12);
        right.add_target(b, 12);
        left.add_target(a, 11);
        two.merge(right);
        two.merge(left);
        for (int f = 1; f <= kThirdOrBetter; ++f)
            for (int64_t x : {0, 3, 6, 9, 12})
                QCOMPARE(two.p_value(f, x), one.p_value(f, x));
    }

    // The exact variance of the figures of one fixed, tightly clustered ticket set (120 of the
    // six-number sets of 1..12, sharing three to five numbers) against a long simulation, and of
    // a single ticket against the binomial p (1 - p).
    void exact_variance_against_a_simulation()
    {
        std::vector<uint64_t> tickets;
        for (uint64_t set = 0; tickets.size() < 120; ++set)
            if (std::popcount(set) == 6 && set < (uint64_t{1} << 12))
                tickets.push_back(set << 1);
        const TicketFigures exact = figure_variance(tickets);
        NullSimulation sim(400000);
        const TicketFigures simulated = sim.add_target(tickets, 7);
        const double binomial5 = 120 * figure_probability(5) * (1 - figure_probability(5));
        QVERIFY(exact[5] > 3 * binomial5); // the clustering shows
        for (const int f : {kAnyPrize, 5, 4, kThirdOrBetter}) {
            const double tolerance = f == kThirdOrBetter ? 0.2 : 0.05;
            QVERIFY2(
                std::fabs(simulated[f] - exact[f]) < tolerance * exact[f],
                qPrintable(QStringLiteral("figure %1: %2 simulated, %3 exact").arg(f).arg(simulated[f]).arg(exact[f])));
        }

        const std::array<uint64_t, 1> one{tickets.front()};
        const TicketFigures single = figure_variance(one);
        for (int f = 0; f < kTicketFigures; ++f) {
            const double p = figure_probability(f);
            QVERIFY(close(single[f], p * (1 - p), 1e-12));
        }
        QCOMPARE(figure_variance({}), TicketFigures{});
    }

    void holm_adjustment_by_hand()
    {
        // Sorted 0.005, 0.01, 0.03, 0.04 times 4, 3, 2, 1: 0.02, 0.03, 0.06, 0.04 -> kept rising: 0.06.
        const std::vector<double> p{0.01, 0.04, 0.03, 0.005};
        const std::vector<double> adjusted = holm_adjust(p);
        const std::vector<double> expected{0.03, 0.06, 0.06, 0.02};
        QCOMPARE(adjusted.size(), expected.size());
        for (size_t i = 0; i < p.size(); ++i)
            QVERIFY2(std::fabs(adjusted[i] - expected[i]) < 1e-15, qPrintable(QString::number(i)));
        QCOMPARE(holm_adjust(std::vector<double>{0.5, 0.5, 1.0}), (std::vector<double>{1.0, 1.0, 1.0}));
        QCOMPARE(holm_adjust(std::vector<double>{0.04}), (std::vector<double>{0.04}));
        QVERIFY(holm_adjust(std::vector<double>{}).empty());
    }

    void top_k_hit_distribution()
    {
        const std::array<double, 7> pmf6 = top_k_hit_probabilities(6);
        const std::array<int64_t, 7> counts6{2324784, 2615382, 990675, 155400, 9990, 222, 1};
        for (int h = 0; h <= 6; ++h)
            QVERIFY(close(pmf6[h], double(counts6[h]) / 6096454, 1e-15));
        for (const int k : kTopSizes) {
            const auto pmf = top_k_hit_probabilities(k);
            double total = 0, mean = 0, square = 0;
            for (int h = 0; h <= 6; ++h) {
                total += pmf[h];
                mean += h * pmf[h];
                square += h * h * pmf[h];
            }
            QVERIFY(close(total, 1, 1e-15));
            QVERIFY(close(expected_top_k_hits(k), 6.0 * k / 43, 1e-15));
            QVERIFY(close(mean, 6.0 * k / 43, 1e-14));
            QVERIFY(close(top_k_hits_variance(k), square - mean * mean, 1e-13));
        }
    }

    void hit_sum_tail_by_hand()
    {
        const double all = 6096454;
        // One target, top 6: P(3 or more) = (155400 + 9990 + 222 + 1) / C(43,6).
        QVERIFY(close(hit_sum_upper_tail(1, 6, 3), 165613 / all, 1e-14));
        QVERIFY(close(hit_sum_upper_tail(1, 6, 6), 1 / all, 1e-14));
        QCOMPARE(hit_sum_upper_tail(1, 6, 0), 1.0);
        QCOMPARE(hit_sum_upper_tail(1, 6, 7), 0.0);
        // Two targets: 12 needs 6 + 6; 11 is 6 + 5 either way round or 6 + 6.
        QVERIFY(close(hit_sum_upper_tail(2, 6, 12), 1 / (all * all), 1e-14));
        QVERIFY(close(hit_sum_upper_tail(2, 6, 11), (2 * 222 + 1) / (all * all), 1e-14));
        const double miss = 2324784 / all;
        QVERIFY(close(hit_sum_upper_tail(2, 6, 1), 1 - miss * miss, 1e-14));
        // No targets.
        QCOMPARE(hit_sum_upper_tail(0, 10, 0), 1.0);
        QCOMPARE(hit_sum_upper_tail(0, 10, 1), 0.0);

        // Three targets, top 10: every total against the sum over all triples of hit counts.
        const auto pmf = top_k_hit_probabilities(10);
        for (int total = 0; total <= 19; ++total) {
            double tail = 0;
            for (int a = 0; a <= 6; ++a)
                for (int b = 0; b <= 6; ++b)
                    for (int c = 0; c <= 6; ++c)
                        if (a + b + c >= total)
                            tail += pmf[a] * pmf[b] * pmf[c];
            QVERIFY2(close(hit_sum_upper_tail(3, 10, total), tail, 1e-13), qPrintable(QString::number(total)));
        }
    }

    // Many targets: the edges dropped from the convolution change no tail that a double can hold
    // to any visible degree.
    void hit_sum_tail_for_many_targets()
    {
        const int targets = 300;
        for (const int k : kTopSizes) {
            const std::vector<long double> tail = plain_hit_sum_tails(targets, k);
            // Every seventh total, and every total near the top where the terms are smallest.
            for (int total = 0; total <= 6 * targets + 1; total += total < 6 * targets - 10 ? 7 : 1) {
                const double expected = static_cast<double>(tail[total]);
                const double got = hit_sum_upper_tail(targets, k, total);
                if (expected < 1e-250)
                    QVERIFY(got < 1e-249);
                else
                    QVERIFY2(close(got, expected, 1e-12), qPrintable(QStringLiteral("k=%1 total=%2: %3 against %4")
                                                                         .arg(k)
                                                                         .arg(total)
                                                                         .arg(got, 0, 'g', 17)
                                                                         .arg(expected, 0, 'g', 17)));
            }
        }
    }

    void summary_of_targets()
    {
        std::vector<TargetScore> targets(3);
        targets[0].combos.tickets = 120;
        targets[0].combos.tier_counts = {117, 0, 0, 0, 1, 2};
        targets[1].combos.tickets = 118;
        targets[1].combos.tier_counts = {117, 0, 0, 1, 0, 0};
        targets[2].combos.tickets = 120;
        targets[2].combos.tier_counts = {120, 0, 0, 0, 0, 0};
        // The total ranking in all three; analysis 3 only in the first two; analysis 1 nowhere.
        const std::array<std::array<int, 3>, 3> total_hits{{{1, 2, 3}, {0, 1, 1}, {2, 2, 4}}};
        for (int i = 0; i < 3; ++i) {
            targets[i].rankings.ranked[5] = true;
            targets[i].rankings.hits[5] = total_hits[i];
            targets[i].rankings.ranked[3] = i < 2;
            targets[i].rankings.hits[3] = {6, 6, 6};
        }

        for (TargetScore& t : targets) // tickets 1..6 and others sharing five with them
            for (int i = 0; i < t.combos.tickets; ++i)
                t.combos.masks.push_back(((uint64_t{1} << 7) - 2) ^ (uint64_t{1} << (1 + i % 6)) ^
                                         (uint64_t{1} << (7 + i % 37)));
        const BacktestSummary s = summarize_backtest(targets, 1, 999);
        QCOMPARE(s.targets, 3);
        QCOMPARE(s.tickets, int64_t(358));
        QCOMPARE(s.simulations, 999);
        const std::array<int64_t, 7> observed{0, 0, 0, 1, 1, 2, 1};
        for (int f = 1; f <= kThirdOrBetter; ++f) {
            QCOMPARE(s.tiers[f].observed, observed[f]);
            QVERIFY(close(s.tiers[f].expected, 358 * figure_probability(f), 1e-15));
            double variance = 0;
            for (const TargetScore& t : targets)
                variance += t.variance[f];
            QCOMPARE(s.tiers[f].sd_total, std::sqrt(variance));
            QVERIFY(s.tiers[f].p_value >= 1.0 / 1000 && s.tiers[f].p_value <= 1);
        }
        QCOMPARE(s.tiers[1].p_value, 1.0); // nothing observed

        // 6 tier figures and 3 k of two present rankings: 12 figures, adjusted together.
        QCOMPARE(s.verdict.figures, 12);
        std::vector<double> p;
        for (int f = 1; f <= kThirdOrBetter; ++f)
            p.push_back(s.tiers[f].p_value);
        for (int row : {3, 5})
            for (const HitSummary& h : s.hits[row])
                p.push_back(h.p_value);
        const std::vector<double> adjusted = holm_adjust(p);
        QCOMPARE(s.tiers[5].p_adjusted, adjusted[4]);
        QCOMPARE(s.hits[5][2].p_adjusted, adjusted[11]);
        QCOMPARE(s.hits[1][0].p_adjusted, 1.0); // absent: not a figure
        QCOMPARE(s.verdict.unusual, 3); // six of six hits in both targets of analysis 3, for every k
        QCOMPARE(s.verdict.ticket_figures, 6);
        QCOMPARE(s.verdict.ranking_figures, 6);
        QCOMPARE(s.verdict.below_band, 0);
        QVERIFY(!s.has_baseline);

        const std::array<int64_t, 3> sums{3, 5, 8};
        for (int i = 0; i < 3; ++i) {
            const int k = kTopSizes[i];
            const HitSummary& total = s.hits[5][i];
            QCOMPARE(total.k, k);
            QCOMPARE(total.targets, 3);
            QCOMPARE(total.total_hits, sums[i]);
            QCOMPARE(total.mean, sums[i] / 3.0);
            QCOMPARE(total.expected_mean, 6.0 * k / 43);
            QVERIFY(close(total.sd_mean, std::sqrt(top_k_hits_variance(k) / 3), 1e-15));
            QCOMPARE(total.p_value, hit_sum_upper_tail(3, k, sums[i]));

            const HitSummary& cycle = s.hits[3][i];
            QCOMPARE(cycle.targets, 2);
            QCOMPARE(cycle.total_hits, int64_t(12));
            QCOMPARE(cycle.p_value, hit_sum_upper_tail(2, k, 12));

            const HitSummary& absent = s.hits[1][i];
            QCOMPARE(absent.targets, 0);
            QCOMPARE(absent.mean, 0.0);
            QCOMPARE(absent.p_value, 1.0);
        }
        QVERIFY(close(s.hits[3][0].p_value, 1 / (6096454.0 * 6096454.0), 1e-14));
    }
};

QTEST_APPLESS_MAIN(BacktestScoreTest)
#include "test_backtest_score.moc"
