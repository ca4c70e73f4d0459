// The backtest: each target's prediction is the settings window's prediction from the draws
// before the target, scored against the target, the same whatever the workers and their order.

#include <algorithm>
#include <atomic>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include <QtTest>

#include "base/format.h"
#include "engine/engine.h"
#include "history/draw_csv.h"
#include "predict/backtest.h"

using namespace nemu;

Q_DECLARE_METATYPE(nemu::BacktestInputError)
Q_DECLARE_METATYPE(nemu::Verdict)

namespace {

// The real draws 1..count.
std::vector<RealDraw> real_draws(int count = 300)
{
    static const CsvReadResult csv = read_draw_csv_file(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
    return {csv.draws.begin(), csv.draws.begin() + std::min<std::size_t>(count, csv.draws.size())};
}

// The settings window's prediction of the draw after `h`, made by hand on fresh tables: the
// second target item, the rows as the window fills them, `typed` for the last rows, which it
// leaves empty.
std::unique_ptr<EngineTables> window_prediction(const DrawHistory& h, const std::vector<RealDraw>& typed = {})
{
    PredictionSettings s;
    s.com_yosou = 1;
    s.rows = recent_rows(h, 1).boxes;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        for (int slot = 0; slot < 6; ++slot)
            s.rows[5 - typed.size() + i][slot] = format_00(typed[i].main[slot]);
        s.rows[5 - typed.size() + i][6] = format_00(typed[i].bonus);
    }
    auto t = make_engine_tables();
    SilentProgress progress;
    if (run_prediction(*t, h, s, progress).run_error != RunError::None)
        return nullptr;
    return t;
}

// Records 1..n hold draws first .. first + n - 1 of the list (draw d at index d - 1).
DrawHistory history_of_draws(const std::vector<RealDraw>& draws, int first, int n)
{
    DrawHistory h;
    for (int r = 1; r <= n; ++r)
        set_draw(h, r, draws[first + r - 2].main, draws[first + r - 2].bonus);
    h.draw_count = static_cast<int16_t>(n);
    h.first_draw = first;
    rebuild_draw_numbers(h);
    return h;
}

bool same_prediction(const EngineTables& a, const EngineTables& b)
{
    return a.rank_table == b.rank_table && a.combo_table == b.combo_table && a.total_points == b.total_points;
}

std::array<int, 6> first_combination(const EngineTables& t)
{
    std::array<int, 6> c{};
    for (int s = 0; s < 6; ++s)
        c[s] = t.combo_table[1][1][s + 1];
    return c;
}

// A number 1..43 that is not among `used`.
int other_number(std::initializer_list<int> used, const std::array<int, 6>& also)
{
    for (int n = 1; n <= kNumbers; ++n)
        if (std::find(used.begin(), used.end(), n) == used.end() &&
            std::find(also.begin(), also.end(), n) == also.end())
            return n;
    return 0;
}

BacktestRequest request(int first, int last, int window = kDefaultBacktestWindow)
{
    BacktestRequest r;
    r.targets = {first, last};
    r.window = window;
    return r;
}

} // namespace

class BacktestTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The prediction for T is the window's, from the W draws just before T as records 1..W (all
    // draws before T when there are fewer); with W below 5 the rows the window leaves empty hold
    // the draws before the history.
    void prediction_is_the_windows_data()
    {
        QTest::addColumn<int>("target");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("first"); // first draw the prediction sees
        QTest::newRow("W draws before T") << 250 << 100 << 150;
        QTest::newRow("fewer draws than W") << 150 << 900 << 1;
        QTest::newRow("W = 1") << 130 << 1 << 129;
    }
    void prediction_is_the_windows()
    {
        QFETCH(int, target);
        QFETCH(int, window);
        QFETCH(int, first);
        const std::vector<RealDraw> draws = real_draws();
        const int n = target - first;
        const DrawHistory h = history_of_draws(draws, first, n);
        std::vector<RealDraw> typed; // the rows before the history, the nearest first
        for (int d = first - 1; d >= target - 5; --d)
            typed.push_back(draws[d - 1]);
        const auto expected = window_prediction(h, typed);
        QVERIFY(expected);

        auto t = make_engine_tables();
        DrawHistory scratch;
        fill_backtest_history(scratch, draws, 290, 280); // a longer history leaves nothing behind
        const BacktestTarget r = run_backtest_target(*t, scratch, draws, target, window, PredictionSettings{});
        QVERIFY(same_prediction(*t, *expected));
        QCOMPARE(t->target_draw, n + 1);
        QCOMPARE(scratch.first_draw, first);
        QVERIFY(scratch.draw_flags == h.draw_flags);
        QVERIFY(scratch.draw_numbers == h.draw_numbers);
        QCOMPARE(scratch.draw_count, h.draw_count);
        QCOMPARE(r.history_draws, n);
        QCOMPARE(r.draw, target);
        QCOMPARE(r.main, draws[target - 1].main);
        QCOMPARE(r.bonus, draws[target - 1].bonus);
        QCOMPARE(r.score.combos.tickets, 120);
    }

    // The history of each next target, made from the one before by a draw at the end (and one
    // fewer at the start once the window is full), equals the one made afresh.
    void next_target_history_equals_a_fresh_one()
    {
        const std::vector<RealDraw> draws = real_draws();
        for (const int window : {1, 5, 120}) {
            DrawHistory next;
            fill_backtest_history(next, draws, 101, window);
            for (int target = 102; target <= 130; ++target) {
                fill_backtest_history(next, draws, target, window, target - 1);
                DrawHistory fresh;
                fill_backtest_history(fresh, draws, target, window);
                QVERIFY2(next.draw_flags == fresh.draw_flags && next.draw_numbers == fresh.draw_numbers &&
                             next.draw_count == fresh.draw_count && next.first_draw == fresh.first_draw,
                         qPrintable(QStringLiteral("window %1, target %2").arg(window).arg(target)));
            }
        }
    }

    // T's numbers made from the prediction's own first combination: that combination reaches the
    // tier the numbers are made for (the bonus only counts for the 2nd), and T itself is never
    // seen: the prediction is the same whatever T and the later draws hold.
    void tier_of_a_known_target_data()
    {
        QTest::addColumn<int>("tier");
        QTest::addColumn<int>("replaced"); // main numbers of the combination not drawn
        QTest::addColumn<bool>("bonus_in_combination");
        QTest::newRow("1st") << 1 << 0 << false;
        QTest::newRow("2nd: five and the bonus") << 2 << 1 << true;
        QTest::newRow("3rd: five") << 3 << 1 << false;
        QTest::newRow("4th: four, the bonus does not count") << 4 << 2 << true;
        QTest::newRow("5th: three") << 5 << 3 << false;
        QTest::newRow("none: two") << 0 << 4 << true;
    }
    void tier_of_a_known_target()
    {
        QFETCH(int, tier);
        QFETCH(int, replaced);
        QFETCH(bool, bonus_in_combination);
        constexpr int target = 140;
        std::vector<RealDraw> draws = real_draws(160);
        auto before = make_engine_tables();
        DrawHistory scratch;
        run_backtest_target(*before, scratch, draws, target, 120, PredictionSettings{});
        const std::array<int, 6> combo = first_combination(*before);

        // The first `replaced` numbers of the combination make way for numbers outside it.
        RealDraw& t = draws[target - 1];
        std::array<int, 6> main = combo;
        for (int i = 0; i < replaced; ++i)
            main[i] = other_number({main[0], main[1], main[2], main[3], main[4], main[5]}, combo);
        const int outside = other_number({main[0], main[1], main[2], main[3], main[4], main[5]}, combo);
        t.bonus = bonus_in_combination ? combo[0] : outside; // combo[0] is replaced when it is the bonus
        std::sort(main.begin(), main.end());
        t.main = main;
        for (std::size_t d = target; d < draws.size(); ++d) // the later draws change too
            draws[d] = draws[d - 100];
        for (std::size_t d = target; d < draws.size(); ++d)
            draws[d].draw = static_cast<int>(d) + 1;

        auto after = make_engine_tables();
        const BacktestTarget r = run_backtest_target(*after, scratch, draws, target, 120, PredictionSettings{});
        QVERIFY(same_prediction(*before, *after));
        QCOMPARE(r.score.combos.combos.front().page, 1);
        QCOMPARE(r.score.combos.combos.front().position, 1);
        QCOMPARE(static_cast<int>(r.score.combos.combos.front().tier), tier);
        QCOMPARE(r.score.combos.tickets, 120);
        int sum = 0;
        for (int c : r.score.combos.tier_counts)
            sum += c;
        QCOMPARE(sum, 120);
        if (tier > 0)
            QVERIFY(r.score.combos.tier_counts[tier] >= 1);
        // Top-k: the six main numbers against the total ranking, counted by hand.
        int top6 = 0;
        for (int p = 1; p <= 6; ++p)
            top6 += std::count(main.begin(), main.end(), after->rank_table[5][2][p]);
        QCOMPARE(r.score.rankings.hits[5][0], top6);
    }

    // A worker's tables go from target to target; each result is what fresh tables give, whatever
    // came before (longer and shorter histories, other windows).
    void reused_tables_give_what_fresh_ones_give()
    {
        const std::vector<RealDraw> draws = real_draws();
        struct Case {
            int target;
            int window;
        };
        const Case cases[] = {{290, 280}, {105, 900}, {200, 3}, {290, 280}, {150, 60}};
        auto reused = make_engine_tables();
        DrawHistory scratch;
        for (const Case& c : cases) {
            const BacktestTarget a = run_backtest_target(*reused, scratch, draws, c.target, c.window, {});
            auto fresh = make_engine_tables();
            DrawHistory fresh_history;
            const BacktestTarget b = run_backtest_target(*fresh, fresh_history, draws, c.target, c.window, {});
            QVERIFY2(same_prediction(*reused, *fresh), qPrintable(QString::number(c.target)));
            QCOMPARE(a.score.combos.tier_counts, b.score.combos.tier_counts);
            QCOMPARE(a.score.rankings.hits, b.score.rankings.hits);
        }
    }

    // Results by target whatever the number of workers; progress counts the targets done one by one.
    void same_results_for_any_number_of_workers()
    {
        const std::vector<RealDraw> draws = real_draws(160);
        BacktestRequest req = request(110, 160, 100);
        req.settings.com_kumi = 1; // affinity mode
        req.settings.chk_sw[2] = false; // without the two-dimensional W analysis
        req.settings.rows[0][0] = QStringLiteral("junk"); // the rows given are not used
        req.baseline = true;
        req.simulations = 999;

        std::vector<QByteArray> tables;
        BacktestResult r;
        for (int jobs : {1, 3}) {
            std::vector<int> seen;
            BacktestControl control;
            control.jobs = jobs;
            control.progress = [&seen](int done, int total) { seen.push_back(total == 51 ? done : -1); };
            r = run_backtest(draws, req, control);
            QVERIFY(r.ok());
            QCOMPARE(r.targets.size(), std::size_t{51});
            QCOMPARE(r.targets.front().draw, 110);
            QCOMPARE(r.targets.back().draw, 160);
            QCOMPARE(r.summary.targets, 51);
            QCOMPARE(r.summary.tickets, int64_t{51 * 120});
            QVERIFY(!r.targets.front().score.rankings.ranked[2]); // switched off
            QCOMPARE(r.summary.hits[2][0].targets, 0);
            std::vector<int> one_by_one(51);
            std::iota(one_by_one.begin(), one_by_one.end(), 1);
            QCOMPARE(seen, one_by_one);
            QVERIFY(r.summary.has_baseline);
            QCOMPARE(r.targets.front().score.baseline.tickets, 120);
            tables.push_back(encode_backtest_csv(r.targets, r.summary));
        }
        QCOMPARE(tables[0], tables[1]); // the summary with its p-values and the baseline included
        QCOMPARE(r.summary.simulations, 999);
        // A target of the run is what a run of that target alone gives, its random tickets too.
        BacktestRequest one = req;
        one.targets = {137, 137};
        const BacktestResult alone = run_backtest(draws, one);
        QCOMPARE(encode_backtest_csv(alone.targets, alone.summary),
                 encode_backtest_csv(std::span(&r.targets[137 - 110], 1), alone.summary));
        QCOMPARE(alone.targets[0].score.variance, r.targets[137 - 110].score.variance);
    }

    // On uniformly random draws the predictions know nothing about the draws, so the tier p-values
    // must be close to uniform. The tickets the program makes for 24 targets of three random
    // histories (W 100) stay as made, each set standing for `repeats` targets; 2,000 runs then
    // draw the targets afresh at random and test the tickets' totals, each run with simulated
    // draws of its own, or all runs against one simulation (`shared`; cheaper for many targets,
    // and its own error widens the tolerance). The share of runs with p <= 0.05 and p <= 0.01 must
    // not exceed 0.05 and 0.01 by more than 4 standard deviations; the figures `from_below` must
    // not fall short by more either: for the rarer figures, whose totals take few values, a test
    // may only be conservative. In the second row the 3rd tier or better is expected about ten
    // times a run, so its p-values are tested where they matter.
    void tier_p_values_are_calibrated_data()
    {
        QTest::addColumn<int>("repeats");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<int>("simulations");
        QTest::addColumn<QList<int>>("from_below");
        QTest::newRow("24 targets, 3rd or better expected 0.1") << 1 << false << 499 << QList<int>{5};
        QTest::newRow("2,400 targets, 3rd or better expected 10")
            << 100 << true << 999 << QList<int>{5, 4, kThirdOrBetter};
    }

    void tier_p_values_are_calibrated()
    {
        QFETCH(int, repeats);
        QFETCH(bool, shared);
        QFETCH(int, simulations);
        QFETCH(QList<int>, from_below);
        std::mt19937_64 random(20260101);
        const auto number = [&random] { return static_cast<int>(random() % kNumbers) + 1; }; // 2^64 % 43: bias < 1e-17
        const auto random_draw = [&](int draw) {
            RealDraw d;
            d.draw = draw;
            uint64_t used = 0;
            for (int i = 0; i < 7; ++i) {
                int n = number();
                while (used & (uint64_t{1} << n))
                    n = number();
                used |= uint64_t{1} << n;
                (i < 6 ? d.main[i] : d.bonus) = n;
            }
            return d;
        };
        std::vector<std::vector<uint64_t>> sets;
        for (int h = 0; h < 3; ++h) {
            std::vector<RealDraw> draws;
            for (int d = 1; d <= 108; ++d)
                draws.push_back(random_draw(d));
            BacktestControl control;
            control.jobs = 2;
            BacktestRequest req = request(101, 108, 100);
            req.simulations = kMinSimulations;
            const BacktestResult r = run_backtest(draws, req, control);
            QVERIFY(r.ok());
            for (const BacktestTarget& t : r.targets)
                sets.push_back(t.score.combos.masks);
        }
        std::vector<const std::vector<uint64_t>*> tickets;
        for (int k = 0; k < repeats; ++k)
            for (const std::vector<uint64_t>& set : sets)
                tickets.push_back(&set);
        const auto simulate = [&](uint64_t run) {
            NullSimulation simulation(simulations);
            for (size_t t = 0; t < tickets.size(); ++t)
                simulation.add_target(*tickets[t], (run << 16) + t);
            return simulation;
        };
        const NullSimulation common = shared ? simulate(1) : NullSimulation(1);

        constexpr int runs = 2000;
        constexpr std::array<int, 3> figures{5, 4, kThirdOrBetter};
        std::array<std::array<int, 2>, 3> below{}; // [figure][0.05, 0.01]
        std::array<std::array<int, 2>, 3> binomial_below{}; // the same for independent tickets
        for (int run = 0; run < runs; ++run) {
            const NullSimulation own = shared ? NullSimulation(1) : simulate(uint64_t(run) + 2);
            const NullSimulation& simulation = shared ? common : own;
            std::array<int64_t, 6> counts{};
            int64_t scored = 0;
            for (const std::vector<uint64_t>* set : tickets) {
                const RealDraw d = random_draw(0);
                const ComboScore score = score_tickets(*set, DrawOutcome{d.main, d.bonus});
                scored += score.tickets;
                for (int tier = 1; tier <= kPrizeTiers; ++tier)
                    counts[tier] += score.tier_counts[tier];
            }
            std::array<int, 6> narrow{};
            std::copy(counts.begin(), counts.end(), narrow.begin());
            for (size_t f = 0; f < figures.size(); ++f) {
                const int64_t observed = ticket_figure(narrow, figures[f]);
                const double p = observed > 0 ? simulation.p_value(figures[f], observed) : 1.0;
                const double binomial = binomial_upper_tail(scored, figure_probability(figures[f]), observed);
                for (int a = 0; a < 2; ++a) {
                    const double level = a == 0 ? 0.05 : 0.01;
                    below[f][a] += p <= level;
                    binomial_below[f][a] += binomial <= level;
                }
            }
        }
        for (size_t f = 0; f < figures.size(); ++f) {
            qInfo("figure %d: share with p <= 0.05 / 0.01: simulated %.4f / %.4f, binomial %.4f / %.4f", figures[f],
                  below[f][0] / double(runs), below[f][1] / double(runs), binomial_below[f][0] / double(runs),
                  binomial_below[f][1] / double(runs));
            for (int a = 0; a < 2; ++a) {
                const double level = a == 0 ? 0.05 : 0.01;
                const double share = below[f][a] / double(runs);
                const double spread = level * (1 - level) * (1.0 / runs + (shared ? 1.0 / simulations : 0.0));
                const double tolerance = 4 * std::sqrt(spread);
                QVERIFY2(share <= level + tolerance,
                         qPrintable(QStringLiteral("figure %1 at %2: %3").arg(figures[f]).arg(level).arg(share)));
                if (from_below.contains(figures[f]))
                    QVERIFY2(share >= level - tolerance,
                             qPrintable(QStringLiteral("figure %1 at %2: %3").arg(figures[f]).arg(level).arg(share)));
            }
        }
    }

    void cancel()
    {
        const std::vector<RealDraw> draws = real_draws(300);
        std::atomic<bool> cancel{false};
        BacktestControl control;
        control.jobs = 2;
        control.cancel = &cancel;
        int calls = 0;
        control.progress = [&](int done, int) {
            ++calls;
            if (done == 3)
                cancel = true;
        };
        const BacktestResult r = run_backtest(draws, request(101, 300), control);
        QVERIFY(r.cancelled);
        QVERIFY(!r.ok());
        QVERIFY(r.targets.empty());
        QVERIFY(calls >= 3 && calls <= 4); // a target already under way on the other worker finishes

        calls = 0; // cancelled before the start: nothing runs
        const BacktestResult none = run_backtest(draws, request(101, 300), control);
        QVERIFY(none.cancelled);
        QCOMPARE(calls, 0);
    }

    void refused_input_data()
    {
        QTest::addColumn<int>("count"); // real draws 1..count
        QTest::addColumn<int>("gap"); // a draw left out, 0 for none
        QTest::addColumn<int>("broken"); // a draw whose bonus repeats a main number, 0 for none
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("window");
        QTest::addColumn<int>("ken1"); // com_ken1
        QTest::addColumn<bool>("analyses"); // any analysis switched on
        QTest::addColumn<BacktestInputError>("error");
        QTest::addColumn<int>("draw");
        using E = BacktestInputError;
        QTest::newRow("accepted") << 200 << 0 << 0 << 101 << 200 << 900 << 2 << true << E::None << 0;
        QTest::newRow("W = 998") << 200 << 0 << 0 << 101 << 101 << 998 << 2 << true << E::None << 0;
        QTest::newRow("no draws") << 0 << 0 << 0 << 101 << 101 << 900 << 2 << true << E::NoDraws << 0;
        QTest::newRow("a draw missing") << 200 << 57 << 0 << 101 << 200 << 900 << 2 << true << E::NotConsecutive << 57;
        QTest::newRow("an incomplete draw")
            << 200 << 0 << 12 << 101 << 200 << 900 << 2 << true << E::IncompleteDraw << 12;
        QTest::newRow("100 draws") << 100 << 0 << 0 << 101 << 101 << 900 << 2 << true << E::TooFewDraws << 0;
        QTest::newRow("99 draws before") << 200 << 0 << 0 << 100 << 200 << 900 << 2 << true << E::TargetsOutside << 0;
        QTest::newRow("past the last draw")
            << 200 << 0 << 0 << 150 << 201 << 900 << 2 << true << E::TargetsOutside << 0;
        QTest::newRow("first after last") << 200 << 0 << 0 << 150 << 149 << 900 << 2 << true << E::TargetsOutside << 0;
        QTest::newRow("W = 0") << 200 << 0 << 0 << 101 << 200 << 0 << 2 << true << E::WindowOutside << 0;
        QTest::newRow("W = 999") << 200 << 0 << 0 << 101 << 200 << 999 << 2 << true << E::WindowOutside << 0;
        QTest::newRow("a list index") << 200 << 0 << 0 << 101 << 200 << 900 << 5 << true << E::InvalidSettings << 0;
        QTest::newRow("no analysis") << 200 << 0 << 0 << 101 << 200 << 900 << 2 << false << E::NoAlgorithm << 0;
    }
    void refused_input()
    {
        QFETCH(int, count);
        QFETCH(int, gap);
        QFETCH(int, broken);
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, window);
        QFETCH(int, ken1);
        QFETCH(bool, analyses);
        QFETCH(BacktestInputError, error);
        QFETCH(int, draw);
        std::vector<RealDraw> draws = real_draws(count);
        if (broken)
            draws[broken - 1].bonus = draws[broken - 1].main[2];
        if (gap)
            draws.erase(draws.begin() + gap - 1);
        BacktestRequest req = request(first, last, window);
        req.settings.com_ken1 = ken1;
        if (!analyses)
            req.settings.chk_sw = {};
        const BacktestInputCheck check = check_backtest_input(draws, req);
        QCOMPARE(static_cast<int>(check.error), static_cast<int>(error));
        QCOMPARE(check.draw, draw);
        if (error == BacktestInputError::None || error == BacktestInputError::TargetsOutside) {
            QCOMPARE(check.allowed.first, 101);
            QCOMPARE(check.allowed.last, count);
        }
        if (error == BacktestInputError::None)
            return;
        int calls = 0;
        BacktestControl control;
        control.progress = [&calls](int, int) { ++calls; };
        const BacktestResult r = run_backtest(draws, req, control);
        QCOMPARE(static_cast<int>(r.input.error), static_cast<int>(error));
        QVERIFY(r.targets.empty());
        QCOMPARE(calls, 0);
    }

    // The verdict says what was tested, and claims no more for a figure outside its band than its
    // adjusted p-value allows.
    void verdict_data()
    {
        QTest::addColumn<Verdict>("verdict");
        QTest::addColumn<QString>("text");
        const QString tested =
            QStringLiteral("21個の数値（当選した組み合せの数6個、当選数字が順位の上位に入った数15個）を、"
                           "偶然より多いかどうかの片側検定で調べ、Holm法で補正しました。");
        const QString none = QStringLiteral("補正後p値が0.05未満の数値はなく、偶然より多いとは言えません。");
        QTest::newRow("nothing unusual") << Verdict{21, 6, 15, 0, 0, 0} << tested + none;
        QTest::newRow("two unusual") << Verdict{21, 6, 15, 2, 0, 0}
                                     << tested + QStringLiteral(
                                                     "補正後p値が0.05未満の数値が2個あります。偶然だけではまれな多さ"
                                                     "ですが、次の抽選が予想できることを示すものではありません。");
        QTest::newRow("above its band, adjusted p over 0.05")
            << Verdict{21, 6, 15, 0, 1, 0}
            << tested + none +
                   QStringLiteral(
                       "±2標準偏差の範囲より上でも補正後p値が0.05以上の数値が1個あり、これだけの数値を調べれば"
                       "偶然でも起こる程度です。");
        QTest::newRow("below its band")
            << Verdict{21, 6, 15, 0, 0, 3}
            << tested + none +
                   QStringLiteral(
                       "±2標準偏差の範囲より下の数値が3個あります（偶然より少ないかどうかは調べていません）。");
        QTest::newRow("random combinations: no rankings")
            << Verdict{6, 6, 0, 0, 0, 0}
            << QStringLiteral("6個の数値（当選した組み合せの数）を、偶然より多いかどうかの片側検定で調べ、Holm法で補正"
                              "しました。") +
                   none;
    }

    void verdict()
    {
        QFETCH(Verdict, verdict);
        QFETCH(QString, text);
        QCOMPARE(backtest_verdict(verdict), text);
    }

    void per_target_table()
    {
        BacktestTarget t;
        t.draw = 1234;
        t.main = {1, 2, 3, 4, 5, 43};
        t.bonus = 7;
        t.history_draws = 900;
        t.score.combos.tickets = 120;
        t.score.combos.tier_counts = {100, 0, 1, 0, 4, 15};
        t.score.rankings.ranked = {false, true, false, true, true, true};
        t.score.rankings.hits[1] = {1, 2, 3};
        t.score.rankings.hits[3] = {0, 0, 1};
        t.score.rankings.hits[4] = {2, 2, 2};
        t.score.rankings.hits[5] = {3, 4, 5};
        BacktestSummary s;
        s.targets = 1;
        s.tickets = 120;
        s.simulations = 9999;
        s.tiers[5] = {15, 0.025, 3.0, 1.5, 5.0, 0, 0.0001, 0.0006};
        s.verdict = {.figures = 6, .ticket_figures = 6, .unusual = 1};
        QCOMPARE(encode_backtest_csv(std::span(&t, 1), s),
                 "# summary: targets 1, tickets 120, simulated draws per target 9999\r\n"
                 "# figure,observed,expected,sd_total,ratio,p_value,p_adjusted,simulated_at_least\r\n"
                 "# tier1,0,0,0,,1,1,0\r\n# tier2,0,0,0,,1,1,0\r\n# tier3,0,0,0,,1,1,0\r\n# tier4,0,0,0,,1,1,0\r\n"
                 "# tier5,15,3,1.5,5,0.0001,0.0006,0\r\n# tier3_or_better,0,0,0,,1,1,0\r\n"
                 "# verdict," +
                     backtest_verdict(s.verdict).toUtf8() + "\r\n" +
                     QByteArray("draw,n1,n2,n3,n4,n5,n6,bonus,history,tickets,tier1,tier2,tier3,tier4,tier5,"
                                "total_top6,total_top10,total_top15,2d_top6,2d_top10,2d_top15,2dw_top6,2dw_top10,"
                                "2dw_top15,cycle_top6,cycle_top10,cycle_top15,branch_top6,branch_top10,branch_top15\r\n"
                                "1234,1,2,3,4,5,43,7,900,120,0,1,0,4,15,3,4,5,1,2,3,,,,0,0,1,2,2,2\r\n"));
    }
};

QTEST_APPLESS_MAIN(BacktestTest)
#include "test_backtest.moc"
