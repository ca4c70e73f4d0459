/*
 * Checks the engine's ranking steps against results worked out by hand. rank_scores sorts the
 * numbers of one analysis row by the scores placed in rank_input. synthesize_ranking turns the
 * filled rows 1 to 4 into points per number from each analysis's pair of group bounds, sums them
 * into total_points and writes the combined order into row 5. Each test builds fresh tables with
 * make_engine_tables, fills inputs or rows through the support helpers, runs one step and reads
 * the order back with row_numbers or position_of.
 */
#include <algorithm>
#include <numeric>

#include <QtTest>

#include "engine/engine.h"
#include "engine_support.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// A ranking of `scores` (index 0 = number 1) by descending score, the higher number first
// among equal scores.
std::vector<int> expected_ranking(const QList<int>& scores)
{
    // Starts from the numbers 1..kNumbers and sorts them by the rule the engine must follow. With
    // 3 and 8 at 5 and every other number at 1, this yields 8, 3, 43, 42 and so on.
    std::vector<int> order(kNumbers);
    std::iota(order.begin(), order.end(), 1);
    std::sort(order.begin(), order.end(), [&](int a, int b) {
        // The lambda receives numbers, not indices, so each score is looked up at number minus
        // one.
        if (scores[a - 1] != scores[b - 1])
            return scores[a - 1] > scores[b - 1];
        return a > b;
    });
    return order;
}

// Gives every number the same score, so ties decide the whole order.
QList<int> scores_all(int value)
{
    return QList<int>(kNumbers, value);
}

// Each pair sets number n (counted from 1) to score v over the base. A later pair for the same
// number overwrites an earlier one.
QList<int> scores_with(int base, std::initializer_list<std::pair<int, int>> set)
{
    QList<int> s = scores_all(base);
    for (auto [n, v] : set)
        s[n - 1] = v;
    return s;
}

} // namespace

class RankingTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void rank_scores_orders_by_score_data();
    void rank_scores_orders_by_score();
    void rank_scores_rewrites_only_its_row();

    void points_by_rank_data();
    void points_by_rank();
    void single_analysis_gives_its_own_order();
    void no_analysis_gives_descending_numbers();
    void stored_totals_round_half_even_data();
    void stored_totals_round_half_even();
    void exact_total_compared_with_rounded_data();
    void exact_total_compared_with_rounded();
};

void RankingTest::rank_scores_orders_by_score_data()
{
    QTest::addColumn<QList<int>>("scores");
    QTest::addColumn<QList<int>>("head"); // expected first positions

    // With every score equal, ties fall to the higher number, so the order runs 43 down to 1.
    QTest::newRow("all 0") << scores_all(0) << QList<int>{43, 42, 41, 40};
    QTest::newRow("all equal 250") << scores_all(250) << QList<int>{43, 42, 41, 40};
    QTest::newRow("3 and 8 tie at 5") << scores_with(1, {{3, 5}, {8, 5}}) << QList<int>{8, 3, 43, 42};
    // Both ends of int16_t must survive the cast into rank_input. Numbers 1 and 2 tie at 32767,
    // and 2 goes first.
    QTest::newRow("full 16-bit range") << scores_with(0, {{1, 32767}, {2, 32767}, {43, 1}}) << QList<int>{2, 1, 43, 42};
    // Negative scores rank last, among themselves by descending score, higher number first.
    QTest::newRow("negative scores") << scores_with(0, {{2, -1}, {5, -3}, {9, -1}, {40, -32768}, {41, 7}})
                                     << QList<int>{41, 43, 42, 39};

    // (n * 37) % 11 gives 0..10, so the scores span -300..700 in steps of 100, with many repeats.
    QList<int> mixed;
    for (int n = 1; n <= kNumbers; ++n)
        mixed << ((n * 37) % 11) * 100 - 300; // repeated values, some negative
    // An empty head leaves this row to the full comparison with expected_ranking.
    QTest::newRow("mixed with repeats") << mixed << QList<int>{};
}

void RankingTest::rank_scores_orders_by_score()
{
    QFETCH(QList<int>, scores);
    QFETCH(QList<int>, head);

    auto t = make_engine_tables();
    // rank_input is indexed by number from 1, so its index 0 is left untouched.
    for (int n = 1; n <= kNumbers; ++n)
        t->rank_input[n] = static_cast<int16_t>(scores[n - 1]);
    rank_scores(*t, 1);

    const std::vector<int> got = row_numbers(*t, 1);
    QCOMPARE(got, expected_ranking(scores)); // every number once, in order
    for (int i = 0; i < head.size(); ++i)
        QCOMPARE(got[i], head[i]);
    // Column 1 of the row holds, at each position p, the score of the number placed there.
    for (int p = 1; p <= kNumbers; ++p)
        QCOMPARE(int(t->rank_table[1][1][p]), scores[got[p - 1] - 1]);
}

void RankingTest::rank_scores_rewrites_only_its_row()
{
    auto t = make_engine_tables();
    for (int n = 1; n <= kNumbers; ++n)
        t->rank_input[n] = static_cast<int16_t>(n);
    // Rows 4 and 2 first both get the order for scores equal to their numbers. Ranking zeros into
    // row 2 afterwards must replace that order entirely rather than merge with it.
    rank_scores(*t, 4);
    rank_scores(*t, 2);
    for (int n = 1; n <= kNumbers; ++n)
        t->rank_input[n] = 0;
    rank_scores(*t, 2); // a stale ranking in row 2 must not survive

    QCOMPARE(row_numbers(*t, 2), descending_numbers());
    QCOMPARE(row_numbers(*t, 4), descending_numbers());
    // Position 1 of row 4 keeps number 43's score of 43, while row 2 now starts with 0. Rows 1 and
    // 3 were never ranked and read 0.
    QCOMPARE(int(t->rank_table[4][1][1]), 43);
    QCOMPARE(int(t->rank_table[2][1][1]), 0);
    QCOMPARE(int(t->rank_table[1][2][1]), 0);
    QCOMPARE(int(t->rank_table[3][2][1]), 0);
}

void RankingTest::points_by_rank_data()
{
    // k is the analysis, and upper and lower are its group bounds. points is the expected value
    // for the number at that rank, as Fixed::to_string prints it with four decimals.
    QTest::addColumn<int>("k");
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("lower");
    QTest::addColumn<int>("rank");
    QTest::addColumn<QString>("points");

    // Worked for U 9 and L 35. Ranks 1..9 fall from 242 by 109/9 each, so rank 2 gets 229.8889.
    // Ranks 10..34 get 143 minus the rank. Ranks 35..43 get (43 − rank) × 109/9, so rank 35 gets
    // 96.8889 and rank 43 gets 0.
    const struct {
        int rank;
        const char* points;
    } default_bounds[] = {{1, "242.0000"},  {2, "229.8889"}, {9, "145.1111"}, {10, "133.0000"},
                          {34, "109.0000"}, {35, "96.8889"}, {36, "84.7778"}, {43, "0.0000"}};
    // k takes only 1 and 4, so the pairs at both ends of group_bounds are used.
    for (int k = 1; k <= 4; k += 3)
        for (const auto& c : default_bounds)
            QTest::addRow("k%d U9 L35 rank %d", k, c.rank) << k << 9 << 35 << c.rank << QString(c.points);

    // With U 13 the top step is (242 − 129)/13 = 113/13, so rank 13 gets 242 − 12 × 113/13 =
    // 137.6923. With L 31, rank 31 gets 12 × 113/13 = 104.3077.
    QTest::newRow("U13 L31 rank 13") << 2 << 13 << 31 << 13 << QStringLiteral("137.6923");
    QTest::newRow("U13 L31 rank 14") << 2 << 13 << 31 << 14 << QStringLiteral("129.0000");
    QTest::newRow("U13 L31 rank 30") << 3 << 13 << 31 << 30 << QStringLiteral("113.0000");
    QTest::newRow("U13 L31 rank 31") << 3 << 13 << 31 << 31 << QStringLiteral("104.3077");
    // U 5 and L 39 give a step of (242 − 137)/5 = 21. Rank 5 gets 242 − 4 × 21 = 158, and rank 42
    // gets 1 × 21.
    QTest::newRow("U5 L39 rank 5") << 3 << 5 << 39 << 5 << QStringLiteral("158.0000");
    QTest::newRow("U5 L39 rank 42") << 3 << 5 << 39 << 42 << QStringLiteral("21.0000");
}

void RankingTest::points_by_rank()
{
    QFETCH(int, k);
    QFETCH(int, upper);
    QFETCH(int, lower);
    QFETCH(int, rank);
    QFETCH(QString, points);

    auto t = make_engine_tables();
    std::vector<int> order(kNumbers);
    for (int p = 1; p <= kNumbers; ++p)
        order[p - 1] = (p * 17) % 43 + 1; // a scrambled permutation of 1..43
    set_rank_row(*t, k, order);
    // Only analysis k's pair is set, at indices 2(k−1) and 2(k−1)+1. Every other bound is zeroed.
    t->group_bounds.fill(0);
    t->group_bounds[2 * (k - 1)] = static_cast<uint8_t>(upper);
    t->group_bounds[2 * (k - 1) + 1] = static_cast<uint8_t>(lower);
    synthesize_ranking(*t);

    // n is the number standing at the tested rank in row k.
    const int n = order[rank - 1];
    QCOMPARE(QString::fromStdString(t->synthesis_points[k][n].to_string()), points);
    // With only row k filled, the total must equal that analysis's points exactly.
    QCOMPARE(t->total_points[n], t->synthesis_points[k][n]);
}

void RankingTest::single_analysis_gives_its_own_order()
{
    auto t = make_engine_tables();
    std::vector<int> order(kNumbers);
    for (int p = 1; p <= kNumbers; ++p)
        order[p - 1] = (p * 5) % 43 + 1;
    // Analysis 3's bounds are 13 and 31, which give the 137.6923 and 104.3077 checked below.
    t->group_bounds = {9, 35, 7, 37, 13, 31, 11, 33};
    set_rank_row(*t, 1, order); // a previous prediction with analysis 1 ...
    synthesize_ranking(*t);
    t->rank_table[1] = {}; // ... then one with analysis 3 only, as the run leaves it
    set_rank_row(*t, 3, order);
    // This second synthesis sees only row 3.
    synthesize_ranking(*t);

    QCOMPARE(row_numbers(*t, 5), order);
    QCOMPARE(int(t->rank_table[5][1][1]), 242);
    // Row 5's column 1 stores totals rounded to integers, so 137.6923 is stored as 138.
    QCOMPARE(int(t->rank_table[5][1][13]), 138); // 137.6923
    QCOMPARE(int(t->rank_table[5][1][31]), 104); // 104.3077
    QCOMPARE(int(t->rank_table[5][1][43]), 0);
    // Points from the first synthesis for analysis 1 must not carry over once its row is empty.
    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->synthesis_points[1][n], Fixed{});
}

void RankingTest::no_analysis_gives_descending_numbers()
{
    auto t = make_engine_tables();
    // No rank row is filled, so every total is zero and ties fall to the higher number.
    t->group_bounds = {9, 35, 9, 35, 9, 35, 9, 35};
    synthesize_ranking(*t);
    QCOMPARE(row_numbers(*t, 5), descending_numbers());
    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->total_points[n], Fixed{});
}

void RankingTest::stored_totals_round_half_even_data()
{
    QTest::addColumn<QList<int>>("bounds"); // U1, L1, U2, L2
    QTest::addColumn<QList<int>>("ranks"); // of number 20 in analyses 1 and 2
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("stored");

    // Analysis 1 with U 1, L 43 gives 143 - r in the middle; analysis 2 with L 36 gives halves.
    QTest::newRow("150.5") << QList<int>{1, 43, 1, 36} << QList<int>{6, 42} << QStringLiteral("150.5000") << 150;
    // Ranks 32 and 40 give 143 − 32 = 111 plus 3 × 108/8 = 40.5, a total of 151.5, stored as the
    // even 152. The row above gives 137 + 13.5 = 150.5, stored as 150.
    QTest::newRow("151.5") << QList<int>{1, 43, 1, 36} << QList<int>{32, 40} << QStringLiteral("151.5000") << 152;
    // U 8 makes the top step (242 − 134)/8 = 13.5. Rank 2 gives 228.5, stored as 228, and rank 4
    // gives 201.5, stored as 202. Rank 43 under L 43 adds 0.
    QTest::newRow("228.5") << QList<int>{8, 35, 1, 43} << QList<int>{2, 43} << QStringLiteral("228.5000") << 228;
    QTest::newRow("201.5") << QList<int>{8, 35, 1, 43} << QList<int>{4, 43} << QStringLiteral("201.5000") << 202;
    // This total is not a half: 242 + 4 × 109/9 = 290.4444 rounds to the nearest integer, 290.
    QTest::newRow("290.4444") << QList<int>{9, 35, 9, 35} << QList<int>{1, 39} << QStringLiteral("290.4444") << 290;
}

void RankingTest::stored_totals_round_half_even()
{
    QFETCH(QList<int>, bounds);
    QFETCH(QList<int>, ranks);
    QFETCH(QString, total);
    QFETCH(int, stored);

    auto t = make_engine_tables();
    // Analyses 3 and 4 get bounds but no rank rows, so they add nothing.
    t->group_bounds = {uint8_t(bounds[0]), uint8_t(bounds[1]), uint8_t(bounds[2]), uint8_t(bounds[3]), 9, 35, 9, 35};
    set_rank_row(*t, 1, {20}, {ranks[0]});
    set_rank_row(*t, 2, {20}, {ranks[1]});
    synthesize_ranking(*t);

    QCOMPARE(QString::fromStdString(t->total_points[20].to_string()), total);
    const int p = position_of(*t, 5, 20);
    // The position must be nonzero before it can index the stored total.
    QVERIFY(p != 0);
    QCOMPARE(int(t->rank_table[5][1][p]), stored);
}

void RankingTest::exact_total_compared_with_rounded_data()
{
    QTest::addColumn<QList<int>>("ranks_of_3");
    QTest::addColumn<QList<int>>("ranks_of_7");
    QTest::addColumn<QString>("total_of_3");
    QTest::addColumn<QString>("total_of_7");
    QTest::addColumn<int>("stored_of_3");
    QTest::addColumn<bool>("seven_in_front");

    // Number 3 is placed before number 7; 7 goes in front when 3's stored (rounded) total is not
    // above 7's exact total.
    QTest::newRow("lower total, not below the rounded one")
        << QList<int>{1, 39} << QList<int>{7, 22} << QStringLiteral("290.4444") << QStringLiteral("290.3333") << 290
        << true;
    // Number 7's ranks 7 and 22 give 242 − 6 × 109/9 = 169.3333 plus 121, a total of 290.3333.
    // Number 3's stored 290 is not above that, so 7 goes first. With rank 23 instead, 7's total is
    // 289.3333, below 290, and 3 stays ahead.
    QTest::newRow("lower total, below the rounded one")
        << QList<int>{1, 39} << QList<int>{7, 23} << QStringLiteral("290.4444") << QStringLiteral("289.3333") << 290
        << false;
    // 242 + 229.8889 = 471.8889 for both numbers. The stored 472 exceeds 7's exact total, so 3
    // keeps its place. In the next row the stored 290 lies under 290.4444, so 7 passes.
    QTest::newRow("equal totals, rounded up") << QList<int>{1, 2} << QList<int>{2, 1} << QStringLiteral("471.8889")
                                              << QStringLiteral("471.8889") << 472 << false;
    QTest::newRow("equal totals, rounded down") << QList<int>{1, 39} << QList<int>{39, 1} << QStringLiteral("290.4444")
                                                << QStringLiteral("290.4444") << 290 << true;
}

void RankingTest::exact_total_compared_with_rounded()
{
    QFETCH(QList<int>, ranks_of_3);
    QFETCH(QList<int>, ranks_of_7);
    QFETCH(QString, total_of_3);
    QFETCH(QString, total_of_7);
    QFETCH(int, stored_of_3);
    QFETCH(bool, seven_in_front);

    auto t = make_engine_tables();
    t->group_bounds = {9, 35, 9, 35, 9, 35, 9, 35};
    set_rank_row(*t, 1, {3, 7}, {ranks_of_3[0], ranks_of_7[0]});
    set_rank_row(*t, 2, {3, 7}, {ranks_of_3[1], ranks_of_7[1]});
    synthesize_ranking(*t);

    QCOMPARE(QString::fromStdString(t->total_points[3].to_string()), total_of_3);
    QCOMPARE(QString::fromStdString(t->total_points[7].to_string()), total_of_7);
    const int p3 = position_of(*t, 5, 3);
    const int p7 = position_of(*t, 5, 7);
    // True when 7 precedes 3 in row 5.
    QCOMPARE(p7 < p3, seven_in_front);
    QCOMPARE(int(t->rank_table[5][1][p3]), stored_of_3);
}

// These engine tests need no QApplication, hence the appless main.
QTEST_APPLESS_MAIN(RankingTest)
#include "test_ranking.moc"
