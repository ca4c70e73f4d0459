// Timings of the backtest on the real draws 1..999: one target as a worker runs it, the history
// it is given, the simulation of one target's tickets under chance, and whole runs over targets
// 101..999 with W 900 on one and two workers.
//
// The whole `nemuralto-cli backtest --csv data/loto6-results.csv --jobs 2 --format json`
// (1,999 targets) on the 2-core build machine while other builds ran on it, five runs each with
// the binaries before and after the simulated tier test taking turns, medians:
//   binomial tier p-values (before):             2.59 s CPU, 4.59 s wall
//   4,999 simulated draws per target (after):    3.25 s CPU, 5.82 s wall  (1.25 and 1.27 times)
// The simulation is about 13 % of the run's CPU time; one target's costs BM_NullSimulationTarget.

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

// The simulation of chance for one target: `state.range(0)` simulated draws against the 120
// tickets of target 999's prediction.
void BM_NullSimulationTarget(benchmark::State& state)
{
    if (!enough_draws(state))
        return;
    auto t = make_engine_tables();
    auto h = std::make_unique<DrawHistory>();
    const BacktestTarget target = run_backtest_target(*t, *h, real_draws(), 999, kDefaultBacktestWindow, {});
    const auto draws = static_cast<int>(state.range(0));
    for (auto _ : state) {
        NullSimulation simulation(draws);
        const TicketFigures v = simulation.add_target(target.score.combos.masks, target_seed(999));
        benchmark::DoNotOptimize(v.data());
    }
    state.counters["draws"] = benchmark::Counter(double(draws), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_NullSimulationTarget)->Arg(kDefaultSimulations)->Unit(benchmark::kMicrosecond);

// What `nemuralto-cli backtest --from 101 --to 999 --window 900` computes, without reading the
// file and printing: 899 targets and the summary. Argument: the number of workers. Wall time,
// and the CPU time of the whole process (all workers).
// Second argument 1: with the random baseline.
void BM_BacktestRun(benchmark::State& state)
{
    if (!enough_draws(state))
        return;
    BacktestRequest request;
    request.targets = {101, 999};
    request.baseline = state.range(1) != 0;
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
    ->Args({1, 0})
    ->Args({2, 0})
    ->Args({2, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(3);

} // namespace

BENCHMARK_MAIN();
