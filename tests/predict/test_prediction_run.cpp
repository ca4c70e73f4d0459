// The prediction run without windows: the rows for a target, the checks of the boxes, the order
// of the engine's calls and the values it hands them.

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QtTest>

#include "base/format.h"
#include "engine/engine.h"
#include "predict/prediction_run.h"
#include "support/fixtures.h"
#include "support/recording_progress.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// Built once on the first call as a function-local static and shared by every test as a const
// reference, so no test can alter the history another test reads. With these 450 draws, target
// index 0 is draw 450 and each further index is one draw later.
const DrawHistory& history_450()
{
    static const DrawHistory h = real_history(450);
    return h;
}

// Settings with the rows the window shows for its target.
PredictionSettings settings_for(const DrawHistory& h, int target_index = 0)
{
    // The rows are copied from recent_rows, so a run sees the same box texts the window would show
    // for this target.
    PredictionSettings s;
    s.com_yosou = target_index;
    s.rows = recent_rows(h, target_index).boxes;
    return s;
}

// Texts and waits in one log with the hooks' entries; bar values left out.
class LoggingProgress final : public Progress {
public:
    explicit LoggingProgress(std::vector<std::string>& log)
        : log_(log)
    {}
    void set_status(const std::string& text) override { log_.push_back(text); }
    // Bar values are dropped so the log holds only texts and waits that can be compared exactly.
    void set_bar(int) override {}
    void wait(int ms) override { log_.push_back("wait " + std::to_string(ms)); }

private:
    std::vector<std::string>& log_;
};

// Copies rank_table[row][2] without element 0, because numbers are indexed from 1. Row 1 is the
// ranking that follows switch 0 alone, row 3 is the ranking kept when only switch 1 is on, and row
// 5 is the total ranking.
std::vector<int> ranked_numbers(const EngineTables& t, int row)
{
    return {t.rank_table[row][2].begin() + 1, t.rank_table[row][2].end()};
}

// What a prediction writes; equal before and after a refused run.
void compare_tables(const EngineTables& a, const EngineTables& b)
{
    QVERIFY(a.recent_draws == b.recent_draws);
    QVERIFY(a.group_bounds == b.group_bounds);
    QVERIFY(a.rank_table == b.rank_table);
    QVERIFY(a.rank_input == b.rank_input);
    QCOMPARE(a.target_draw, b.target_draw);
    QVERIFY(a.combo_bounds == b.combo_bounds);
    QVERIFY(a.score_2d == b.score_2d && a.score_2dw == b.score_2dw);
    QVERIFY(a.score_cycle == b.score_cycle && a.score_branch == b.score_branch);
    QVERIFY(a.total_points == b.total_points);
    QVERIFY(a.affinity == b.affinity);
    QVERIFY(a.generated_combos == b.generated_combos);
    QVERIFY(a.combo_table == b.combo_table);
}

} // namespace

// Each private slot is one test, and each slot ending in _data supplies the rows for the slot of
// the same name without the suffix.
class PredictionRunTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Row i shows draw target - 1 - i. For example, index 2 targets draw 452, so the rows show 451
    // down to 447; 451 is not entered yet, so only rows 1 to 4 are filled.
    void rows_for_a_target_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("filled"); // rows that show their draw
        QTest::newRow("last entered draw") << 0 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("next draw") << 1 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("draw 452") << 2 << QList<int>{1, 2, 3, 4};
        QTest::newRow("draw 455") << 5 << QList<int>{4};
        QTest::newRow("draw 456") << 6 << QList<int>{};
        QTest::newRow("draw 999") << 549 << QList<int>{};
    }
    void rows_for_a_target()
    {
        QFETCH(int, index);
        QFETCH(QList<int>, filled);
        const DrawHistory& h = history_450();
        const RecentRows r = recent_rows(h, index);
        for (int i = 0; i < 5; ++i) {
            // Worked example: index 0, row 0 gives d = 450 + 0 - 1 - 0 = 449.
            const int d = 450 + index - 1 - i;
            QCOMPARE(r.draws[i], d);
            QCOMPARE(recent_row_label(r.draws[i]), format_000(d));
            // draw_numbers entries start at 1, so box s shows entry s + 1 and box 6 shows entry 7.
            // Boxes of a draw not yet entered must be empty strings.
            for (int s = 0; s < 7; ++s)
                QCOMPARE(r.boxes[i][s], filled.contains(i) ? format_00(h.draw_numbers[d][s + 1]) : QString());
        }
        if (index == 0) // two digits, the bonus in the last box
            QCOMPARE(r.boxes[0][6], format_00(h.draw_numbers[449][7]));
    }

    // Target index 0 on three draws makes row 0 draw 2, row 1 draw 1, and rows 2 to 4 draws 0, -1
    // and -2.
    void rows_of_a_short_or_damaged_history()
    {
        // Three draws, the second recorded with only five numbers.
        DrawHistory h =
            history_of({{{1, 2, 3, 4, 5, 6}, 7}, {{8, 9, 10, 11, 12, 12}, 13}, {{20, 21, 22, 23, 24, 25}, 26}});
        // Cast because draw_count is int16_t and QCOMPARE needs both sides to have the same type.
        QCOMPARE(h.draw_count, int16_t(3));
        const RecentRows r = recent_rows(h, 0);
        // The repeated 12 leaves the second draw with five distinct numbers. Its sixth box comes
        // out empty while the bonus 13 stays in the last box.
        QCOMPARE(r.boxes[0], (std::array<QString, 7>{"08", "09", "10", "11", "12", "", "13"}));
        QCOMPARE(r.boxes[1], (std::array<QString, 7>{"01", "02", "03", "04", "05", "06", "07"}));
        for (int i = 2; i < 5; ++i) {
            QCOMPARE(r.boxes[i], (std::array<QString, 7>{}));
            QCOMPARE(recent_row_label(r.draws[i]), QString()); // draws 0, -1, -2
        }
        // Draw 1 gets a three-digit label, while draws at or below 0 get an empty one.
        QCOMPARE(recent_row_label(r.draws[1]), QStringLiteral("001"));
    }

    // A box is accepted only for values 1 to 43 (44 is refused). Surrounding blanks are ignored,
    // and decimals round half to even: 2.5 gives 2 and 3.5 gives 4.
    void box_checks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value"); // 0: refused
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("zero") << "0" << 0;
        QTest::newRow("two zeros") << "00" << 0;
        QTest::newRow("leading zero") << "07" << 7;
        QTest::newRow("44") << "44" << 0;
        QTest::newRow("letter") << "a" << 0;
        QTest::newRow("minus") << "-1" << 0;
        QTest::newRow("blank") << " " << 0;
        QTest::newRow("leading blank") << " 7" << 7;
        QTest::newRow("trailing blank") << "7 " << 7;
        QTest::newRow("lowest") << "1" << 1;
        QTest::newRow("highest") << "43" << 43;
        QTest::newRow("half to even down") << "2.5" << 2;
        QTest::newRow("half to even up") << "3.5" << 4;
    }
    // A first good run fills the tables, so the snapshot holds real values; a refused run must
    // leave every one of them unchanged.
    void box_checks()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        SilentProgress silent;
        QVERIFY(run_prediction(*t, h, settings_for(h), silent).run_error == RunError::None);
        const auto before = std::make_unique<EngineTables>(*t);

        PredictionSettings s = settings_for(h);
        // Only row 2, box 3 is altered, so an accepted value must appear at recent_draws[2][3].
        s.rows[2][3] = text;
        RecordingProgress progress;
        int hooks_called = 0;
        // The first callable takes no argument and the second takes an int16_t mode, matching the
        // started and generated hooks used in steps_in_order.
        const PredictionHooks hooks{[&] { ++hooks_called; }, [&](int16_t) { ++hooks_called; }};
        const PredictionResult r = run_prediction(*t, h, s, progress, hooks);
        if (value == 0) {
            QVERIFY(r.run_error == RunError::InvalidData);
            QCOMPARE(run_error_message(r.run_error), QStringLiteral("入力したデータが不正です。"));
            // A refusal happens before anything starts: no hook is called, no progress event is
            // recorded and no table is written.
            QCOMPARE(hooks_called, 0);
            QVERIFY(progress.events.empty());
            compare_tables(*t, *before);
        } else {
            QVERIFY(r.run_error == RunError::None);
            // An accepted run calls each of the two hooks exactly once.
            QCOMPARE(hooks_called, 2);
            QCOMPARE(t->recent_draws[2][3], int16_t(value));
        }
    }

    // A target that stands for no draw: an empty history's draw 0, or an item past 999 after the
    // draw count grew while the window was open.
    void target_outside_the_draws()
    {
        // Every box holds a valid number, so the refusal can only come from the target. On an
        // empty history, index 0 stands for draw 0.
        DrawHistory empty;
        rebuild_draw_numbers(empty);
        PredictionSettings s;
        for (auto& row : s.rows)
            row = {"1", "2", "3", "4", "5", "6", "7"};
        auto t = make_engine_tables();
        SilentProgress silent;
        QVERIFY(run_prediction(*t, empty, s, silent).run_error == RunError::InvalidData);
        // target_draw reads 0 after the refused run.
        QCOMPARE(t->target_draw, int16_t(0));

        const DrawHistory& h = history_450();
        // With 450 draws, index 550 would be draw 1000 and is refused, while index 549 is draw
        // 999, the last one accepted.
        s.com_yosou = target_item_count(h); // draw 1000
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::InvalidData);
        s.com_yosou = target_item_count(h) - 1; // draw 999
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::None);
        QCOMPARE(t->target_draw, int16_t(999));
    }

    // The boxes are checked one by one: a number repeated within a row, or a row out of order, is
    // stored exactly as typed.
    void same_number_twice_in_a_row_is_taken_as_it_is()
    {
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        PredictionSettings s = settings_for(h);
        s.rows[1][0] = QStringLiteral("7");
        s.rows[1][1] = QStringLiteral("7");
        s.rows[1][6] = QStringLiteral("3"); // not sorted either
        SilentProgress progress;
        QVERIFY(run_prediction(*t, h, s, progress).run_error == RunError::None);
        QCOMPARE(t->recent_draws[1][0], int16_t(7));
        QCOMPARE(t->recent_draws[1][1], int16_t(7));
        QCOMPARE(t->recent_draws[1][6], int16_t(3));
    }

    // With every switch off, the run reports NoAlgorithm. ok() is false, error() returns the same
    // message, nothing is reported to progress and the tables stay as they were.
    void no_analysis_switched_on()
    {
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        const auto before = std::make_unique<EngineTables>(*t);
        PredictionSettings s = settings_for(h);
        s.chk_sw = {false, false, false, false};
        RecordingProgress progress;
        PredictionResult r = run_prediction(*t, h, s, progress);
        QVERIFY(r.run_error == RunError::NoAlgorithm);
        QCOMPARE(run_error_message(r.run_error), QStringLiteral("すべてのアルゴリズムにチェックが入ってません"));
        QVERIFY(!r.ok());
        QCOMPARE(r.error(), run_error_message(r.run_error));
        QVERIFY(progress.events.empty());
        compare_tables(*t, *before);

        // The boxes are checked first.
        s.rows[4][6] = QString();
        // The same progress object is reused here; its events were checked before this call.
        r = run_prediction(*t, h, s, progress);
        QVERIFY(r.run_error == RunError::InvalidData);
    }

    // The run calls started first. A 50 ms wait comes before each analysis status and once more
    // after the last one, and generated comes last with the chosen mode. The analyses run in the
    // order 2D, cycle, 2DW, branch.
    void steps_in_order()
    {
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        std::vector<std::string> log;
        LoggingProgress progress(log);
        PredictionHooks hooks;
        hooks.started = [&] { log.push_back("started"); };
        hooks.generated = [&](int16_t mode) {
            log.push_back("generated " + std::to_string(mode));
            // The tables hold the new prediction by now.
            QCOMPARE(t->target_draw, int16_t(451));
            // A non-zero entry shows the combinations are already written when the generated hook
            // runs.
            QVERIFY(t->combo_table[1][1][1] > 0);
        };
        PredictionSettings s = settings_for(h, 1);
        // com_kumi 1 comes back both as r.mode and as the argument of the generated hook.
        s.com_kumi = 1;
        const PredictionResult r = run_prediction(*t, h, s, progress, hooks);
        QVERIFY(r.run_error == RunError::None);
        QCOMPARE(r.mode, int16_t(1));
        const std::vector<std::string> expected{"started",
                                                "wait 50",
                                                "二次元解析を実行中...",
                                                "wait 50",
                                                "周期解析を実行中...",
                                                "wait 50",
                                                "二次元Ｗ解析を実行中...",
                                                "wait 50",
                                                "分岐予測解析を実行中...",
                                                "wait 50",
                                                "generated 1"};
        QCOMPARE(log, expected);
    }

    // Each analysis receives the argument its list stands for.
    void analysis_arguments()
    {
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        // Index 3 targets draw 453, so rows 0 and 1 stand for draws 452 and 451, which are not
        // entered and must be typed.
        PredictionSettings s = settings_for(h, 3);
        s.rows[0] = {"1", "12", "23", "34", "40", "43", "5"}; // draws 452 and 451, typed in
        s.rows[1] = {"2", "3", "17", "21", "30", "38", "9"};
        // Worked mapping from the assertions below: com_ken1 0 gives the 2D argument 1, com_ken2 2
        // gives the 2DW argument 5, and com_nami 0 gives the cycle argument 1, which is passed
        // with the target 453.
        s.com_ken1 = 0;
        s.com_ken2 = 2;
        s.com_nami = 0;
        SilentProgress silent;
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::None);
        QCOMPARE(t->target_draw, int16_t(453));
        QCOMPARE(t->recent_draws[0], (std::array<int16_t, 7>{1, 12, 23, 34, 40, 43, 5}));

        auto direct = make_engine_tables();
        // Only recent_draws is copied, so the direct calls read the same typed rows as the run.
        // They are made in the run's own order.
        direct->recent_draws = t->recent_draws;
        run_2d_analysis(*direct, h, 1, silent);
        run_cycle_analysis(*direct, h, 1, 453, silent);
        run_2dw_analysis(*direct, h, 5, silent);
        run_branch_analysis(*direct, h, silent);
        QVERIFY(direct->score_2d == t->score_2d);
        QVERIFY(direct->score_cycle == t->score_cycle);
        QVERIFY(direct->score_2dw == t->score_2dw);
        QVERIFY(direct->score_branch == t->score_branch);
    }

    // group_bounds holds one pair per analysis, in the order 2D, 2DW, cycle, branch, with defaults
    // of 9 and 35. For example, item 4 of com_up2 sets the 2DW first bound to 13, and item 0 of
    // com_down1 sets the 2D second bound to 39. combo_bounds defaults to 11 and 33.
    void bounds_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<int>("index");
        QTest::addColumn<QList<int>>("group_bounds");
        QTest::addColumn<QList<int>>("combo_bounds");
        const QList<int> defaults{9, 35, 9, 35, 9, 35, 9, 35};
        QTest::newRow("defaults") << "" << 0 << defaults << QList<int>{11, 33};
        QTest::newRow("cycle upper 5") << "com_up3" << 4 << QList<int>{9, 35, 9, 35, 13, 35, 9, 35}
                                       << QList<int>{11, 33};
        QTest::newRow("2DW upper 5") << "com_up2" << 4 << QList<int>{9, 35, 13, 35, 9, 35, 9, 35} << QList<int>{11, 33};
        QTest::newRow("2D upper 1") << "com_up1" << 0 << QList<int>{5, 35, 9, 35, 9, 35, 9, 35} << QList<int>{11, 33};
        QTest::newRow("2D lower 1") << "com_down1" << 0 << QList<int>{9, 39, 9, 35, 9, 35, 9, 35} << QList<int>{11, 33};
        QTest::newRow("branch lower 5") << "com_down4" << 4 << QList<int>{9, 35, 9, 35, 9, 35, 9, 31}
                                        << QList<int>{11, 33};
        QTest::newRow("combination upper 5") << "com_up" << 4 << defaults << QList<int>{15, 33};
        QTest::newRow("combination lower 1") << "com_down" << 0 << defaults << QList<int>{11, 37};
    }
    void bounds()
    {
        QFETCH(QString, list);
        QFETCH(int, index);
        QFETCH(QList<int>, group_bounds);
        QFETCH(QList<int>, combo_bounds);
        const DrawHistory& h = history_450();
        PredictionSettings s = settings_for(h);
        // The map holds pointers into s, so writing through at() changes that setting; an unknown
        // name would throw. The "defaults" row has an empty name and changes nothing.
        const std::map<QString, int*> field{
            {"com_up1", &s.com_up1},     {"com_up2", &s.com_up2}, {"com_up3", &s.com_up3},  {"com_down1", &s.com_down1},
            {"com_down4", &s.com_down4}, {"com_up", &s.com_up},   {"com_down", &s.com_down}};
        if (!list.isEmpty())
            *field.at(list) = index;
        auto t = make_engine_tables();
        SilentProgress silent;
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::None);
        QCOMPARE(QList<int>(t->group_bounds.begin(), t->group_bounds.end()), group_bounds);
        QCOMPARE((QList<int>{t->combo_bounds[0], t->combo_bounds[1]}), combo_bounds);
        // Changing bounds does not move the target: index 0 is still draw 450.
        QCOMPARE(t->target_draw, int16_t(450));
    }

    // A first run with all four switches fills every rank row, so zeros afterwards show that the
    // second run cleared the rows of the analyses that were switched off.
    void only_the_cycle_analysis()
    {
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        PredictionSettings s = settings_for(h);
        SilentProgress silent;
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::None); // all four first
        s.chk_sw = {false, true, false, false};
        const PredictionResult r = run_prediction(*t, h, s, silent);
        QVERIFY(r.run_error == RunError::None);
        // The result echoes back the switches the run used.
        QCOMPARE(r.switches, (std::array<bool, 4>{false, true, false, false}));
        for (int k : {1, 2, 4})
            for (int p = 1; p <= kNumbers; ++p)
                QVERIFY2(t->rank_table[k][1][p] == 0 && t->rank_table[k][2][p] == 0, qPrintable(QString::number(k)));
        // The cycle ranking must hold no 0, so every place in it is filled.
        const std::vector<int> cycle = ranked_numbers(*t, 3);
        QVERIFY(std::find(cycle.begin(), cycle.end(), 0) == cycle.end());
    }

    void total_ranking_follows_the_only_analysis()
    {
        const DrawHistory& h = history_450();
        auto t = make_engine_tables();
        PredictionSettings s = settings_for(h);
        SilentProgress silent;
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::None);
        // With all four switches on, the total ranking differs from row 1. With only switch 0 on,
        // it must equal row 1.
        QVERIFY(ranked_numbers(*t, 5) != ranked_numbers(*t, 1)); // the four together rank differently
        s.chk_sw = {true, false, false, false};
        QVERIFY(run_prediction(*t, h, s, silent).run_error == RunError::None);
        QCOMPARE(ranked_numbers(*t, 5), ranked_numbers(*t, 1));
    }

    // A pass that writes only what the ranking and the combinations read gives the scores, the
    // rankings and the combinations of a full pass, on tables that a pass over another history
    // left behind.
    void scores_alone_give_the_same_prediction_data()
    {
        // The rows cover long histories, short ones of 1, 6 and 30 draws, later targets, and every
        // wave and mode value.
        QTest::addColumn<int>("draws");
        QTest::addColumn<int>("target_index");
        QTest::addColumn<int>("level_2d"); // com_ken1
        QTest::addColumn<int>("level_2dw"); // com_ken2
        QTest::addColumn<int>("wave"); // com_nami
        QTest::addColumn<int>("mode"); // com_kumi
        QTest::newRow("450 draws, defaults") << 450 << 0 << 2 << 1 << 2 << 0;
        QTest::newRow("999 draws, basic wave, affinity") << 999 << 0 << 4 << 2 << 0 << 1;
        QTest::newRow("900 draws, corrected wave, a later target") << 900 << 7 << 0 << 0 << 1 << 0;
        QTest::newRow("30 draws, deepest levels") << 30 << 0 << 4 << 2 << 2 << 0;
        QTest::newRow("6 draws, affinity") << 6 << 0 << 1 << 2 << 2 << 1;
        QTest::newRow("1 draw, a later target") << 1 << 3 << 2 << 1 << 0 << 0;
    }
    void scores_alone_give_the_same_prediction()
    {
        QFETCH(int, draws);
        QFETCH(int, target_index);
        const DrawHistory h = history_of_length(draws);
        PredictionSettings s = settings_for(h, target_index);
        // Rows for draws not entered yet are typed in.
        const std::array<QString, 7> typed{"03", "11", "19", "27", "35", "42", "07"};
        // Only empty boxes are filled, so entered draws keep their real numbers and every row
        // passes the box check.
        for (auto& row : s.rows)
            for (int box = 0; box < 7; ++box)
                if (row[box].isEmpty())
                    row[box] = typed[box];
        QFETCH(int, level_2d);
        QFETCH(int, level_2dw);
        QFETCH(int, wave);
        QFETCH(int, mode);
        s.com_ken1 = level_2d;
        s.com_ken2 = level_2dw;
        s.com_nami = wave;
        s.com_kumi = mode;
        SilentProgress silent;
        // The full run starts from fresh tables and serves as the reference.
        auto full = make_engine_tables();
        QVERIFY(run_prediction(*full, h, s, silent).ok());

        auto scores = make_engine_tables();
        const DrawHistory other = history_of_length(700);
        // The empty braces are default hooks. This first scores-only run leaves the tables holding
        // values from a 700-draw history, which the next run must not depend on.
        QVERIFY(run_prediction(*scores, other, settings_for(other), silent, {}, TableScope::Scores).ok());
        // Resets the random source so random state left by the 700-draw run cannot change the
        // generated combinations.
        scores->random = RandomSource{};
        QVERIFY(run_prediction(*scores, h, s, silent, {}, TableScope::Scores).ok());
        QVERIFY(scores->score_2d == full->score_2d && scores->score_2dw == full->score_2dw);
        QVERIFY(scores->score_cycle == full->score_cycle && scores->score_branch == full->score_branch);
        QVERIFY(scores->rank_table == full->rank_table && scores->total_points == full->total_points);
        QVERIFY(scores->generated_combos == full->generated_combos && scores->combo_table == full->combo_table);
    }
};

// Builds main without a GUI application, because no window is used.
QTEST_GUILESS_MAIN(PredictionRunTest)
#include "test_prediction_run.moc"
