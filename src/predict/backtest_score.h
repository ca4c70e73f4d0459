#pragma once
// Scoring of a backtest: a prediction made from the draws before a past target draw is scored
// against that draw, and the scores of many targets are summarised against chance.
// Plain C++; no windows, no Qt types.
//
// Chance means that each target draw is uniformly random (six main numbers out of 43 and the
// bonus out of the 37 others), independent of the tickets and rankings, which stay as the program
// made them. For a ranking this makes the six drawn main numbers a uniformly random six-number
// subset of 1..43, and its top-k hits follow from binomial coefficients exactly. For the tickets
// it does not make the 120 tickets of a target independent: they are built from a few dozen
// numbers of the ranking and share many of them, so when one reaches a tier its neighbours tend
// to as well. Their tier totals are therefore tested by simulating that null (NullSimulation).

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
    int page = 0; // 1..4
    int position = 0; // 1..30
    PrizeTier tier = PrizeTier::None;
};

struct ComboScore {
    int tickets = 0; // complete combinations scored (120 unless some were empty)
    std::array<int, 6> tier_counts{}; // [0] no prize, [1..5] 1st..5th
    std::vector<ComboTier> combos; // every scored combination, page 1..4, position 1..30
    std::vector<uint64_t> masks; // the same combinations as sets: bit n for number n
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

// The ticket figures tested against chance: [1..5] the tickets reaching the 1st..5th tier,
// [kThirdOrBetter] those reaching the 3rd tier or better, and [kAnyPrize] those reaching any
// tier (the chart's cumulative line; not tested on its own).
constexpr int kAnyPrize = 0;
constexpr int kThirdOrBetter = 6;
constexpr int kTicketFigures = 7;
using TicketFigures = std::array<double, kTicketFigures>;

// Everything scored for one target draw.
struct TargetScore {
    ComboScore combos;
    RankingHits rankings;
    // The variance of each ticket figure of this target under chance (the draw uniformly random,
    // the tickets fixed), exactly (figure_variance).
    TicketFigures variance{};
    // 120 uniformly random tickets scored against the same draw, with their variances; empty
    // (no tickets) unless the run asked for the random baseline.
    ComboScore baseline;
    TicketFigures baseline_variance{};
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

// The ticket figure `figure` (0..6, see kAnyPrize) of tier counts [0..5].
int64_t ticket_figure(const std::array<int, 6>& tier_counts, int figure);
// The chance that one uniformly random ticket counts towards `figure`.
double figure_probability(int figure);

// P(X >= m) for X ~ Binomial(n, p). This is the tail for independent tickets: it is not the test
// of a target's tickets, which are not independent (see NullSimulation), and serves as a
// reference only. 1 for m <= 0, 0 for m > n. The terms are summed outward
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

// Test of a ranking's top-k hits over `targets` targets. Unlike the tickets' tiers this needs no
// simulation: one ranking per target is one set of k numbers, its hits against a uniformly random
// draw are exactly hypergeometric, and the draws of different targets are independent, so the
// exact distribution of the sum is a convolution. Under the null hypothesis the hits of
// the targets are independent, each Hypergeometric(N = 43, K = 6, n = k) as above (the ranking
// carries no information about the draw). Returns P(S >= total) for S the sum of the targets'
// hits, from the exact distribution of S built by convolving the per-target distribution once per
// target. Masses below 1e-300 are dropped from the edges as the convolution grows, which keeps it
// fast and changes a tail by less than 1e-290. 1 for total <= 0; 0 for a total above 6 per target.
double hit_sum_upper_tail(int targets, int k, int64_t total);

// The exact variance of each ticket figure of these tickets (number sets of at most six numbers,
// bit n for number n) against one uniformly random draw: the sum over every ordered pair of
// tickets (each with itself included) of the covariance of their two counts, which depends only
// on how many numbers the two share and hold alone. It is worked out once from hypergeometric
// counts of the draws in which both reach a figure. 120 tickets take 7,260 pairs: cheap, and
// exact however rare the figure, where a simulation of a few hundred draws often sees none.
TicketFigures figure_variance(std::span<const uint64_t> tickets);

// Of the C(43,6) x 37 draws with their bonus, how many make two tickets both count towards figure
// `figure` (0..6): the tickets share `shared` numbers and hold `only_a` and `only_b` numbers
// alone (shared + only_a and shared + only_b at most 6). With only_a = only_b = 0 it is the draws
// in which one ticket of `shared` numbers counts.
int64_t both_counting_draws(int figure, int shared, int only_a, int only_b);

// ---- The null of the tickets, simulated ----

// Why a simulation: the exact mean and variance of a target's tier counts follow from the overlaps
// of its ticket pairs, but the tail of their sum would still need an approximation, and the rare
// tiers (expected a few tickets in 2,000 targets, in clusters of neighbouring tickets) are far from
// normal. The simulation needs none: it draws `draws()` uniformly random draws (six main numbers
// and a bonus from the rest) for every target and counts the target's real tickets in each tier,
// 120 tickets at once with bit-sliced counters. Simulated draw r of every target together make
// replicate r of the whole run, and a total's p-value is (1 + replicates with a total at least
// the observed one) / (draws() + 1): a valid p-value whatever the tickets, never below
// 1 / (draws() + 1). The draws of a target come from its own seed, so the result does not depend
// on the order in which the targets are simulated.
constexpr int kDefaultSimulations = 4999;
constexpr int kMinSimulations = 99;
constexpr int kMaxSimulations = 999999;

// The ticket figures of up to 128 number sets (bit n for number n) against draws, as the
// simulation counts them: the main numbers that each set holds are added up in three bit planes,
// all sets at once.
class TicketCounter {
public:
    static constexpr size_t kMaxTickets = 128;
    explicit TicketCounter(std::span<const uint64_t> tickets); // sets after the 128th are left out

    // [kAnyPrize .. kThirdOrBetter] for a draw of six different main numbers and another bonus.
    std::array<int, kTicketFigures> count(const std::array<int, 6>& main, int bonus) const;

    // [number]: bit i of the pair set when ticket i holds the number.
    const std::array<std::array<uint64_t, 2>, kNumbers + 1>& holding() const { return holding_; }

private:
    std::array<std::array<uint64_t, 2>, kNumbers + 1> holding_{}; // [number]: the sets holding it
};

class NullSimulation {
public:
    explicit NullSimulation(int draws = kDefaultSimulations);

    int draws() const { return draws_; }

    // Simulates the draws of one target against its tickets (at most 128 number sets, bit n for
    // number n) and adds the target's counts to every replicate's totals. Returns the variance of
    // each ticket figure of this target about its exact mean (tickets x figure_probability), as
    // the simulated draws estimate it (the summary takes the exact one, figure_variance).
    TicketFigures add_target(std::span<const uint64_t> tickets, uint64_t seed);

    // Adds the totals of another simulation with the same number of draws (another worker's targets).
    void merge(const NullSimulation& other);

    // How many replicates have a total of ticket figure 1..6 at least `observed` (all of them for
    // 0), and the p-value (1 + that count) / (draws() + 1).
    int64_t at_least(int figure, int64_t observed) const;
    double p_value(int figure, int64_t observed) const;

private:
    int draws_;
    // [figure * draws() + replicate]: each figure's totals side by side, so that the 5th tier,
    // added to for every simulated draw, is one short run of memory.
    std::vector<int32_t> totals_;
};

// The seed of a target's simulated draws, and of its random baseline tickets.
uint64_t target_seed(int draw);
uint64_t baseline_seed(int draw);

// `count` uniformly random tickets (each one of the C(43,6) with equal chance, independently) as
// number sets, from `seed`.
std::vector<uint64_t> random_tickets(int count, uint64_t seed);

// The tier counts of number sets against a draw, as score_combinations counts them.
ComboScore score_tickets(std::span<const uint64_t> tickets, const DrawOutcome& draw);

// Holm's step-down adjustment of p-values for testing them all at once: sorted ascending, the
// i-th smallest (from 0) is multiplied by (m - i), the results are made non-decreasing in that
// order and capped at 1. Returned in the order given.
std::vector<double> holm_adjust(std::span<const double> p_values);

// ---- Summary ----

// Observed / expected, the 比 of every output; nothing when nothing is expected or nothing was
// observed (a dash in the window, empty in CSV, null in JSON).
std::optional<double> figure_ratio(double observed, double expected);

struct TierSummary {
    int64_t observed = 0;
    double probability = 0; // per ticket, by chance
    double expected = 0; // tickets x probability
    double sd_total = 0; // of the total by chance: the square root of the targets' exact variances
    std::optional<double> ratio; // figure_ratio(observed, expected)
    int64_t simulated_at_least = 0; // simulated runs with a total at least the observed one
    double p_value = 1; // (1 + simulated_at_least) / (simulations + 1); 1 when observed is 0
    double p_adjusted = 1; // p_value after Holm's adjustment over every figure of the summary
};

struct HitSummary {
    int k = 0;
    int targets = 0; // targets at which the ranking was present
    int64_t total_hits = 0;
    double mean = 0; // total_hits / targets; 0 without targets
    double expected_mean = 0; // 6k/43
    double sd_mean = 0; // standard deviation of the mean by chance (of the total: sd_mean x targets)
    std::optional<double> ratio; // figure_ratio(mean, expected_mean)
    double p_value = 1; // hit_sum_upper_tail(targets, k, total_hits)
    double p_adjusted = 1; // after Holm's adjustment (see TierSummary)
};

// The figures tested and the verdict on them. Each test is one-sided: more prize tickets or more
// hits than chance gives. `unusual` figures have an adjusted p-value below kUnusualLevel; of the
// others, `above_band` lie above expected + 2 SD all the same, and `below_band` below
// expected - 2 SD, which no test here asks about.
constexpr double kUnusualLevel = 0.05;
struct Verdict {
    int figures = 0;
    int ticket_figures = 0; // counts of prize tickets (combinations)
    int ranking_figures = 0; // top-k hits of the rankings
    int unusual = 0;
    int above_band = 0;
    int below_band = 0;
};

// The fewest simulated draws per target with which the smallest p-value a ticket figure can have,
// 1 / (draws + 1), still falls below kUnusualLevel once Holm's adjustment multiplies it by the
// number of figures (420 for 21 figures).
int simulations_for_unusual(int figures);

struct BacktestSummary {
    int targets = 0;
    int64_t tickets = 0;
    int simulations = 0; // simulated draws per target
    std::array<TierSummary, 7> tiers{}; // [1..5] the tiers, [6] 3rd or better; [0] unused
    std::array<std::array<HitSummary, 3>, 6> hits{}; // [row 1..5][k index 0..2]; [0] unused
    // Every tier figure and every top-k figure of a present ranking, adjusted together.
    Verdict verdict;
    // The random baseline, when asked for: its tier figures, adjusted among themselves.
    bool has_baseline = false;
    std::array<TierSummary, 7> baseline{};
    Verdict baseline_verdict;
};

// One ticket figure of the targets against chance: observed, expected, sd and the simulated p.
TierSummary summarize_tier(int figure, int64_t observed, int64_t tickets, double variance,
                           const NullSimulation& simulation);

// The summary of all scored targets, with the simulation of their tickets (and of the baseline
// tickets when `baseline` is given). All rankings share one convolution per k, so 2,000 targets
// with five rankings take about 12 ms.
BacktestSummary summarize_backtest(std::span<const TargetScore> targets, const NullSimulation& simulation,
                                   const NullSimulation* baseline = nullptr);

// The same, simulating the tickets here with `draws` draws per target, target i (from 0) with
// target_seed(first_draw + i).
BacktestSummary summarize_backtest(std::span<TargetScore> targets, int first_draw, int draws = kDefaultSimulations);

} // namespace nemu
