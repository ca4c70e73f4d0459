/*
 * Works out how many tickets each draw sold, and the prize structure behind those counts. Prize
 * periods are split where the 2等/3等 pool ratio shifts. Each period gets a least-squares fit of the
 * 3等 pool against sales and 5等 units, tested first on a held-out third of its known sales. It is
 * then refitted on all of them and inverted to give sales wherever none were published. The call
 * order matters: caps come before the carry-overs that depend on them, and tickets come before the
 * tier shares that read them.
 */
#include "popularity/ticket_estimate.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace nemu {

namespace {

// Periods whose 2等/3等 pool ratio differs by more than this start a new era.
constexpr double kEraChange = 0.03;
// The caps are read from the latest draws.
constexpr size_t kCapWindow = 500;
constexpr int kCapRepeats = 3;

// Unknown or non-positive pools give no ratio, so such draws neither confirm nor start a period.
std::optional<double> pool_ratio(const DrawFacts& d)
{
    const auto p2 = tier_pool(d, 2);
    const auto p3 = tier_pool(d, 3);
    if (!p2 || !p3 || *p2 <= 0 || *p3 <= 0)
        return std::nullopt;
    return *p2 / *p3;
}

// The first period starts at the first draw whatever its ratio. A change needs two ratios off the
// current one: with era ratio 2.0, draw 100 at 2.2 becomes pending. If draw 101 is back at 2.0 the
// change is dropped; if it is at 2.2 too, a period starts at 100 with ratio 2.2.
std::vector<PrizeEra> find_eras(const std::vector<DrawFacts>& draws)
{
    std::vector<PrizeEra> eras;
    std::optional<double> era_ratio;
    int pending = 0; // first draw of a possible change, confirmed by the next ratio; 0 for none
    for (const DrawFacts& d : draws) {
        if (eras.empty())
            eras.push_back(PrizeEra{.first_draw = d.draw});
        const auto r = pool_ratio(d);
        if (!r)
            continue;
        if (!era_ratio) {
            era_ratio = r;
        } else if (std::abs(*r / *era_ratio - 1) <= kEraChange) {
            pending = 0;
        } else if (pending == 0) {
            pending = d.draw;
        } else {
            eras.push_back(PrizeEra{.first_draw = pending});
            era_ratio = r;
            pending = 0;
        }
    }
    return eras;
}

struct SalesPoint {
    double sales, units5, pool3;
};

// Only draws with positive published sales, a 3等 pool and 5等 units can fit or check a period.
std::optional<SalesPoint> sales_point(const DrawFacts& d)
{
    const auto p3 = tier_pool(d, 3);
    if (!d.sales_yen || !p3 || !d.units[5] || *d.sales_yen <= 0)
        return std::nullopt;
    return SalesPoint{static_cast<double>(*d.sales_yen), static_cast<double>(*d.units[5]), *p3};
}

// Least squares of pool3 = a sales − b units5; false when the points do not determine them.
bool fit_pool(const std::vector<SalesPoint>& pts, double& a, double& b)
{
    // Normal equations for pool3 = a·sales + c·units5 with c = −b, so b is the negated solution
    // for c.
    double ss = 0, su = 0, uu = 0, sp = 0, up = 0;
    for (const SalesPoint& p : pts) {
        ss += p.sales * p.sales;
        su += p.sales * p.units5;
        uu += p.units5 * p.units5;
        sp += p.sales * p.pool3;
        up += p.units5 * p.pool3;
    }
    const double det = ss * uu - su * su;
    // Fewer than three points, or a determinant tiny relative to ss·uu (sales and units nearly
    // proportional), leave a and b undetermined.
    if (pts.size() < 3 || !(std::abs(det) > 1e-9 * ss * uu))
        return false;
    a = (sp * uu - up * su) / det;
    b = -(ss * up - su * sp) / det;
    // A fit with either coefficient non-positive counts as failed, so that period's tickets stay
    // unknown.
    return a > 0 && b > 0;
}

std::optional<double> sales_from_pool(const DrawFacts& d, double a, double b)
{
    const auto p3 = tier_pool(d, 3);
    if (!p3 || !d.units[5])
        return std::nullopt;
    // Inverts the pool model: with a = 0.1, b = 100, pool3 = 1e7 and 1e5 units, the sales are (1e7
    // + 1e7) / 0.1 = 2e8.
    return (*p3 + b * static_cast<double>(*d.units[5])) / a;
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    // For an even count the two middle values are averaged: {1, 3, 5, 7} gives 4. An empty list
    // gives 0.
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

bool is_cap(const TicketEstimate& t, double prize)
{
    // A missing cap becomes −1, which no positive prize equals.
    return prize == t.cap_without_carryover.value_or(-1) || prize == t.cap_with_carryover.value_or(-1);
}

// The shares of 1等..4等 in the fund left after 5等, as the era's draws show them (medians); the
// first prize only from draws paid below the cap with a known carry-over into them.
void fit_shares(PrizeEra& era, const std::vector<DrawFacts>& draws, const TicketEstimate& t, int end_draw)
{
    std::array<std::vector<double>, kTiers + 1> shares;
    for (size_t i = 0; i < draws.size(); ++i) {
        const DrawFacts& d = draws[i];
        if (d.draw < era.first_draw || d.draw >= end_draw || !t.tickets[i] || !d.units[5])
            continue;
        // The prize fund of the draw, minus what 5等 took at its fixed amount.
        const double left =
            era.fund_share * *t.tickets[i] * kTicketYen - kFifthPrizeAmount * static_cast<double>(*d.units[5]);
        for (int tier = 1; tier <= 4; ++tier) {
            const auto pool = tier_pool(d, tier);
            if (!pool || *pool <= 0 || left <= 0)
                continue;
            if (tier > 1) {
                shares[tier].push_back(*pool / left);
                continue;
            }
            // Before the first draw nothing was carried over. The carried amount comes out of the
            // pool because it was not funded by this draw's sales.
            const auto carried = i > 0 ? announced_carryover(draws, i - 1, t) : std::optional<double>(0.0);
            if (carried && !is_cap(t, static_cast<double>(*d.prize_yen[1])))
                shares[1].push_back((*pool - *carried) / left);
        }
    }
    for (int tier = 1; tier <= 4; ++tier)
        era.tier_share[tier] = median(shares[tier]);
    // With no usable first-prize draws, 1等 takes whatever 2等..4等 leave.
    if (shares[1].empty())
        era.tier_share[1] = 1 - era.tier_share[2] - era.tier_share[3] - era.tier_share[4];
}

void find_caps(const std::vector<DrawFacts>& draws, TicketEstimate& t)
{
    std::map<int64_t, int> count;
    // Only the latest kCapWindow draws are counted, or all of them when there are fewer.
    const size_t from = draws.size() > kCapWindow ? draws.size() - kCapWindow : 0;
    for (size_t i = from; i < draws.size(); ++i)
        if (draws[i].prize_yen[1] && *draws[i].prize_yen[1] > 0)
            ++count[*draws[i].prize_yen[1]];
    std::map<int64_t, int> without, with;
    // Starts at index 1 or later because each draw is classed by the carry-over of the draw before
    // it.
    for (size_t i = std::max<size_t>(from, 1); i < draws.size(); ++i) {
        const auto& prize = draws[i].prize_yen[1];
        const auto& carried = draws[i - 1].carryover_yen;
        // Only amounts repeated kCapRepeats times or more are cap candidates. Draws after an
        // unknown carry-over are not classed.
        if (!prize || count[*prize] < kCapRepeats || !carried)
            continue;
        ++(*carried > 0 ? with : without)[*prize];
    }
    auto most = [](const std::map<int64_t, int>& m) -> std::optional<double> {
        if (m.empty())
            return std::nullopt;
        return static_cast<double>(
            std::max_element(m.begin(), m.end(), [](auto& x, auto& y) { return x.second < y.second; })->first);
    };
    t.cap_without_carryover = most(without);
    t.cap_with_carryover = most(with);
}

// Fits every era on its draws with known sales in [begin, end) of the era's known list (by share).
void fit_eras(const std::vector<DrawFacts>& draws, TicketEstimate& t, double share)
{
    for (size_t e = 0; e < t.eras.size(); ++e) {
        PrizeEra& era = t.eras[e];
        const int end_draw = e + 1 < t.eras.size() ? t.eras[e + 1].first_draw : draws.back().draw + 1;
        std::vector<SalesPoint> pts;
        for (const DrawFacts& d : draws)
            if (d.draw >= era.first_draw && d.draw < end_draw)
                if (const auto p = sales_point(d))
                    pts.push_back(*p);
        era.known_sales_draws = static_cast<int>(pts.size());
        // Keeps the earliest ceil(count × share) points in draw order. With 10 points and share
        // 2/3, the first 7 are fitted.
        pts.resize(static_cast<size_t>(std::ceil(static_cast<double>(pts.size()) * share)));
        era.fitted = fit_pool(pts, era.a, era.b);
        if (era.fitted)
            era.fund_share = kFifthPrizeAmount * era.a / era.b;
    }
}

void check_eras(const std::vector<DrawFacts>& draws, TicketEstimate& t)
{
    // These two-thirds fits are only for scoring. estimate_tickets refits every period on all its
    // points afterwards.
    fit_eras(draws, t, 2.0 / 3.0);
    double sum = 0;
    for (size_t e = 0; e < t.eras.size(); ++e) {
        const PrizeEra& era = t.eras[e];
        if (!era.fitted)
            continue;
        // The same rounding as fit_eras, so the draws skipped here are exactly the ones that were
        // fitted.
        const int fit_count = static_cast<int>(std::ceil(era.known_sales_draws * 2.0 / 3.0));
        int seen = 0;
        for (const DrawFacts& d : draws) {
            if (d.draw < era.first_draw || (e + 1 < t.eras.size() && d.draw >= t.eras[e + 1].first_draw) ||
                !sales_point(d))
                continue;
            if (seen++ < fit_count) {
                ++t.check.fit_draws;
                continue;
            }
            // Cannot be empty: sales_point already required the 3等 pool and 5等 units.
            const double err = std::abs(*sales_from_pool(d, era.a, era.b) / static_cast<double>(*d.sales_yen) - 1);
            sum += err;
            t.check.max_abs_error = std::max(t.check.max_abs_error, err);
            ++t.check.check_draws;
        }
    }
    t.check.mean_abs_error = t.check.check_draws ? sum / t.check.check_draws : 0;
}

} // namespace

const PrizeEra* era_of(const TicketEstimate& t, int draw)
{
    const PrizeEra* found = nullptr;
    // Relies on eras being ordered by first draw: the last one starting at or before `draw` holds
    // it. A draw before the first period gives null.
    for (const PrizeEra& e : t.eras)
        if (e.first_draw <= draw)
            found = &e;
    return found;
}

std::optional<double> announced_carryover(const std::vector<DrawFacts>& draws, size_t i, const TicketEstimate& t)
{
    const DrawFacts& d = draws[i];
    // A published carry-over wins. Otherwise a paid first prize below both caps means nothing
    // rolled over.
    if (d.carryover_yen)
        return static_cast<double>(*d.carryover_yen);
    if (d.units[1] && *d.units[1] > 0 && d.prize_yen[1] && !is_cap(t, static_cast<double>(*d.prize_yen[1])))
        return 0.0;
    return std::nullopt;
}

TicketEstimate estimate_tickets(const std::vector<DrawFacts>& draws)
{
    TicketEstimate t;
    t.tickets.resize(draws.size());
    t.estimated.resize(draws.size());
    if (draws.empty())
        return t;
    t.eras = find_eras(draws);
    find_caps(draws, t);
    // Runs before the full fit because check_eras overwrites a and b with the partial fits.
    check_eras(draws, t);
    fit_eras(draws, t, 1.0);
    for (size_t i = 0; i < draws.size(); ++i) {
        const DrawFacts& d = draws[i];
        // Published sales are taken as they are. Only draws without them are estimated.
        if (d.sales_yen && *d.sales_yen > 0) {
            t.tickets[i] = static_cast<double>(*d.sales_yen) / kTicketYen;
            continue;
        }
        const PrizeEra* era = era_of(t, d.draw);
        if (!era || !era->fitted)
            continue;
        if (const auto s = sales_from_pool(d, era->a, era->b); s && *s > 0) {
            t.tickets[i] = *s / kTicketYen;
            t.estimated[i] = true;
        }
    }
    // Runs last: fit_shares reads both the tickets from the loop above and the caps.
    for (size_t e = 0; e < t.eras.size(); ++e)
        if (t.eras[e].fitted)
            fit_shares(t.eras[e], draws, t, e + 1 < t.eras.size() ? t.eras[e + 1].first_draw : draws.back().draw + 1);
    return t;
}

} // namespace nemu
