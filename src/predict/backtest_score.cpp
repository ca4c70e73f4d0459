#include "predict/backtest_score.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <utility>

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

uint64_t number_bit(int n)
{
    return (n >= 1 && n <= kNumbers) ? uint64_t{1} << n : 0;
}

// The tier of a ticket holding `main_hits` of the six main numbers, and the bonus or not.
PrizeTier tier_of(int main_hits, bool bonus_hit)
{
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
    return tier_of(std::popcount(ticket & number_mask(draw.main)), (ticket & number_bit(draw.bonus)) != 0);
}

ComboScore score_combinations(const ComboTable& table, const DrawOutcome& draw)
{
    ComboScore score;
    score.combos.reserve(kCombosPerTarget);
    score.masks.reserve(kCombosPerTarget);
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
            score.masks.push_back(number_mask(combination));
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
    TargetScore score;
    score.combos = score_combinations(combos, draw);
    score.rankings = score_rankings(ranks, draw);
    return score;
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

double expected_top_k_hits(int k)
{
    return kDrawnMain * static_cast<double>(k) / kNumbers;
}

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
void convolve_step(double* __restrict__ out, const double* __restrict__ in, const std::array<double, 7>& pmf, int pairs)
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

// ---- The exact variance of a target's figures ----

namespace {

bool counts_towards(int figure, PrizeTier tier)
{
    const int t = static_cast<int>(tier);
    if (figure == kAnyPrize)
        return t >= 1;
    if (figure == kThirdOrBetter)
        return t >= 1 && t <= 3;
    return t == figure;
}

// Set bits of a word, without branches (the build targets processors without a popcount
// instruction).
int bit_count(uint64_t x)
{
    x -= (x >> 1) & 0x5555555555555555ULL;
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<int>((x * 0x0101010101010101ULL) >> 56);
}

constexpr int kMaxSet = 6; // numbers in a ticket
constexpr int64_t kAllDraws = kAllTickets * (kNumbers - kDrawnMain); // with the bonus: 37 each

// [shared][only_a][only_b][figure]: the covariance of the counts of two tickets of that shape.
using CovarianceTable = std::array<std::array<std::array<TicketFigures, kMaxSet + 1>, kMaxSet + 1>, kMaxSet + 1>;

CovarianceTable make_covariance_table()
{
    CovarianceTable table{};
    const auto share = [](int64_t draws) { return static_cast<double>(draws) / static_cast<double>(kAllDraws); };
    for (int f = 0; f < kTicketFigures; ++f)
        for (int s = 0; s <= kMaxSet; ++s)
            for (int a = 0; s + a <= kMaxSet; ++a)
                for (int b = 0; s + b <= kMaxSet; ++b)
                    table[s][a][b][f] =
                        share(both_counting_draws(f, s, a, b)) -
                        share(both_counting_draws(f, s + a, 0, 0)) * share(both_counting_draws(f, s + b, 0, 0));
    return table;
}

} // namespace

int64_t both_counting_draws(int figure, int shared, int only_a, int only_b)
{
    const int rest = kNumbers - shared - only_a - only_b;
    int64_t draws = 0;
    // i of the shared numbers drawn, j of A's own, k of B's own, the rest from neither.
    for (int i = 0; i <= shared; ++i)
        for (int j = 0; j <= only_a; ++j)
            for (int k = 0; k <= only_b; ++k) {
                const int r = kDrawnMain - i - j - k;
                if (r < 0 || r > rest)
                    continue;
                const int64_t mains = binomial_coefficient(shared, i) * binomial_coefficient(only_a, j) *
                                      binomial_coefficient(only_b, k) * binomial_coefficient(rest, r);
                // The bonus is one of the 37 numbers left: shared, A's own, B's own or neither's.
                const std::array<int, 4> left{shared - i, only_a - j, only_b - k, rest - r};
                for (int c = 0; c < 4; ++c) {
                    const bool in_a = c == 0 || c == 1;
                    const bool in_b = c == 0 || c == 2;
                    if (left[c] > 0 && counts_towards(figure, tier_of(i + j, in_a)) &&
                        counts_towards(figure, tier_of(i + k, in_b)))
                        draws += mains * left[c];
                }
            }
    return draws;
}

TicketFigures figure_variance(std::span<const uint64_t> tickets)
{
    static const CovarianceTable once = make_covariance_table();
    // Each pair of different tickets stands for (i, j) and (j, i): twice its covariance, exactly.
    static const CovarianceTable twice = [] {
        CovarianceTable t = once;
        for (auto& by_a : t)
            for (auto& by_b : by_a)
                for (TicketFigures& c : by_b)
                    for (double& v : c)
                        v *= 2;
        return t;
    }();
    struct Set {
        uint64_t numbers;
        int size;
    };
    std::vector<Set> sets; // the tickets of at most kMaxSet numbers
    sets.reserve(tickets.size());
    for (const uint64_t t : tickets)
        if (const int size = bit_count(t); size <= kMaxSet)
            sets.push_back({t, size});
    TicketFigures variance{};
    // Written out figure by figure, so that the sums stay in registers.
    const auto add = [&variance](const TicketFigures& c) {
        [&]<size_t... F>(std::index_sequence<F...>)
        {
            ((variance[F] += c[F]), ...);
        }
        (std::make_index_sequence<kTicketFigures>());
    };
    // Pair by pair in a fixed order, i <= j, so that the sums come out the same every time.
    for (size_t i = 0; i < sets.size(); ++i) {
        const auto [a, size_a] = sets[i];
        add(once[static_cast<size_t>(size_a)][0][0]);
        for (size_t j = i + 1; j < sets.size(); ++j) {
            const auto [b, size_b] = sets[j];
            const int s = bit_count(a & b);
            add(twice[static_cast<size_t>(s)][static_cast<size_t>(size_a - s)][static_cast<size_t>(size_b - s)]);
        }
    }
    for (double& v : variance)
        v = std::max(v, 0.0);
    return variance;
}

// ---- The null of the tickets, simulated ----

int64_t ticket_figure(const std::array<int, 6>& tier_counts, int figure)
{
    switch (figure) {
    case kAnyPrize:
        return int64_t{tier_counts[1]} + tier_counts[2] + tier_counts[3] + tier_counts[4] + tier_counts[5];
    case kThirdOrBetter:
        return int64_t{tier_counts[1]} + tier_counts[2] + tier_counts[3];
    default:
        return figure >= 1 && figure <= kPrizeTiers ? tier_counts[static_cast<size_t>(figure)] : 0;
    }
}

double figure_probability(int figure)
{
    const auto count = [](int from, int to) {
        int64_t n = 0;
        for (int t = from; t <= to; ++t)
            n += tier_ticket_count(static_cast<PrizeTier>(t));
        return n;
    };
    int64_t n = 0;
    if (figure == kAnyPrize)
        n = count(1, 5);
    else if (figure == kThirdOrBetter)
        n = count(1, 3);
    else if (figure >= 1 && figure <= kPrizeTiers)
        n = count(figure, figure);
    return static_cast<double>(n) / static_cast<double>(kAllTickets);
}

namespace {

// splitmix64: a small generator whose stream is fixed by its seed on every platform.
struct SplitMix {
    uint64_t state;
    uint64_t next()
    {
        uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        return z ^ (z >> 31);
    }
};

// Uniformly random draws: six different main numbers and another bonus. A 64-bit word below the
// largest multiple of 43^11 (else it is drawn again, 4 times in 100) holds 11 independent uniform
// digits 0..42; they are taken in turn as numbers, a number already taken skipped, until seven
// are found.
class DrawSampler {
public:
    explicit DrawSampler(uint64_t seed)
        : g_{seed}
    {}

    void next(std::array<int, 6>& main, int& bonus)
    {
        constexpr int kDigits = 11;
        constexpr uint64_t kPower = [] {
            uint64_t p = 1;
            for (int i = 0; i < kDigits; ++i)
                p *= kNumbers;
            return p;
        }();
        constexpr uint64_t kLimit = (~uint64_t{0} / kPower) * kPower;
        uint64_t used = 0;
        size_t got = 0;
        for (;;) {
            uint64_t v = g_.next();
            if (v >= kLimit)
                continue;
            for (int d = 0; d < kDigits; ++d) {
                const int n = static_cast<int>(v % kNumbers) + 1;
                v /= kNumbers;
                const uint64_t bit = uint64_t{1} << n;
                if (used & bit)
                    continue;
                used |= bit;
                if (got == main.size()) {
                    bonus = n;
                    return;
                }
                main[got++] = n;
            }
        }
    }

private:
    SplitMix g_;
};

uint64_t mix(uint64_t a, uint64_t b)
{
    SplitMix g{a * 0x9E3779B97F4A7C15ULL ^ b};
    return g.next();
}

// 128 tickets as two words: bit i of the pair is ticket i. The two words are one vector, so
// that a processor with 128-bit registers works on both at once.
struct Bits {
    using Words = uint64_t __attribute__((vector_size(16)));
    Words words{0, 0};

    Bits() = default;
    Bits(uint64_t lo, uint64_t hi)
        : words{lo, hi}
    {}
    uint64_t lo() const { return words[0]; }
    uint64_t hi() const { return words[1]; }
    Bits operator&(Bits o) const { return Bits(words & o.words); }
    Bits operator|(Bits o) const { return Bits(words | o.words); }
    Bits operator^(Bits o) const { return Bits(words ^ o.words); }
    Bits operator~() const { return Bits(~words); }
    int count() const { return bit_count(lo()) + bit_count(hi()); }
    bool any() const { return (lo() | hi()) != 0; }

private:
    explicit Bits(Words w)
        : words(w)
    {}
};

} // namespace

uint64_t target_seed(int draw)
{
    return mix(0x6E656D75, static_cast<uint64_t>(draw));
}
uint64_t baseline_seed(int draw)
{
    return mix(0x72616E64, static_cast<uint64_t>(draw));
}

std::vector<uint64_t> random_tickets(int count, uint64_t seed)
{
    DrawSampler sampler(seed);
    std::vector<uint64_t> tickets;
    tickets.reserve(static_cast<size_t>(std::max(count, 0)));
    std::array<int, 6> main{};
    int bonus = 0;
    for (int i = 0; i < count; ++i) {
        sampler.next(main, bonus);
        tickets.push_back(number_mask(main));
    }
    return tickets;
}

ComboScore score_tickets(std::span<const uint64_t> tickets, const DrawOutcome& draw)
{
    ComboScore score;
    const uint64_t main = number_mask(draw.main);
    const uint64_t bonus = number_bit(draw.bonus);
    for (const uint64_t t : tickets) {
        const int hits = std::popcount(t & main);
        const PrizeTier tier = hits == 6   ? PrizeTier::First
                               : hits == 5 ? ((t & bonus) ? PrizeTier::Second : PrizeTier::Third)
                               : hits == 4 ? PrizeTier::Fourth
                               : hits == 3 ? PrizeTier::Fifth
                                           : PrizeTier::None;
        ++score.tickets;
        ++score.tier_counts[static_cast<size_t>(tier)];
        score.masks.push_back(t);
    }
    return score;
}

NullSimulation::NullSimulation(int draws)
    : draws_(std::max(draws, 1)),
      totals_(static_cast<size_t>(draws_) * kTicketFigures, 0)
{}

TicketCounter::TicketCounter(std::span<const uint64_t> tickets)
{
    const size_t n = std::min(tickets.size(), kMaxTickets);
    for (size_t i = 0; i < n; ++i)
        for (int number = 1; number <= kNumbers; ++number)
            if (tickets[i] & (uint64_t{1} << number))
                holding_[static_cast<size_t>(number)][i / 64] |= uint64_t{1} << (i % 64);
}

namespace {

// TicketCounter::count, inlined into the simulation's loop.
using Holding = std::array<std::array<uint64_t, 2>, kNumbers + 1>;

// How many of a draw's main numbers each ticket holds (at most 6), in three bit planes.
struct Planes {
    Bits b0, b1, b2;
};

[[gnu::always_inline]] inline Bits holding_bits(const Holding& holding, int number)
{
    const auto& h = holding[static_cast<size_t>(number)];
    return Bits{h[0], h[1]};
}

[[gnu::always_inline]] inline Planes count_planes(const Holding& holding, const std::array<int, 6>& main)
{
    Planes p;
    for (const int number : main) {
        const Bits x = holding_bits(holding, number);
        const Bits c0 = p.b0 & x;
        p.b0 = p.b0 ^ x;
        const Bits c1 = p.b1 & c0;
        p.b1 = p.b1 ^ c0;
        p.b2 = p.b2 | c1;
    }
    return p;
}

// Tickets holding exactly three; whether any holds four or more (rare).
[[gnu::always_inline]] inline int fifth_tier(const Planes& p)
{
    return (~p.b2 & p.b1 & p.b0).count();
}
[[gnu::always_inline]] inline bool four_or_more(const Planes& p)
{
    return p.b2.any();
}

// Every figure from the planes and the bonus.
inline std::array<int, kTicketFigures> figures_of(const Holding& holding, const Planes& p, int bonus)
{
    std::array<int, kTicketFigures> c{};
    c[5] = fifth_tier(p);
    if (four_or_more(p)) {
        const Bits five = p.b2 & ~p.b1 & p.b0;
        const Bits in_bonus = holding_bits(holding, bonus);
        c[4] = (p.b2 & ~p.b1 & ~p.b0).count();
        c[3] = (five & ~in_bonus).count();
        c[2] = (five & in_bonus).count();
        c[1] = (p.b2 & p.b1 & ~p.b0).count();
    }
    c[kThirdOrBetter] = c[1] + c[2] + c[3];
    c[kAnyPrize] = c[kThirdOrBetter] + c[4] + c[5];
    return c;
}

} // namespace

std::array<int, kTicketFigures> TicketCounter::count(const std::array<int, 6>& main, int bonus) const
{
    return figures_of(holding_, count_planes(holding_, main), bonus);
}

TicketFigures NullSimulation::add_target(std::span<const uint64_t> tickets, uint64_t seed)
{
    const Holding holding = TicketCounter(tickets).holding();
    // Sums and sums of squares of each figure's count over the simulated draws; the 1st to 4th
    // tiers are rare, so they are counted only when a ticket holds four numbers or more.
    std::array<int64_t, kTicketFigures> sum{}, square{};
    DrawSampler sampler(seed);
    std::array<int, 6> main{};
    int bonus = 0;
    const auto replicates = static_cast<size_t>(draws_);
    int32_t* fifth_totals = totals_.data() + 5 * replicates;
    // The 5th tier alone in the common case, a draw in which no ticket holds four numbers.
    int64_t sum_fifth = 0, square_fifth = 0;
    for (size_t r = 0; r < replicates; ++r) {
        sampler.next(main, bonus);
        const Planes p = count_planes(holding, main);
        const int fifth = fifth_tier(p);
        fifth_totals[r] += fifth;
        sum_fifth += fifth;
        square_fifth += fifth * fifth;
        if (!four_or_more(p))
            continue;
        const std::array<int, kTicketFigures> c = figures_of(holding, p, bonus);
        for (size_t f = 0; f < static_cast<size_t>(kTicketFigures); ++f) {
            if (f != kAnyPrize && f != 5)
                totals_[f * replicates + r] += c[f];
            if (f != 5) {
                sum[f] += c[f];
                square[f] += c[f] * c[f];
            }
        }
        // The fifth tier's share of the any-prize count is added below, with every draw's.
        sum[kAnyPrize] -= fifth;
        square[kAnyPrize] -= fifth * fifth;
    }
    sum[5] = sum_fifth;
    square[5] = square_fifth;
    sum[kAnyPrize] += sum_fifth;
    square[kAnyPrize] += square_fifth;
    // The variance about the exact mean m: (sum of squares - 2 m sum) / N + m^2.
    const double n = static_cast<double>(std::min(tickets.size(), TicketCounter::kMaxTickets));
    TicketFigures variance{};
    for (size_t f = 0; f < static_cast<size_t>(kTicketFigures); ++f) {
        const double m = n * figure_probability(static_cast<int>(f));
        variance[f] =
            std::max(0.0, (static_cast<double>(square[f]) - 2 * m * static_cast<double>(sum[f])) / draws_ + m * m);
    }
    return variance;
}

void NullSimulation::merge(const NullSimulation& other)
{
    const size_t n = std::min(totals_.size(), other.totals_.size());
    for (size_t i = 0; i < n; ++i)
        totals_[i] += other.totals_[i];
}

int64_t NullSimulation::at_least(int figure, int64_t observed) const
{
    int64_t count = 0;
    const auto replicates = static_cast<size_t>(draws_);
    const size_t from = static_cast<size_t>(figure) * replicates;
    for (size_t i = from; i < from + replicates && i < totals_.size(); ++i)
        count += totals_[i] >= observed;
    return count;
}

double NullSimulation::p_value(int figure, int64_t observed) const
{
    return static_cast<double>(1 + at_least(figure, observed)) / static_cast<double>(draws_ + 1);
}

std::vector<double> holm_adjust(std::span<const double> p_values)
{
    const size_t m = p_values.size();
    std::vector<size_t> order(m);
    for (size_t i = 0; i < m; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return p_values[a] < p_values[b]; });
    std::vector<double> adjusted(m);
    double running = 0;
    for (size_t i = 0; i < m; ++i) {
        running = std::max(running, std::min(1.0, static_cast<double>(m - i) * p_values[order[i]]));
        adjusted[order[i]] = running;
    }
    return adjusted;
}

// ---- Summary ----

std::optional<double> figure_ratio(double observed, double expected)
{
    if (expected <= 0 || observed <= 0)
        return std::nullopt;
    return observed / expected;
}

int simulations_for_unusual(int figures)
{
    // figures / (draws + 1) < level: draws + 1 > figures / level.
    return static_cast<int>(std::floor(figures / kUnusualLevel + 1e-9));
}

TierSummary summarize_tier(int figure, int64_t observed, int64_t tickets, double variance,
                           const NullSimulation& simulation)
{
    TierSummary s;
    s.observed = observed;
    s.probability = figure_probability(figure);
    s.expected = static_cast<double>(tickets) * s.probability;
    s.sd_total = std::sqrt(std::max(variance, 0.0));
    s.ratio = figure_ratio(static_cast<double>(observed), s.expected);
    s.simulated_at_least = observed <= 0 ? simulation.draws() : simulation.at_least(figure, observed);
    s.p_value = observed <= 0 ? 1 : simulation.p_value(figure, observed);
    return s;
}

namespace {

// The tier figures of the targets' tickets (or of their baseline tickets).
std::array<TierSummary, 7> summarize_tiers(std::span<const TargetScore> targets, const NullSimulation& simulation,
                                           bool baseline)
{
    int64_t tickets = 0;
    std::array<int64_t, 6> counts{};
    TicketFigures variance{};
    for (const TargetScore& t : targets) {
        const ComboScore& c = baseline ? t.baseline : t.combos;
        tickets += c.tickets;
        for (int tier = 1; tier <= kPrizeTiers; ++tier)
            counts[static_cast<size_t>(tier)] += c.tier_counts[static_cast<size_t>(tier)];
        for (int f = 0; f < kTicketFigures; ++f)
            variance[static_cast<size_t>(f)] += (baseline ? t.baseline_variance : t.variance)[static_cast<size_t>(f)];
    }
    std::array<int, 6> narrow{};
    for (size_t i = 0; i < 6; ++i)
        narrow[i] = static_cast<int>(std::min<int64_t>(counts[i], INT32_MAX));
    std::array<TierSummary, 7> tiers{};
    for (int f = 1; f < kTicketFigures; ++f)
        tiers[static_cast<size_t>(f)] =
            summarize_tier(f, ticket_figure(narrow, f), tickets, variance[static_cast<size_t>(f)], simulation);
    return tiers;
}

// Where a figure lies against its band of expected +- 2 SD.
enum class Band { Below, Inside, Above };
Band band_of(double observed, double expected, double sd)
{
    if (observed > expected + 2 * sd)
        return Band::Above;
    return observed < expected - 2 * sd ? Band::Below : Band::Inside;
}

// The p-values of a family of figures, adjusted together and written back beside each one.
class Family {
public:
    void add_tickets(TierSummary& t)
    {
        add(t.p_value, t.p_adjusted, band_of(static_cast<double>(t.observed), t.expected, t.sd_total));
        ++tickets_;
    }
    void add_ranking(HitSummary& h) { add(h.p_value, h.p_adjusted, band_of(h.mean, h.expected_mean, h.sd_mean)); }
    Verdict adjust()
    {
        const std::vector<double> adjusted = holm_adjust(p_);
        Verdict v;
        v.figures = static_cast<int>(p_.size());
        v.ticket_figures = tickets_;
        v.ranking_figures = v.figures - tickets_;
        for (size_t i = 0; i < p_.size(); ++i) {
            *out_[i] = adjusted[i];
            if (adjusted[i] < kUnusualLevel)
                ++v.unusual;
            else if (band_[i] == Band::Above)
                ++v.above_band;
            else if (band_[i] == Band::Below)
                ++v.below_band;
        }
        return v;
    }

private:
    void add(double p_value, double& p_adjusted, Band band)
    {
        p_.push_back(p_value);
        out_.push_back(&p_adjusted);
        band_.push_back(band);
    }
    std::vector<double> p_;
    std::vector<double*> out_;
    std::vector<Band> band_;
    int tickets_ = 0;
};

} // namespace

BacktestSummary summarize_backtest(std::span<const TargetScore> targets, const NullSimulation& simulation,
                                   const NullSimulation* baseline)
{
    BacktestSummary summary;
    summary.targets = static_cast<int>(targets.size());
    summary.simulations = simulation.draws();
    for (const TargetScore& t : targets)
        summary.tickets += t.combos.tickets;
    summary.tiers = summarize_tiers(targets, simulation, false);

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
                h.ratio = figure_ratio(h.mean, h.expected_mean);
            }
            queries.push_back({h.targets, h.total_hits, &h.p_value});
        }
        answer_hit_tails(k, queries);
    }

    // The family: every figure the summary shows, the tiers and the top-k hits together.
    Family family;
    for (int f = 1; f < kTicketFigures; ++f)
        family.add_tickets(summary.tiers[static_cast<size_t>(f)]);
    for (int row = 1; row <= kRankRows; ++row)
        for (HitSummary& h : summary.hits[static_cast<size_t>(row)])
            if (h.targets > 0)
                family.add_ranking(h);
    summary.verdict = family.adjust();

    if (baseline) {
        summary.has_baseline = true;
        summary.baseline = summarize_tiers(targets, *baseline, true);
        Family own;
        for (int f = 1; f < kTicketFigures; ++f)
            own.add_tickets(summary.baseline[static_cast<size_t>(f)]);
        summary.baseline_verdict = own.adjust();
    }
    return summary;
}

BacktestSummary summarize_backtest(std::span<TargetScore> targets, int first_draw, int draws)
{
    NullSimulation simulation(draws);
    std::optional<NullSimulation> baseline;
    const bool with_baseline =
        std::any_of(targets.begin(), targets.end(), [](const TargetScore& t) { return t.baseline.tickets > 0; });
    if (with_baseline)
        baseline.emplace(draws);
    for (size_t i = 0; i < targets.size(); ++i) {
        const uint64_t seed = target_seed(first_draw + static_cast<int>(i));
        simulation.add_target(targets[i].combos.masks, seed);
        targets[i].variance = figure_variance(targets[i].combos.masks);
        if (baseline) {
            baseline->add_target(targets[i].baseline.masks, seed);
            targets[i].baseline_variance = figure_variance(targets[i].baseline.masks);
        }
    }
    return summarize_backtest(targets, simulation, baseline ? &*baseline : nullptr);
}

} // namespace nemu
