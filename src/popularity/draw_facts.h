#pragma once
// The published facts of one draw as the player model reads them, and the exact chances of the
// five prize tiers for numbers 1..n of which six are drawn with a bonus number.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace nemu {

constexpr int kPick = 6; // numbers drawn (and on a ticket)
constexpr int kTiers = 5; // 1等..5等
constexpr int kPoolSize = 43; // numbers 1..43
constexpr double kTicketYen = 200;
constexpr double kFifthPrizeAmount = 1000; // 5等 is a fixed amount

struct DrawFacts {
    int draw = 0;
    std::array<int, kPick> numbers{}; // ascending
    int bonus = 0;
    // [1..5]: units (口数) and yen per unit of 1等..5等; [0] unused. Unknown when not published.
    std::array<std::optional<int64_t>, kTiers + 1> units{};
    std::array<std::optional<int64_t>, kTiers + 1> prize_yen{};
    std::optional<int64_t> carryover_yen; // carried to the next draw
    std::optional<int64_t> sales_yen;
};

// The facts of draws of any type that names them as the results files do (draw, main, bonus,
// winners, prize_yen, carryover_yen, sales_yen): the history's RealDraw, for the program and the
// command-line tool alike.
template <typename Draw>
std::vector<DrawFacts> facts_of(const std::vector<Draw>& draws)
{
    std::vector<DrawFacts> out;
    out.reserve(draws.size());
    for (const Draw& r : draws) {
        DrawFacts d{r.draw, r.main, r.bonus, {}, {}, r.carryover_yen, r.sales_yen};
        for (int t = 1; t <= kTiers; ++t) {
            d.units[size_t(t)] = r.winners[size_t(t)];
            d.prize_yen[size_t(t)] = r.prize_yen[size_t(t)];
        }
        out.push_back(d);
    }
    return out;
}

// n choose k as a double (0 outside 0 <= k <= n).
double choose(int n, int k);

// The chance that one ticket wins tier t (1..5) of a draw of six numbers and a bonus from 1..n:
// 1等 six numbers, 2等 five and the bonus, 3等 five, 4等 four, 5等 three.
double tier_chance(int tier, int n = kPoolSize);

// The tier (1..5) of a ticket that holds `matches` of the six numbers and, when it holds five,
// holds the bonus or not; 0 for no prize.
int tier_of(int matches, bool holds_bonus);

// The pool of tier t: units × yen per unit; unknown when either is.
std::optional<double> tier_pool(const DrawFacts& d, int tier);

} // namespace nemu
