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

private slots:
    void whole_pass_stays_in_range_data();
    void whole_pass_stays_in_range();
};

void ShortHistoriesTest::whole_pass_stays_in_range_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<int>("mode");
    for (int draws : {0, 1, 6, 30, 999})
        for (int mode : {0, 1})
            QTest::addRow("%d draws, mode %d", draws, mode) << draws << mode;
}

void ShortHistoriesTest::whole_pass_stays_in_range()
{
    QFETCH(int, draws);
    QFETCH(int, mode);

    const DrawHistory h = draws == 0 ? DrawHistory{} : real_history(draws);
    QCOMPARE(int(h.draw_count), draws);
    auto t = make_engine_tables();
    set_recent_from_history(*t, h);
    t->group_bounds = {9, 35, 13, 31, 5, 39, 9, 35};
    t->combo_bounds = {7, 29};
    SilentProgress progress;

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
                QVERIFY(t->transition_permille[j][x][y] >= 0 && t->transition_permille[j][x][y] <= 143);
                for (int z = 1; z <= kNumbers; ++z)
                    QVERIFY(t->pair_follow_permille[j][x][y][z] >= 0 && t->pair_follow_permille[j][x][y][z] <= 143);
            }
    for (int n = 1; n <= kNumbers; ++n) {
        QVERIFY(t->score_2d[n] >= 0 && t->score_2d[n] <= 5 * 7 * 143);
        QVERIFY(t->score_2dw[n] >= 0 && t->score_2dw[n] <= 5 * 21 * 143);
        QVERIFY(t->total_points[n] >= Fixed{} && t->total_points[n] <= Fixed::from_int(2 * 242));
        for (int j = 1; j <= kNumbers; ++j)
            QVERIFY(t->affinity[n][j] >= (j == n ? -10 : 0) && t->affinity[n][j] <= 167);
    }
    for (int k : {1, 2, 5}) {
        const std::vector<int> row = row_numbers(*t, k);
        QCOMPARE(std::set<int>(row.begin(), row.end()).size(), size_t(kNumbers));
        QCOMPARE(*std::min_element(row.begin(), row.end()), 1);
    }
    if (draws == 0) // nothing to go on: every score 0, so both rankings run 43 down to 1
        QCOMPARE(row_numbers(*t, 5), descending_numbers());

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
