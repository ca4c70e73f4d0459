/*
 * Computes, under the weighted choice model, the chance that a players' ticket wins each tier, the
 * chance that it is exactly a given six, and the expected number of other tickets that win
 * alongside a given six. Weights become elementary symmetric polynomials through esp_add, and each
 * figure blends the quick-pick share's uniform value with the weighted one. Co-holder counts
 * combine a per-pool table of conditional co-win chances, built once and cached, with the chance
 * that another ticket shares j numbers.
 */
#include "popularity/choice_model.h"

#include <algorithm>
#include <map>
#include <mutex>

namespace nemu {

namespace {

// c[t][j]: the chance that a ticket sharing j numbers with a ticket S wins tier t, given that S
// wins tier t, for a uniformly random draw. The numbers fall into four classes (in both, only in
// S, only in the other, in neither); the draw and its bonus are counted by class.
using CoWinTable = std::array<std::array<double, kPick + 1>, kTiers + 1>;

// a, b, c and d count the drawn numbers in each class; S matches a+b and the other ticket a+c.
// Each undrawn number of class k may be the bonus, which counts for S only in classes 0 and 1.
// Example: j=6 gives sizes {6,0,0,pool−6}, so both tiers always agree and c[t][6] is 1.
void count_co_wins(int pool, int j, std::array<double, kTiers + 1>& num, std::array<double, kTiers + 1>& den)
{
    const std::array<int, 4> size{j, kPick - j, kPick - j, pool - 2 * kPick + j};
    for (int a = 0; a <= size[0]; ++a)
        for (int b = 0; b <= size[1]; ++b)
            for (int c = 0; c <= size[2]; ++c) {
                // The draw holds kPick numbers, so d is fixed by a, b and c; a d outside its class
                // cannot occur.
                const int d = kPick - a - b - c;
                if (d < 0 || d > size[3])
                    continue;
                const double ways = choose(size[0], a) * choose(size[1], b) * choose(size[2], c) * choose(size[3], d);
                const std::array<int, 4> left{size[0] - a, size[1] - b, size[2] - c, size[3] - d};
                for (int k = 0; k < 4; ++k) { // the class of the bonus
                    const int s_tier = tier_of(a + b, k == 0 || k == 1);
                    const int o_tier = tier_of(a + c, k == 0 || k == 2);
                    const double n = ways * left[k];
                    den[s_tier] += n;
                    if (s_tier == o_tier)
                        num[s_tier] += n;
                }
            }
}

CoWinTable make_co_win_table(int pool)
{
    CoWinTable c{};
    for (int j = 0; j <= kPick; ++j) {
        // When the pool is too small for the two tickets to be that far apart, the row stays zero.
        if (pool - 2 * kPick + j < 0)
            continue;
        std::array<double, kTiers + 1> num{}, den{};
        count_co_wins(pool, j, num, den);
        for (int t = 1; t <= kTiers; ++t)
            c[t][j] = den[t] > 0 ? num[t] / den[t] : 0;
    }
    return c;
}

const CoWinTable& co_win_table(int pool)
{
    // The mutex guards the shared map; a std::map reference stays valid after later inserts, so
    // returning it after unlocking holds.
    static std::mutex mutex;
    static std::map<int, CoWinTable> tables;
    const std::lock_guard lock(mutex);
    auto it = tables.find(pool);
    if (it == tables.end())
        it = tables.emplace(pool, make_co_win_table(pool)).first;
    return it->second;
}

// The chance that a uniformly random ticket shares exactly j numbers with a given six.
double share_chance_uniform(int pool, int j)
{
    // Hypergeometric: j of the six and kPick−j of the rest; j=6 gives 1/C(pool,6).
    return choose(kPick, j) * choose(pool - kPick, kPick - j) / choose(pool, kPick);
}

} // namespace

// With random_share 1 every blended figure reduces to its uniform part.
ChoiceModel uniform_model(int pool)
{
    ChoiceModel m;
    m.pool = pool;
    for (int i = 1; i <= pool; ++i)
        m.weight[i] = 1;
    m.random_share = 1;
    return m;
}

Weights draw_weights(const ChoiceModel& m, const Numbers* previous)
{
    Weights w = m.weight;
    // Numbers outside 1..pool are ignored, and a factor of 1 skips the loop.
    if (previous && m.last_draw_factor != 1)
        for (int n : *previous)
            if (n >= 1 && n <= m.pool)
                w[n] *= m.last_draw_factor;
    return w;
}

// Multiplies the polynomial by (1 + w·x); k runs downward so e[k−1] is still the old value.
// Example: adding 2 then 3 to {1} gives e1=5, e2=6.
void esp_add(Esp& e, double w)
{
    for (int k = kPick; k >= 1; --k)
        e[k] += w * e[k - 1];
}

Esp esp_all(const Weights& w, int pool)
{
    Esp e{1};
    for (int i = 1; i <= pool; ++i)
        esp_add(e, w[i]);
    return e;
}

Esp esp_of(const Weights& w, const Numbers& numbers)
{
    Esp e{1};
    for (int n : numbers)
        esp_add(e, w[n]);
    return e;
}

TierFigures chosen_tier_chances(const Weights& w, int pool, const Numbers& drawn, int bonus)
{
    const Esp all = esp_all(w, pool);
    const Esp a = esp_of(w, drawn);
    // The others' polynomial is all / a, as a power series up to degree 3.
    Esp r{1};
    for (int k = 1; k <= 3; ++k) {
        r[k] = all[k];
        for (int i = 1; i <= k; ++i)
            r[k] -= a[i] * r[k - i];
    }
    TierFigures p{};
    p[1] = a[6] / all[6];
    p[2] = a[5] * w[bonus] / all[6];
    // Tier 3 takes any undrawn number other than the bonus, hence r[1] minus the bonus weight;
    // tier 4 ignores the bonus.
    p[3] = a[5] * (r[1] - w[bonus]) / all[6];
    p[4] = a[4] * r[2] / all[6];
    p[5] = a[3] * r[3] / all[6];
    return p;
}

TierFigures ticket_tier_chances(const ChoiceModel& m, const Weights& w, const Numbers& drawn, int bonus)
{
    const TierFigures chosen = chosen_tier_chances(w, m.pool, drawn, bonus);
    TierFigures p{};
    for (int t = 1; t <= kTiers; ++t)
        p[t] = m.random_share * tier_chance(t, m.pool) + (1 - m.random_share) * chosen[t];
    return p;
}

double ticket_chance(const ChoiceModel& m, const Weights& w, const Numbers& numbers)
{
    double product = 1;
    for (int n : numbers)
        product *= w[n];
    return m.random_share / choose(m.pool, kPick) + (1 - m.random_share) * product / esp_all(w, m.pool)[6];
}

TierFigures co_holders(const ChoiceModel& m, const Weights& w, const Numbers& numbers, double tickets)
{
    const CoWinTable& c = co_win_table(m.pool);
    const Esp all = esp_all(w, m.pool);
    const Esp own = esp_of(w, numbers);
    Esp others{1};
    for (int i = 1; i <= m.pool; ++i)
        if (std::find(numbers.begin(), numbers.end(), i) == numbers.end())
            esp_add(others, w[i]);
    TierFigures out{};
    for (int j = 0; j <= kPick; ++j) {
        // own[j]·others[kPick−j]/all[6] is the chance that a weighted ticket shares exactly j
        // numbers, since the six and the rest are disjoint.
        const double share = m.random_share * share_chance_uniform(m.pool, j) +
                             (1 - m.random_share) * own[j] * others[kPick - j] / all[6];
        for (int t = 1; t <= kTiers; ++t)
            out[t] += c[t][j] * share;
    }
    for (double& v : out)
        v *= std::max(0.0, tickets - 1);
    return out;
}

TierFigures co_holders_of_random_ticket(const ChoiceModel& m, double tickets)
{
    const CoWinTable& c = co_win_table(m.pool);
    TierFigures out{};
    for (int j = 0; j <= kPick; ++j)
        for (int t = 1; t <= kTiers; ++t)
            out[t] += c[t][j] * share_chance_uniform(m.pool, j) * std::max(0.0, tickets - 1);
    return out;
}

} // namespace nemu
