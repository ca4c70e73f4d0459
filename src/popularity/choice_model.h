#pragma once
// How players choose: a share of the tickets is chosen uniformly at random (quick pick); every
// other ticket holds six different numbers chosen with chance proportional to the product of their
// weights (a ticket {i..} is chosen with chance w_i × … × w_n / e6(w), e6 the sixth elementary
// symmetric polynomial of all weights). The numbers of the previous draw may carry one common
// extra factor. This product form makes the chance that a chosen ticket shares exactly k numbers
// with a given six exact and cheap: e_k(w of the six) × e_(6−k)(w of the others) / e6(w).

#include <array>

#include "popularity/draw_facts.h"

namespace nemu {

using Weights = std::array<double, kPoolSize + 1>; // [1..pool]; [0] unused
using Numbers = std::array<int, kPick>;
using TierFigures = std::array<double, kTiers + 1>; // [1..5]; [0] unused
// Elementary symmetric polynomials e_0..e_6.
using Esp = std::array<double, kPick + 1>;

struct ChoiceModel {
    int pool = kPoolSize; // numbers 1..pool
    Weights weight{}; // relative weights of the numbers; their mean is 1
    double random_share = 0; // share of uniformly random tickets
    double last_draw_factor = 1; // extra factor for the numbers of the previous draw
};

// A model in which every ticket is random.
ChoiceModel uniform_model(int pool = kPoolSize);

// The weights in force for a draw after `previous` (nullptr: the previous draw is unknown).
Weights draw_weights(const ChoiceModel& m, const Numbers* previous);

void esp_add(Esp& e, double w);
// e of the weights of 1..pool.
Esp esp_all(const Weights& w, int pool);
Esp esp_of(const Weights& w, const Numbers& numbers);

// The chance that one ticket, chosen by the weights (not at random), wins each tier of the draw.
TierFigures chosen_tier_chances(const Weights& w, int pool, const Numbers& drawn, int bonus);

// The chance that one ticket of the players wins each tier: random share × uniform chance +
// the rest × chosen_tier_chances.
TierFigures ticket_tier_chances(const ChoiceModel& m, const Weights& w, const Numbers& drawn, int bonus);

// The chance that one ticket of the players is exactly `numbers`.
double ticket_chance(const ChoiceModel& m, const Weights& w, const Numbers& numbers);

// The expected number of other tickets that win each tier together with `numbers`, averaged over
// the draws in which `numbers` wins that tier, when `tickets` tickets are sold: exact under the
// model (each co-holder a different ticket of the other tickets − 1 players' tickets).
TierFigures co_holders(const ChoiceModel& m, const Weights& w, const Numbers& numbers, double tickets);

// The same for a ticket whose numbers are themselves uniformly random (the average over all six).
TierFigures co_holders_of_random_ticket(const ChoiceModel& m, double tickets);

} // namespace nemu
