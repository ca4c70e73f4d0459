/*
 * Checks run_branch_analysis. It sorts each draw's seven numbers, bonus included, into
 * sorted_draws by slot. Per slot and value, it learns the average change to the next draw
 * (step_change_1 with step_count_1) and to the draw after that (step_change_2 with step_count_2).
 * Each number in row 0 of recent_draws is then moved by step_change_1 of its slot, and each in row
 * 1 by step_change_2. Every prediction hands out points_for points to itself and its neighbours.
 * Tests cover the learned steps, half-even rounding, edge numbers, any history length, reused
 * tables and progress events.
 */
#include <QList>
#include <QTest>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "support/fixtures.h"
#include "support/history_rows.h"
#include "support/recording_progress.h"

using nemu::DrawHistory;
using nemu::EngineTables;
using nemu::testing::history_of;
using nemu::testing::real_history;

namespace {

using Row = std::array<int16_t, 7>;

// Row 0 is read with the one-draw steps and row 1 with the two-draw steps, slot s + 1 taking index
// s.
void set_recent(EngineTables& t, const Row& row0, const Row& row1)
{
    t.recent_draws[0] = row0;
    t.recent_draws[1] = row1;
}

void analyse(EngineTables& t, const DrawHistory& h)
{
    nemu::SilentProgress quiet;
    nemu::run_branch_analysis(t, h, quiet);
}

// Sorted numbers 1 5 12 20 28 35 40, 3 8 15 22 30 38 43 and 2 6 14 25 29 33 41; the bonus sits
// inside the sorted order, not at its end.
DrawHistory three_draws()
{
    // Each bonus lands inside the sorted order: 12 becomes slot 3 of draw 1, 38 slot 6 of draw 2
    // and 2 slot 1 of draw 3.
    return history_of({{{1, 5, 20, 28, 35, 40}, 12}, {{3, 8, 15, 22, 30, 43}, 38}, {{6, 14, 25, 29, 33, 41}, 2}});
}

// A history whose draw d has `lowest[d - 1]` as its lowest number and 37..42 above it.
DrawHistory lowest_numbers(const QList<int>& lowest)
{
    DrawHistory h;
    for (int d = 1; d <= lowest.size(); ++d)
        nemu::set_draw(h, d, {lowest[d - 1], 37, 38, 39, 40, 41}, 42);
    // The count and the per-draw number rows are worked out from the filled draws, after all of
    // them are set.
    h.draw_count = nemu::find_draw_count(h);
    nemu::rebuild_draw_numbers(h);
    return h;
}

// The points that one prediction gives: 5 for the number, one less per step away.
std::array<int32_t, 44> points_for(std::initializer_list<int> predictions)
{
    // Indexed by number from 1; index 0 stays 0.
    std::array<int32_t, 44> score{};
    for (int p : predictions)
        for (int k = -4; k <= 4; ++k)
            if (p + k >= 1 && p + k <= 43)
                score[p + k] += 5 - std::abs(k);
    return score;
}

} // namespace

class TestBranchAnalysis : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void learns_average_changes_per_slot()
    {
        auto t = nemu::make_engine_tables();
        // Both recent rows equal draw 1, and only the learned tables are checked here.
        set_recent(*t, {1, 5, 12, 20, 28, 35, 40}, {1, 5, 12, 20, 28, 35, 40});
        analyse(*t, three_draws());

        const int sorted[3][7] = {{1, 5, 12, 20, 28, 35, 40}, {3, 8, 15, 22, 30, 38, 43}, {2, 6, 14, 25, 29, 33, 41}};
        for (int d = 1; d <= 3; ++d)
            for (int s = 1; s <= 7; ++s)
                QCOMPARE(int(t->sorted_draws[s][d]), sorted[d - 1][s - 1]);

        QCOMPARE(int(t->step_change_1[1][1]), 2); // 1 -> 3
        QCOMPARE(int(t->step_change_1[1][3]), -1); // 3 -> 2
        QCOMPARE(int(t->step_change_2[1][1]), 1); // 1 -> 2
        QCOMPARE(int(t->step_change_1[7][40]), 3); // 40 -> 43
        // The third draw has no successor: nothing is learned for its values.
        QCOMPARE(int(t->step_count_1[1][2]), 0);
        // Value 3 sits in slot 1 only in draw 2, and the draw two later lies past the end.
        QCOMPARE(int(t->step_count_2[1][3]), 0);
        // Value 1 in slot 1 occurs once, in draw 1, which has both a next draw and one after it.
        QCOMPARE(int(t->step_count_1[1][1]), 1);
        QCOMPARE(int(t->step_count_2[1][1]), 1);
    }

    // Number 1 in slot 1 moves by +2 to the next draw and by +1 to the draw after it. Every other
    // recent number is 32, seen in no slot, so it stays at 32 and its points stay above 27.
    void scores_the_prediction_and_its_neighbours_data()
    {
        QTest::addColumn<int>("row0");
        QTest::addColumn<int>("row1");
        QTest::addColumn<QList<int>>("points"); // numbers 1..7
        // Row 0 uses step_change_1[1][1] = 2 and predicts 3, so 3 gets 5 points and 1, two away,
        // gets 3.
        QTest::newRow("row 0, one draw ahead: 3") << 1 << 32 << QList<int>{3, 4, 5, 4, 3, 2, 1};
        // Row 1 uses step_change_2[1][1] = 1 and predicts 2, so 6, four away, gets 1 and 7 gets 0.
        QTest::newRow("row 1, two draws ahead: 2") << 32 << 1 << QList<int>{4, 5, 4, 3, 2, 1, 0};
    }
    void scores_the_prediction_and_its_neighbours()
    {
        QFETCH(int, row0);
        QFETCH(int, row1);
        QFETCH(QList<int>, points);
        auto t = nemu::make_engine_tables();
        set_recent(*t, {static_cast<int16_t>(row0), 32, 32, 32, 32, 32, 32},
                   {static_cast<int16_t>(row1), 32, 32, 32, 32, 32, 32});
        analyse(*t, three_draws());

        for (int n = 1; n <= 7; ++n)
            QCOMPARE(t->score_branch[n], points[n - 1]);
        // The prediction near 1 reaches at most 7 and the 32s reach down only to 28, so 8..27 stay
        // 0.
        for (int n = 8; n <= 27; ++n)
            QCOMPARE(t->score_branch[n], 0);
        // Thirteen entries hold 32, six in one row and seven in the other. Each predicts 32 itself
        // and gives it 5, and 28, four away, gets 1 from each.
        QCOMPARE(t->score_branch[32], 13 * 5);
        QCOMPARE(t->score_branch[28], 13 * 1);
    }

    void scores_near_the_edges_data()
    {
        QTest::addColumn<int>("number");
        QTest::newRow("43") << 43;
        QTest::newRow("1") << 1;
        QTest::newRow("2") << 2;
    }
    // After a single draw every number predicts itself; the bonus slot of row 0 carries the
    // number under test, all other slots a number far from it.
    void scores_near_the_edges()
    {
        QFETCH(int, number);
        auto t = nemu::make_engine_tables();
        // far lies well away from the number under test, so its points sit apart from that
        // number's.
        const auto far = static_cast<int16_t>(number > 20 ? 10 : 32);
        const auto v = static_cast<int16_t>(number);
        // Six far entries in row 0 and seven in row 1 make 13, the factor used below.
        set_recent(*t, {far, far, far, far, far, far, v}, {far, far, far, far, far, far, far});
        analyse(*t, history_of({{{1, 2, 3, 4, 5, 6}, 7}}));

        // points_for drops neighbours outside 1..43, which is how the analysis must treat 1, 2 and
        // 43.
        auto expected = points_for({number});
        const auto rest = points_for({far});
        for (int n = 1; n <= 43; ++n)
            expected[n] += 13 * rest[n];
        // The whole array is compared, index 0 included.
        QVERIFY(t->score_branch == expected);
    }

    void rounds_averages_half_to_even_data()
    {
        QTest::addColumn<QList<int>>("lowest"); // slot 1 of draws 1, 2, ...
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("average");
        // Slot 1 runs 1, 3, 1, 4, so value 1 moves by +2 and +3. The average 2.5 rounds to the
        // even 2.
        QTest::newRow("2.5 gives 2") << QList<int>{1, 3, 1, 4} << 1 << 2;
        QTest::newRow("3.5 gives 4") << QList<int>{1, 4, 1, 5} << 1 << 4;
        // Value 5 moves by -2 and -3, and -2.5 rounds to the even -2.
        QTest::newRow("-2.5 gives -2") << QList<int>{5, 3, 5, 2} << 5 << -2;
        QTest::newRow("-3.5 gives -4") << QList<int>{5, 2, 5, 1} << 5 << -4;
        // Changes +1, +1 and +2 average 4 / 3, which rounds to 1.
        QTest::newRow("1.33 gives 1") << QList<int>{1, 2, 1, 2, 1, 3} << 1 << 1;
        // 20 never occurs in slot 1, so its average change stays 0.
        QTest::newRow("never seen stays") << QList<int>{1, 3, 1, 4} << 20 << 0;
    }
    void rounds_averages_half_to_even()
    {
        QFETCH(QList<int>, lowest);
        QFETCH(int, value);
        QFETCH(int, average);
        auto t = nemu::make_engine_tables();
        const auto v = static_cast<int16_t>(value);
        set_recent(*t, {v, 37, 38, 39, 40, 41, 42}, {v, 37, 38, 39, 40, 41, 42});
        analyse(*t, lowest_numbers(lowest));
        QCOMPARE(int(t->step_change_1[1][value]), average);
        // The prediction of row 0, slot 0 is the value moved by its average.
        QVERIFY(t->score_branch[value + average] >= 5);

        // The scores alone, without the step tables, come out the same.
        auto scores = nemu::make_engine_tables();
        // Scores mode gets the same recent rows but new step tables, and only score_branch is
        // compared.
        scores->recent_draws = t->recent_draws;
        nemu::SilentProgress quiet;
        nemu::run_branch_analysis(*scores, lowest_numbers(lowest), quiet, nemu::TableScope::Scores);
        QVERIFY(scores->score_branch == t->score_branch);
    }

    void single_draw_predicts_each_number_itself()
    {
        auto t = nemu::make_engine_tables();
        set_recent(*t, {3, 10, 17, 24, 31, 38, 43}, {8, 9, 10, 11, 12, 13, 14});
        analyse(*t, history_of({{{1, 2, 3, 4, 5, 6}, 7}}));
        // Nothing follows the only draw, so nothing is learned and every change stays 0.
        for (int s = 1; s <= 7; ++s)
            for (int v = 1; v <= 43; ++v) {
                QCOMPARE(int(t->step_change_1[s][v]), 0);
                QCOMPARE(int(t->step_change_2[s][v]), 0);
            }
        // 10 appears in both rows and so is counted twice.
        const auto expected = points_for({3, 10, 17, 24, 31, 38, 43, 8, 9, 10, 11, 12, 13, 14});
        for (int n = 1; n <= 43; ++n)
            QCOMPARE(t->score_branch[n], expected[n]);
    }

    // Any history length: every prediction stays a number, so the 14 predictions hand out
    // at most 14 x 25 points and no score leaves 0..70.
    void histories_of_any_length_data() { nemu::testing::add_history_length_rows(); }
    void histories_of_any_length()
    {
        QFETCH(int, draws);
        const DrawHistory h = nemu::testing::history_of_length(draws);
        QCOMPARE(int(h.draw_count), draws);
        const DrawHistory recent = real_history(2);
        auto t = nemu::make_engine_tables();
        // Row 0 takes the later draw 2 of the real history and row 1 takes draw 1; draw_numbers is
        // indexed by slot 1..7.
        for (int row = 0; row < 2; ++row)
            for (int s = 1; s <= 7; ++s)
                t->recent_draws[row][s - 1] = recent.draw_numbers[2 - row][s];
        analyse(*t, h);

        int total = 0;
        for (int n = 1; n <= 43; ++n) {
            // 70 is all 14 predictions giving their 5 points to one number.
            QVERIFY(t->score_branch[n] >= 0 && t->score_branch[n] <= 70);
            total += t->score_branch[n];
        }
        // A prediction away from the edges hands out 5 + 2 x (4 + 3 + 2 + 1) = 25 points. At 1 or
        // 43 only 15 of them stay inside 1..43, which gives the lower bound.
        QVERIFY(total >= 14 * 15 && total <= 14 * 25);
        for (int s = 1; s <= 7; ++s)
            for (int v = 1; v <= 43; ++v) {
                // No learned change may move its value out of 1..43.
                QVERIFY(v + t->step_change_1[s][v] >= 1 && v + t->step_change_1[s][v] <= 43);
                QVERIFY(v + t->step_change_2[s][v] >= 1 && v + t->step_change_2[s][v] <= 43);
            }
    }

    void second_call_matches_a_fresh_one()
    {
        const Row row0{1, 5, 12, 20, 28, 35, 40};
        const Row row1{3, 8, 15, 22, 30, 38, 43};
        auto fresh = nemu::make_engine_tables();
        set_recent(*fresh, row0, row1);
        analyse(*fresh, three_draws());

        auto t = nemu::make_engine_tables();
        set_recent(*t, row0, row1);
        // The 999-draw run fills every table first, and the shorter run after it must leave no
        // trace of it.
        analyse(*t, real_history(999));
        analyse(*t, three_draws());
        QVERIFY(t->step_change_1 == fresh->step_change_1);
        QVERIFY(t->step_count_1 == fresh->step_count_1);
        QVERIFY(t->step_change_2 == fresh->step_change_2);
        QVERIFY(t->step_count_2 == fresh->step_count_2);
        QVERIFY(t->score_branch == fresh->score_branch);
    }

#ifdef NDEBUG
    // Debug builds assert on a number outside 1..43; otherwise such a slot predicts nothing.
    void recent_number_out_of_range_predicts_nothing()
    {
        auto t = nemu::make_engine_tables();
        // 0, 44 and -1 lie outside 1..43. 20 in row 1 never occurs in slot 7 of the three draws,
        // so it predicts itself.
        set_recent(*t, {0, 44, -1, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 20});
        analyse(*t, three_draws());
        const auto expected = points_for({20});
        QVERIFY(t->score_branch == expected);
    }
#endif

    void reports_progress()
    {
        auto t = nemu::make_engine_tables();
        set_recent(*t, {1, 5, 12, 20, 28, 35, 40}, {1, 5, 12, 20, 28, 35, 40});
        nemu::testing::RecordingProgress progress;
        nemu::run_branch_analysis(*t, three_draws(), progress);

        using Event = nemu::testing::RecordingProgress::Event;
        // A status, a wait of 50 and one bar per number, 1..43.
        QCOMPARE(progress.events.size(), size_t(2 + 43));
        QCOMPARE(progress.events[0].kind, Event::Status);
        QCOMPARE(QString::fromStdString(progress.events[0].text), QStringLiteral("分岐予測解析を実行中..."));
        QCOMPARE(progress.events[1].kind, Event::Wait);
        QCOMPARE(progress.events[1].value, 50);
        std::vector<int> expected(43);
        for (int i = 0; i < 43; ++i)
            expected[i] = i + 1;
        QVERIFY(progress.bars() == expected);
    }
};

QTEST_APPLESS_MAIN(TestBranchAnalysis)
#include "test_branch_analysis.moc"
