// The fit recovers a known model from winner counts simulated over the real draws; on the shipped
// facts it estimates the tickets sold and explains the held-out winner counts as well as it did
// when it was built.

#include <cmath>
#include <random>

#include <QtTest>

#include "popularity/model_fit.h"
#include "popularity/optimiser.h"
#include "prize_table.h"

using namespace nemu;

namespace {

std::vector<ModelDraw> shipped_model_draws(int last_draw = 1 << 30)
{
    const std::vector<DrawFacts> facts = test::shipped_prizes();
    std::vector<ModelDraw> draws = model_draws(facts, estimate_tickets(facts));
    std::erase_if(draws, [&](const ModelDraw& d) { return d.draw > last_draw; });
    return draws;
}

// Replaces the units of 3等..5等 by counts drawn from the model: with millions of tickets each the
// number of winners of a tier is Poisson with the model's expectation.
void simulate_units(std::vector<ModelDraw>& draws, const ChoiceModel& m, unsigned seed)
{
    std::mt19937_64 rng(seed);
    for (ModelDraw& d : draws) {
        const Weights w = draw_weights(m, d.previous ? &*d.previous : nullptr);
        const TierFigures p = ticket_tier_chances(m, w, d.numbers, d.bonus);
        for (int t = 3; t <= kTiers; ++t) {
            std::poisson_distribution<long long> units(d.tickets * p[t]);
            d.units[t] = static_cast<double>(std::max<long long>(1, units(rng)));
        }
    }
}

} // namespace

class ModelFitTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recovers_a_known_model_data();
    void recovers_a_known_model();
    void too_few_draws();
    void minimiser_says_when_it_does_not_converge();
    void tickets_from_the_prize_pools();
    void held_out_on_the_shipped_facts_data();
    void held_out_on_the_shipped_facts();
};

void ModelFitTest::recovers_a_known_model_data()
{
    QTest::addColumn<double>("random_share");
    QTest::addColumn<double>("spread");
    QTest::addColumn<double>("last_draw_factor");
    QTest::newRow("a third random") << 0.35 << 0.4 << 1.0;
    QTest::newRow("few random, strong preferences") << 0.1 << 0.7 << 1.0;
    QTest::newRow("most random") << 0.7 << 0.4 << 1.0;
    QTest::newRow("the last draw avoided") << 0.35 << 0.4 << 0.8;
}

// The weights follow a smooth pattern (low numbers favoured) with a random part. Tolerances: the
// counts carry Poisson noise only (3等 about 1/√200 per draw, 5等 far less), so over ~2,150 draws
// the error is a few hundredths in a log weight; over eight seeds per row the largest errors were
// 0.042 in a log weight (most tickets random: the weights show least), 0.008 in the share and
// 0.008 in the log of the last draw's factor. The bounds are about twice those.
void ModelFitTest::recovers_a_known_model()
{
    QFETCH(double, random_share);
    QFETCH(double, spread);
    QFETCH(double, last_draw_factor);
    ChoiceModel truth;
    truth.random_share = random_share;
    truth.last_draw_factor = last_draw_factor;
    std::mt19937 rng(11);
    std::normal_distribution<double> noise(0, spread / 2);
    double mean = 0;
    for (int i = 1; i <= kPoolSize; ++i) {
        truth.weight[i] = std::exp(spread * std::cos(i / 10.0) + noise(rng));
        mean += truth.weight[i] / kPoolSize;
    }
    for (int i = 1; i <= kPoolSize; ++i)
        truth.weight[i] /= mean;

    std::vector<ModelDraw> draws = shipped_model_draws();
    simulate_units(draws, truth, 5);
    const ModelFit fit = fit_choice_model(draws, FitOptions{.last_draw_effect = last_draw_factor != 1.0});
    QVERIFY2(fit.ok(), fit.error.c_str());
    double worst = 0;
    for (int i = 1; i <= kPoolSize; ++i)
        worst = std::max(worst, std::abs(std::log(fit.model.weight[i] / truth.weight[i])));
    QVERIFY2(worst < 0.08, qPrintable(QStringLiteral("log weight off by %1").arg(worst)));
    QVERIFY2(std::abs(fit.model.random_share - random_share) < 0.02,
             qPrintable(QStringLiteral("share %1").arg(fit.model.random_share)));
    QVERIFY2(std::abs(std::log(fit.model.last_draw_factor / last_draw_factor)) < 0.02,
             qPrintable(QStringLiteral("last draw factor %1").arg(fit.model.last_draw_factor)));
}

void ModelFitTest::too_few_draws()
{
    std::vector<ModelDraw> draws = shipped_model_draws();
    draws.resize(kMinFitDraws - 1);
    const ModelFit fit = fit_choice_model(draws);
    QVERIFY(!fit.ok());
    QCOMPARE(
        QString::fromStdString(fit.error),
        QStringLiteral("当せん口数の分かる回が足りません（99回）。人気のモデルをあてはめるには100回以上が必要です。"));
    QVERIFY(!held_out(draws, 300).ok());
}

void ModelFitTest::minimiser_says_when_it_does_not_converge()
{
    const Objective rosenbrock = [](const std::vector<double>& x, std::vector<double>& g) {
        const double a = 1 - x[0], b = x[1] - x[0] * x[0];
        g = {-2 * a - 400 * x[0] * b, 200 * b};
        return a * a + 100 * b * b;
    };
    const MinimiseResult r = minimise(rosenbrock, {-1.2, 1});
    QVERIFY(r.converged);
    QVERIFY(std::abs(r.x[0] - 1) < 1e-4 && std::abs(r.x[1] - 1) < 1e-4);

    const Objective unbounded = [](const std::vector<double>& x, std::vector<double>& g) {
        g = {-1};
        return -x[0];
    };
    QVERIFY(!minimise(unbounded, {0}, MinimiseOptions{.max_iterations = 50}).converged);
}

// The sales known for draws 1..1197 are reproduced from the pools within 0.1 % (each period of the
// prize shares fitted on its first two thirds); the change of shares at draw 1147 and the caps of
// the first prize (2億 without carry-over, 6億 with) are read from the facts.
void ModelFitTest::tickets_from_the_prize_pools()
{
    const std::vector<DrawFacts> facts = test::shipped_prizes();
    const TicketEstimate t = estimate_tickets(facts);
    QCOMPARE(t.eras.size(), size_t(2));
    QCOMPARE(t.eras[1].first_draw, 1147);
    QVERIFY(t.check.check_draws > 300);
    QVERIFY2(t.check.max_abs_error < 0.001, qPrintable(QString::number(t.check.max_abs_error)));
    QCOMPARE(t.cap_without_carryover.value_or(0), 2e8);
    QCOMPARE(t.cap_with_carryover.value_or(0), 6e8);
    for (size_t i = 0; i < facts.size(); ++i)
        QCOMPARE(t.estimated[i], !facts[i].sales_yen.has_value());
    QVERIFY(std::abs(t.eras[1].fund_share - 0.45) < 0.001);
}

void ModelFitTest::held_out_on_the_shipped_facts_data()
{
    QTest::addColumn<int>("last_draw");
    QTest::addColumn<int>("check_first");
    QTest::addColumn<double>("third");
    QTest::addColumn<double>("fourth");
    QTest::addColumn<double>("fifth");
    // The first: the last 300 draws with known sales, the floors the model must reach. The second:
    // the latest 300 draws, a little below what the model reached when it was built (0.50, 0.70,
    // 0.83).
    QTest::newRow("898-1197") << 1197 << 898 << 0.45 << 0.65 << 0.75;
    QTest::newRow("latest") << (1 << 30) << 1853 << 0.48 << 0.68 << 0.80;
}

void ModelFitTest::held_out_on_the_shipped_facts()
{
    QFETCH(int, last_draw);
    QFETCH(int, check_first);
    QFETCH(double, third);
    QFETCH(double, fourth);
    QFETCH(double, fifth);
    const HeldOut h = held_out(shipped_model_draws(last_draw), 300);
    QVERIFY2(h.ok(), h.error.c_str());
    QCOMPARE(h.check_first, check_first);
    QCOMPARE(h.fit.last_draw, check_first - 1);
    QVERIFY2(h.tiers[0].explained >= third, qPrintable(QString::number(h.tiers[0].explained)));
    QVERIFY2(h.tiers[1].explained >= fourth, qPrintable(QString::number(h.tiers[1].explained)));
    QVERIFY2(h.tiers[2].explained >= fifth, qPrintable(QString::number(h.tiers[2].explained)));
    QCOMPARE(h.trials.size(), size_t(5));
}

QTEST_GUILESS_MAIN(ModelFitTest)
#include "test_model_fit.moc"
