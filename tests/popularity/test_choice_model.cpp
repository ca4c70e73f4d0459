// The model's exact figures against counting every draw and every ticket of a small lottery, and
// the simulated prizes against the exact average over every draw of the full one.

#include <cmath>
#include <random>
#include <vector>

#include <QtTest>

#include "popularity/combination_value.h"

using namespace nemu;

namespace {

// Every six of 1..pool, ascending.
std::vector<Numbers> all_tickets(int pool)
{
    std::vector<Numbers> out;
    Numbers s{1, 2, 3, 4, 5, 6};
    for (;;) {
        out.push_back(s);
        int i = kPick - 1;
        while (i >= 0 && s[static_cast<size_t>(i)] == pool - kPick + 1 + i)
            --i;
        if (i < 0)
            return out;
        ++s[static_cast<size_t>(i)];
        for (int k = i + 1; k < kPick; ++k)
            s[static_cast<size_t>(k)] = s[static_cast<size_t>(k - 1)] + 1;
    }
}

int tier_of_ticket(const Numbers& t, const Numbers& drawn, int bonus)
{
    int matches = 0;
    bool holds_bonus = false;
    for (int n : t) {
        matches += std::count(drawn.begin(), drawn.end(), n) > 0;
        holds_bonus = holds_bonus || n == bonus;
    }
    return tier_of(matches, holds_bonus);
}

ChoiceModel random_model(int pool, double random_share, unsigned seed)
{
    ChoiceModel m;
    m.pool = pool;
    m.random_share = random_share;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.3, 3.0);
    for (int i = 1; i <= pool; ++i)
        m.weight[i] = u(rng);
    return m;
}

bool close(double a, double b, double rel = 1e-9)
{
    return std::abs(a - b) <= rel * std::max({1.0, std::abs(a), std::abs(b)});
}

} // namespace

class ChoiceModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void against_counting_data();
    void against_counting();
    void simulated_prizes_against_every_draw();
};

void ChoiceModelTest::against_counting_data()
{
    QTest::addColumn<int>("pool");
    QTest::addColumn<double>("random_share");
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("12 numbers, a third random") << 12 << 0.3 << 1u;
    QTest::newRow("13 numbers, none random") << 13 << 0.0 << 2u;
    QTest::newRow("12 numbers, all random") << 12 << 1.0 << 3u;
}

// For the ticket S: the chance of each tier, the chance that a chosen ticket wins each tier of a
// draw, the chance of one ticket, and the expected co-holders (other tickets that win the same
// tier, averaged over the draws in which S wins it), all by counting.
void ChoiceModelTest::against_counting()
{
    QFETCH(int, pool);
    QFETCH(double, random_share);
    QFETCH(unsigned, seed);
    const ChoiceModel m = random_model(pool, random_share, seed);
    const std::vector<Numbers> tickets = all_tickets(pool);
    std::vector<double> chance, product;
    double total = 0, weight_sum = 0;
    for (const Numbers& t : tickets) {
        chance.push_back(ticket_chance(m, m.weight, t));
        total += chance.back();
        product.push_back(1);
        for (int n : t)
            product.back() *= m.weight[n];
        weight_sum += product.back();
    }
    QVERIFY(close(total, 1));

    const double sold = 1000;
    for (const Numbers& s : {tickets[5], tickets[tickets.size() / 3]}) {
        TierFigures wins{}, co{};
        double draws = 0;
        for (const Numbers& d : tickets)
            for (int b = 1; b <= pool; ++b) {
                if (std::count(d.begin(), d.end(), b))
                    continue;
                draws += 1;
                TierFigures chosen{};
                for (size_t k = 0; k < tickets.size(); ++k)
                    chosen[tier_of_ticket(tickets[k], d, b)] += product[k];
                const TierFigures exact = chosen_tier_chances(m.weight, pool, d, b);
                for (int t = 1; t <= kTiers; ++t)
                    QVERIFY2(close(exact[t], chosen[t] / weight_sum), qPrintable(QString::number(t)));
                const int st = tier_of_ticket(s, d, b);
                if (st == 0)
                    continue;
                wins[st] += 1;
                for (size_t k = 0; k < tickets.size(); ++k)
                    if (tier_of_ticket(tickets[k], d, b) == st)
                        co[st] += chance[k] * (sold - 1);
            }
        const TierFigures expected = co_holders(m, m.weight, s, sold);
        for (int t = 1; t <= kTiers; ++t) {
            QVERIFY2(close(wins[t] / draws, tier_chance(t, pool)), qPrintable(QString::number(t)));
            QVERIFY2(close(expected[t], co[t] / wins[t]),
                     qPrintable(QStringLiteral("tier %1: %2 counted %3").arg(t).arg(expected[t]).arg(co[t] / wins[t])));
        }
    }
}

// The prizes of 3等 and 4等 are simulated; over every draw that makes the six numbers a 3等 or a
// 4等 the exact return differs from the simulated one by less than four of its standard errors,
// and the stated error is below 1 % of the return.
void ChoiceModelTest::simulated_prizes_against_every_draw()
{
    ValueContext c;
    c.model = random_model(kPoolSize, 0.35, 7);
    c.next.tickets = 7e6;
    c.next.pool = TierFigures{0, 4e8, 7e7, 7e7, 8e7, 0};
    c.next.cap = 2e8;
    const Numbers s{3, 7, 12, 19, 27, 41};
    const CombinationValue v = combination_value(c, s);
    QVERIFY(v.return_rate_error > 0);
    QVERIFY(v.return_rate_error < 0.01 * v.return_rate);

    std::array<double, 2> sum{}, count{};
    for (const Numbers& d : all_tickets(kPoolSize)) {
        const int shared = static_cast<int>(
            std::count_if(d.begin(), d.end(), [&](int n) { return std::count(s.begin(), s.end(), n) > 0; }));
        if (shared != 4 && shared != 5)
            continue;
        for (int b = 1; b <= kPoolSize; ++b) {
            const int t = tier_of_ticket(s, d, b);
            if ((t != 3 && t != 4) || std::count(d.begin(), d.end(), b))
                continue;
            const double mu = (c.next.tickets - 1) * ticket_tier_chances(c.model, c.model.weight, d, b)[t];
            sum[t - 3] += c.next.pool[t] * -std::expm1(-mu) / mu;
            count[t - 3] += 1;
        }
    }
    double exact = 0;
    for (int t = 1; t <= kTiers; ++t)
        exact += tier_chance(t) * (t == 3 || t == 4 ? sum[t - 3] / count[t - 3] : v.prize[t]);
    exact /= kTicketYen;
    QVERIFY2(std::abs(exact - v.return_rate) < 4 * v.return_rate_error,
             qPrintable(
                 QStringLiteral("exact %1, simulated %2 ± %3").arg(exact).arg(v.return_rate).arg(v.return_rate_error)));
}

QTEST_GUILESS_MAIN(ChoiceModelTest)
#include "test_choice_model.moc"
