// Timings of the player model on the shipped facts of 2,152 draws: the fit (meant to stay under
// 200 ms) and the figures of 120 combinations for the next draw (meant to stay under 10 ms).

#include <benchmark/benchmark.h>

#include "popularity/combination_value.h"
#include "popularity/model_fit.h"
#include "popularity/prize_table.h"

namespace {

using namespace nemu;

struct Shipped {
    std::vector<DrawFacts> facts = test::shipped_prizes();
    TicketEstimate tickets = estimate_tickets(facts);
    std::vector<ModelDraw> draws = model_draws(facts, tickets);
};

const Shipped& shipped()
{
    static const Shipped s;
    return s;
}

void BM_FitOnAllDraws(benchmark::State& state)
{
    const Shipped& s = shipped();
    for (auto _ : state) {
        const ModelFit fit = fit_choice_model(s.draws, FitOptions{.last_draw_effect = state.range(0) != 0});
        benchmark::DoNotOptimize(fit.model.random_share);
    }
}
BENCHMARK(BM_FitOnAllDraws)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The ticket estimate, the choice of effects and the final fit: what the commands run.
void BM_EstimateAndFitWithEffects(benchmark::State& state)
{
    const Shipped& s = shipped();
    for (auto _ : state) {
        const TicketEstimate t = estimate_tickets(s.facts);
        const ModelFit fit = fit_with_effects(model_draws(s.facts, t));
        benchmark::DoNotOptimize(fit.model.random_share);
    }
}
BENCHMARK(BM_EstimateAndFitWithEffects)->Unit(benchmark::kMillisecond);

void BM_FiguresOf120Combinations(benchmark::State& state)
{
    const Shipped& s = shipped();
    ValueContext c{fit_choice_model(s.draws).model, next_draw(s.facts, s.tickets)};
    std::vector<Numbers> combos;
    for (int k = 0; k < 120; ++k)
        combos.push_back({1 + k % 7, 9 + k % 5, 15 + k % 3, 22 + k % 6, 30 + k % 4, 36 + k % 8});
    for (auto _ : state)
        for (const Numbers& n : combos)
            benchmark::DoNotOptimize(combination_value(c, n).return_rate);
}
BENCHMARK(BM_FiguresOf120Combinations)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
