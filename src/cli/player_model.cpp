/*
 * Turns a results CSV into a fitted model of how players choose, and writes the fit, the held-out
 * checks, the next-draw basis and the figures of each combination as JSON. fit_from_file reads and
 * fits, reporting any failure on standard error after the command prefix. value_basis derives the
 * next draw's context and the reference returns from a fit. combination_values_json chains the
 * fit, the basis and each combination's figures for predict --value. Figures that are not known
 * are written as JSON null rather than 0. Tier arrays start at tier 1.
 */
#include "cli/player_model.h"

#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "cli/command_line.h"
#include "history/data_location.h"
#include "history/history_commands.h"

namespace nemu::cli {

namespace {

// Unreadable cells named one by one before the count of the rest.
constexpr int kListedUnread = 5;

// null lets a reader tell "not known" apart from a real 0.
QJsonValue optional_number(const std::optional<double>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Tier figures are indexed from 1, so element 0 is never written. For kTiers tiers the array holds
// kTiers entries, and its first entry is tier 1.
QJsonArray tier_array(const TierFigures& f, int last = kTiers)
{
    QJsonArray a;
    for (int t = 1; t <= last; ++t)
        a.append(f[t]);
    return a;
}

QJsonObject tickets_json(const FittedModel& m)
{
    QJsonArray eras;
    for (const PrizeEra& e : m.tickets.eras) {
        QJsonArray shares;
        // Only eras whose fit succeeded carry a fund share and the tier 1–4 shares; the others
        // write null for both.
        for (int t = 1; t <= 4; ++t)
            shares.append(e.tier_share[t]);
        eras.append(QJsonObject{{QStringLiteral("first_draw"), e.first_draw},
                                {QStringLiteral("known_sales_draws"), e.known_sales_draws},
                                {QStringLiteral("fund_share"), e.fitted ? QJsonValue(e.fund_share) : QJsonValue()},
                                {QStringLiteral("tier_shares"), e.fitted ? QJsonValue(shares) : QJsonValue()}});
    }
    // Both ticket arrays are indexed by the positions of m.facts, so they must be at least that
    // long. A draw whose ticket entry tests false and is not marked estimated falls into neither
    // count.
    int known = 0, estimated = 0;
    for (size_t i = 0; i < m.facts.size(); ++i) {
        known += m.tickets.tickets[i] && !m.tickets.estimated[i];
        estimated += m.tickets.estimated[i] ? 1 : 0;
    }
    const SalesCheck& c = m.tickets.check;
    return QJsonObject{
        {QStringLiteral("method"),
         QStringLiteral("known sales / 200 yen; otherwise (3等 pool + b × 5等 units) / a / 200 yen, with "
                        "a and b fitted by least squares on the draws with known sales of the same prize shares")},
        {QStringLiteral("draws_with_known_sales"), known},
        {QStringLiteral("draws_estimated"), estimated},
        {QStringLiteral("eras"), eras},
        {QStringLiteral("check"), QJsonObject{{QStringLiteral("fit_draws"), c.fit_draws},
                                              {QStringLiteral("check_draws"), c.check_draws},
                                              {QStringLiteral("mean_abs_relative_error"), c.mean_abs_error},
                                              {QStringLiteral("max_abs_relative_error"), c.max_abs_error}}},
        {QStringLiteral("first_prize_cap_yen"),
         QJsonObject{{QStringLiteral("without_carryover"), optional_number(m.tickets.cap_without_carryover)},
                     {QStringLiteral("with_carryover"), optional_number(m.tickets.cap_with_carryover)}}},
    };
}

QJsonArray trials_json(const std::vector<EffectTrial>& trials)
{
    QJsonArray a;
    for (const EffectTrial& t : trials)
        a.append(QJsonObject{{QStringLiteral("name"), QString::fromStdString(t.name)},
                             {QStringLiteral("explained_without"), t.explained_without},
                             {QStringLiteral("explained_with"), t.explained_with},
                             {QStringLiteral("kept"), t.kept}});
    return a;
}

} // namespace

// The running program's folder is passed so that the shipped file can be the fallback.
QString default_facts_path(const QString& data_path)
{
    return published_facts_path(data_path, QCoreApplication::applicationDirPath());
}

// A file that cannot be read stops here. Unreadable cells are only warned about, and the fit still
// runs on the draws that were read.
std::optional<FittedModel> fit_from_file(const QString& command, const QString& csv_path)
{
    const QString prefix = QStringLiteral("nemuralto-cli %1: ").arg(command);
    const CsvReadResult read = read_draw_csv_file(csv_path);
    if (!read.ok()) {
        write_line(stderr, prefix + read.error() + QStringLiteral("（%1）").arg(csv_path));
        return std::nullopt;
    }
    // How many cells could not be read first, then the first few of them.
    for (const QString& line : unread_cell_lines(read.unread, kListedUnread))
        write_line(stderr, prefix + line);
    FittedModel m = fit_model(facts_of(read.draws), true);
    if (!m.ok()) {
        write_line(stderr, prefix + QString::fromStdString(m.error));
        return std::nullopt;
    }
    return m;
}

// Weight element i belongs to number i+1, for numbers 1 to pool. in_file counts every draw read,
// while used counts the draws the fit kept. last_draw_factor is null when the fit ran without the
// last-draw effect.
QJsonObject model_json(const FittedModel& m)
{
    const ChoiceModel& model = m.fit.model;
    QJsonArray weights;
    for (int n = 1; n <= model.pool; ++n)
        weights.append(model.weight[n]);
    return QJsonObject{
        {QStringLiteral("draws"), QJsonObject{{QStringLiteral("in_file"), static_cast<int>(m.facts.size())},
                                              {QStringLiteral("used"), m.fit.draws_used},
                                              {QStringLiteral("first"), m.fit.first_draw},
                                              {QStringLiteral("last"), m.fit.last_draw}}},
        {QStringLiteral("weights"), weights},
        {QStringLiteral("random_share"), model.random_share},
        {QStringLiteral("last_draw_factor"),
         m.fit.options.last_draw_effect ? QJsonValue(model.last_draw_factor) : QJsonValue()},
        {QStringLiteral("pattern_effects"), trials_json(m.trials)},
        {QStringLiteral("iterations"), m.fit.iterations},
        {QStringLiteral("tickets"), tickets_json(m)},
    };
}

// fitted and checked are [first, last] draw pairs; log_ratio_sd carries the check's spread.
QJsonObject held_out_json(const HeldOut& h)
{
    QJsonArray tiers;
    for (const TierCheck& t : h.tiers)
        tiers.append(QJsonObject{{QStringLiteral("tier"), t.tier},
                                 {QStringLiteral("draws"), t.draws},
                                 {QStringLiteral("explained"), t.explained},
                                 {QStringLiteral("log_ratio_sd"), t.spread}});
    return QJsonObject{
        {QStringLiteral("fitted"), QJsonArray{h.fit.first_draw, h.fit.last_draw}},
        {QStringLiteral("checked"), QJsonArray{h.check_first, h.check_last}},
        {QStringLiteral("last_draw_effect"), h.fit.options.last_draw_effect},
        {QStringLiteral("tiers"), tiers},
    };
}

// The two returns are computed only when the next draw's figures are ok; otherwise they keep their
// default values. A caller must therefore test context.next.ok() before using them, as
// combination_values_json does.
ValueBasis value_basis(const FittedModel& m)
{
    ValueBasis b;
    b.context = value_context(m);
    if (b.context.next.ok()) {
        b.average = average_ticket_return(b.context);
        b.random = random_ticket_return(b.context);
    }
    return b;
}

QJsonObject basis_json(const ValueBasis& b)
{
    const NextDraw& n = b.context.next;
    QJsonArray pools;
    for (int t = 1; t <= 4; ++t)
        pools.append(n.pool[t]);
    return QJsonObject{
        {QStringLiteral("draw"), n.draw},
        {QStringLiteral("tickets"), n.tickets},
        {QStringLiteral("tickets_from_draws"), kRecentSalesDraws},
        {QStringLiteral("carryover_yen"), optional_number(n.carryover)},
        {QStringLiteral("first_prize_cap_yen"), optional_number(n.cap)},
        {QStringLiteral("pool_yen"), pools},
        {QStringLiteral("average_ticket_return_rate"),
         QJsonObject{{QStringLiteral("rate"), b.average.rate}, {QStringLiteral("error"), b.average.error}}},
        {QStringLiteral("random_ticket_return_rate"),
         QJsonObject{{QStringLiteral("rate"), b.random.rate}, {QStringLiteral("error"), b.random.error}}},
    };
}

QJsonObject value_json(const CombinationValue& v)
{
    QJsonArray numbers;
    for (int n : v.numbers)
        numbers.append(n);
    // This is the expected count of co-holders compared with a random ticket. For example, 3.0
    // against 1.5 gives 2.0. When the random figure is 0 or less, 1 is written instead of
    // dividing.
    TierFigures ratio{};
    for (int t = 1; t <= kTiers; ++t)
        ratio[t] = v.co_holders_random[t] > 0 ? v.co_holders[t] / v.co_holders_random[t] : 1;
    return QJsonObject{
        {QStringLiteral("numbers"), numbers},
        {QStringLiteral("tier_chance"), tier_array(v.chance)},
        {QStringLiteral("co_holders"), tier_array(v.co_holders)},
        {QStringLiteral("co_holders_random_ticket"), tier_array(v.co_holders_random)},
        {QStringLiteral("co_holders_ratio"), tier_array(ratio)},
        {QStringLiteral("prize_yen"), tier_array(v.prize)},
        {QStringLiteral("expected_return_yen"), v.expected_return},
        {QStringLiteral("return_rate"), v.return_rate},
        {QStringLiteral("return_rate_error"), v.return_rate_error},
        {QStringLiteral("popularity"), v.popularity},
    };
}

// One fit and one basis serve every combination. The output keeps the combinations in the order
// given. A failed basis is reported with the same prefix as a failed fit.
std::optional<QJsonObject> combination_values_json(const QString& command, const QString& csv_path,
                                                   const std::vector<Numbers>& combinations)
{
    const std::optional<FittedModel> m = fit_from_file(command, csv_path);
    if (!m)
        return std::nullopt;
    const ValueBasis basis = value_basis(*m);
    if (!basis.context.next.ok()) {
        write_line(
            stderr,
            QStringLiteral("nemuralto-cli %1: %2").arg(command, QString::fromStdString(basis.context.next.error)));
        return std::nullopt;
    }
    QJsonArray values;
    for (const Numbers& c : combinations)
        values.append(value_json(combination_value(basis.context, c)));
    return QJsonObject{{QStringLiteral("basis"), basis_json(basis)},
                       {QStringLiteral("combinations"), values},
                       {QStringLiteral("note"), value_note()}};
}

QString value_note()
{
    return QStringLiteral(
        "どの数字を選んでも当せんの確率は同じです。人気度が変えるのは、当せんしたときに賞金を分け合う口数の見込みだけです。"
        "平均するとロト6が払い戻すのは購入額の半分に満たず、どの選び方でも利益は見込めません。");
}

// The object is written compact on one line with a line end and flushed, so it reaches stdout
// before any later message or exit.
void print_json(const QJsonObject& o)
{
    const QByteArray json = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, static_cast<size_t>(json.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace nemu::cli
