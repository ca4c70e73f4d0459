// The backtest: predictions from the draws before each past target, scored against the target.

#include "predict/backtest.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include "base/format.h"

namespace nemu {

namespace {

// The position of draw `d` in a checked (consecutive) list.
std::size_t index_of(std::span<const RealDraw> draws, int d)
{
    return static_cast<std::size_t>(d - draws.front().draw);
}

bool complete_draw(const RealDraw& d)
{
    uint64_t seen = 0;
    for (int n : d.main) {
        if (n < 1 || n > kNumbers || (seen & (uint64_t{1} << n)))
            return false;
        seen |= uint64_t{1} << n;
    }
    return d.bonus >= 1 && d.bonus <= kNumbers && !(seen & (uint64_t{1} << d.bonus));
}

bool settings_in_range(const PredictionSettings& s)
{
    const auto in = [](int index, int items) { return index >= 0 && index < items; };
    return in(s.com_ken1, kLevelItems1) && in(s.com_ken2, kLevelItems2) && in(s.com_nami, kWaveItems) &&
           in(s.com_up1, kPatternItems) && in(s.com_up2, kPatternItems) && in(s.com_up3, kPatternItems) &&
           in(s.com_up4, kPatternItems) && in(s.com_down1, kPatternItems) && in(s.com_down2, kPatternItems) &&
           in(s.com_down3, kPatternItems) && in(s.com_down4, kPatternItems) && in(s.com_up, kPatternItems) &&
           in(s.com_down, kPatternItems) && in(s.com_kumi, kModeItems);
}

} // namespace

std::optional<TargetSpan> backtest_targets(std::span<const RealDraw> draws)
{
    if (draws.size() <= static_cast<std::size_t>(kMinDrawsBeforeTarget))
        return std::nullopt;
    return TargetSpan{draws[kMinDrawsBeforeTarget].draw, draws.back().draw};
}

BacktestInputCheck check_backtest_input(std::span<const RealDraw> draws, const BacktestRequest& request)
{
    BacktestInputCheck check;
    const auto refuse = [&check](BacktestInputError e, int draw = 0) {
        check.error = e;
        check.draw = draw;
        return check;
    };
    if (draws.empty())
        return refuse(BacktestInputError::NoDraws);
    for (std::size_t i = 0; i < draws.size(); ++i) {
        const int expected = draws.front().draw + static_cast<int>(i);
        if (draws[i].draw != expected)
            return refuse(BacktestInputError::NotConsecutive, expected);
        if (!complete_draw(draws[i]))
            return refuse(BacktestInputError::IncompleteDraw, expected);
    }
    const std::optional<TargetSpan> allowed = backtest_targets(draws);
    if (!allowed)
        return refuse(BacktestInputError::TooFewDraws);
    check.allowed = *allowed;
    const TargetSpan& t = request.targets;
    if (t.first > t.last || t.first < allowed->first || t.last > allowed->last)
        return refuse(BacktestInputError::TargetsOutside);
    if (request.window < 1 || request.window > kMaxBacktestWindow)
        return refuse(BacktestInputError::WindowOutside);
    if (!settings_in_range(request.settings))
        return refuse(BacktestInputError::InvalidSettings);
    if (std::none_of(request.settings.chk_sw.begin(), request.settings.chk_sw.end(), [](bool on) { return on; }))
        return refuse(BacktestInputError::NoAlgorithm);
    if (request.simulations < kMinSimulations || request.simulations > kMaxSimulations)
        return refuse(BacktestInputError::SimulationsOutside);
    return check;
}

namespace {

// Record r of the history from draw d.
void write_record(DrawHistory& h, int r, const RealDraw& d)
{
    auto& flags = h.draw_flags[static_cast<size_t>(r)];
    auto& numbers = h.draw_numbers[static_cast<size_t>(r)];
    flags.fill(0);
    std::array<int, 6> main = d.main;
    std::sort(main.begin(), main.end());
    for (int slot = 0; slot < 6; ++slot) {
        flags[static_cast<size_t>(main[static_cast<size_t>(slot)])] = 1;
        numbers[static_cast<size_t>(slot + 1)] = static_cast<int16_t>(main[static_cast<size_t>(slot)]);
    }
    flags[kBonusColumn] = static_cast<uint8_t>(d.bonus);
    numbers[7] = static_cast<int16_t>(d.bonus);
    numbers[0] = 0; // no slot: as a fresh history holds it, whatever the record held before
}

} // namespace

void fill_backtest_history(DrawHistory& h, std::span<const RealDraw> draws, int target, int window, int previous_target)
{
    const std::size_t end = index_of(draws, target);
    const std::size_t n = std::min(static_cast<std::size_t>(window), end);
    const int first = target - static_cast<int>(n);
    const int count = h.draw_count;
    // What set_draw and rebuild_draw_numbers leave, written directly: this runs once per target.
    // The history of the target before gains one draw at its end, dropping its first when the
    // window is full.
    const bool next = previous_target == target - 1 && count >= 1;
    const bool follows = next && h.first_draw == first && static_cast<std::size_t>(count) + 1 == n;
    const bool slides = next && h.first_draw + 1 == first && static_cast<std::size_t>(count) == n;
    if (slides) {
        std::memmove(&h.draw_flags[1], &h.draw_flags[2], sizeof h.draw_flags[0] * static_cast<std::size_t>(count - 1));
        std::memmove(&h.draw_numbers[1], &h.draw_numbers[2],
                     sizeof h.draw_numbers[0] * static_cast<std::size_t>(count - 1));
    }
    if (follows || slides) {
        write_record(h, static_cast<int>(n), draws[end - 1]);
    } else {
        for (auto& record : h.draw_flags)
            record.fill(0);
        for (std::size_t r = 1; r <= static_cast<std::size_t>(kMaxDraws); ++r) {
            if (r > n)
                h.draw_numbers[r].fill(-1);
            else
                write_record(h, static_cast<int>(r), draws[end - n + r - 1]);
        }
    }
    h.draw_count = static_cast<int16_t>(n);
    h.first_draw = first;
}

BacktestTarget run_backtest_target(EngineTables& t, DrawHistory& h, std::span<const RealDraw> draws, int target,
                                   int window, const PredictionSettings& settings, int previous_target)
{
    fill_backtest_history(h, draws, target, window, previous_target);

    // The settings window with its second target item, the draw after the last entered one: its
    // rows hold the five draws before the target.
    PredictionSettings s = settings;
    s.com_yosou = 1;
    const RecentRows rows = recent_rows(h, s.com_yosou);
    s.rows = rows.boxes;
    // A window of fewer than five draws leaves rows for draws before the history empty; there
    // the window's user types the draws in, and so does the backtest, from the draws given
    // (all of them before the target).
    for (int i = 0; i < 5; ++i) {
        if (rows.draws[i] >= 1)
            continue;
        const RealDraw& d = draws[index_of(draws, h.real_draw(rows.draws[i]))];
        for (int slot = 0; slot < 6; ++slot)
            s.rows[i][slot] = format_00(d.main[slot]);
        s.rows[i][6] = format_00(d.bonus);
    }

    t.random = RandomSource{}; // the first generation after a start
    SilentProgress progress;
    // Cannot be refused: the input was checked. Nobody sees the tables, only the scores count.
    run_prediction(t, h, s, progress, {}, TableScope::Scores);

    const RealDraw& drawn = draws[index_of(draws, target)];
    BacktestTarget result;
    result.draw = target;
    result.main = drawn.main;
    std::sort(result.main.begin(), result.main.end());
    result.bonus = drawn.bonus;
    result.history_draws = h.draw_count;
    result.score = score_target(t.rank_table, t.combo_table, DrawOutcome{result.main, result.bonus});
    return result;
}

namespace {

// One thread's tables and its share of the simulations under chance.
struct Worker {
    std::unique_ptr<EngineTables> tables = make_engine_tables();
    std::unique_ptr<DrawHistory> history = std::make_unique<DrawHistory>();
    NullSimulation simulation;
    std::optional<NullSimulation> baseline;
    int last_target = 0; // whose history `history` holds
};

// Every worker's tables are made here, before any thread starts.
std::vector<Worker> make_workers(int jobs, const BacktestRequest& request)
{
    std::vector<Worker> workers;
    workers.reserve(static_cast<std::size_t>(jobs));
    for (int w = 0; w < jobs; ++w) {
        workers.push_back({make_engine_tables(), std::make_unique<DrawHistory>(), NullSimulation(request.simulations),
                           std::nullopt, 0});
        if (request.baseline)
            workers.back().baseline.emplace(request.simulations);
    }
    return workers;
}

// Predicts and scores one target on worker `w`, with its draws under chance.
BacktestTarget run_target_on(Worker& w, std::span<const RealDraw> draws, int target, const BacktestRequest& request,
                             const PredictionSettings& settings)
{
    BacktestTarget slot =
        run_backtest_target(*w.tables, *w.history, draws, target, request.window, settings, w.last_target);
    w.last_target = target;
    // The target's draws under chance, shared by the prediction's and the random tickets.
    const uint64_t seed = target_seed(target);
    w.simulation.add_target(slot.score.combos.masks, seed);
    slot.score.variance = figure_variance(slot.score.combos.masks);
    if (w.baseline) {
        const std::vector<uint64_t> random = random_tickets(kCombosPerTarget, baseline_seed(target));
        slot.score.baseline = score_tickets(random, DrawOutcome{slot.main, slot.bonus});
        w.baseline->add_target(random, seed);
        slot.score.baseline_variance = figure_variance(random);
    }
    return slot;
}

// Runs `work` for every worker, the first on the calling thread, and waits for all of them.
template <class Work>
void run_workers(std::vector<Worker>& workers, const Work& work)
{
    std::vector<std::thread> threads;
    threads.reserve(workers.size() - 1);
    for (std::size_t w = 1; w < workers.size(); ++w) {
        try {
            threads.emplace_back(work, std::ref(workers[w]));
        } catch (const std::system_error&) {
            break; // fewer threads: the ones running take the remaining targets
        }
    }
    work(workers[0]);
    for (std::thread& th : threads)
        th.join();
}

BacktestSummary summarize_workers(std::span<const BacktestTarget> targets, std::vector<Worker>& workers)
{
    std::vector<TargetScore> scores;
    scores.reserve(targets.size());
    for (const BacktestTarget& t : targets)
        scores.push_back(t.score);
    // Integer totals: the sum is the same whichever worker simulated which target.
    for (std::size_t w = 1; w < workers.size(); ++w) {
        workers[0].simulation.merge(workers[w].simulation);
        if (workers[0].baseline)
            workers[0].baseline->merge(*workers[w].baseline);
    }
    return summarize_backtest(scores, workers[0].simulation, workers[0].baseline ? &*workers[0].baseline : nullptr);
}

} // namespace

BacktestResult run_backtest(std::span<const RealDraw> draws, const BacktestRequest& request,
                            const BacktestControl& control)
{
    BacktestResult result;
    result.input = check_backtest_input(draws, request);
    if (!result.input.ok())
        return result;

    const int total = request.targets.size();
    int jobs = control.jobs > 0 ? control.jobs : static_cast<int>(std::thread::hardware_concurrency());
    jobs = std::clamp(jobs, 1, total);

    PredictionSettings settings = request.settings;
    settings.rows = {}; // filled for every target

    std::vector<Worker> workers = make_workers(jobs, request);
    std::vector<BacktestTarget> slots(static_cast<std::size_t>(total));

    std::atomic<int> next{0};
    std::atomic<int> finished{0};
    std::mutex progress_mutex;
    int reported = 0; // guarded by progress_mutex

    // Workers take runs of consecutive targets, so that each history grows from the one before.
    constexpr int kRun = 16;
    run_workers(workers, [&](Worker& w) {
        for (;;) {
            const int from = next.fetch_add(kRun, std::memory_order_relaxed);
            for (int i = from; i < std::min(from + kRun, total); ++i) {
                if (control.cancel && control.cancel->load(std::memory_order_relaxed))
                    return;
                slots[static_cast<std::size_t>(i)] =
                    run_target_on(w, draws, request.targets.first + i, request, settings);
                finished.fetch_add(1, std::memory_order_relaxed);
                if (control.progress) {
                    const std::lock_guard lock(progress_mutex);
                    control.progress(++reported, total);
                }
            }
            if (from + kRun >= total)
                return;
        }
    });

    if (finished.load() < total) {
        result.cancelled = true;
        return result;
    }
    result.targets = std::move(slots);
    result.summary = summarize_workers(result.targets, workers);
    return result;
}

QString backtest_verdict(const Verdict& v)
{
    // What was tested: which figures, in which direction, adjusted how.
    QString text = v.ranking_figures > 0
                       ? QStringLiteral("%1個の数値（当選した組み合せの数%2個、当選数字が順位の上位に入った数%3個）")
                             .arg(v.figures)
                             .arg(v.ticket_figures)
                             .arg(v.ranking_figures)
                       : QStringLiteral("%1個の数値（当選した組み合せの数）").arg(v.figures);
    text += QStringLiteral("を、偶然より多いかどうかの片側検定で調べ、Holm法で補正しました。");
    if (v.unusual == 0)
        text += QStringLiteral("補正後p値が0.05未満の数値はなく、偶然より多いとは言えません。");
    else
        text += QStringLiteral("補正後p値が0.05未満の数値が%1個あります。偶然だけではまれな多さですが、"
                               "次の抽選が予想できることを示すものではありません。")
                    .arg(v.unusual);
    if (v.above_band > 0)
        text += QStringLiteral("±2標準偏差の範囲より上でも補正後p値が0.05以上の数値が%1個あり、"
                               "これだけの数値を調べれば偶然でも起こる程度です。")
                    .arg(v.above_band);
    if (v.below_band > 0)
        text += QStringLiteral("±2標準偏差の範囲より下の数値が%1個あります（偶然より少ないかどうかは調べていません）。")
                    .arg(v.below_band);
    return text;
}

QByteArray ticket_figure_name(int figure)
{
    return figure == kThirdOrBetter ? QByteArray("tier3_or_better") : "tier" + QByteArray::number(figure);
}

namespace {

constexpr std::array<int, 5> kCsvRows{5, 1, 2, 3, 4}; // the total ranking first

QByteArray csv_number(double v)
{
    return QByteArray::number(v, 'g', 10);
}

// One line of the summary: the name, the total observed, its expectation and standard deviation
// by chance, the ratio, the p-values and, for a ticket figure, the simulated runs behind p_value.
QByteArray summary_line(const QByteArray& name, int64_t observed, double expected, double sd_total,
                        std::optional<double> ratio, double p_value, double p_adjusted, std::optional<int64_t> at_least)
{
    QByteArray line = "# " + name + ',' + QByteArray::number(static_cast<qint64>(observed)) + ',' +
                      csv_number(expected) + ',' + csv_number(sd_total) + ',';
    if (ratio)
        line += csv_number(*ratio);
    line += ',' + csv_number(p_value) + ',' + csv_number(p_adjusted) + ',';
    if (at_least)
        line += QByteArray::number(static_cast<qint64>(*at_least));
    return line + "\r\n";
}

QByteArray tier_line(const QByteArray& name, const TierSummary& t)
{
    return summary_line(name, t.observed, t.expected, t.sd_total, t.ratio, t.p_value, t.p_adjusted,
                        t.simulated_at_least);
}

} // namespace

QByteArray encode_backtest_csv(std::span<const BacktestTarget> targets, const BacktestSummary& s)
{
    const auto& rows = kCsvRows;
    QByteArray out = "# summary: targets " + QByteArray::number(s.targets) + ", tickets " +
                     QByteArray::number(static_cast<qint64>(s.tickets)) + ", simulated draws per target " +
                     QByteArray::number(s.simulations) + "\r\n";
    out += "# figure,observed,expected,sd_total,ratio,p_value,p_adjusted,simulated_at_least\r\n";
    for (int f = 1; f < kTicketFigures; ++f)
        out += tier_line(ticket_figure_name(f), s.tiers[static_cast<size_t>(f)]);
    for (int row : rows)
        for (const HitSummary& h : s.hits[static_cast<size_t>(row)])
            if (h.targets > 0)
                out += summary_line(QByteArray(kRankingNames[row]) + "_top" + QByteArray::number(h.k), h.total_hits,
                                    h.expected_mean * h.targets, h.sd_mean * h.targets, h.ratio, h.p_value,
                                    h.p_adjusted, std::nullopt);
    if (s.has_baseline)
        for (int f = 1; f < kTicketFigures; ++f)
            out += tier_line("random_" + ticket_figure_name(f), s.baseline[static_cast<size_t>(f)]);
    out += "# verdict," + backtest_verdict(s.verdict).toUtf8() + "\r\n";
    if (s.has_baseline)
        out += "# random_verdict," + backtest_verdict(s.baseline_verdict).toUtf8() + "\r\n";

    out += "draw,n1,n2,n3,n4,n5,n6,bonus,history,tickets,tier1,tier2,tier3,tier4,tier5";
    for (int row : rows)
        for (int k : kTopSizes)
            out += ',' + QByteArray(kRankingNames[row]) + "_top" + QByteArray::number(k);
    if (s.has_baseline)
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            out += ",random_tier" + QByteArray::number(tier);
    out += "\r\n";
    for (const BacktestTarget& t : targets) {
        out += QByteArray::number(t.draw);
        for (int n : t.main)
            out += ',' + QByteArray::number(n);
        out += ',' + QByteArray::number(t.bonus);
        out += ',' + QByteArray::number(t.history_draws);
        out += ',' + QByteArray::number(t.score.combos.tickets);
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            out += ',' + QByteArray::number(t.score.combos.tier_counts[tier]);
        for (int row : rows)
            for (std::size_t ki = 0; ki < kTopSizes.size(); ++ki) {
                out += ',';
                if (t.score.rankings.ranked[row])
                    out += QByteArray::number(t.score.rankings.hits[row][ki]);
            }
        if (s.has_baseline)
            for (int tier = 1; tier <= kPrizeTiers; ++tier)
                out += ',' + QByteArray::number(t.score.baseline.tier_counts[static_cast<size_t>(tier)]);
        out += "\r\n";
    }
    return out;
}

} // namespace nemu
