#pragma once
// The tickets sold per draw: known from the published sales where they are, otherwise estimated
// from the prize pools. A fixed share of the sales funds the prizes; 5等 is paid first at a fixed
// amount and the rest is split between 1等..4等 in fixed shares, so the pool of 3等 is
//   pool3 = a × sales − b × units5        (a = fund share × 3等 share, b = 5等 amount × 3等 share)
// and the sales follow from a draw's pool and 5等 units. The shares changed over the years: a
// change of the ratio of the 2等 and 3等 pools starts a new period (PrizeEra), fitted on its own
// draws with known sales. The first prize's caps are read from the amounts that repeat.

#include <optional>
#include <vector>

#include "popularity/draw_facts.h"

namespace nemu {

struct PrizeEra {
    int first_draw = 0;
    int known_sales_draws = 0;
    bool fitted = false; // false: no draw of the period has known sales; its tickets stay unknown
    double a = 0;
    double b = 0;
    double fund_share = 0; // 1000 a / b: the share of the sales that funds the prizes
    // [1..4]: share of each tier in what is left of the fund after 5等; [0] unused.
    std::array<double, kTiers + 1> tier_share{};
};

// How well the estimate reproduces the known sales: each period fitted on its first two thirds of
// draws with known sales, checked on the last third; errors relative to the known sales.
struct SalesCheck {
    int fit_draws = 0;
    int check_draws = 0;
    double mean_abs_error = 0;
    double max_abs_error = 0;
};

struct TicketEstimate {
    std::vector<std::optional<double>> tickets; // per draw of the input, in its order
    std::vector<bool> estimated; // per draw: tickets come from the pools, not from known sales
    std::vector<PrizeEra> eras; // by first draw
    SalesCheck check;
    std::optional<double> cap_without_carryover; // first prize cap when nothing was carried over
    std::optional<double> cap_with_carryover;
};

// `draws` sorted by draw number.
TicketEstimate estimate_tickets(const std::vector<DrawFacts>& draws);

// The carry-over announced after draws[i]: as published, or 0 when the first prize had winners
// and was paid below its cap; unknown otherwise.
std::optional<double> announced_carryover(const std::vector<DrawFacts>& draws, size_t i, const TicketEstimate& t);

// The era that holds `draw`.
const PrizeEra* era_of(const TicketEstimate& t, int draw);

} // namespace nemu
