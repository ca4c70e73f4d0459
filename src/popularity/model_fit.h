#pragma once
// Fitting the choice model to the published winner counts, and measuring it on draws it has not
// seen. The fit minimises the squared difference between log(expected units) and log(published
// units) of 3等, 4等 and 5等 over the draws, with a small ridge on the log weights; expected units
// are tickets × ticket_tier_chances.

#include <string>
#include <vector>

#include "popularity/choice_model.h"
#include "popularity/ticket_estimate.h"

namespace nemu {

// The draws the fit can use: units of 3等..5等 above 0, and tickets known or estimated.
struct ModelDraw {
    int draw = 0;
    Numbers numbers{};
    int bonus = 0;
    std::optional<Numbers> previous; // the numbers of draw − 1 when known
    double tickets = 0;
    std::array<double, kTiers + 1> units{}; // [3..5]
};

std::vector<ModelDraw> model_draws(const std::vector<DrawFacts>& draws, const TicketEstimate& tickets);

// What to add to a refusal for too few draws when draws with winner counts were left out because
// their tickets are neither published nor estimable; empty when none was.
std::string missing_tickets_note(const std::vector<DrawFacts>& draws, const TicketEstimate& tickets);

// The fewest draws with winner counts that the fit accepts.
constexpr int kMinFitDraws = 100;

struct FitOptions {
    bool last_draw_effect = false;
    double ridge = 0.01;
};

struct ModelFit {
    std::string error; // UTF-8, Japanese, ready to show; empty when the fit succeeded
    bool ok() const { return error.empty(); }
    ChoiceModel model;
    FitOptions options;
    int draws_used = 0;
    int first_draw = 0;
    int last_draw = 0;
    int iterations = 0;
};

ModelFit fit_choice_model(const std::vector<ModelDraw>& draws, const FitOptions& options = {});

// The share of the variance of log(published units ÷ uniform expectation) of one tier that the
// model explains on some draws: 1 − var(residual) / var(log ratio), both variances about their
// means.
struct TierCheck {
    int tier = 0;
    int draws = 0;
    double explained = 0;
    double spread = 0; // standard deviation of the log ratio
};

std::array<TierCheck, 3> check_tiers(const ChoiceModel& m, const std::vector<ModelDraw>& draws); // 3等..5等

// A pattern effect tried on the fitting draws: fitted on their first four fifths and checked on
// the last fifth, with and without it (explained: the mean over 3等..5等).
//   last_draw    the numbers of the previous draw carry a common factor (part of the model when kept)
//   runs         consecutive numbers in the draw; low_numbers: numbers up to 31; same_last_digit:
//   even_spacing pairs with equal last digits; even_spacing: evenly spaced triples. These are
//                shapes of whole tickets, which the product form of the model cannot hold: they
//                are tried as a correction of each tier's log units by the draw's count, fitted on
//                the residuals, and only reported.
struct EffectTrial {
    std::string name;
    double explained_without = 0;
    double explained_with = 0;
    bool kept = false;
};

struct HeldOut {
    std::string error; // empty when ok
    bool ok() const { return error.empty(); }
    ModelFit fit; // on the draws before the checked ones
    int check_first = 0;
    int check_last = 0;
    std::array<TierCheck, 3> tiers{};
    std::vector<EffectTrial> trials;
};

// Chooses the pattern effects on `draws` (EffectTrial) and fits with those kept.
ModelFit fit_with_effects(const std::vector<ModelDraw>& draws, std::vector<EffectTrial>* trials = nullptr);

// Fits (fit_with_effects) on the draws before the last `count`, checks on those `count`.
HeldOut held_out(const std::vector<ModelDraw>& draws, size_t count = 300);

} // namespace nemu
