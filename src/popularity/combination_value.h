#pragma once
// What six numbers can expect in the next draw under the choice model: the chance of each tier
// (the same for every six numbers), the expected number of co-holders who share each tier's pool,
// the expected prize per unit, the expected return per ticket and the popularity. The pools come
// from the latest draws' tickets, the latest prize shares and the announced carry-over.
//
// Exact: the tier chances; the co-holders (expectations, choice_model.h); the prizes of 1等
// (Poisson number of co-holders of the very same ticket, with the cap) and 2等 (every draw that
// makes the six a 2等 is summed). Simulated: the prizes of 3等 and 4等, averaged over draws that
// make the six a 3等 or 4等, drawn at random (a fixed seed per six numbers); their standard error
// is carried into the return's.

#include <optional>
#include <string>
#include <vector>

#include "popularity/choice_model.h"
#include "popularity/ticket_estimate.h"

namespace nemu {

// The draws whose tickets make the expected sales of the next draw.
constexpr int kRecentSalesDraws = 10;

struct NextDraw {
    std::string error; // empty when ok
    bool ok() const { return error.empty(); }
    int draw = 0;
    double tickets = 0; // expected tickets: the mean of the last kRecentSalesDraws draws
    std::optional<double> carryover; // into the next draw; unknown when not announced
    std::optional<double> cap; // of the first prize, by the carry-over
    TierFigures pool{}; // [1..4], in yen; 1等 with the carry-over (none when unknown)
    std::optional<Numbers> previous; // the last draw's numbers
};

NextDraw next_draw(const std::vector<DrawFacts>& draws, const TicketEstimate& t);

struct ValueContext {
    ChoiceModel model;
    NextDraw next;
    int samples = 256; // simulated draws per simulated tier
};

struct CombinationValue {
    Numbers numbers{};
    TierFigures chance{}; // exact
    TierFigures co_holders{}; // expected other units in the tier when these numbers win it
    TierFigures co_holders_random{}; // the same for a uniformly random ticket
    TierFigures prize{}; // expected yen per unit when these numbers win the tier
    double expected_return = 0; // yen per ticket of kTicketYen
    double return_rate = 0; // expected_return / kTicketYen
    double return_rate_error = 0; // standard error of return_rate
    double popularity = 0; // co_holders[1] / co_holders_random[1]
};

CombinationValue combination_value(const ValueContext& c, const Numbers& numbers);

struct ReturnEstimate {
    double rate = 0;
    double error = 0; // standard error
};

// The mean return rate of the players' tickets (drawn from the model) and of uniformly random
// tickets, by simulation over `tickets` tickets each.
ReturnEstimate average_ticket_return(const ValueContext& c, int tickets = 2000);
ReturnEstimate random_ticket_return(const ValueContext& c, int tickets = 2000);

} // namespace nemu
