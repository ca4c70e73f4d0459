/*
 * Checks run_2dw_analysis. For each lag index, each pair x < y and each number z, it fills
 * pair_follow_permille with z's share of the draws that follow draws holding both x and y. It then
 * sums those shares into score_2dw over the pairs of the recent rows. reference_pair_shares works
 * out one pair's shares on its own. Small hand-built histories pin single values, and a real
 * history is compared pair by pair. Further tests cover an empty history, tables left over from an
 * earlier call, and the progress events.
 */
#include <QtTest>

#include "engine/engine.h"
#include "engine_support.h"
#include "support/fixtures.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Reference shares of one pair, counted over every draw and every to-number.
std::array<std::array<int, 44>, 5> reference_pair_shares(const DrawHistory& h, int x, int y)
{
    // Counts are indexed by number from 1, so slot 0 of each row stays 0. Row j holds the draw j +
    // 1 after each shared draw.
    std::array<std::array<int, 44>, 5> counts{};
    for (int d = 1; d <= h.draw_count; ++d) {
        // A draw counts only when both numbers appear in it, and the "(3, 7) with the bonus" row
        // shows that a bonus number counts too.
        if (!h.drawn(d, x) || !h.drawn(d, y))
            continue;
        // Lag index j = 0..4 looks at draw d + j + 1, which for the latest draws can lie past
        // draw_count.
        for (int j = 0; j < 5; ++j) {
            for (int z = 1; z <= kNumbers; ++z)
                counts[j][z] += h.main_flag(d + j + 1, z);
            // The bonus of the follow-on draw counts like a main number, but only when it lies in
            // 1..kNumbers, so a bonus of 0 adds nothing.
            const int b = h.bonus(d + j + 1);
            if (b >= 1 && b <= kNumbers)
                counts[j][b] += 1;
        }
    }
    std::array<std::array<int, 44>, 5> shares{};
    for (int j = 0; j < 5; ++j) {
        int total = 0;
        for (int z = 1; z <= kNumbers; ++z)
            total += counts[j][z];
        // With no follow-on numbers at all the total is forced to 1. This avoids dividing by zero
        // and leaves every share 0.
        if (total == 0)
            total = 1;
        // Shares are in permille, rounded half to even. One shared draw followed by a draw of
        // seven distinct numbers gives 1000 / 7 = 142.86, stored as 143.
        for (int z = 1; z <= kNumbers; ++z)
            shares[j][z] = int(round_half_even(double(counts[j][z] * 1000) / total));
    }
    return shares;
}

} // namespace

class Analysis2dwTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void two_draw_shares_data();
    void two_draw_shares();
    void recent_pairs_data();
    void recent_pairs();
    void level_pairs_rows_with_lags_data();
    void level_pairs_rows_with_lags();
    void matches_pair_by_pair_count_data();
    void matches_pair_by_pair_count();
    void empty_history_gives_zeros();
    void reports_progress();
};

void Analysis2dwTest::two_draw_shares_data()
{
    QTest::addColumn<int>("lag_index");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("followed"); // 143 for 8..14, else all 0

    // Draw 1 holds 1..7 and draw 2 holds 8..14. So at lag index 0 every pair of draw 1 gives each
    // of 8..14 a share of 1000 / 7, rounded to 143.
    QTest::newRow("(1, 2)") << 0 << 1 << 2 << true;
    QTest::newRow("(5, 6)") << 0 << 5 << 6 << true;
    QTest::newRow("(3, 7) with the bonus") << 0 << 3 << 7 << true;
    // Lag index 1 looks two draws ahead, past the last draw, so nothing is counted.
    QTest::newRow("(1, 2) lag 2") << 1 << 1 << 2 << false;
    QTest::newRow("(1, 8) never together") << 0 << 1 << 8 << false;
    // Draw 2 is the last draw, so its pairs have no follow-on.
    QTest::newRow("(8, 14) no follow-on") << 0 << 8 << 14 << false;
    // Only x < y is filled, and matches_pair_by_pair_count also expects every x >= y entry to stay
    // 0.
    QTest::newRow("(2, 1) reversed") << 0 << 2 << 1 << false;
}

void Analysis2dwTest::two_draw_shares()
{
    QFETCH(int, lag_index);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, followed);

    const DrawHistory h = history_of({{{1, 2, 3, 4, 5, 6}, 7}, {{8, 9, 10, 11, 12, 13}, 14}});
    auto t = make_engine_tables();
    SilentProgress progress;
    // Level 5 uses all five lag indices, as level_pairs_rows_with_lags shows.
    run_2dw_analysis(*t, h, 5, progress);

    for (int z = 1; z <= kNumbers; ++z)
        QCOMPARE(t->pair_follow_permille[lag_index][x][y][z], (followed && z >= 8 && z <= 14) ? 143 : 0);
}

void Analysis2dwTest::recent_pairs_data()
{
    QTest::addColumn<QList<int>>("row0");
    QTest::addColumn<int>("score"); // of each number of draw 2; every other number scores 0

    // Draw 1 holds all 21 pairs of the recent draw; each pair gives 143 to each number of draw 2.
    QTest::newRow("21 pairs with the bonus") << QList<int>{2, 5, 11, 23, 30, 41, 9} << 21 * 143;
    // Each pair is looked up as (min, max), so the order of the seven slots does not change the
    // sum.
    QTest::newRow("bonus first, order shuffled") << QList<int>{9, 41, 2, 30, 5, 23, 11} << 21 * 143;
    // A 0 entry forms no pair, which leaves six numbers and 15 pairs.
    QTest::newRow("bonus 0") << QList<int>{2, 5, 11, 23, 30, 41, 0} << 15 * 143;
    // Equal entries are skipped, but each slot holding 2 pairs separately with 9. That gives two
    // lookups of (2, 9), while the 0 entries add nothing.
    QTest::newRow("repeated number") << QList<int>{2, 2, 0, 0, 0, 0, 9} << 2 * 143;
    // 1 and 8 meet only in draw 2, which has no follow-on draw, so the pair contributes nothing.
    QTest::newRow("pair never drawn") << QList<int>{1, 8, 0, 0, 0, 0, 0} << 0;
}

void Analysis2dwTest::recent_pairs()
{
    QFETCH(QList<int>, row0);
    QFETCH(int, score);

    const DrawHistory h = history_of({{{2, 5, 11, 23, 30, 41}, 9}, {{1, 3, 4, 6, 7, 8}, 10}});
    auto t = make_engine_tables();
    // Row 0 is read at lag index 0, so its pairs score by what follows one draw later.
    for (int s = 0; s < 7; ++s)
        t->recent_draws[0][s] = static_cast<int16_t>(row0[s]);
    t->recent_draws[1] = {2, 5, 11, 23, 30, 41, 9}; // lag 2 finds nothing after draw 1
    SilentProgress progress;
    // Level 3 also reads row 1 at lag 2, and its pairs add 0 because there is no draw 3.
    run_2dw_analysis(*t, h, 3, progress);

    const QList<int> draw2{1, 3, 4, 6, 7, 8, 10};
    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->score_2dw[n], draw2.contains(n) ? score : 0);
}

void Analysis2dwTest::level_pairs_rows_with_lags_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("last_scored"); // numbers 8..last_scored score 143, all others 0

    // Level 1 reads only row 0, which reaches draw 2 and its numbers 8..14.
    QTest::newRow("level 1") << 1 << 14;
    // Level 3 reads rows 0..2, reaching draws 2..4 and so numbers 8..28.
    QTest::newRow("level 3") << 3 << 28;
    QTest::newRow("level 4") << 4 << 35;
    // Row 4 would reach draw 6, past the five draws, so level 5 scores the same as level 4.
    QTest::newRow("level 5") << 5 << 35;
}

void Analysis2dwTest::level_pairs_rows_with_lags()
{
    QFETCH(int, level);
    QFETCH(int, last_scored);

    // Draw k holds 7k-6 .. 7k; every row of recent_draws holds the pair (1, 7) of draw 1, and
    // row i is paired with lag i + 1, so it reaches draw i + 2.
    const DrawHistory h = history_of({{{1, 2, 3, 4, 5, 6}, 7},
                                      {{8, 9, 10, 11, 12, 13}, 14},
                                      {{15, 16, 17, 18, 19, 20}, 21},
                                      {{22, 23, 24, 25, 26, 27}, 28},
                                      {{29, 30, 31, 32, 33, 34}, 35}});
    auto t = make_engine_tables();
    // Entries 7 and 1 form the pair (1, 7); every other entry is 0 and forms no pair.
    for (auto& row : t->recent_draws)
        row = {0, 7, 0, 0, 1, 0, 0};
    SilentProgress progress;
    run_2dw_analysis(*t, h, static_cast<int16_t>(level), progress);

    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->score_2dw[n], (n >= 8 && n <= last_scored) ? 143 : 0);
}

void Analysis2dwTest::matches_pair_by_pair_count_data()
{
    QTest::addColumn<int>("draws");
    QTest::newRow("30 draws") << 30;
    QTest::newRow("999 draws, follow-ons past 999") << 999;
}

void Analysis2dwTest::matches_pair_by_pair_count()
{
    QFETCH(int, draws);
    const DrawHistory h = real_history(draws);

    auto t = make_engine_tables();
    SilentProgress progress;
    // A run on a longer history leaves values behind first, and the second run must overwrite or
    // clear every one of them.
    run_2dw_analysis(*t, real_history(400), 5, progress); // must leave nothing behind
    set_recent_from_history(*t, h);
    run_2dw_analysis(*t, h, 5, progress);

    std::array<int, 44> score{};
    for (int x = 1; x <= kNumbers; ++x) {
        for (int y = 1; y <= kNumbers; ++y) {
            // Pairs with x >= y, the diagonal included, must stay 0 for every z, down to the
            // unused z = 0 slot.
            if (x >= y) {
                for (int j = 0; j < 5; ++j)
                    for (int z = 0; z <= kNumbers; ++z)
                        QCOMPARE(t->pair_follow_permille[j][x][y][z], 0);
                continue;
            }
            const auto expected = reference_pair_shares(h, x, y);
            for (int j = 0; j < 5; ++j)
                for (int z = 1; z <= kNumbers; ++z)
                    if (t->pair_follow_permille[j][x][y][z] != expected[j][z])
                        QFAIL(qPrintable(QString("lag index %1, (%2, %3) -> %4: %5, expected %6")
                                             .arg(j)
                                             .arg(x)
                                             .arg(y)
                                             .arg(z)
                                             .arg(t->pair_follow_permille[j][x][y][z])
                                             .arg(expected[j][z])));
        }
    }
    // The expected score sums, for each recent row, the shares of every pair of distinct non-zero
    // entries at that row's lag index. This is the same rule the recent_pairs rows show.
    for (int lag = 1; lag <= 5; ++lag)
        for (int s = 0; s < 7; ++s)
            for (int u = s + 1; u < 7; ++u) {
                const int a = t->recent_draws[lag - 1][s];
                const int b = t->recent_draws[lag - 1][u];
                if (a == b || a == 0 || b == 0)
                    continue;
                // Pairs are looked up as (min, max) to match how the table is indexed.
                const auto shares = reference_pair_shares(h, std::min(a, b), std::max(a, b));
                for (int n = 1; n <= kNumbers; ++n)
                    score[n] += shares[lag - 1][n];
            }
    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->score_2dw[n], score[n]);
}

void Analysis2dwTest::empty_history_gives_zeros()
{
    auto t = make_engine_tables();
    for (auto& row : t->recent_draws)
        row = {1, 2, 3, 4, 5, 6, 7};
    SilentProgress progress;
    // An empty history has no shared draws, so even with every recent row full each score is 0.
    run_2dw_analysis(*t, DrawHistory{}, 5, progress);
    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->score_2dw[n], 0);
    QCOMPARE(t->pair_follow_permille[0][1][2][3], 0);
}

void Analysis2dwTest::reports_progress()
{
    auto t = make_engine_tables();
    RecordingProgress progress;
    run_2dw_analysis(*t, real_history(50), 4, progress);

    // There are 45 events: the status, the bar start, the wait and 42 more bar values.
    QCOMPARE(progress.log().size(), size_t(45));
    QCOMPARE(progress.log()[0], std::string("status:二次元Ｗ解析を実行中..."));
    QCOMPARE(progress.log()[1], std::string("bar:0"));
    QCOMPARE(progress.log()[2], std::string("wait:50"));
    // The bar starts at 0 and then runs 2..43, so the value 1 is never reported.
    std::vector<int> expected{0};
    for (int v = 2; v <= 43; ++v)
        expected.push_back(v);
    QCOMPARE(progress.bars(), expected);
}

QTEST_APPLESS_MAIN(Analysis2dwTest)
#include "test_analysis_2dw.moc"
