#pragma once
// The player model fitted to a set of published facts, built one way for every caller (the
// command-line tool and the windows), and the basis of the next draw's figures.

#include <string>
#include <vector>

#include "popularity/combination_value.h"
#include "popularity/model_fit.h"

namespace nemu {

struct FittedModel {
    std::string error; // UTF-8, Japanese, ready to show; empty when the fit succeeded
    bool ok() const { return error.empty(); }
    std::vector<DrawFacts> facts;
    TicketEstimate tickets;
    std::vector<ModelDraw> draws;
    ModelFit fit;
    std::vector<EffectTrial> trials;
};

// Estimates the tickets, chooses the pattern effects and fits; a refusal for too few draws says
// which draws were left out for want of tickets. `with_trials` also tries (and reports in `trials`)
// the shapes that are left out of the model, which costs a few more fits.
FittedModel fit_model(std::vector<DrawFacts> facts, bool with_trials = false);

// The model and the next draw's pools, carry-over and cap (check context.next.ok()).
ValueContext value_context(const FittedModel& m);

} // namespace nemu
