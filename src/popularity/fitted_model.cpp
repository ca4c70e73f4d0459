/*
 * Estimates the tickets, selects the usable draws and fits with the chosen effects, in that order,
 * all on one owned copy of the facts; value_context then reuses those same facts and tickets.
 */
#include "popularity/fitted_model.h"

#include <utility>

namespace nemu {

FittedModel fit_model(std::vector<DrawFacts> facts, bool with_trials)
{
    FittedModel m;
    m.facts = std::move(facts);
    m.tickets = estimate_tickets(m.facts);
    m.draws = model_draws(m.facts, m.tickets);
    m.fit = fit_with_effects(m.draws, with_trials ? &m.trials : nullptr);
    if (!m.fit.ok())
        m.error = m.fit.error + (m.fit.draws_used < kMinFitDraws ? missing_tickets_note(m.facts, m.tickets) : "");
    return m;
}

ValueContext value_context(const FittedModel& m)
{
    return ValueContext{m.fit.model, next_draw(m.facts, m.tickets)};
}

} // namespace nemu
