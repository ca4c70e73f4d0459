/*
 * Checks the per-number statistics view: the graph's y mapping and rounding, the mean-interval and
 * count text, the companion rows ranked from affinity and next-draw tables with their tie order,
 * the wave segments drawn over up to 60 draws, and bonus counts. Most tests write values straight
 * into tables from make_engine_tables and call the stats functions on them. The last test instead
 * runs run_opening_analyses over a two-draw history, then checks the progress events it recorded
 * and the assembled number_view.
 */
#include <cmath>
#include <memory>

#include <QtTest>

#include "base/format.h"
#include "engine/engine.h"
#include "stats/number_stats.h"
#include "support/fixtures.h"
#include "support/recording_progress.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Copies a fixed-width row into a QList, so QCOMPARE can match it against a brace list and print
// both lists on failure.
QList<int> as_list(const std::array<int, stats::kRowCells>& row)
{
    return QList<int>(row.begin(), row.end());
}

} // namespace

class NumberStatsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void graph_y_data();
    void graph_y();
    void mean_interval_format_data();
    void mean_interval_format();
    void number_and_times_formats();
    void tie_order_in_rows();
    void shown_number_only_in_next_draw_rows();
    void segments_data();
    void segments();
    void segment_ends_and_colours();
    void bonus_counts();
    void opening_analyses_from_the_history();
};

// The rows pin y = 127 + round(25 × (w + 1)), with ties going to the even integer. For example, w
// = 0 gives 127 + 25 = 152 and w = 2 gives 127 + 75 = 202.
void NumberStatsTest::graph_y_data()
{
    QTest::addColumn<float>("w");
    QTest::addColumn<int>("y");
    QTest::newRow("0 on the centre line") << 0.0f << 152;
    QTest::newRow("largest value 2") << 2.0f << 202;
    QTest::newRow("-2") << -2.0f << 102;
    QTest::newRow("0.5: 37.5 rounds up to the even 38") << 0.5f << 165;
    QTest::newRow("-0.5: 12.5 rounds down to the even 12") << -0.5f << 139;
    QTest::newRow("1.5: 62.5 rounds down to 62") << 1.5f << 189;
    // 1.5 + 2^-23: in single precision w + 1 would round to 2.5 and give 62; the exact sum
    // lies above the half and gives 63.
    QTest::newRow("sum kept in extended precision") << std::nextafter(1.5f, 2.0f) << 190;
    QTest::newRow("just under a half") << std::nextafter(0.5f, 0.0f) << 164;
    // There is no clamping: -30 gives 127 + 25 × (-29) = -598.
    QTest::newRow("far below the graph") << -30.0f << -598;
    // NaN lands on the centre line, the same as 0.
    QTest::newRow("not a number") << std::nanf("") << 152;
}

void NumberStatsTest::graph_y()
{
    QFETCH(float, w);
    QFETCH(int, y);
    QCOMPARE(stats::graph_y(w), y);
}

void NumberStatsTest::mean_interval_format_data()
{
    // raw is read in ten-thousandths, so 75000 is 7.5. The integer part is padded to two digits
    // and is not cut at three.
    QTest::addColumn<qint64>("raw");
    QTest::addColumn<QString>("shown");
    QTest::newRow("7.5") << qint64(75000) << "07.50";
    QTest::newRow("12.125 half away from zero") << qint64(121250) << "12.13";
    // A binary double of 12.135 lies below the half; the decimal itself does not.
    QTest::newRow("12.135 from the exact decimal") << qint64(121350) << "12.14";
    QTest::newRow("12.1249") << qint64(121249) << "12.12";
    // Rounding 9.995 up carries past the decimal point, giving 10.00.
    QTest::newRow("9.995 carries into the integer") << qint64(99950) << "10.00";
    QTest::newRow("104.25 three integer digits") << qint64(1042500) << "104.25";
    QTest::newRow("0 when the cycle has no interval") << qint64(0) << "00.00";
}

void NumberStatsTest::mean_interval_format()
{
    QFETCH(qint64, raw);
    QFETCH(QString, shown);
    QCOMPARE(stats::format_mean_interval(Fixed::from_raw(raw)), shown);
}

void NumberStatsTest::number_and_times_formats()
{
    // format_00 pads to two digits, and format_times appends 回 to the count without padding.
    QCOMPARE(format_00(1), QStringLiteral("01"));
    QCOMPARE(format_00(43), QStringLiteral("43"));
    QCOMPARE(stats::format_times(52), QStringLiteral("52回"));
    QCOMPARE(stats::format_times(0), QStringLiteral("0回"));
    QCOMPARE(stats::format_times(112), QStringLiteral("112回"));
}

void NumberStatsTest::tie_order_in_rows()
{
    const auto t = make_engine_tables();
    const int n = 5;
    // Affinity row 5: 10 and 20 tie at the top, 30 and 31 tie at the bottom, the rest 50.
    for (int i = 1; i <= kNumbers; ++i)
        t->affinity[n][i] = 50;
    // Number 5's own affinity is the lowest in the row, yet 5 must still be missing from
    // affinity_worst.
    t->affinity[n][n] = -10;
    t->affinity[n][10] = t->affinity[n][20] = 120;
    t->affinity[n][30] = t->affinity[n][31] = 3;
    // Next-draw row 5: 1 and 43 tie at the top, 2 and 42 at the bottom, the rest 0.
    for (int i = 1; i <= kNumbers; ++i)
        t->transition_permille[0][n][i] = 20;
    t->transition_permille[0][n][1] = t->transition_permille[0][n][43] = 99;
    t->transition_permille[0][n][2] = t->transition_permille[0][n][42] = 0;

    const stats::Ranking aff = stats::affinity_ranking(*t, n);
    QCOMPARE(aff[43].number, int16_t(0)); // 42 companions, the last entry empty
    const stats::CompanionRows rows = stats::companion_rows(aff, stats::next_draw_ranking(*t, n));
    // Best: the higher of two equal numbers first; worst: the lower one first.
    QCOMPARE(as_list(rows.affinity_best), QList<int>({20, 10, 43, 42, 41, 40, 39, 38}));
    QCOMPARE(as_list(rows.affinity_worst), QList<int>({30, 31, 1, 2, 3, 4, 6, 7}));
    QCOMPARE(as_list(rows.next_best), QList<int>({43, 1, 41, 40, 39, 38, 37, 36}));
    QCOMPARE(as_list(rows.next_worst), QList<int>({2, 42, 3, 4, 5, 6, 7, 8}));
}

void NumberStatsTest::shown_number_only_in_next_draw_rows()
{
    const auto t = make_engine_tables();
    const int n = 17;
    // Its own entries at both extremes of both rows: the affinity rows must still leave it out.
    for (int i = 1; i <= kNumbers; ++i)
        t->affinity[n][i] = t->transition_permille[0][n][i] = 10 + i;
    // Own entries of 500 exceed all the others, which run 11 to 53, so next_best starts with 17
    // while the affinity rows skip it.
    t->affinity[n][n] = 500;
    t->transition_permille[0][n][n] = 500;
    stats::CompanionRows rows = stats::companion_rows(stats::affinity_ranking(*t, n), stats::next_draw_ranking(*t, n));
    QVERIFY(!as_list(rows.affinity_best).contains(n));
    QVERIFY(!as_list(rows.affinity_worst).contains(n));
    QCOMPARE(rows.next_best[0], n);

    // With the own entries at the bottom, affinity_worst is just 1 to 8 by their 10 + i values,
    // and next_worst starts with 17.
    t->affinity[n][n] = -10;
    t->transition_permille[0][n][n] = -500;
    rows = stats::companion_rows(stats::affinity_ranking(*t, n), stats::next_draw_ranking(*t, n));
    QCOMPARE(as_list(rows.affinity_worst), QList<int>({1, 2, 3, 4, 5, 6, 7, 8}));
    QCOMPARE(rows.next_worst[0], n);
}

void NumberStatsTest::segments_data()
{
    QTest::addColumn<int>("draw_count");
    QTest::addColumn<int>("count");
    // In these rows the count is min(60, 999 - draw_count): 939 leaves 60 segments ending at draw
    // 999, 940 leaves 59, and 999 leaves none.
    QTest::newRow("empty history") << 0 << 60;
    QTest::newRow("6 draws") << 6 << 60;
    QTest::newRow("939 draws: the last segment ends at draw 999") << 939 << 60;
    QTest::newRow("940 draws") << 940 << 59;
    QTest::newRow("998 draws") << 998 << 1;
    QTest::newRow("999 draws") << 999 << 0;
}

void NumberStatsTest::segments()
{
    QFETCH(int, draw_count);
    QFETCH(int, count);
    const auto t = make_engine_tables();
    const int n = 9;
    // Each draw's value tells which draw was read: 0.01 x (draw - draw_count).
    for (int d = 1; d <= kMaxDraws; ++d)
        for (int kind = 1; kind <= 3; ++kind)
            t->cycle_wave[kind][n][d] = 0.04f * static_cast<float>(d - draw_count);

    const std::vector<stats::Segment> segs = stats::wave_segments(*t, draw_count, stats::kBasicWave, n);
    QCOMPARE(int(segs.size()), count);
    for (int i = 0; i < count; ++i) {
        // Segments are 5 pixels wide starting at x = 51, so 60 of them span x = 51 to 351.
        QCOMPARE(segs[i].x1, 51 + 5 * i);
        QCOMPARE(segs[i].x2, 56 + 5 * i);
        const int d = draw_count + i;
        // With draw_count 0, the first segment starts on the centre line at 152.
        QCOMPARE(segs[i].y1, d == 0 ? 152 : stats::graph_y(0.04f * float(i)));
        QCOMPARE(segs[i].y2, stats::graph_y(0.04f * float(i + 1)));
        // Consecutive segments share an end point, so the wave is drawn as one unbroken line.
        if (i > 0)
            QCOMPARE(segs[i].y1, segs[i - 1].y2);
    }
    const std::vector<float> waves = stats::graph_waves(*t, draw_count, stats::kBasicWave, n);
    // graph_waves holds one value per point, which is one more than the segments, so at most 61
    // values.
    QCOMPARE(int(waves.size()), std::min(61, kMaxDraws - draw_count + 1));
    // Axis labels mark every tenth draw from draw_count across the 60-draw span.
    QCOMPARE(stats::axis_labels(draw_count),
             (std::array<int, 7>{draw_count, draw_count + 10, draw_count + 20, draw_count + 30, draw_count + 40,
                                 draw_count + 50, draw_count + 60}));
}

void NumberStatsTest::segment_ends_and_colours()
{
    const auto t = make_engine_tables();
    const int n = 3;
    const int dc = 100;
    // Unset entries stay 0 here. The basic wave starts at 0.5, giving 165, its next point at draw
    // 101 is 0, giving 152, and the last segment's end reads draw 160 at 2.0, giving 202.
    t->cycle_wave[1][n][dc] = 0.5f;
    t->cycle_wave[1][n][dc + 60] = 2.0f;
    t->cycle_wave[2][n][dc] = -0.5f;
    t->cycle_wave[3][n][dc + 1] = -2.0f;
    t->cycle_wave[1][n + 1][dc] = 1.0f; // another number's wave is not read

    auto basic = stats::wave_segments(*t, dc, stats::kBasicWave, n);
    QCOMPARE(basic.front().y1, 165);
    QCOMPARE(basic.front().y2, 152);
    QCOMPARE(basic.back().y2, 202);
    // The corrected wave reads kind 2 and the composite wave reads kind 3: -0.5 at draw 100 gives
    // 139, and -2.0 at draw 101 gives 102.
    QCOMPARE(stats::wave_segments(*t, dc, stats::kCorrectedWave, n).front().y1, 139);
    QCOMPARE(stats::wave_segments(*t, dc, stats::kCompositeWave, n).front().y2, 102);

    QCOMPARE(stats::segment_colour(stats::kBasicWave), stats::SegmentColour::Red);
    QCOMPARE(stats::segment_colour(stats::kCorrectedWave), stats::SegmentColour::Yellow);
    QCOMPARE(stats::segment_colour(stats::kCompositeWave), stats::SegmentColour::Blue);
}

void NumberStatsTest::bonus_counts()
{
    DrawHistory h = history_of(
        {{{1, 2, 3, 4, 5, 6}, 7}, {{8, 9, 10, 11, 12, 13}, 7}, {{7, 9, 10, 11, 12, 13}, 43}, {{1, 2, 3, 4, 5, 6}, 1}});
    // A record after the last entered draw is not part of the history.
    set_draw(h, 6, {1, 2, 3, 4, 5, 6}, 7);
    const stats::BonusCounts c = stats::count_bonuses(h);
    // 7 was a bonus twice. 1 and 2 also appear as main numbers, which are not counted, so 1 counts
    // once and 2 counts zero.
    QCOMPARE(int(c[7]), 2);
    QCOMPARE(int(c[43]), 1);
    QCOMPARE(int(c[1]), 1);
    QCOMPARE(int(c[2]), 0);
    // An empty history counts nothing.
    QCOMPARE(int(stats::count_bonuses(DrawHistory{})[7]), 0);
}

void NumberStatsTest::opening_analyses_from_the_history()
{
    // Two draws: 1..6 bonus 7, then 8..13 bonus 14.
    const DrawHistory h = history_of({{{1, 2, 3, 4, 5, 6}, 7}, {{8, 9, 10, 11, 12, 13}, 14}});
    const auto t = make_engine_tables();
    RecordingProgress progress;
    // Unlike the tests above, the tables here are filled by the analyses themselves from the
    // history.
    stats::run_opening_analyses(*t, h, progress);

    // The cycle analysis first, then the two-dimensional one, each with its 50 ms wait.
    QStringList order;
    for (const auto& e : progress.events) {
        // Other event kinds are skipped, so only status texts and wait lengths are compared, in
        // order.
        if (e.kind == RecordingProgress::Event::Status)
            order << QString::fromStdString(e.text);
        else if (e.kind == RecordingProgress::Event::Wait)
            order << QString::number(e.value);
    }
    QCOMPARE(order, QStringList({"周期解析を実行中...", "50", "二次元解析を実行中...", "50"}));

    const stats::BonusCounts bonus = stats::count_bonuses(h);
    const stats::NumberView v = stats::number_view(*t, h, bonus, 1, stats::kBasicWave);
    QCOMPARE(v.figures.number, QStringLiteral("01"));
    // Number 1 was never a bonus, so its count shows 0回.
    QCOMPARE(v.figures.bonus_count, QStringLiteral("0回"));
    // Affinity of 1: 2..7 with 167 each, the rest 0; after draw 1 came 8..14 with 143 each.
    QCOMPARE(as_list(v.rows.affinity_best), QList<int>({7, 6, 5, 4, 3, 2, 43, 42}));
    QCOMPARE(as_list(v.rows.affinity_worst), QList<int>({8, 9, 10, 11, 12, 13, 14, 15}));
    QCOMPARE(as_list(v.rows.next_best), QList<int>({14, 13, 12, 11, 10, 9, 8, 43}));
    QCOMPARE(as_list(v.rows.next_worst), QList<int>({1, 2, 3, 4, 5, 6, 7, 15}));
    // The axis starts at the history's draw count, 2, and a full 60 segments follow because 2 + 60
    // stays within 999.
    QCOMPARE(v.axis[0], 2);
    QCOMPARE(int(v.segments.size()), 60);
    QCOMPARE(v.colour, stats::SegmentColour::Red);
    // 14 was the bonus of draw 2, so it shows 1回.
    QCOMPARE(stats::number_view(*t, h, bonus, 14, stats::kCompositeWave).figures.bonus_count, QStringLiteral("1回"));
}

QTEST_APPLESS_MAIN(NumberStatsTest)
#include "test_number_stats.moc"
