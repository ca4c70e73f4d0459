// Short and odd histories through the analyses, the synthesis and both generator modes.

#include <set>

#include <QtTest>

#include "engine/engine.h"
#include "engine_support.h"
#include "support/fixtures.h"

using namespace nemu;
using namespace nemu::testing;

class ShortHistoriesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void whole_pass_stays_in_range_data();
    void whole_pass_stays_in_range();
};

void ShortHistoriesTest::whole_pass_stays_in_range_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<int>("mode");
    // Each shared history length runs through both generator modes. A draws value of -1 marks the
    // odd history built below.
    for (int draws : nemu::testing::kHistoryLengths)
        for (int mode : {0, 1})
            QTest::addRow("%d draws, mode %d", draws, mode) << draws << mode;
    QTest::newRow("odd draws, mode 0") << -1 << 0;
    QTest::newRow("odd draws, mode 1") << -1 << 1;
}

void ShortHistoriesTest::whole_pass_stays_in_range()
{
    QFETCH(int, draws);
    QFETCH(int, mode);

    // The data file admits any set of main-number flags and bonus values up to 255: the odd
    // history has a draw with twelve main numbers and a bonus of 200, and one whose bonus is
    // also one of its main numbers. Shares may then exceed the usual bounds.
    const bool odd = draws < 0;
    // Zero draws leave the history empty.
    DrawHistory h = draws > 0 ? real_history(draws) : DrawHistory{};
    if (odd) {
        h = real_history(20);
        // Draw 8 gets main flags for 20..31, twelve numbers in all.
        for (int n = 20; n <= 31; ++n)
            h.draw_flags[8][n] = 1;
        h.draw_flags[8][kBonusColumn] = 200;
        h.draw_flags[15][kBonusColumn] = 5;
        // Draw 15's bonus, 5, is also flagged as one of its main numbers.
        h.draw_flags[15][5] = 1;
    } else {
        QCOMPARE(int(h.draw_count), draws);
    }
    auto t = make_engine_tables();
    if (odd) {
        // Every recent-draw row is set by hand to 20..25 with 5, instead of being taken from the
        // history.
        for (auto& row : t->recent_draws)
            row = {20, 21, 22, 23, 24, 25, 5};
    } else {
        set_recent_from_history(*t, h);
    }
    // The odd history loosens both caps to 1000.
    const int max_share = odd ? 1000 : 143;
    const int max_affinity = odd ? 1000 : 167;
    t->group_bounds = {9, 35, 13, 31, 5, 39, 9, 35};
    t->combo_bounds = {7, 29};
    SilentProgress progress;

    // Each analysis fills its scores. These are copied into rank_input and ranked into that
    // analysis's own row, 1 for 2d and 2 for 2dw, and the synthesis then reads both rows. The
    // generator runs last.
    run_2d_analysis(*t, h, 5, progress);
    for (int n = 1; n <= kNumbers; ++n)
        t->rank_input[n] = static_cast<int16_t>(t->score_2d[n]);
    rank_scores(*t, 1);
    run_2dw_analysis(*t, h, 5, progress);
    for (int n = 1; n <= kNumbers; ++n)
        t->rank_input[n] = static_cast<int16_t>(t->score_2dw[n]);
    rank_scores(*t, 2);
    build_affinity(*t, h);
    synthesize_ranking(*t);
    generate_combinations(*t, static_cast<int16_t>(mode));

    for (int j = 0; j < 5; ++j)
        for (int x = 1; x <= kNumbers; ++x)
            for (int y = 1; y <= kNumbers; ++y) {
                QVERIFY(t->transition_permille[j][x][y] >= 0 && t->transition_permille[j][x][y] <= max_share);
                for (int z = 1; z <= kNumbers; ++z)
                    QVERIFY(t->pair_follow_permille[j][x][y][z] >= 0 &&
                            t->pair_follow_permille[j][x][y][z] <= max_share);
            }
    for (int n = 1; n <= kNumbers; ++n) {
        QVERIFY(t->score_2d[n] >= 0 && t->score_2d[n] <= 5 * 7 * max_share);
        QVERIFY(t->score_2dw[n] >= 0 && t->score_2dw[n] <= 5 * 21 * max_share);
        // There are two analyses of at most 242 points each, so every total lies between 0 and
        // 484.
        QVERIFY(t->total_points[n] >= Fixed{} && t->total_points[n] <= Fixed::from_int(2 * 242));
        for (int j = 1; j <= kNumbers; ++j)
            QVERIFY(t->affinity[n][j] >= (j == n ? -10 : 0) && t->affinity[n][j] <= max_affinity);
    }
    for (int k : {1, 2, 5}) {
        const std::vector<int> row = row_numbers(*t, k);
        // Each ranked row must list 43 distinct numbers that include 1.
        QCOMPARE(std::set<int>(row.begin(), row.end()).size(), size_t(kNumbers));
        QCOMPARE(*std::min_element(row.begin(), row.end()), 1);
    }
    if (draws == 0) // nothing to go on: every score 0, so both rankings run 43 down to 1
        QCOMPARE(row_numbers(*t, 5), descending_numbers());

    // Four pages of 30 combinations must give 120 distinct sets, each strictly ascending within
    // 1..kNumbers.
    std::set<std::array<int16_t, 7>> distinct;
    for (int page = 1; page <= 4; ++page)
        for (int c = 1; c <= 30; ++c) {
            const auto& combo = t->combo_table[page][c];
            for (int s = 1; s <= 6; ++s) {
                QVERIFY(combo[s] >= 1 && combo[s] <= kNumbers);
                if (s > 1)
                    QVERIFY(combo[s - 1] < combo[s]);
            }
            distinct.insert(combo);
        }
    QCOMPARE(distinct.size(), size_t(120));
}

QTEST_APPLESS_MAIN(ShortHistoriesTest)
#include "test_short_histories.moc"
