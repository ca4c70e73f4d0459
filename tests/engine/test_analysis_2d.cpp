/*
 * Checks run_2d_analysis. It fills transition_permille[j][x][y], the per-mille share of y among
 * the numbers drawn j + 1 draws after each draw holding x, with main numbers and the bonus on both
 * sides. It also fills score_2d, which sums those shares over the numbers in the rows of
 * recent_draws, up to the given level. Hand-built histories pin single shares and the half-even
 * rounding, and the level tests show which recent rows are summed. Real histories are compared
 * with reference_shares, which recounts everything by brute force.
 */
#include <QtTest>

#include "engine/engine.h"
#include "engine_support.h"
#include "support/fixtures.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Five draws of seven distinct numbers: draw k holds 7k-6 .. 7k-1 and the bonus 7k.
DrawHistory five_distinct_draws()
{
    return history_of({{{1, 2, 3, 4, 5, 6}, 7},
                       {{8, 9, 10, 11, 12, 13}, 14},
                       {{15, 16, 17, 18, 19, 20}, 21},
                       {{22, 23, 24, 25, 26, 27}, 28},
                       {{29, 30, 31, 32, 33, 34}, 35}});
}

// The follow-on shares computed number by number and draw by draw over all 43 to-numbers.
FollowTable reference_shares(const DrawHistory& h)
{
    auto counts = std::make_unique<FollowTable>();
    // add credits draw d + j + 1 to from-number x at lag index j. Each main number is added by its
    // flag value, and the bonus once if it lies in 1..43, so a bonus of 0 is skipped.
    auto add = [&](int j, int x, int d) {
        for (int y = 1; y <= kNumbers; ++y)
            (*counts)[j][x][y] += h.main_flag(d + j + 1, y);
        const int b = h.bonus(d + j + 1);
        if (b >= 1 && b <= kNumbers)
            (*counts)[j][x][b] += 1;
    };
    // Main numbers of each draw are from-numbers here, and the next loop adds each draw's bonus as
    // a from-number too.
    for (int x = 1; x <= kNumbers; ++x)
        for (int d = 1; d <= h.draw_count; ++d)
            if (h.main_flag(d, x) == 1)
                for (int j = 0; j < 5; ++j)
                    add(j, x, d);
    for (int d = 1; d <= h.draw_count; ++d)
        for (int j = 0; j < 5; ++j)
            add(j, h.bonus(d), d);

    FollowTable shares{};
    for (int j = 0; j < 5; ++j)
        for (int x = 1; x <= kNumbers; ++x) {
            int total = 0;
            for (int y = 1; y <= kNumbers; ++y)
                total += (*counts)[j][x][y];
            // A row with no follow-ons divides by 1 instead of 0, which leaves all its shares 0.
            if (total == 0)
                total = 1;
            for (int y = 1; y <= kNumbers; ++y)
                shares[j][x][y] = int(round_half_even(double((*counts)[j][x][y] * 1000) / total));
        }
    return shares;
}

} // namespace

class Analysis2dTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void two_draw_shares_data();
    void two_draw_shares();
    void shares_round_half_even_data();
    void shares_round_half_even();
    void level_pairs_rows_with_lags_data();
    void level_pairs_rows_with_lags();
    void matches_draw_by_draw_count_data();
    void matches_draw_by_draw_count();
    void empty_history_gives_zeros();
    void reports_progress();
};

void Analysis2dTest::two_draw_shares_data()
{
    QTest::addColumn<int>("lag_index");
    QTest::addColumn<int>("from");
    QTest::addColumn<QList<int>>("followers"); // to-numbers with 143, all others 0

    // Each of draw 1's seven numbers is followed once by the seven numbers of draw 2, so every
    // follower gets 1000/7 = 142.86, stored as 143.
    const QList<int> draw2{8, 9, 10, 11, 12, 13, 14};
    QTest::newRow("main 1, lag 1") << 0 << 1 << draw2;
    QTest::newRow("main 6, lag 1") << 0 << 6 << draw2;
    QTest::newRow("bonus 7, lag 1") << 0 << 7 << draw2;
    // Lag 2 from draw 1 would need a draw 3, so that row is all 0. Likewise draw 2's numbers, 8 to
    // 14, have no draw after them.
    QTest::newRow("1, lag 2") << 1 << 1 << QList<int>{};
    QTest::newRow("8 has no follow-on") << 0 << 8 << QList<int>{};
    QTest::newRow("14 has no follow-on") << 0 << 14 << QList<int>{};
    QTest::newRow("never drawn") << 0 << 43 << QList<int>{};
}

void Analysis2dTest::two_draw_shares()
{
    QFETCH(int, lag_index);
    QFETCH(int, from);
    QFETCH(QList<int>, followers);

    const DrawHistory h = history_of({{{1, 2, 3, 4, 5, 6}, 7}, {{8, 9, 10, 11, 12, 13}, 14}});
    auto t = make_engine_tables();
    SilentProgress progress;
    run_2d_analysis(*t, h, 5, progress);

    for (int y = 1; y <= kNumbers; ++y)
        QCOMPARE(t->transition_permille[lag_index][from][y], followers.contains(y) ? 143 : 0);
}

void Analysis2dTest::shares_round_half_even_data()
{
    QTest::addColumn<int>("to");
    QTest::addColumn<int>("share");

    // 7 of 112 is exactly 62.5 and rounds down to the even 62. 16 of 112, from 13 appearing in
    // every follow-on draw, rounds to 143.
    QTest::newRow("7 of 112 = 62.5") << 40 << 62;
    QTest::newRow("3 of 112 = 26.79") << 41 << 27;
    QTest::newRow("16 of 112 = 142.86") << 13 << 143;
}

void Analysis2dTest::shares_round_half_even()
{
    QFETCH(int, to);
    QFETCH(int, share);

    // Number 1 is drawn in the 16 odd draws 1..31, each followed by an even draw; 40 follows it
    // 7 times and 41 three times, among 16 x 7 = 112 follow-on numbers.
    DrawHistory h;
    for (int i = 0; i < 16; ++i) {
        set_draw(h, 2 * i + 1, {1, 2, 3, 4, 5, 6}, 7);
        set_draw(h, 2 * i + 2, {i < 7 ? 40 : 10, i < 3 ? 41 : 11, 12, 13, 14, 15}, 20);
    }
    h.draw_count = find_draw_count(h);
    // find_draw_count must see all 32 draws, or the row total for 1 would not be 112.
    QCOMPARE(int(h.draw_count), 32);

    auto t = make_engine_tables();
    SilentProgress progress;
    run_2d_analysis(*t, h, 1, progress);
    QCOMPARE(t->transition_permille[0][1][to], share);
}

void Analysis2dTest::level_pairs_rows_with_lags_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<int>("from"); // a number of draw 1, put into every row of recent_draws
    QTest::addColumn<int>("last_scored"); // numbers 8..last_scored score 143, all others 0

    // Row i is paired with lag i + 1, so from draw 1 it reaches draw i + 2.
    QTest::newRow("level 1") << 1 << 1 << 14;
    QTest::newRow("level 2") << 2 << 1 << 21;
    QTest::newRow("level 3") << 3 << 1 << 28;
    QTest::newRow("level 4") << 4 << 1 << 35;
    // Level 5 would add draw 6, which the five-draw history lacks, so its scores equal level 4's.
    QTest::newRow("level 5 (lag 5 past the history)") << 5 << 1 << 35;
    QTest::newRow("level 3 from the bonus") << 3 << 7 << 28;
}

void Analysis2dTest::level_pairs_rows_with_lags()
{
    QFETCH(int, level);
    QFETCH(int, from);
    QFETCH(int, last_scored);

    auto t = make_engine_tables();
    // Every slot except index 3 is 0, so each row scores only the followers of from.
    for (auto& row : t->recent_draws) {
        row.fill(0);
        row[3] = static_cast<int16_t>(from);
    }
    SilentProgress progress;
    run_2d_analysis(*t, five_distinct_draws(), static_cast<int16_t>(level), progress);

    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->score_2d[n], (n >= 8 && n <= last_scored) ? 143 : 0);
}

void Analysis2dTest::matches_draw_by_draw_count_data()
{
    QTest::addColumn<int>("draws");
    QTest::newRow("30 draws") << 30;
    QTest::newRow("500 draws") << 500;
    // With 999 draws, reference_shares still reads draws d + j + 1 beyond the count for the last
    // draws.
    QTest::newRow("999 draws, follow-ons past 999") << 999;
}

void Analysis2dTest::matches_draw_by_draw_count()
{
    QFETCH(int, draws);
    const DrawHistory h = real_history(draws);
    QCOMPARE(int(h.draw_count), draws);

    // Run a different history first: the second call must not keep anything of it.
    auto t = make_engine_tables();
    SilentProgress progress;
    run_2d_analysis(*t, real_history(200), 5, progress);
    // Fills recent_draws the way the prediction run would for the draw after h, so score_2d can be
    // recomputed from the reference shares.
    set_recent_from_history(*t, h);
    run_2d_analysis(*t, h, 5, progress);

    const FollowTable expected = reference_shares(h);
    for (int j = 0; j < 5; ++j)
        for (int x = 1; x <= kNumbers; ++x)
            for (int y = 1; y <= kNumbers; ++y)
                if (t->transition_permille[j][x][y] != expected[j][x][y])
                    QFAIL(qPrintable(QString("lag index %1, %2 -> %3: %4, expected %5")
                                         .arg(j)
                                         .arg(x)
                                         .arg(y)
                                         .arg(t->transition_permille[j][x][y])
                                         .arg(expected[j][x][y])));

    // Each score sums, over lags 1 to 5 and the seven numbers in recent row lag - 1, that lag's
    // share from the number to n.
    for (int n = 1; n <= kNumbers; ++n) {
        int score = 0;
        for (int lag = 1; lag <= 5; ++lag)
            for (int s = 0; s < 7; ++s)
                score += expected[lag - 1][t->recent_draws[lag - 1][s]][n];
        QCOMPARE(t->score_2d[n], score);
    }
}

void Analysis2dTest::empty_history_gives_zeros()
{
    auto t = make_engine_tables();
    // recent_draws holds real numbers here, so zero scores must come from the empty tables, not
    // from empty rows.
    for (auto& row : t->recent_draws)
        row = {1, 2, 3, 4, 5, 6, 7};
    SilentProgress progress;
    run_2d_analysis(*t, DrawHistory{}, 5, progress);
    for (int j = 0; j < 5; ++j)
        for (int x = 0; x <= kNumbers; ++x)
            for (int y = 0; y <= kNumbers; ++y)
                QCOMPARE(t->transition_permille[j][x][y], 0);
    for (int n = 1; n <= kNumbers; ++n)
        QCOMPARE(t->score_2d[n], 0);
}

void Analysis2dTest::reports_progress()
{
    auto t = make_engine_tables();
    RecordingProgress progress;
    run_2d_analysis(*t, real_history(50), 3, progress);

    // The first two entries are the status and a wait of 50 for this 50-draw history. The bar
    // values then run 1 through 43.
    QCOMPARE(progress.log().size(), size_t(45));
    QCOMPARE(progress.log()[0], std::string("status:二次元解析を実行中..."));
    QCOMPARE(progress.log()[1], std::string("wait:50"));
    std::vector<int> expected;
    for (int v = 1; v <= 43; ++v)
        expected.push_back(v);
    QCOMPARE(progress.bars(), expected);
}

QTEST_APPLESS_MAIN(Analysis2dTest)
#include "test_analysis_2d.moc"
