#include "popularity/combination_value.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace nemu {

namespace {

// The expected share of a pool per unit when K other units share it, K Poisson with mean mu:
// E[1 / (1 + K)] = (1 − e^−mu) / mu.
double share_per_unit(double mu)
{
    if (mu > 50) // e^−mu is below the precision of 1
        return 1 / mu;
    return mu < 1e-12 ? 1 : -std::expm1(-mu) / mu;
}

// E[min(cap, pool / (1 + K))], K Poisson with mean mu, summed until the rest is negligible.
double capped_prize(double pool, double mu, std::optional<double> cap)
{
    if (!cap)
        return pool * share_per_unit(mu);
    double p = std::exp(-mu), sum = 0, mass = 0;
    for (int k = 0; k < 100000 && mass < 1 - 1e-15; ++k) {
        sum += p * std::min(*cap, pool / (1 + k));
        mass += p;
        p *= mu / (k + 1);
        if (p == 0 && mass > 0.5)
            break;
    }
    return sum;
}

struct Prepared {
    const ValueContext& c;
    Weights w;
    Esp all;
    double random_part[kTiers + 1]; // others × random share × uniform chance
    double chosen_part; // others × (1 − random share) / e6
};

Prepared prepare(const ValueContext& c)
{
    Prepared p{c, draw_weights(c.model, c.next.previous ? &*c.next.previous : nullptr), {}, {}, 0};
    p.all = esp_all(p.w, c.model.pool);
    const double others = std::max(0.0, c.next.tickets - 1);
    for (int t = 1; t <= kTiers; ++t)
        p.random_part[t] = others * c.model.random_share * tier_chance(t, c.model.pool);
    p.chosen_part = others * (1 - c.model.random_share) / p.all[6];
    return p;
}

// The expected number of other tickets that win `tier` when the chosen tickets' numerator is
// `chosen`.
double mix(const Prepared& p, int tier, double chosen)
{
    return p.random_part[tier] + p.chosen_part * chosen;
}

// The numbers not in `s`.
std::vector<int> outside(const Numbers& s, int pool)
{
    std::vector<int> out;
    for (int i = 1; i <= pool; ++i)
        if (std::find(s.begin(), s.end(), i) == s.end())
            out.push_back(i);
    return out;
}

// The polynomials of the six numbers without one of them (by its place) and without two.
struct Parts {
    std::array<Esp, kPick> without_one{};
    std::array<std::array<Esp, kPick>, kPick> without_two{};
    double sum = 0; // e1 of the six
};

Parts parts_of(const Weights& w, const Numbers& s)
{
    Parts p;
    for (size_t i = 0; i < s.size(); ++i) {
        p.sum += w[s[i]];
        p.without_one[i] = Esp{1};
        for (size_t k = 0; k < s.size(); ++k)
            if (k != i)
                esp_add(p.without_one[i], w[s[k]]);
        for (size_t j = 0; j < s.size(); ++j) {
            p.without_two[i][j] = Esp{1};
            for (size_t k = 0; k < s.size(); ++k)
                if (k != i && k != j)
                    esp_add(p.without_two[i][j], w[s[k]]);
        }
    }
    return p;
}

// 2等: every draw that makes the six a 2等 (one of them is the bonus, another number is drawn).
double second_prize(const Prepared& p, const Numbers& s, const Parts& parts, const std::vector<int>& out)
{
    double sum = 0;
    for (size_t i = 0; i < s.size(); ++i)
        for (int x : out) {
            const double a5 = parts.without_one[i][5] + p.w[x] * parts.without_one[i][4];
            sum += share_per_unit(mix(p, 2, a5 * p.w[s[i]]));
        }
    return p.c.next.pool[2] * sum / static_cast<double>(s.size() * out.size());
}

struct Simulated {
    double mean = 0, variance = 0; // of the prize per unit; variance of the mean
};

// Running sums of simulated values.
struct Sums {
    double n = 0, sum = 0, squares = 0;
    void add(double x)
    {
        n += 1;
        sum += x;
        squares += x * x;
    }
    Simulated result() const
    {
        Simulated s;
        s.mean = n > 0 ? sum / n : 0;
        s.variance = n > 1 ? std::max(0.0, squares - n * s.mean * s.mean) / (n - 1) / n : 0;
        return s;
    }
};

// 3等 and 4等: draws that make `s` win the tier, at random; one prize per draw.
std::array<Simulated, 2> simulated_prizes(const Prepared& p, const Numbers& s, const Parts& parts,
                                          const std::vector<int>& out, std::mt19937_64& rng, int samples)
{
    Sums third, fourth;
    std::uniform_int_distribution<size_t> pick_own(0, kPick - 1), pick_out(0, out.size() - 1);
    for (int k = 0; k < samples; ++k) {
        // Two different places of the six and two different others.
        const size_t i = pick_own(rng);
        size_t j = pick_own(rng);
        while (j == i)
            j = pick_own(rng);
        const size_t x = pick_out(rng);
        size_t y = pick_out(rng);
        while (y == x)
            y = pick_out(rng);
        const double wx = p.w[out[x]], wy = p.w[out[y]];
        // 3等: the number at place i replaced by out[x], the bonus out[y].
        const Esp& one = parts.without_one[i];
        const double a5 = one[5] + wx * one[4];
        const double r1 = p.all[1] - (parts.sum - p.w[s[i]] + wx);
        third.add(p.c.next.pool[3] * share_per_unit(mix(p, 3, a5 * (r1 - wy))));
        // 4等: the numbers at places i and j replaced by out[x] and out[y].
        const Esp& two = parts.without_two[i][j];
        const double s1 = wx + wy, s2 = wx * wy;
        const double a1 = two[1] + s1, a2 = two[2] + s1 * two[1] + s2, a4 = two[4] + s1 * two[3] + s2 * two[2];
        const double q1 = p.all[1] - a1;
        const double q2 = p.all[2] - a1 * q1 - a2;
        fourth.add(p.c.next.pool[4] * share_per_unit(mix(p, 4, a4 * q2)));
    }
    return {third.result(), fourth.result()};
}

CombinationValue value_with(const Prepared& p, const Numbers& s, int samples, std::mt19937_64& rng)
{
    const ChoiceModel& m = p.c.model;
    CombinationValue v;
    v.numbers = s;
    v.co_holders = co_holders(m, p.w, s, p.c.next.tickets);
    v.co_holders_random = co_holders_of_random_ticket(m, p.c.next.tickets);
    const std::vector<int> out = outside(s, m.pool);
    const Parts parts = parts_of(p.w, s);
    v.prize[1] = capped_prize(p.c.next.pool[1], v.co_holders[1], p.c.next.cap);
    v.prize[2] = second_prize(p, s, parts, out);
    const auto sim = simulated_prizes(p, s, parts, out, rng, samples);
    v.prize[3] = sim[0].mean;
    v.prize[4] = sim[1].mean;
    v.prize[5] = kFifthPrizeAmount;
    for (int t = 1; t <= kTiers; ++t) {
        v.chance[t] = tier_chance(t, m.pool);
        v.expected_return += v.chance[t] * v.prize[t];
    }
    v.return_rate = v.expected_return / kTicketYen;
    v.return_rate_error =
        std::sqrt(v.chance[3] * v.chance[3] * sim[0].variance + v.chance[4] * v.chance[4] * sim[1].variance) /
        kTicketYen;
    v.popularity = v.co_holders_random[1] > 0 ? v.co_holders[1] / v.co_holders_random[1] : 1;
    return v;
}

uint64_t seed_of(const Numbers& s)
{
    uint64_t h = 1469598103934665603ull;
    for (int n : s)
        h = (h ^ static_cast<uint64_t>(n)) * 1099511628211ull;
    return h;
}

Numbers sorted(Numbers s)
{
    std::sort(s.begin(), s.end());
    return s;
}

// A ticket chosen by the weights: each number in turn, with the chance that the tickets holding
// it have among those that still fit (suffix[i][k] = e_k(w_i..w_pool)).
Numbers weighted_ticket(const Weights& w, int pool, const std::vector<Esp>& suffix, std::mt19937_64& rng)
{
    Numbers s{};
    int need = kPick, at = 0;
    std::uniform_real_distribution<double> u(0, 1);
    for (int i = 1; i <= pool && need > 0; ++i) {
        const double take = w[i] * suffix[static_cast<size_t>(i + 1)][need - 1] / suffix[static_cast<size_t>(i)][need];
        if (u(rng) < take) {
            s[static_cast<size_t>(at++)] = i;
            --need;
        }
    }
    return s;
}

ReturnEstimate mean_return(const ValueContext& c, int tickets, bool weighted)
{
    const Prepared p = prepare(c);
    const int pool = c.model.pool;
    std::vector<Esp> suffix(static_cast<size_t>(pool + 2), Esp{1});
    for (int i = pool; i >= 1; --i) {
        suffix[static_cast<size_t>(i)] = suffix[static_cast<size_t>(i + 1)];
        esp_add(suffix[static_cast<size_t>(i)], p.w[i]);
    }
    std::mt19937_64 rng(weighted ? 20011 : 20029);
    std::uniform_real_distribution<double> u(0, 1);
    std::vector<int> all(static_cast<size_t>(pool));
    for (int i = 0; i < pool; ++i)
        all[static_cast<size_t>(i)] = i + 1;
    Sums rates;
    for (int k = 0; k < tickets; ++k) {
        Numbers s{};
        if (weighted && u(rng) >= c.model.random_share) {
            s = weighted_ticket(p.w, pool, suffix, rng);
        } else {
            std::shuffle(all.begin(), all.end(), rng);
            std::copy_n(all.begin(), kPick, s.begin());
        }
        rates.add(value_with(p, sorted(s), 16, rng).return_rate);
    }
    const Simulated s = rates.result();
    return {s.mean, std::sqrt(s.variance)};
}

} // namespace

NextDraw next_draw(const std::vector<DrawFacts>& draws, const TicketEstimate& t)
{
    NextDraw n;
    const PrizeEra* era = draws.empty() ? nullptr : era_of(t, draws.back().draw);
    if (!era || !era->fitted) {
        n.error = reinterpret_cast<const char*>(u8"賞金の配分を読み取れる回がありません。");
        return n;
    }
    n.draw = draws.back().draw + 1;
    n.previous = draws.back().numbers;
    int counted = 0;
    for (size_t i = draws.size(); i-- > 0 && counted < kRecentSalesDraws;)
        if (t.tickets[i]) {
            n.tickets += *t.tickets[i];
            ++counted;
        }
    n.tickets /= std::max(1, counted);
    n.carryover = announced_carryover(draws, draws.size() - 1, t);
    n.cap = n.carryover.value_or(0) > 0 ? t.cap_with_carryover : t.cap_without_carryover;
    const double left = era->fund_share * n.tickets * kTicketYen - kFifthPrizeAmount * n.tickets * tier_chance(5);
    for (int tier = 1; tier <= 4; ++tier)
        n.pool[tier] = std::max(0.0, era->tier_share[tier] * left);
    n.pool[1] += n.carryover.value_or(0);
    return n;
}

CombinationValue combination_value(const ValueContext& c, const Numbers& numbers)
{
    const Numbers s = sorted(numbers);
    std::mt19937_64 rng(seed_of(s));
    return value_with(prepare(c), s, c.samples, rng);
}

ReturnEstimate average_ticket_return(const ValueContext& c, int tickets)
{
    return mean_return(c, tickets, true);
}

ReturnEstimate random_ticket_return(const ValueContext& c, int tickets)
{
    return mean_return(c, tickets, false);
}

} // namespace nemu
