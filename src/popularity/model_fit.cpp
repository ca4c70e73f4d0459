/*
 * Turns the published winner counts into a fitted ChoiceModel and scores models on draws held back
 * from the fit. model_draws keeps the draws that have tickets and positive 3等..5等 units.
 * fit_choice_model hands objective to minimise; for each draw, add_draw compares the expected
 * units under a mix of uniform and weighted choice with the published units and adds the exact
 * gradient. fit_with_effects splits the draws four fifths to one fifth to decide whether the
 * last-draw factor earns its place. try_shapes only reports four ticket-shape corrections.
 * check_tiers supplies the common score: the share of log-ratio variance that the model removes.
 */
#include "popularity/model_fit.h"

#include <algorithm>
#include <cmath>

#include "popularity/optimiser.h"

namespace nemu {

namespace {

// Tiers 1 and 2 never enter the fit or the checks. Every three-slot array here is indexed by tier
// − kFirstFitTier, so slot 0 is 3等.
constexpr int kFirstFitTier = 3;

// The variables: log weights of 1..pool, logit of the random share, and (with the effect) the
// log of the last draw's factor.
struct Layout {
    int pool;
    bool last_draw;
    // For the 43-number pool there are 44 variables, or 45 with the last-draw factor; index 43 is
    // the share logit and index 44 the factor.
    size_t size() const { return static_cast<size_t>(pool) + 1 + (last_draw ? 1 : 0); }
    size_t share() const { return static_cast<size_t>(pool); }
    size_t factor() const { return static_cast<size_t>(pool) + 1; }
};

double logistic(double x)
{
    return 1 / (1 + std::exp(-x));
}

ChoiceModel model_of(const Layout& L, const std::vector<double>& x)
{
    ChoiceModel m;
    m.pool = L.pool;
    // Dividing by the mean of the exponentiated weights makes the weights average 1. Adding one
    // constant to every log weight therefore changes nothing, and at x = 0 every weight is 1.
    double mean = 0;
    for (int i = 1; i <= L.pool; ++i)
        mean += std::exp(x[static_cast<size_t>(i - 1)]) / L.pool;
    for (int i = 1; i <= L.pool; ++i)
        m.weight[i] = std::exp(x[static_cast<size_t>(i - 1)]) / mean;
    // The logistic and the exponential keep the share inside (0, 1) and the factor above 0
    // whatever x the optimiser tries; at x = 0 the share is 0.5 and the factor is 1.
    m.random_share = logistic(x[L.share()]);
    m.last_draw_factor = L.last_draw ? std::exp(x[L.factor()]) : 1;
    return m;
}

// Derivatives of the log of a tier's numerator by each number's log weight, for one draw.
struct DrawTerms {
    // all, a and r are read here as weight-product sums by degree: all over the whole pool, a over
    // the six drawn numbers, r over the rest (filled only to degree 3). chosen holds the
    // weighted-choice chance of tiers [3..5].
    Esp all, a, r;
    std::array<double, kPoolSize + 1> inclusion{}; // d log e6 / d log w_j
    TierFigures chosen{};
};

// The terms that depend on the weights only: the same for every draw without a last-draw factor.
void weight_terms(const Weights& w, int pool, DrawTerms& t)
{
    t.all = esp_all(w, pool);
    // Removes j step by step: each e is all[k] − w_j × (the previous e), so after k = 5 e is the
    // degree-5 sum without j. Then w_j·e/all[6] is the share of all[6] from sets holding j, which
    // is also the slope of log all[6] by log w_j.
    for (int j = 1; j <= pool; ++j) {
        double prev = 1, e = 1;
        for (int k = 1; k <= 5; ++k) {
            e = t.all[k] - w[j] * prev;
            prev = e;
        }
        t.inclusion[j] = w[j] * e / t.all[6];
    }
}

DrawTerms draw_terms(const Weights& w, int pool, const ModelDraw& d, const DrawTerms* shared)
{
    DrawTerms t;
    // Draws without weights of their own reuse the weight-only terms computed once per objective
    // call, which spares the pool-wide work for each such draw.
    if (shared)
        t = *shared;
    else
        weight_terms(w, pool, t);
    t.a = esp_of(w, d.numbers);
    t.r = Esp{1};
    // Divides the whole-pool sums by the drawn ones as polynomials. Because all = a × r term by
    // term, r[k] = all[k] − Σ a[i]·r[k−i] leaves the sums over the undrawn numbers (37 of them for
    // 43).
    for (int k = 1; k <= 3; ++k) {
        t.r[k] = t.all[k];
        for (int i = 1; i <= k; ++i)
            t.r[k] -= t.a[i] * t.r[k - i];
    }
    // 3等 takes five drawn numbers and one undrawn number other than the bonus; 4等 takes four drawn
    // and any two undrawn, the bonus allowed; 5等 takes three and three. These are the counts in
    // tier_chance with weights in place of ones, and dividing by all[6] normalises over all
    // tickets.
    t.chosen[3] = t.a[5] * (t.r[1] - w[d.bonus]) / t.all[6];
    t.chosen[4] = t.a[4] * t.r[2] / t.all[6];
    t.chosen[5] = t.a[3] * t.r[3] / t.all[6];
    return t;
}

// d log(numerator of tier t) / d log w_j for tiers 3..5.
std::array<double, 3> numerator_slopes(const DrawTerms& t, const Weights& w, const ModelDraw& d, int j, bool drawn)
{
    // For a drawn j only the a factor moves. a1..a4 are a's sums with j removed, by the same
    // recursion as weight_terms, and w_j·a_{k−1}/a_k is the slope of log a_k, taken for a5, a4 and
    // a3 in tier order.
    if (drawn) {
        double a1 = t.a[1] - w[j], a2 = t.a[2] - w[j] * a1, a3 = t.a[3] - w[j] * a2, a4 = t.a[4] - w[j] * a3;
        return {w[j] * a4 / t.a[5], w[j] * a3 / t.a[4], w[j] * a2 / t.a[3]};
    }
    // For an undrawn j only the r factor moves. The bonus is excluded from 3等's r1 − w_bonus, so
    // its slope there is 0.
    const double r1 = t.r[1] - w[j], r2 = t.r[2] - w[j] * r1;
    return {j == d.bonus ? 0 : w[j] / (t.r[1] - w[d.bonus]), w[j] * r1 / t.r[2], w[j] * r2 / t.r[3]};
}

// Holds the running sum of half squared residuals and its gradient, with one entry per Layout
// variable.
struct Accumulator {
    double value = 0;
    std::vector<double> grad;
};

void add_draw(const Layout& L, const ChoiceModel& m, const ModelDraw& d, const DrawTerms& shared, Accumulator& acc)
{
    // With the last-draw effect on and a known previous draw, this draw gets its own weights from
    // draw_weights and recomputes every term.
    const bool own = L.last_draw && d.previous;
    const Weights w = own ? draw_weights(m, &*d.previous) : m.weight;
    const DrawTerms t = draw_terms(w, L.pool, d, own ? nullptr : &shared);
    const double q = m.random_share;
    std::array<double, 3> coef{}; // residual × d log mu / d log p
    for (int tier = kFirstFitTier; tier <= kTiers; ++tier) {
        const double u = tier_chance(tier, L.pool);
        // Computes the expected share of tickets in the tier: a fraction q chooses uniformly and
        // the rest choose by the weights. If expected units exceed the published units by 10%, e ≈
        // 0.095 and the draw adds about 0.0045.
        const double mix = q * u + (1 - q) * t.chosen[tier];
        const double e = std::log(d.tickets * mix) - std::log(d.units[tier]);
        acc.value += 0.5 * e * e;
        // The share's slope runs through the logistic: dq/dx = q(1 − q), and d log mix / dq = (u −
        // chosen)/mix.
        acc.grad[L.share()] += e * q * (1 - q) * (u - t.chosen[tier]) / mix;
        // coef is e × d log mix / d log chosen; it is multiplied below by each number's slope of
        // log chosen.
        coef[tier - kFirstFitTier] = e * (1 - q) * t.chosen[tier] / mix;
    }
    std::array<bool, kPoolSize + 1> drawn{}, before{};
    for (int n : d.numbers)
        drawn[n] = true;
    if (d.previous)
        for (int n : *d.previous)
            before[n] = true;
    for (int j = 1; j <= L.pool; ++j) {
        const auto s = numerator_slopes(t, w, d, j, drawn[j]);
        double g = 0;
        for (int k = 0; k < 3; ++k)
            g += coef[k] * (s[k] - t.inclusion[j]);
        acc.grad[static_cast<size_t>(j - 1)] += g;
        // The factor multiplies the weight of every number in the previous draw, so its log slope
        // is the sum of those numbers' slopes.
        if (L.last_draw && before[j])
            acc.grad[L.factor()] += g;
    }
}

// The value is half the sum of squared log residuals over all draws, plus ridge/2 × Σx² on the log
// weights alone; the share and the factor carry no penalty.
double objective(const Layout& L, const std::vector<ModelDraw>& draws, double ridge, const std::vector<double>& x,
                 std::vector<double>& grad)
{
    const ChoiceModel m = model_of(L, x);
    // The model's weights are normalised; the slopes are by the unnormalised log weights, which
    // give the same chances.
    Accumulator acc{0, std::vector<double>(L.size())};
    DrawTerms shared;
    weight_terms(m.weight, L.pool, shared);
    for (const ModelDraw& d : draws)
        add_draw(L, m, d, shared, acc);
    // The ridge pulls the log weights toward equal weights and pins the free constant that
    // normalisation leaves undetermined.
    for (int i = 0; i < L.pool; ++i) {
        const double xi = x[static_cast<size_t>(i)];
        acc.value += 0.5 * ridge * xi * xi;
        acc.grad[static_cast<size_t>(i)] += ridge * xi;
    }
    grad = std::move(acc.grad);
    return acc.value;
}

// Copies a UTF-8 literal into std::string, since char8_t literals do not convert implicitly.
std::string utf8(const char8_t* s)
{
    return std::string(reinterpret_cast<const char*>(s));
}

double mean_explained(const std::array<TierCheck, 3>& tiers)
{
    return (tiers[0].explained + tiers[1].explained + tiers[2].explained) / 3;
}

int count_runs(const ModelDraw& d)
{
    // The numbers are ascending, so neighbours one apart mark runs; for example, {3, 4, 5, 10, 20,
    // 30} gives 2.
    int c = 0;
    for (size_t i = 0; i + 1 < d.numbers.size(); ++i)
        c += d.numbers[i + 1] == d.numbers[i] + 1;
    return c;
}

int count_low(const ModelDraw& d)
{
    // Counts the numbers up to 31 among the six; for example, {3, 12, 31, 32, 40, 43} gives 3.
    return static_cast<int>(std::count_if(d.numbers.begin(), d.numbers.end(), [](int n) { return n <= 31; }));
}

int count_same_digit(const ModelDraw& d)
{
    // Counts pairs with equal last digits; for example, 3, 13 and 23 together give three pairs.
    int c = 0;
    for (size_t i = 0; i < d.numbers.size(); ++i)
        for (size_t j = i + 1; j < d.numbers.size(); ++j)
            c += d.numbers[i] % 10 == d.numbers[j] % 10;
    return c;
}

int count_even_spacing(const ModelDraw& d)
{
    // Counts the ascending triples with equal gaps; for example, with 1, 2, 3 and 5 among the
    // numbers, (1,2,3) and (1,3,5) both count.
    int c = 0;
    for (size_t i = 0; i < d.numbers.size(); ++i)
        for (size_t j = i + 1; j < d.numbers.size(); ++j)
            for (size_t k = j + 1; k < d.numbers.size(); ++k)
                c += d.numbers[j] - d.numbers[i] == d.numbers[k] - d.numbers[j];
    return c;
}

// The residual log(units ÷ expected units) of one tier.
double residual(const ChoiceModel& m, const ModelDraw& d, int tier)
{
    // Uses the same per-draw weights as check_tiers, so this residual is exactly the one that
    // check_tiers scores.
    const Weights w = draw_weights(m, d.previous ? &*d.previous : nullptr);
    return std::log(d.units[tier] / (d.tickets * ticket_tier_chances(m, w, d.numbers, d.bonus)[tier]));
}

// The explained share on `check` when each tier's residual is corrected by b × count, b fitted by
// least squares on `learn`.
double corrected_explained(const ChoiceModel& m, const std::vector<ModelDraw>& learn,
                           const std::vector<ModelDraw>& check, int (*count)(const ModelDraw&))
{
    double sum = 0;
    const std::array<TierCheck, 3> before = check_tiers(m, check);
    for (int k = 0; k < 3; ++k) {
        const int tier = kFirstFitTier + k;
        // For each tier, b is the least-squares slope of residual on count over the learning
        // draws, with an intercept. The variance about the mean on the check draws then absorbs
        // the intercept without fitting it.
        double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (const ModelDraw& d : learn) {
            const double x = count(d), y = residual(m, d, tier);
            n += 1, sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double den = sxx - sx * sx / n;
        // If every learning draw has the same count, den is 0 and no correction is applied.
        const double b = den > 0 ? (sxy - sx * sy / n) / den : 0;
        double s = 0, ss = 0;
        for (const ModelDraw& d : check) {
            const double e = residual(m, d, tier) - b * count(d);
            s += e, ss += e * e;
        }
        const double c = static_cast<double>(check.size());
        const double var_ratio = before[static_cast<size_t>(k)].spread * before[static_cast<size_t>(k)].spread;
        // The uncorrected log-ratio variance is check_tiers' spread squared. A tier with no spread
        // scores 0.
        sum += var_ratio > 0 ? 1 - (ss / c - (s / c) * (s / c)) / var_ratio : 0;
    }
    return sum / 3;
}

void try_shapes(const ModelFit& plain, const std::vector<ModelDraw>& learn, const std::vector<ModelDraw>& check,
                std::vector<EffectTrial>& trials)
{
    // The plain model on the check draws is the baseline for all four shapes; kept stays false for
    // every shape.
    const double without = mean_explained(check_tiers(plain.model, check));
    const std::array<std::pair<const char*, int (*)(const ModelDraw&)>, 4> shapes{
        {{"runs", count_runs},
         {"low_numbers", count_low},
         {"same_last_digit", count_same_digit},
         {"even_spacing", count_even_spacing}}};
    for (const auto& [name, count] : shapes)
        trials.push_back(EffectTrial{name, without, corrected_explained(plain.model, learn, check, count), false});
}

} // namespace

std::vector<ModelDraw> model_draws(const std::vector<DrawFacts>& draws, const TicketEstimate& tickets)
{
    std::vector<ModelDraw> out;
    for (size_t i = 0; i < draws.size(); ++i) {
        const DrawFacts& f = draws[i];
        // tickets.tickets is read at the same index as draws. A draw with no ticket figure, or a
        // figure of 0 or less, is skipped.
        if (!tickets.tickets[i] || *tickets.tickets[i] <= 0)
            continue;
        ModelDraw d{f.draw, f.numbers, f.bonus, std::nullopt, *tickets.tickets[i], {}};
        bool counted = true;
        // Once one tier's units are unknown or 0, counted stays false, the later units are set to
        // 0, and the draw is dropped.
        for (int t = kFirstFitTier; t <= kTiers; ++t) {
            counted = counted && f.units[t] && *f.units[t] > 0;
            d.units[t] = counted ? static_cast<double>(*f.units[t]) : 0;
        }
        if (!counted)
            continue;
        // previous is set only when the preceding entry is exactly the draw before. A gap leaves
        // it empty, so that draw gets no last-draw factor.
        if (i > 0 && draws[i - 1].draw == f.draw - 1)
            d.previous = draws[i - 1].numbers;
        out.push_back(d);
    }
    return out;
}

std::string missing_tickets_note(const std::vector<DrawFacts>& draws, const TicketEstimate& tickets)
{
    int missing = 0;
    for (size_t i = 0; i < draws.size(); ++i) {
        bool counted = true;
        for (int t = kFirstFitTier; t <= kTiers; ++t)
            counted = counted && draws[i].units[t] && *draws[i].units[t] > 0;
        // Counts the draws that pass the units test but have no ticket figure at all; a figure of
        // 0 or less is not counted.
        missing += counted && !tickets.tickets[i];
    }
    if (missing == 0)
        return {};
    return utf8(u8"当せん口数の分かる") + std::to_string(missing) +
           utf8(
               u8"回は、販売実績額がなく販売口数も推定できません（推定には、賞金の配分が同じ期間に販売実績額の分かる回が3回以上必要です）。");
}

ModelFit fit_choice_model(const std::vector<ModelDraw>& draws, const FitOptions& options)
{
    ModelFit fit;
    fit.options = options;
    fit.draws_used = static_cast<int>(draws.size());
    // The fit is refused before any work when fewer than kMinFitDraws (100) draws remain.
    if (fit.draws_used < kMinFitDraws) {
        fit.error = utf8(u8"当せん口数の分かる回が足りません（") + std::to_string(fit.draws_used) +
                    utf8(u8"回）。人気のモデルをあてはめるには") + std::to_string(kMinFitDraws) +
                    utf8(u8"回以上が必要です。");
        return fit;
    }
    // These are the first and last entries as given, not a minimum and a maximum.
    fit.first_draw = draws.front().draw;
    fit.last_draw = draws.back().draw;
    const Layout L{kPoolSize, options.last_draw_effect};
    const MinimiseResult r = minimise(
        [&](const std::vector<double>& x, std::vector<double>& g) { return objective(L, draws, options.ridge, x, g); },
        std::vector<double>(L.size(), 0.0));
    fit.iterations = r.iterations;
    // Without convergence the model is left at its default and only the iteration count is
    // reported.
    if (!r.converged) {
        fit.error = utf8(u8"人気のモデルのあてはめが収束しませんでした（") + std::to_string(r.iterations) +
                    utf8(u8"回の反復）。数値は表示しません。");
        return fit;
    }
    fit.model = model_of(L, r.x);
    return fit;
}

std::array<TierCheck, 3> check_tiers(const ChoiceModel& m, const std::vector<ModelDraw>& draws)
{
    std::array<TierCheck, 3> out{};
    for (int k = 0; k < 3; ++k) {
        const int tier = kFirstFitTier + k;
        double sr = 0, srr = 0, se = 0, see = 0;
        for (const ModelDraw& d : draws) {
            const Weights w = draw_weights(m, d.previous ? &*d.previous : nullptr);
            const double uniform = d.tickets * tier_chance(tier, m.pool);
            // ratio compares published units with the uniform expectation. resid removes the
            // model's log gain over uniform, which leaves log(units ÷ model units).
            const double ratio = std::log(d.units[tier] / uniform);
            const double resid =
                ratio - std::log(d.tickets * ticket_tier_chances(m, w, d.numbers, d.bonus)[tier] / uniform);
            sr += ratio;
            srr += ratio * ratio;
            se += resid;
            see += resid * resid;
        }
        const double n = static_cast<double>(draws.size());
        // Uses population variances: a ratio variance of 0.04 and a residual variance of 0.01 give
        // 0.75. The result is negative when the model's residuals spread more than the uniform
        // ratios.
        const double var_ratio = srr / n - (sr / n) * (sr / n);
        const double var_resid = see / n - (se / n) * (se / n);
        out[k] = TierCheck{tier, static_cast<int>(draws.size()), var_ratio > 0 ? 1 - var_resid / var_ratio : 0,
                           std::sqrt(std::max(0.0, var_ratio))};
    }
    return out;
}

ModelFit fit_with_effects(const std::vector<ModelDraw>& draws, std::vector<EffectTrial>* trials)
{
    FitOptions chosen;
    // The trial needs at least kMinFitDraws learning draws and 10 check draws. For example, 125
    // draws split 100/25 and are tried, while 120 give inner = 96 and fit without the effect.
    const size_t inner = draws.size() * 4 / 5;
    if (inner >= kMinFitDraws && draws.size() - inner >= 10) {
        const std::vector<ModelDraw> learn(draws.begin(), draws.begin() + static_cast<std::ptrdiff_t>(inner));
        const std::vector<ModelDraw> check(draws.begin() + static_cast<std::ptrdiff_t>(inner), draws.end());
        const ModelFit plain = fit_choice_model(learn, FitOptions{});
        const ModelFit with = fit_choice_model(learn, FitOptions{.last_draw_effect = true});
        if (plain.ok() && with.ok()) {
            EffectTrial trial{"last_draw", mean_explained(check_tiers(plain.model, check)),
                              mean_explained(check_tiers(with.model, check)), false};
            // The effect is kept only on a strict gain; a tie drops it.
            trial.kept = trial.explained_with > trial.explained_without;
            chosen.last_draw_effect = trial.kept;
            // trials is filled only when both learning fits succeed; a failure of either leaves
            // the default options.
            if (trials) {
                trials->push_back(trial);
                try_shapes(plain, learn, check, *trials);
            }
        }
    }
    // The final fit uses every draw, including the check fifth.
    return fit_choice_model(draws, chosen);
}

HeldOut held_out(const std::vector<ModelDraw>& draws, size_t count)
{
    HeldOut h;
    // The message asks for count + kMinFitDraws because the learning part must also pass the fit's
    // own minimum.
    if (draws.size() <= count) {
        h.error = utf8(u8"当せん口数の分かる回が足りません（") + std::to_string(draws.size()) +
                  utf8(u8"回）。検証には") + std::to_string(count + kMinFitDraws) + utf8(u8"回以上が必要です。");
        return h;
    }
    const auto split = draws.end() - static_cast<std::ptrdiff_t>(count);
    const std::vector<ModelDraw> learn(draws.begin(), split);
    const std::vector<ModelDraw> check(split, draws.end());
    // Effect choice and the fit see only the earlier draws; the last count draws are scored only
    // by check_tiers.
    h.fit = fit_with_effects(learn, &h.trials);
    if (!h.fit.ok()) {
        h.error = h.fit.error;
        return h;
    }
    h.check_first = check.front().draw;
    h.check_last = check.back().draw;
    h.tiers = check_tiers(h.fit.model, check);
    return h;
}

} // namespace nemu
