#include "record/account.h"

#include <algorithm>
#include <map>

#include <QJsonArray>
#include <QLocale>

namespace nemu {

namespace {

const DrawPrizes* prizes_of(const std::vector<DrawPrizes>& prizes, int draw)
{
    const auto it =
        std::lower_bound(prizes.begin(), prizes.end(), draw, [](const DrawPrizes& p, int d) { return p.draw < d; });
    return it != prizes.end() && it->draw == draw ? &*it : nullptr;
}

QString csv_yen(std::optional<qint64> yen)
{
    return yen ? QString::number(*yen) : QStringLiteral("未入力");
}

QJsonValue json_yen(std::optional<qint64> yen)
{
    return yen ? QJsonValue(double(*yen)) : QJsonValue();
}

QJsonArray tier_array(const std::array<int, 6>& t)
{
    QJsonArray a;
    for (int k = 1; k <= 5; ++k)
        a.append(t[size_t(k)]);
    return a;
}

} // namespace

Account make_account(const std::vector<TicketEntry>& tickets, const std::vector<DrawPrizes>& prizes_in)
{
    std::vector<DrawPrizes> prizes = prizes_in;
    std::sort(prizes.begin(), prizes.end(), [](const DrawPrizes& a, const DrawPrizes& b) { return a.draw < b.draw; });
    std::map<int, AccountDraw> by_draw;
    for (const TicketEntry& t : tickets) {
        AccountDraw& d = by_draw[t.draw];
        d.draw = t.draw;
        d.units += t.units;
        d.cost += qint64(t.units) * kUnitPriceYen;
        if (!t.tier)
            continue;
        d.drawn = true;
        if (*t.tier >= 1 && *t.tier <= 5)
            d.tier_units[size_t(*t.tier)] += t.units;
    }
    Account a;
    const DrawPrizes none{};
    for (auto& [draw, d] : by_draw) {
        // A draw is drawn when any of its tickets was checked: they are all checked together.
        const DrawPrizes* p = prizes_of(prizes, draw);
        const DrawPrizes& known = p ? *p : none;
        for (int k = 1; k <= 5; ++k) {
            const std::optional<qint64> yen = prize_of(known, k);
            if (d.tier_units[size_t(k)] > 0) {
                if (yen)
                    d.prize_known += *yen * d.tier_units[size_t(k)];
                else
                    d.prize_complete = false;
            }
            if (yen)
                d.random_expected += double(d.units) * tier_probability(PrizeTier(k)) * double(*yen);
        }
        a.units += d.units;
        a.cost += d.cost;
        if (d.drawn) {
            a.drawn_cost += d.cost;
            a.prize_known += d.prize_known;
            a.random_expected += d.random_expected;
            if (!d.prize_complete)
                ++a.unknown_prize_draws;
            for (int k = 1; k <= 5; ++k)
                a.tier_units[size_t(k)] += d.tier_units[size_t(k)];
        }
        a.draws.push_back(d);
    }
    return a;
}

QString yen_text(std::optional<qint64> yen)
{
    if (!yen)
        return QStringLiteral("未入力");
    return QLocale(QLocale::English).toString(*yen) + QStringLiteral("円");
}

QByteArray account_csv(const Account& a)
{
    QString out = QStringLiteral("抽選回,口数,購入額,1等,2等,3等,4等,5等,当選金,収支\r\n");
    for (const AccountDraw& d : a.draws) {
        QStringList f{QString::number(d.draw), QString::number(d.units), QString::number(d.cost)};
        if (!d.drawn) {
            for (int k = 1; k <= 5; ++k)
                f << QString();
            f << QStringLiteral("未抽選") << QStringLiteral("未抽選");
        } else {
            for (int k = 1; k <= 5; ++k)
                f << QString::number(d.tier_units[size_t(k)]);
            f << csv_yen(d.prize()) << csv_yen(d.balance());
        }
        out += f.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    QStringList total{QStringLiteral("合計"), QString::number(a.units), QString::number(a.cost)};
    for (int k = 1; k <= 5; ++k)
        total << QString::number(a.tier_units[size_t(k)]);
    total << QString::number(a.prize_known) << QString::number(a.prize_known - a.drawn_cost);
    out += total.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    return out.toUtf8();
}

QJsonObject account_json(const Account& a)
{
    QJsonArray draws;
    for (const AccountDraw& d : a.draws) {
        QJsonObject o{{QStringLiteral("draw"), d.draw},
                      {QStringLiteral("units"), d.units},
                      {QStringLiteral("cost"), double(d.cost)},
                      {QStringLiteral("drawn"), d.drawn}};
        o[QStringLiteral("tier_units")] = d.drawn ? QJsonValue(tier_array(d.tier_units)) : QJsonValue();
        o[QStringLiteral("prize")] = json_yen(d.prize());
        o[QStringLiteral("balance")] = json_yen(d.balance());
        draws.append(o);
    }
    QJsonObject totals{{QStringLiteral("units"), a.units},
                       {QStringLiteral("cost"), double(a.cost)},
                       {QStringLiteral("drawn_cost"), double(a.drawn_cost)},
                       {QStringLiteral("tier_units"), tier_array(a.tier_units)},
                       {QStringLiteral("prize_known"), double(a.prize_known)},
                       {QStringLiteral("balance_known"), double(a.prize_known - a.drawn_cost)},
                       {QStringLiteral("unknown_prize_draws"), a.unknown_prize_draws},
                       {QStringLiteral("return_share"), a.return_share()},
                       {QStringLiteral("random_return_share"), a.random_share()}};
    return QJsonObject{{QStringLiteral("draws"), draws}, {QStringLiteral("totals"), totals}};
}

PredictionOutcome prediction_outcome(const PredictionEntry& p, const GenerationEntry& newest, const DrawResult& r)
{
    PredictionOutcome out;
    const DrawOutcome o = r.outcome();
    for (const Numbers6& c : newest.combinations)
        ++out.tier_counts[size_t(prize_tier(c, o))];
    for (size_t k = 0; k < kTopSizes.size(); ++k) {
        int hits = 0;
        for (int i = 0; i < std::min<int>(kTopSizes[k], int(p.ranking.size())); ++i)
            if (std::find(o.main.begin(), o.main.end(), p.ranking[size_t(i)].number) != o.main.end())
                ++hits;
        out.top_hits[k] = hits;
    }
    return out;
}

RecordResult<RecordView> load_record_view(RecordDb& db, PredictionDetail detail)
{
    RecordResult<RecordView> out;
    RecordView& v = out.value;
    const RecordDb::Hold hold(db); // one connection for every read
    auto predictions = db.predictions(detail);
    const auto newest_read = db.newest_generations();
    const auto results_read = db.results();
    auto tickets = db.tickets();
    auto prizes = db.prizes();
    for (const Refusal* r :
         std::initializer_list<const Refusal*>{&predictions, &newest_read, &results_read, &tickets, &prizes})
        if (!r->ok()) {
            out.set_error(r->error());
            return out;
        }
    out.set_ok();
    const std::vector<GenerationEntry>& newest = newest_read.value;
    const std::vector<DrawResult>& results = results_read.value;
    v.tickets = std::move(tickets.value);
    v.prizes = std::move(prizes.value);
    std::map<int, const DrawResult*> result_of;
    for (const DrawResult& r : results)
        result_of[r.draw] = &r;
    std::map<qint64, const GenerationEntry*> newest_of;
    for (const GenerationEntry& g : newest)
        newest_of[g.prediction_id] = &g;
    v.predictions.reserve(predictions.value.size());
    for (PredictionEntry& p : predictions.value) {
        PredictionRow row;
        row.prediction = std::move(p);
        if (const auto r = result_of.find(row.prediction.target_draw); r != result_of.end()) {
            row.result = *r->second;
            if (const auto g = newest_of.find(row.prediction.id); g != newest_of.end())
                row.outcome = prediction_outcome(row.prediction, *g->second, *r->second);
        }
        v.predictions.push_back(std::move(row));
    }
    v.account = make_account(v.tickets, v.prizes);
    return out;
}

std::vector<DrawResult> history_results(const DrawHistory& h, int first_record, int last_record)
{
    std::vector<DrawResult> out;
    for (int d = std::max(1, first_record); d <= std::min<int>(last_record, h.draw_count); ++d) {
        const std::optional<DrawOutcome> o = draw_outcome(h, d);
        if (!o)
            continue;
        DrawResult r;
        r.draw = h.real_draw(d);
        r.main = o->main;
        std::sort(r.main.begin(), r.main.end());
        r.bonus = o->bonus;
        out.push_back(r);
    }
    return out;
}

} // namespace nemu
