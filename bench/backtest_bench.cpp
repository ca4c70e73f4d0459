// Timings of the backtest on the real draws 1..999: one target as a worker runs it, the history
// it is given, and whole runs over targets 101..999 with W 900 on one and two workers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/engine.h"
#include "history/draw_csv.h"
#include "predict/backtest.h"

namespace {

using namespace nemu;

// The real draws 1..999 from the results file.
const std::vector<RealDraw>& real_draws()
{
    static const std::vector<RealDraw> draws = [] {
        const CsvReadResult csv = read_draw_csv_file(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
        return std::vector<RealDraw>(csv.draws.begin(),
                                     csv.draws.begin() + std::min<std::size_t>(kMaxDraws, csv.draws.size()));
    }();
    return draws;
}

bool enough_draws(benchmark::State& state)
{
    if (real_draws().size() == static_cast<std::size_t>(kMaxDraws))
        return true;
    state.SkipWithError("the results file does not hold draws 1..999");
    return false;
}

// The history of target 999 (W 900): the draws before it as records, draw_numbers rebuilt.
void BM_BacktestHistory(benchmark::State& state)
{
    if (!enough_draws(state))
        return;
    auto h = std::make_unique<DrawHistory>();
    for (auto _ : state) {
        fill_backtest_history(*h, real_draws(), 999, kDefaultBacktestWindow);
        benchmark::DoNotOptimize(h->draw_numbers.data());
    }
}
BENCHMARK(BM_BacktestHistory)->Unit(benchmark::kMicrosecond);

// One target as a worker runs it on its own tables: history, the prediction with the default
// settings, the scoring. Argument: the target (999: 900 draws before it; 300: 299).
void BM_BacktestTarget(benchmark::State& state)
{
    if (!enough_draws(state))
        return;
    auto t = make_engine_tables();
    auto h = std::make_unique<DrawHistory>();
    const PredictionSettings settings;
    const auto target = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const BacktestTarget r = run_backtest_target(*t, *h, real_draws(), target, kDefaultBacktestWindow, settings);
        benchmark::DoNotOptimize(r.score.combos.tier_counts.data());
    }
}
BENCHMARK(BM_BacktestTarget)->Arg(999)->Arg(300)->Unit(benchmark::kMillisecond);

// What `nemuralto-cli backtest --from 101 --to 999 --window 900` computes, without reading the
// file and printing: 899 targets and the summary. Argument: the number of workers. Wall time,
// and the CPU time of the whole process (all workers).
void BM_BacktestRun(benchmark::State& state)
{
    if (!enough_draws(state))
        return;
    BacktestRequest request;
    request.targets = {101, 999};
    BacktestControl control;
    control.jobs = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const BacktestResult r = run_backtest(real_draws(), request, control);
        if (!r.ok()) {
            state.SkipWithError("the backtest was refused");
            return;
        }
        benchmark::DoNotOptimize(r.summary.tickets);
    }
    state.counters["targets"] = 899;
}
BENCHMARK(BM_BacktestRun)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
