#include "predict/backtest_score.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

namespace nemu {

namespace {

// Bit n set for each number n from 1 to 43 in `numbers`; others are left out.
template <typename Range>
uint64_t number_mask(const Range& numbers)
{
    uint64_t mask = 0;
    for (const auto n : numbers)
        if (n >= 1 && n <= kNumbers)
            mask |= uint64_t{1} << n;
    return mask;
}

uint64_t number_bit(int n) { return (n >= 1 && n <= kNumbers) ? uint64_t{1} << n : 0; }

constexpr int kDrawnMain = 6;
constexpr int kOthers = kNumbers - kDrawnMain - 1; // neither main number nor bonus: 36

} // namespace

std::optional<DrawOutcome> draw_outcome(const DrawHistory& h, int d)
{
    if (d < 1 || d > h.draw_count)
        return std::nullopt;
    DrawOutcome out;
    int found = 0;
    for (int n = 1; n <= kNumbers; ++n) {
        if (h.draw_flags[d][n] != 1)
            continue;
        if (found == kDrawnMain)
            return std::nullopt;
        out.main[found++] = n;
    }
    out.bonus = h.draw_flags[d][kBonusColumn];
    if (found != kDrawnMain || out.bonus < 1 || out.bonus > kNumbers)
        return std::nullopt;
    return out;
}

PrizeTier prize_tier(const std::array<int, 6>& combination, const DrawOutcome& draw)
{
    const uint64_t ticket = number_mask(combination);
    const int main_hits = std::popcount(ticket & number_mask(draw.main));
    const bool bonus_hit = (ticket & number_bit(draw.bonus)) != 0;
    switch (main_hits) {
    case 6:
        return PrizeTier::First;
    case 5:
        return bonus_hit ? PrizeTier::Second : PrizeTier::Third;
    case 4:
        return PrizeTier::Fourth;
    case 3:
        return PrizeTier::Fifth;
    default:
        return PrizeTier::None;
    }
}

ComboScore score_combinations(const ComboTable& table, const DrawOutcome& draw)
{
    ComboScore score;
    score.combos.reserve(kCombosPerTarget);
    for (int page = 1; page <= kComboPages; ++page) {
        for (int c = 1; c <= kCombosPerPage; ++c) {
            std::array<int, 6> combination{};
            bool complete = true;
            for (int s = 1; s <= 6; ++s) {
                combination[s - 1] = table[page][c][s];
                complete = complete && combination[s - 1] >= 1 && combination[s - 1] <= kNumbers;
            }
            if (!complete)
                continue;
            const PrizeTier tier = prize_tier(combination, draw);
            ++score.tickets;
            ++score.tier_counts[static_cast<int>(tier)];
            score.combos.push_back({page, c, tier});
        }
    }
    return score;
}

int top_k_hits(const RankTable& table, int row, int k, const DrawOutcome& draw)
{
    uint64_t top = 0;
    for (int p = 1; p <= std::min(k, kNumbers); ++p)
        top |= number_bit(table[row][2][p]);
    return std::popcount(top & number_mask(draw.main));
}

RankingHits score_rankings(const RankTable& table, const DrawOutcome& draw)
{
    RankingHits r;
    for (int row = 1; row <= kRankRows; ++row) {
        r.ranked[row] = table[row][2][1] != 0;
        for (size_t i = 0; i < kTopSizes.size(); ++i)
            r.hits[row][i] = top_k_hits(table, row, kTopSizes[i], draw);
    }
    return r;
}

TargetScore score_target(const RankTable& ranks, const ComboTable& combos, const DrawOutcome& draw)
{
    return {score_combinations(combos, draw), score_rankings(ranks, draw)};
}

// ---- Chance ----

int64_t binomial_coefficient(int n, int k)
{
    if (k < 0 || n < 0 || k > n)
        return 0;
    k = std::min(k, n - k);
    int64_t c = 1;
    for (int i = 1; i <= k; ++i)
        c = c * (n - k + i) / i; // c * (n-k+i) is i times C(n-k+i, i): always divisible
    return c;
}

int64_t tier_ticket_count(PrizeTier tier)
{
    // Tickets with m of the six main numbers, b (0 or 1) of the bonus and the rest from the others.
    const auto ways = [](int m, int b) {
        return binomial_coefficient(kDrawnMain, m) * binomial_coefficient(1, b) *
               binomial_coefficient(kOthers, kDrawnMain - m - b);
    };
    switch (tier) {
    case PrizeTier::First:
        return ways(6, 0);
    case PrizeTier::Second:
        return ways(5, 1);
    case PrizeTier::Third:
        return ways(5, 0);
    case PrizeTier::Fourth:
        return ways(4, 0) + ways(4, 1);
    case PrizeTier::Fifth:
        return ways(3, 0) + ways(3, 1);
    case PrizeTier::None:
        break;
    }
    int64_t winning = 0;
    for (int t = 1; t <= kPrizeTiers; ++t)
        winning += tier_ticket_count(static_cast<PrizeTier>(t));
    return binomial_coefficient(kNumbers, kDrawnMain) - winning;
}

double tier_probability(PrizeTier tier)
{
    return static_cast<double>(tier_ticket_count(tier)) / static_cast<double>(binomial_coefficient(kNumbers, 6));
}

ChanceBand tier_chance(int64_t tickets, PrizeTier tier)
{
    const double p = tier_probability(tier);
    const double n = static_cast<double>(std::max<int64_t>(tickets, 0));
    return {n * p, std::sqrt(n * p * (1 - p))};
}

ChanceBand tier_chance_after(int targets, PrizeTier tier, int tickets_per_target)
{
    return tier_chance(int64_t{targets} * tickets_per_target, tier);
}

namespace {

constexpr double kLogSqrt2Pi = 0.91893853320467274178; // log(sqrt(2 pi))

// log(n!) - log(sqrt(2 pi n) (n/e)^n), the remainder of Stirling's formula, for n >= 1.
double stirling_remainder(double n)
{
    if (n <= 15) {
        double factorial = 1; // exact up to 15! < 2^53
        for (int i = 2; i <= static_cast<int>(n); ++i)
            factorial *= i;
        return std::log(factorial) - (n + 0.5) * std::log(n) + n - kLogSqrt2Pi;
    }
    // The asymptotic series 1/(12n) - 1/(360n^3) + 1/(1260n^5) - 1/(1680n^7) + 1/(1188n^9).
    constexpr double s0 = 1.0 / 12, s1 = 1.0 / 360, s2 = 1.0 / 1260, s3 = 1.0 / 1680, s4 = 1.0 / 1188;
    const double nn = n * n;
    if (n > 500)
        return (s0 - s1 / nn) / n;
    if (n > 80)
        return (s0 - (s1 - s2 / nn) / nn) / n;
    if (n > 35)
        return (s0 - (s1 - (s2 - s3 / nn) / nn) / nn) / n;
    return (s0 - (s1 - (s2 - (s3 - s4 / nn) / nn) / nn) / nn) / n;
}

// x log(x / m) + m - x for x, m > 0, without cancellation when x is near m.
double deviance(double x, double m)
{
    if (std::fabs(x - m) < 0.1 * (x + m)) {
        // With v = (x-m)/(x+m): (x-m) v + 2x (v^3/3 + v^5/5 + ...).
        double v = (x - m) / (x + m);
        double sum = (x - m) * v;
        double term = 2 * x * v;
        v *= v;
        for (int j = 1; j < 1000; ++j) {
            term *= v;
            const double next = sum + term / (2 * j + 1);
            if (next == sum)
                break;
            sum = next;
        }
        return sum;
    }
    return x * std::log(x / m) + m - x;
}

// log P(X = x) for X ~ Binomial(n, p), 0 < p < 1, 0 <= x <= n.
double log_binomial_term(int64_t x, int64_t n, double p)
{
    const double q = 1 - p;
    const double dn = static_cast<double>(n);
    const double dx = static_cast<double>(x);
    if (x == 0)
        return dn * std::log1p(-p);
    if (x == n)
        return dn * std::log(p);
    const double lc = stirling_remainder(dn) - stirling_remainder(dx) - stirling_remainder(dn - dx) -
                      deviance(dx, dn * p) - deviance(dn - dx, dn * q);
    const double lf = 2 * kLogSqrt2Pi + std::log(dx) + std::log1p(-dx / dn);
    return lc - 0.5 * lf;
}

} // namespace

double binomial_upper_tail(int64_t n, double p, int64_t m)
{
    if (m <= 0)
        return 1;
    if (m > n || p <= 0)
        return 0;
    if (p >= 1)
        return 1;
    const double q = 1 - p;
    const auto mode = std::clamp(static_cast<int64_t>(std::floor((static_cast<double>(n) + 1) * p)), int64_t{0}, n);
    const int64_t start = std::max(m, mode);

    // Terms relative to the one at `start`. On both sides of the mode the ratio of successive terms
    // falls as the walk goes outward, so once it is r < 1 the rest is at most term r / (1 - r).
    double sum = 1;
    double term = 1;
    for (int64_t x = start; x < n; ++x) {
        const double r = static_cast<double>(n - x) / static_cast<double>(x + 1) * (p / q);
        term *= r;
        sum += term;
        if (r < 1 && term * r / (1 - r) < sum * 1e-17)
            break;
    }
    term = 1;
    for (int64_t x = start; x > m; --x) {
        const double r = static_cast<double>(x) / static_cast<double>(n - x + 1) * (q / p);
        term *= r;
        sum += term;
        if (r < 1 && term * r / (1 - r) < sum * 1e-17)
            break;
    }
    return std::min(1.0, std::exp(log_binomial_term(start, n, p)) * sum);
}

std::array<double, 7> top_k_hit_probabilities(int k)
{
    std::array<double, 7> pmf{};
    const double all = static_cast<double>(binomial_coefficient(kNumbers, k));
    if (all == 0)
        return pmf;
    for (int h = 0; h <= kDrawnMain; ++h)
        pmf[h] = static_cast<double>(binomial_coefficient(kDrawnMain, h) *
                                     binomial_coefficient(kNumbers - kDrawnMain, k - h)) /
                 all;
    return pmf;
}

double expected_top_k_hits(int k) { return kDrawnMain * static_cast<double>(k) / kNumbers; }

double top_k_hits_variance(int k)
{
    const double share = static_cast<double>(kDrawnMain) / kNumbers;
    return k * share * (1 - share) * (kNumbers - k) / (kNumbers - 1);
}

namespace {

// One tail asked of the convolution: P(S_targets >= total) written to *result.
struct HitTailQuery {
    int targets;
    int64_t total;
    double* result;
};

// Masses below this are dropped from the edges of the growing distribution. It lies well above
// the smallest normal double, so no product of the convolution becomes subnormal (and slow).
constexpr double kNegligibleMass = 1e-300;

// One step of the convolution: out[j] = sum over h of pmf[h] in[j - h] for j = 0 .. 2 pairs - 1.
// `in` must be readable (and zero where nothing is held) from index -6. The count is even so that
// the compiler can process the outputs two at a time without a scalar remainder.
void convolve_step(double* __restrict__ out, const double* __restrict__ in, const std::array<double, 7>& pmf,
                   int pairs)
{
    const double w0 = pmf[0], w1 = pmf[1], w2 = pmf[2], w3 = pmf[3], w4 = pmf[4], w5 = pmf[5], w6 = pmf[6];
    const double* __restrict__ base = in - kDrawnMain;
    const int count = 2 * pairs;
    for (int j = 0; j < count; ++j)
        out[j] = w6 * base[j] + w5 * base[j + 1] + w4 * base[j + 2] + w3 * base[j + 3] + w2 * base[j + 4] +
                 w1 * base[j + 5] + w0 * base[j + 6];
}

// Answers all queries for one k with one pass of the convolution up to the largest target count.
void answer_hit_tails(int k, std::span<HitTailQuery> queries)
{
    int max_targets = 0;
    for (HitTailQuery& q : queries) {
        if (q.total <= 0)
            *q.result = 1;
        else if (q.targets <= 0 || q.total > int64_t{kDrawnMain} * q.targets)
            *q.result = 0;
        else
            max_targets = std::max(max_targets, q.targets);
    }
    if (max_targets == 0)
        return;

    const std::array<double, 7> pmf = top_k_hit_probabilities(k);
    // Two buffers indexed by the sum, with a margin of zeros on both sides. The one being read
    // holds the distribution so far in [lo, hi] and zeros elsewhere; the other is all zeros.
    constexpr int margin = 8;
    const size_t size = static_cast<size_t>(kDrawnMain) * max_targets + 1 + 2 * margin;
    std::vector<double> buffer_a(size, 0.0), buffer_b(size, 0.0);
    double* current = buffer_a.data() + margin;
    double* next = buffer_b.data() + margin;
    current[0] = 1;
    int lo = 0, hi = 0;
    for (int t = 1; t <= max_targets; ++t) {
        // The sum grows by 0 to 6: outputs lo .. hi + 6, rounded up to an even count (the extra
        // output reads only zeros, and the margin holds it).
        const int pairs = (hi + kDrawnMain - lo + 2) / 2;
        convolve_step(next + lo, current + lo, pmf, pairs);
        std::fill(current + lo, current + hi + 1, 0.0);
        int nlo = lo, nhi = lo + 2 * pairs - 1;
        for (; nlo < nhi && next[nlo] < kNegligibleMass; ++nlo)
            next[nlo] = 0;
        for (; nhi > nlo && next[nhi] < kNegligibleMass; --nhi)
            next[nhi] = 0;
        std::swap(current, next);
        lo = nlo;
        hi = nhi;

        for (HitTailQuery& q : queries) {
            if (q.targets != t || q.total <= 0 || q.total > int64_t{kDrawnMain} * t)
                continue;
            if (q.total <= lo) {
                *q.result = 1;
                continue;
            }
            double tail = 0; // smallest terms first
            for (int64_t s = hi; s >= q.total; --s)
                tail += current[s];
            *q.result = std::min(1.0, tail);
        }
    }
}

} // namespace

double hit_sum_upper_tail(int targets, int k, int64_t total)
{
    double result = 1;
    HitTailQuery query{targets, total, &result};
    answer_hit_tails(k, std::span(&query, 1));
    return result;
}

// ---- Summary ----

TierSummary summarize_tier(PrizeTier tier, int64_t observed, int64_t tickets)
{
    TierSummary s;
    const ChanceBand band = tier_chance(tickets, tier);
    s.observed = observed;
    s.probability = tier_probability(tier);
    s.expected = band.expected;
    s.sd = band.sd;
    s.ratio = band.expected > 0 ? static_cast<double>(observed) / band.expected : 0;
    s.p_value = binomial_upper_tail(tickets, s.probability, observed);
    return s;
}

BacktestSummary summarize_backtest(std::span<const TargetScore> targets)
{
    BacktestSummary summary;
    summary.targets = static_cast<int>(targets.size());
    std::array<int64_t, 6> tier_counts{};
    for (const TargetScore& t : targets) {
        summary.tickets += t.combos.tickets;
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            tier_counts[tier] += t.combos.tier_counts[tier];
    }
    for (int tier = 1; tier <= kPrizeTiers; ++tier)
        summary.tiers[tier] = summarize_tier(static_cast<PrizeTier>(tier), tier_counts[tier], summary.tickets);

    for (size_t ki = 0; ki < kTopSizes.size(); ++ki) {
        const int k = kTopSizes[ki];
        std::vector<HitTailQuery> queries;
        for (int row = 1; row <= kRankRows; ++row) {
            HitSummary& h = summary.hits[row][ki];
            h.k = k;
            h.expected_mean = expected_top_k_hits(k);
            for (const TargetScore& t : targets) {
                if (!t.rankings.ranked[row])
                    continue;
                ++h.targets;
                h.total_hits += t.rankings.hits[row][ki];
            }
            if (h.targets > 0) {
                h.mean = static_cast<double>(h.total_hits) / h.targets;
                h.sd_mean = std::sqrt(top_k_hits_variance(k) / h.targets);
            }
            queries.push_back({h.targets, h.total_hits, &h.p_value});
        }
        answer_hit_tails(k, queries);
    }
    return summary;
}

} // namespace nemu
