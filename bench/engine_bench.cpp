// Timings of the prediction engine on the real draws 1..999, with the prediction settings'
// defaults. Every benchmark starts from prepared_tables(); a benchmark of another part of the
// engine adds a function below and registers it the same way.

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <array>
#include <chrono>

#include "engine/engine.h"
#include "history/draw_file.h"
#include "support/fixtures.h"

namespace {

using namespace nemu;

// The real draws 1..999, read once from the results file.
const DrawHistory& real_draws()
{
    static const DrawHistory history = nemu::testing::real_history(kMaxDraws);
    return history;
}

// Engine tables as the prediction run leaves them before the first analysis, for a prediction
// of the draw after the history with the default settings: recent_draws from the last five
// draws, groups 9 and 35 for every analysis, combination bounds 11 and 33.
std::unique_ptr<EngineTables> prepared_tables(const DrawHistory& h = real_draws())
{
    auto t = make_engine_tables();
    for (int i = 0; i < 5; ++i)
        for (int s = 0; s < 7; ++s)
            t->recent_draws[i][s] = h.draw_count - i >= 1 ? h.draw_numbers[h.draw_count - i][s + 1] : 0;
    t->group_bounds = {9, 35, 9, 35, 9, 35, 9, 35};
    t->target_draw = h.draw_count;
    t->combo_bounds = {11, 33};
    return t;
}

// Copies one analysis's scores into rank_input and ranks them as analysis k.
void rank_analysis(EngineTables& t, const std::array<int32_t, 44>& scores, int16_t k, int32_t offset = 0)
{
    for (int n = 1; n <= kNumbers; ++n)
        t.rank_input[n] = static_cast<int16_t>(scores[n] + offset);
    rank_scores(t, k);
}

void BM_Analysis2d(benchmark::State& state)
{
    auto t = prepared_tables();
    SilentProgress progress;
    for (auto _ : state) {
        run_2d_analysis(*t, real_draws(), 3, progress);
        benchmark::DoNotOptimize(t->score_2d.data());
    }
}
BENCHMARK(BM_Analysis2d)->Unit(benchmark::kMicrosecond);

void BM_Analysis2dw(benchmark::State& state)
{
    auto t = prepared_tables();
    SilentProgress progress;
    for (auto _ : state) {
        run_2dw_analysis(*t, real_draws(), 4, progress);
        benchmark::DoNotOptimize(t->score_2dw.data());
    }
}
BENCHMARK(BM_Analysis2dw)->Unit(benchmark::kMicrosecond);

void BM_Affinity(benchmark::State& state)
{
    auto t = prepared_tables();
    for (auto _ : state) {
        build_affinity(*t, real_draws());
        benchmark::DoNotOptimize(t->affinity.data());
    }
}
BENCHMARK(BM_Affinity)->Unit(benchmark::kMicrosecond);

// Synthesis of the two-dimensional rankings and one generation; argument: the combination mode.
void BM_SynthesisAndCombinations(benchmark::State& state)
{
    auto t = prepared_tables();
    SilentProgress progress;
    run_2d_analysis(*t, real_draws(), 3, progress);
    rank_analysis(*t, t->score_2d, 1);
    run_2dw_analysis(*t, real_draws(), 4, progress);
    rank_analysis(*t, t->score_2dw, 2);
    build_affinity(*t, real_draws());
    const auto mode = static_cast<int16_t>(state.range(0));
    for (auto _ : state) {
        synthesize_ranking(*t);
        generate_combinations(*t, mode);
        benchmark::DoNotOptimize(t->combo_table.data());
    }
}
BENCHMARK(BM_SynthesisAndCombinations)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Reading a data file of 999 entered draws, without the wait that follows a load.
void BM_LoadDrawFile(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString path = draw_file_path(dir.path());
    if (!dir.isValid() || !save_draw_file(real_draws(), path)) {
        state.SkipWithError("cannot write the draw file");
        return;
    }
    DrawHistory h;
    for (auto _ : state) {
        const LoadResult result = load_draw_file(h, path);
        benchmark::DoNotOptimize(result);
    }
    if (h.draw_count != kMaxDraws)
        state.SkipWithError("the draw file did not load 999 draws");
}
BENCHMARK(BM_LoadDrawFile)->Unit(benchmark::kMicrosecond);

// Cycle analysis with the composite wave; argument: the last draw of the history. With fewer
// draws the waves run over more draws up to 999.
void BM_CycleAnalysis(benchmark::State& state)
{
    const auto last = static_cast<int>(state.range(0));
    static const DrawHistory draws_500 = nemu::testing::real_history(500);
    const DrawHistory& h = last == kMaxDraws ? real_draws() : draws_500;
    if (h.draw_count != last) {
        state.SkipWithError("no history of that length");
        return;
    }
    auto t = prepared_tables(h);
    SilentProgress progress;
    for (auto _ : state) {
        run_cycle_analysis(*t, h, 3, h.draw_count, progress);
        benchmark::DoNotOptimize(t->score_cycle.data());
    }
}
BENCHMARK(BM_CycleAnalysis)->Arg(999)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_BranchAnalysis(benchmark::State& state)
{
    auto t = prepared_tables();
    SilentProgress progress;
    for (auto _ : state) {
        run_branch_analysis(*t, real_draws(), progress);
        benchmark::DoNotOptimize(t->score_branch.data());
    }
}
BENCHMARK(BM_BranchAnalysis)->Unit(benchmark::kMicrosecond);

// One whole prediction as the run makes it with every analysis switched on: the four analyses
// in the run's order, each ranked at once (cycle scores raised by 500), then the affinity
// matrix, the synthesis and one generation in normal mode. Beside the pass, the counters give
// each stage's share of it in microseconds: the four analyses, the ranking (the four rankings
// and the synthesis), the affinity matrix and the generator.
void BM_WholePass(benchmark::State& state)
{
    using Clock = std::chrono::steady_clock;
    enum Stage { k2d, kCycle, k2dw, kBranch, kRanking, kAffinity, kGenerator, kStages };
    static constexpr std::array<const char*, kStages> names{"2d_us",      "cycle_us",    "2dw_us",      "branch_us",
                                                            "ranking_us", "affinity_us", "generator_us"};
    std::array<Clock::duration, kStages> spent{};
    Clock::time_point mark;
    auto start = [&] { mark = Clock::now(); };
    auto stop = [&](Stage s) { spent[s] += Clock::now() - mark; };

    const DrawHistory& h = real_draws();
    auto t = prepared_tables(h);
    SilentProgress progress;
    for (auto _ : state) {
        for (int k = 1; k <= 4; ++k)
            for (auto& field : t->rank_table[k])
                field.fill(0);
        start();
        run_2d_analysis(*t, h, 3, progress);
        stop(k2d);
        start();
        rank_analysis(*t, t->score_2d, 1);
        stop(kRanking);
        start();
        run_cycle_analysis(*t, h, 3, h.draw_count, progress);
        stop(kCycle);
        start();
        rank_analysis(*t, t->score_cycle, 3, 500);
        stop(kRanking);
        start();
        run_2dw_analysis(*t, h, 4, progress);
        stop(k2dw);
        start();
        rank_analysis(*t, t->score_2dw, 2);
        stop(kRanking);
        start();
        run_branch_analysis(*t, h, progress);
        stop(kBranch);
        start();
        rank_analysis(*t, t->score_branch, 4);
        stop(kRanking);
        t->target_draw = h.draw_count;
        start();
        build_affinity(*t, h);
        stop(kAffinity);
        t->group_bounds = {9, 35, 9, 35, 9, 35, 9, 35};
        start();
        synthesize_ranking(*t);
        stop(kRanking);
        t->combo_bounds = {11, 33};
        start();
        generate_combinations(*t, 0);
        stop(kGenerator);
        benchmark::DoNotOptimize(t->combo_table.data());
    }
    for (int s = 0; s < kStages; ++s)
        state.counters[names[s]] = benchmark::Counter(std::chrono::duration<double, std::micro>(spent[s]).count(),
                                                      benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WholePass)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
