#pragma once
// Scoring of a backtest: a prediction made from the draws before a past target draw is scored
// against that draw, and the scores of many targets are summarised against chance.
// Plain C++; no windows, no Qt types.
//
// Chance means a ticket of six different numbers drawn uniformly out of the C(43,6) possible
// ones, and for a ranking the six drawn main numbers being a uniformly random six-number subset
// of 1..43. Every probability below is derived from binomial coefficients; sums and tails are
// exact up to the rounding of double arithmetic (no normal or Poisson approximations).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/engine.h"

namespace nemu {

// One drawn result: six different main numbers (any order) and the bonus, each 1..43.
struct DrawOutcome {
    std::array<int, 6> main{};
    int bonus = 0;
};

// Draw d of the history as an outcome; nothing when d lies outside 1..draw_count or the draw
// does not hold six main numbers and a bonus.
std::optional<DrawOutcome> draw_outcome(const DrawHistory& h, int d);

enum class PrizeTier : int { None = 0, First = 1, Second = 2, Third = 3, Fourth = 4, Fifth = 5 };
constexpr int kPrizeTiers = 5;

// The prize tier of one combination against a draw: 1st all six main numbers; 2nd five main
// numbers and the bonus; 3rd five main numbers; 4th four; 5th three; otherwise none. The bonus
// counts only for the 2nd tier. A number outside 1..43 matches nothing, and a number repeated in
// the combination counts once.
PrizeTier prize_tier(const std::array<int, 6>& combination, const DrawOutcome& draw);

constexpr int kComboPages = 4;
constexpr int kCombosPerPage = 30;
constexpr int kCombosPerTarget = kComboPages * kCombosPerPage; // 120

struct ComboTier {
    int page = 0;     // 1..4
    int position = 0; // 1..30
    PrizeTier tier = PrizeTier::None;
};

struct ComboScore {
    int tickets = 0;                 // complete combinations scored (120 unless some were empty)
    std::array<int, 6> tier_counts{}; // [0] no prize, [1..5] 1st..5th
    std::vector<ComboTier> combos;   // every scored combination, page 1..4, position 1..30
};

// The combinations of combo_table against a draw. A combination with a slot outside 1..43
// (-1 marks an empty slot) is skipped: it is neither a ticket nor listed.
ComboScore score_combinations(const ComboTable& table, const DrawOutcome& draw);

// The sizes of the top groups of a ranking that are scored, by k index 0..2.
constexpr std::array<int, 3> kTopSizes{6, 10, 15};
constexpr int kRankRows = 5; // rank_table rows 1..4 the analyses, 5 the total ranking

// How many of the draw's six main numbers hold one of positions 1..k (0..43) of rank_table row
// `row` (1..5, not checked). The positions are taken in their stored order, so among numbers with equal scores
// the order that the ranking gave them decides who is in the top k. An empty position (number 0)
// holds no number and is not replaced by the position after k. The bonus does not count.
int top_k_hits(const RankTable& table, int row, int k, const DrawOutcome& draw);

struct RankingHits {
    // [row 1..5]: the row held a ranking (position 1 holds a number, as the synthesis counts an
    // analysis as taking part). A row without one is left out of the summary for this target.
    std::array<bool, 6> ranked{};
    std::array<std::array<int, 3>, 6> hits{}; // [row 1..5][k index 0..2]
};

RankingHits score_rankings(const RankTable& table, const DrawOutcome& draw);

// Everything scored for one target draw.
struct TargetScore {
    ComboScore combos;
    RankingHits rankings;
};

TargetScore score_target(const RankTable& ranks, const ComboTable& combos, const DrawOutcome& draw);

// ---- Chance ----

// C(n, k) exactly; 0 when k < 0 or k > n. Exact for n up to 60.
int64_t binomial_coefficient(int n, int k);

constexpr int64_t kAllTickets = 6096454; // C(43, 6)

// Of the C(43,6) tickets, how many win `tier` against a fixed draw: the tier's matches of the
// six main numbers and the bonus times the ways to fill the rest from the 36 other numbers
// (1, 6, 216, 9990 and 155400 for the 1st to 5th tier). None gives the rest.
int64_t tier_ticket_count(PrizeTier tier);
// tier_ticket_count / C(43,6).
double tier_probability(PrizeTier tier);

// Expected count and standard deviation for independent uniformly random tickets.
struct ChanceBand {
    double expected = 0; // n p
    double sd = 0;       // sqrt(n p (1 - p))
};
ChanceBand tier_chance(int64_t tickets, PrizeTier tier);
// The same after `targets` targets of `tickets_per_target` tickets each: the cumulative band.
ChanceBand tier_chance_after(int targets, PrizeTier tier, int tickets_per_target = kCombosPerTarget);

// P(X >= m) for X ~ Binomial(n, p): 1 for m <= 0, 0 for m > n. The terms are summed outward
// from max(m, mode), each from the one before by the exact ratio of successive terms, and scaled
// by the probability of the first, computed in log space with the saddle-point form of the
// binomial term (Stirling remainders and a deviance computed without cancellation), so neither
// large n nor a far tail loses precision. A tail below about 1e-308 comes out as 0.
double binomial_upper_tail(int64_t n, double p, int64_t m);

// The distribution of the hits of a top-k group when the six main numbers are drawn at random:
// Hypergeometric(N = 43, K = 6, n = k), [h 0..6] = C(6,h) C(37,k-h) / C(43,k).
std::array<double, 7> top_k_hit_probabilities(int k);
// Its mean 6k/43 and variance k (6/43) (37/43) (43-k)/42.
double expected_top_k_hits(int k);
double top_k_hits_variance(int k);

// Test of a ranking's top-k hits over `targets` targets: under the null hypothesis the hits of
// the targets are independent, each Hypergeometric(N = 43, K = 6, n = k) as above (the ranking
// carries no information about the draw). Returns P(S >= total) for S the sum of the targets'
// hits, from the exact distribution of S built by convolving the per-target distribution once per
// target. Masses below 1e-300 are dropped from the edges as the convolution grows, which keeps it
// fast and changes a tail by less than 1e-290. 1 for total <= 0; 0 for a total above 6 per target.
double hit_sum_upper_tail(int targets, int k, int64_t total);

// ---- Summary ----

struct TierSummary {
    int64_t observed = 0;
    double probability = 0; // per ticket, by chance
    double expected = 0;    // tickets x probability
    double sd = 0;          // sqrt(tickets p (1 - p)), for a band of +-2 SD
    double ratio = 0;       // observed / expected; 0 when nothing is expected (no tickets)
    double p_value = 1;     // P(X >= observed), X ~ Binomial(tickets, p); 1 when observed is 0
};

struct HitSummary {
    int k = 0;
    int targets = 0;          // targets at which the ranking was present
    int64_t total_hits = 0;
    double mean = 0;          // total_hits / targets; 0 without targets
    double expected_mean = 0; // 6k/43
    double sd_mean = 0;       // standard deviation of the mean by chance
    double p_value = 1;       // hit_sum_upper_tail(targets, k, total_hits)
};

struct BacktestSummary {
    int targets = 0;
    int64_t tickets = 0;
    std::array<TierSummary, 6> tiers{};              // [1..5]; [0] unused
    std::array<std::array<HitSummary, 3>, 6> hits{}; // [row 1..5][k index 0..2]; [0] unused
};

// Observed counts against chance for `tickets` random tickets.
TierSummary summarize_tier(PrizeTier tier, int64_t observed, int64_t tickets);

// The summary of all scored targets. All rankings share one convolution per k, so 2,000 targets
// with five rankings take about 12 ms.
BacktestSummary summarize_backtest(std::span<const TargetScore> targets);

} // namespace nemu
