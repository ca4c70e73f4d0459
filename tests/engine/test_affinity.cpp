/*
 * Checks build_affinity, which fills pair_counts and affinity from a DrawHistory. affinity[i][j]
 * is pair_counts[i][j] as a per-mille share of row i's count total, rounded half to even, with the
 * bonus counted on both sides and -10 on the diagonal. Small fixtures pin single cells to
 * hand-worked values. row_totals_and_diagonal checks the ranges and totals on every row.
 * rebuilds_from_scratch shows that a second build keeps nothing from the first.
 */
#include <QtTest>

#include "engine/engine.h"
#include "support/fixtures.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

enum Fixture { OneDraw, FiveMainDraws, FortyDraws, BonusOnly, RealHistory };

// Builds the history for one Fixture value. RealHistory, or any value outside the enum, gives the
// first 600 real draws.
DrawHistory fixture(int which)
{
    switch (which) {
    case OneDraw:
        return history_of({{{1, 2, 3, 4, 5, 6}, 7}});
    case FiveMainDraws: {
        // Row 1 totals 48: three draws of six main numbers and six of five (the data file
        // admits any set of flags); 2 is in all nine, 3 and 10 in the first three.
        DrawHistory h;
        for (int d = 1; d <= 3; ++d)
            set_draw(h, d, {1, 2, 3, 10, 11, 12}, 20);
        for (int d = 4; d <= 9; ++d)
            set_draw(h, d, {1, 2, 13, 14, 15, 15}, 21);
        h.draw_count = find_draw_count(h);
        return h;
    }
    case FortyDraws: {
        // Number 1 in 40 well-formed draws (row total 240); 2 in nine of them, 3 in three.
        DrawHistory h;
        for (int d = 1; d <= 40; ++d)
            set_draw(h, d, {1, d <= 9 ? 2 : 30, d <= 3 ? 3 : 31, 32, 33, 34}, 35);
        h.draw_count = find_draw_count(h);
        return h;
    }
    case BonusOnly:
        return history_of({{{1, 2, 3, 4, 5, 6}, 43}, {{7, 8, 9, 10, 11, 12}, 43}});
    default:
        return real_history(600);
    }
}

} // namespace

class AffinityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void shares_data();
    void shares();
    void row_totals_and_diagonal_data();
    void row_totals_and_diagonal();
    void rebuilds_from_scratch();
};

void AffinityTest::shares_data()
{
    QTest::addColumn<int>("history");
    QTest::addColumn<int>("i");
    QTest::addColumn<int>("j");
    QTest::addColumn<int>("share");

    QTest::newRow("one draw (1, 2)") << int(OneDraw) << 1 << 2 << 167;
    QTest::newRow("one draw (1, 7) bonus companion") << int(OneDraw) << 1 << 7 << 167;
    QTest::newRow("one draw (7, 1) bonus row") << int(OneDraw) << 7 << 1 << 167;
    // The diagonal holds -10, not a share.
    QTest::newRow("one draw (1, 1)") << int(OneDraw) << 1 << 1 << -10;
    QTest::newRow("one draw (1, 8)") << int(OneDraw) << 1 << 8 << 0;
    // Row 1 totals 48, so 9 of 48 is 187.5 and 3 of 48 is 62.5. Rounding half to even turns them
    // into 188 and 62, one rounded up and one down.
    QTest::newRow("9 of 48 = 187.5") << int(FiveMainDraws) << 1 << 2 << 188;
    QTest::newRow("3 of 48 = 62.5") << int(FiveMainDraws) << 1 << 3 << 62;
    QTest::newRow("6 of 48 = 125") << int(FiveMainDraws) << 1 << 13 << 125;
    // With row 1 at 240, 9/240 = 37.5 gives 38 and 3/240 = 12.5 gives 12, by the same half-even
    // rule.
    QTest::newRow("9 of 240 = 37.5") << int(FortyDraws) << 1 << 2 << 38;
    QTest::newRow("3 of 240 = 12.5") << int(FortyDraws) << 1 << 3 << 12;
    QTest::newRow("40 of 240 = 166.67") << int(FortyDraws) << 1 << 35 << 167;
    // The table is not symmetric. Row 2 totals 54 over its nine draws, so 1 takes 9 of 54 = 167,
    // while (1, 2) is only 38.
    QTest::newRow("9 of 54 = 166.67, the other way round") << int(FortyDraws) << 2 << 1 << 167;
    // 43 is drawn only as a bonus but still has a row. Its two draws give 12 companions, one count
    // each, so every share is 1000/12 = 83.
    QTest::newRow("bonus-only number has a row") << int(BonusOnly) << 43 << 12 << 83;
    QTest::newRow("companion of a bonus-only number") << int(BonusOnly) << 12 << 43 << 167;
}

void AffinityTest::shares()
{
    QFETCH(int, history);
    QFETCH(int, i);
    QFETCH(int, j);
    QFETCH(int, share);

    auto t = make_engine_tables();
    build_affinity(*t, fixture(history));
    QCOMPARE(t->affinity[i][j], share);
}

void AffinityTest::row_totals_and_diagonal_data()
{
    QTest::addColumn<int>("history");
    QTest::newRow("empty") << -1;
    QTest::newRow("one draw") << int(OneDraw);
    QTest::newRow("bonus only") << int(BonusOnly);
    QTest::newRow("600 real draws") << int(RealHistory);
}

void AffinityTest::row_totals_and_diagonal()
{
    QFETCH(int, history);
    // -1 selects an empty DrawHistory, where the draw loop never runs and every row must stay 0.
    const DrawHistory h = history < 0 ? DrawHistory{} : fixture(history);
    auto t = make_engine_tables();
    build_affinity(*t, h);

    for (int i = 1; i <= kNumbers; ++i) {
        int appearances = 0;
        for (int d = 1; d <= h.draw_count; ++d)
            appearances += h.drawn(d, i) ? 1 : 0;
        int count_total = 0;
        int share_total = 0;
        for (int j = 1; j <= kNumbers; ++j) {
            count_total += t->pair_counts[i][j];
            if (j != i) {
                QVERIFY(t->affinity[i][j] >= 0 && t->affinity[i][j] <= 167);
                share_total += t->affinity[i][j];
            }
        }
        QCOMPARE(t->pair_counts[i][i], 0);
        QCOMPARE(t->affinity[i][i], -10);
        // A well-formed draw gives each of its numbers six companions, so a row's counts total 6
        // per appearance. For one draw, number 1 has companions 2 to 7 and count_total 6.
        QCOMPARE(count_total, 6 * appearances);
        // Each of the 42 off-diagonal shares is rounded by at most 0.5, so the sum can drift at
        // most 21 from 1000.
        if (appearances == 0)
            QCOMPARE(share_total, 0); // a row never drawn stays all 0
        else
            QVERIFY2(std::abs(share_total - 1000) <= 21, qPrintable(QString::number(share_total)));
    }
}

void AffinityTest::rebuilds_from_scratch()
{
    auto t = make_engine_tables();
    const DrawHistory h = fixture(RealHistory);
    build_affinity(*t, h);
    const auto first = t->affinity;
    const auto first_counts = t->pair_counts;
    // A different history in between must change the table, and rebuilding the first history must
    // reproduce both tables exactly, so nothing carries over between calls.
    build_affinity(*t, fixture(FortyDraws));
    QVERIFY(t->affinity != first);
    build_affinity(*t, h);
    QCOMPARE(t->affinity, first);
    QCOMPARE(t->pair_counts, first_counts);
}

// Runs the slots without creating any application object.
QTEST_APPLESS_MAIN(AffinityTest)
#include "test_affinity.moc"
