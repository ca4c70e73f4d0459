/*
 * Turns bought tickets and prize amounts into an account, and joins kept predictions with draw
 * results for the record window. make_account groups tickets by draw and sums each draw with
 * draw_sum. It sorts each draw into the known, unknown or undrawn line, then builds drawn and all
 * from those lines. Every 64-bit sum goes through add_checked or times_checked, which saturate and
 * raise too_large. account_csv and account_json print the same sums and leave a field empty or
 * null where a value is unknown. load_record_view reads every table under one hold, then matches
 * results and newest generations to predictions.
 */
#include "record/account.h"

#include <algorithm>
#include <limits>
#include <map>

#include <QJsonArray>

#include "base/format.h"

namespace nemu {

namespace {

// Binary search, so `prizes` must be sorted by draw, as make_account ensures. When draws repeat,
// it gives the first of them; when the draw is absent, it gives null.
const DrawPrizes* prizes_of(const std::vector<DrawPrizes>& prizes, int draw)
{
    const auto it =
        std::lower_bound(prizes.begin(), prizes.end(), draw, [](const DrawPrizes& p, int d) { return p.draw < d; });
    return it != prizes.end() && it->draw == draw ? &*it : nullptr;
}

// Only tiers 1..5; slot 0 is skipped. JSON numbers are doubles.
QJsonArray tier_array(const std::array<qint64, 6>& t)
{
    QJsonArray a;
    for (int k = 1; k <= 5; ++k)
        a.append(double(t[size_t(k)]));
    return a;
}

// a += b, or a saturated and `too_large` set when the sum does not fit.
void add_checked(qint64& a, qint64 b, bool& too_large)
{
    // The builtin leaves the wrapped value in `a`, so it is replaced by the maximum.
    if (__builtin_add_overflow(a, b, &a)) {
        a = std::numeric_limits<qint64>::max();
        too_large = true;
    }
}

// a * b, or the largest value with `too_large` set.
qint64 times_checked(qint64 a, qint64 b, bool& too_large)
{
    qint64 out = 0;
    if (__builtin_mul_overflow(a, b, &out)) {
        too_large = true;
        return std::numeric_limits<qint64>::max();
    }
    return out;
}

QJsonValue json_number(std::optional<qint64> v)
{
    return v ? QJsonValue(double(*v)) : QJsonValue();
}

QJsonValue json_number(std::optional<double> v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// A share as a percentage with one decimal, empty when there is none.
QString csv_percent(std::optional<double> share)
{
    return share ? QString::number(*share * 100, 'f', 1) : QString();
}

// The drawn part of a sum gives its tier and unknown counts; a sum of undrawn draws has none.
bool has_drawn(const AccountSum& s)
{
    // An empty sum (draws 0) counts as drawn, so its tiers show zeros. A sum made only of undrawn
    // draws (draws 2, undrawn 2) gives empty tier and unknown fields.
    return s.drawn_draws() > 0 || s.draws == 0;
}

QString csv_prize(const AccountSum& s, std::optional<qint64> yen)
{
    // A known amount is written as plain digits without grouping, so the CSV stays numeric.
    if (yen)
        return QString::number(*yen);
    return prize_text(s, yen);
}

QStringList csv_fields(const QString& first, const AccountSum& s)
{
    // The field order follows the header written by account_csv.
    QStringList f{first, QString::number(s.draws), QString::number(s.units), QString::number(s.cost)};
    const bool drawn = has_drawn(s);
    for (int k = 1; k <= 5; ++k)
        f << (drawn ? QString::number(s.tier_units[size_t(k)]) : QString());
    f << csv_prize(s, s.prize()) << csv_prize(s, s.balance());
    f << (drawn ? QString::number(s.unknown_draws) : QString())
      << (drawn ? QString::number(s.unknown_units) : QString());
    f << csv_percent(s.return_share()) << csv_percent(s.random_share());
    return f;
}

QJsonObject sum_json(const AccountSum& s)
{
    const bool drawn = has_drawn(s);
    return QJsonObject{
        {QStringLiteral("draws"), s.draws},
        {QStringLiteral("undrawn_draws"), s.undrawn_draws},
        {QStringLiteral("units"), double(s.units)},
        {QStringLiteral("cost"), double(s.cost)},
        {QStringLiteral("tier_units"), drawn ? QJsonValue(tier_array(s.tier_units)) : QJsonValue()},
        {QStringLiteral("prize"), json_number(s.prize())},
        {QStringLiteral("balance"), json_number(s.balance())},
        // Before the draw nothing is won yet, known or not: null, as the CSV leaves them empty.
        {QStringLiteral("unknown_prize_draws"), drawn ? QJsonValue(s.unknown_draws) : QJsonValue()},
        {QStringLiteral("unknown_prize_units"), drawn ? QJsonValue(double(s.unknown_units)) : QJsonValue()},
        {QStringLiteral("return_share"), json_number(s.return_share())},
        {QStringLiteral("random_return_share"), json_number(s.random_share())}};
}

// One draw's sum from its tickets and amounts.
AccountDraw draw_sum(int draw, const std::vector<const TicketEntry*>& tickets, const DrawPrizes& known)
{
    // Each draw's sum counts itself once in `draws`, so totals built with add count draws.
    AccountDraw d;
    d.draw = draw;
    d.draws = 1;
    bool drawn = false;
    for (const TicketEntry* t : tickets) {
        add_checked(d.units, t->units, d.too_large);
        add_checked(d.cost, times_checked(t->units, kUnitPriceYen, d.too_large), d.too_large);
        // A draw is drawn when any of its tickets was checked: they are all checked together.
        if (t->tier) {
            drawn = true;
            // A tier outside 1..5 still marks the draw drawn but adds no tier units.
            if (*t->tier >= 1 && *t->tier <= 5)
                add_checked(d.tier_units[size_t(*t->tier)], t->units, d.too_large);
        }
    }
    // A draw with no checked ticket keeps prize, unknown and random figures at zero, and is
    // counted as undrawn.
    if (!drawn) {
        d.undrawn_draws = 1;
        d.tier_units = {};
        return d;
    }
    qint64 prize = 0;
    bool every_tier_known = true;
    // Example: 10 units, 2 of them in tier 5 at 1,000 yen and none in tier 4 with no amount. The
    // prize is 2,000 and unknown_units stays 0. The missing tier 4 amount still clears
    // random_draws.
    for (int k = 1; k <= 5; ++k) {
        const std::optional<qint64> yen = prize_of(known, k);
        every_tier_known = every_tier_known && yen;
        if (yen) {
            add_checked(prize, times_checked(*yen, d.tier_units[size_t(k)], d.too_large), d.too_large);
            d.random_expected += double(d.units) * tier_probability(PrizeTier(k)) * double(*yen);
        } else {
            add_checked(d.unknown_units, d.tier_units[size_t(k)], d.too_large);
        }
    }
    // The prize counts only when no won unit lacks its amount; otherwise known_prize stays 0.
    d.unknown_draws = d.unknown_units > 0 ? 1 : 0;
    d.known_prize = d.unknown_draws ? 0 : prize;
    d.random_draws = every_tier_known ? 1 : 0;
    // An estimate that leaves out a tier would be too low, so it is dropped when any tier 1..5
    // lacks an amount.
    if (!every_tier_known)
        d.random_expected = 0;
    return d;
}

} // namespace

// The draw counts are plain ints; the 64-bit sums are checked, and too_large carries over from
// either side. random_expected is a double and simply adds.
void AccountSum::add(const AccountSum& o)
{
    // Draws are counted one a row of the record, which an int always holds.
    draws += o.draws;
    undrawn_draws += o.undrawn_draws;
    unknown_draws += o.unknown_draws;
    random_draws += o.random_draws;
    too_large = too_large || o.too_large;
    add_checked(units, o.units, too_large);
    add_checked(cost, o.cost, too_large);
    for (size_t k = 1; k <= 5; ++k)
        add_checked(tier_units[k], o.tier_units[k], too_large);
    add_checked(unknown_units, o.unknown_units, too_large);
    add_checked(known_prize, o.known_prize, too_large);
    random_expected += o.random_expected;
}

Account make_account(const std::vector<TicketEntry>& tickets, const std::vector<DrawPrizes>& prizes_in)
{
    // A sorted copy lets prizes_of use a binary search, and leaves the caller's order as it is.
    std::vector<DrawPrizes> prizes = prizes_in;
    std::sort(prizes.begin(), prizes.end(), [](const DrawPrizes& a, const DrawPrizes& b) { return a.draw < b.draw; });
    // std::map keeps draws ascending, which is the order of a.draws. seen_by_draw takes only
    // tickets whose target_seen is true; false and unset are left out.
    std::map<int, std::vector<const TicketEntry*>> by_draw, seen_by_draw;
    for (const TicketEntry& t : tickets) {
        by_draw[t.draw].push_back(&t);
        if (t.target_seen == std::optional<bool>(true))
            seen_by_draw[t.draw].push_back(&t);
    }
    Account a;
    const DrawPrizes none{};
    for (const auto& [draw, of_draw] : seen_by_draw) {
        const DrawPrizes* p = prizes_of(prizes, draw);
        // `seen` is summed from the seen tickets of each draw alone, not from the whole draw.
        a.seen.add(draw_sum(draw, of_draw, p ? *p : none));
    }
    for (const auto& [draw, of_draw] : by_draw) {
        const DrawPrizes* p = prizes_of(prizes, draw);
        const AccountDraw d = draw_sum(draw, of_draw, p ? *p : none);
        // An undrawn draw goes to undrawn, a drawn draw with won units lacking amounts goes to
        // unknown, and the rest go to known. random_draws > 0 implies no unknown units, so
        // compared lies within known.
        if (!d.drawn())
            a.undrawn.add(d);
        else if (d.unknown_draws > 0)
            a.unknown.add(d);
        else
            a.known.add(d);
        if (d.drawn() && d.random_draws > 0)
            a.compared.add(d);
        a.draws.push_back(d);
    }
    // The totals are built from the split lines in this order, so drawn = known + unknown and all
    // = drawn + undrawn hold by construction.
    a.drawn.add(a.known);
    a.drawn.add(a.unknown);
    a.all.add(a.drawn);
    a.all.add(a.undrawn);
    return a;
}

std::vector<AccountLine> account_lines(const Account& a)
{
    // The lines point into `a` and stay valid only while it lives.
    return {{"known", QStringLiteral("賞金確定の回"), &a.known},
            {"unknown", QStringLiteral("賞金未入力の回"), &a.unknown},
            {"drawn", QStringLiteral("抽選済みの計"), &a.drawn},
            {"undrawn", QStringLiteral("未抽選の回"), &a.undrawn},
            {"all", QStringLiteral("合計"), &a.all},
            {"compared", QStringLiteral("うち1〜4等の賞金確定"), &a.compared}};
}

AccountLine seen_line(const Account& a)
{
    return {"seen_predictions", QStringLiteral("うち予想時に抽選済みの予想から"), &a.seen};
}

QString yen_text(std::optional<qint64> yen)
{
    if (!yen)
        return QStringLiteral("未入力");
    return grouped(*yen) + QStringLiteral("円");
}

QString replaced_prize_text(int draw, int tier, qint64 old, PrizeSource source, qint64 yen)
{
    // Any source other than Imported or Typed reads as a prize found in the record.
    const QString what = source == PrizeSource::Imported ? QStringLiteral("公表された賞金")
                         : source == PrizeSource::Typed  ? QStringLiteral("入力した賞金")
                                                         : QStringLiteral("記録にあった賞金");
    return QStringLiteral("第%1回の%2等の%3 %4 を %5 に置き換えました。")
        .arg(draw)
        .arg(tier)
        .arg(what, yen_text(old), yen_text(yen));
}

QString prize_text(const AccountSum& s, std::optional<qint64> yen)
{
    if (yen)
        return yen_text(yen);
    // With no amount, an unknown won amount takes precedence: a total holding one unknown and one
    // undrawn draw shows 未入力.
    return s.unknown_draws > 0 ? QStringLiteral("未入力") : QStringLiteral("未抽選");
}

QByteArray account_csv(const Account& a)
{
    QString out = QStringLiteral("抽選回,回数,口数,購入額,1等口数,2等口数,3等口数,4等口数,5等口数,当選金,収支,"
                                 "賞金未入力の回数,賞金未入力の当選口数,還元率(%),ランダムな購入の還元率(%)\r\n");
    for (const AccountDraw& d : a.draws)
        out += csv_fields(QString::number(d.draw), d).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    for (const AccountLine& line : account_lines(a))
        out += csv_fields(line.label, *line.sum).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    // The seen line appears in the CSV only when it has draws; account_json always includes it.
    if (const AccountLine seen = seen_line(a); seen.sum->draws > 0)
        out += csv_fields(seen.label, *seen.sum).join(QLatin1Char(',')) + QStringLiteral("\r\n");
    return out.toUtf8();
}

QJsonObject account_json(const Account& a)
{
    QJsonArray draws;
    // Per draw, the draw counts are always 1 and 0 or 1, so they are replaced by the draw number
    // and its drawn state.
    for (const AccountDraw& d : a.draws) {
        QJsonObject o = sum_json(d);
        o.remove(QStringLiteral("draws"));
        o.remove(QStringLiteral("undrawn_draws"));
        o.insert(QStringLiteral("draw"), d.draw);
        o.insert(QStringLiteral("drawn"), d.drawn());
        draws.append(o);
    }
    QJsonObject totals;
    for (const AccountLine& line : account_lines(a))
        totals.insert(QLatin1String(line.key), sum_json(*line.sum));
    const AccountLine seen = seen_line(a);
    totals.insert(QLatin1String(seen.key), sum_json(*seen.sum));
    return QJsonObject{{QStringLiteral("draws"), draws}, {QStringLiteral("totals"), totals}};
}

PredictionOutcome prediction_outcome(const PredictionEntry& p, const GenerationEntry& newest, const DrawResult& r)
{
    PredictionOutcome out;
    const DrawOutcome o = r.outcome();
    // Each combination of the newest generation adds one to its tier's count; the tier comes from
    // prize_tier, with slot 0 for no prize.
    for (const Numbers6& c : newest.combinations)
        ++out.tier_counts[size_t(prize_tier(c, o))];
    for (size_t k = 0; k < kTopSizes.size(); ++k) {
        int hits = 0;
        // The size is clipped to the ranking's length. A ranking of 8 numbers checks 8 for the top
        // 10. Only the main numbers count as hits, not the bonus.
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
    // The hold spans all five reads below.
    const RecordDb::Hold hold(db); // one connection for every read
    auto predictions = db.predictions(detail);
    const auto newest_read = db.newest_generations();
    const auto results_read = db.results();
    auto tickets = db.tickets();
    auto prizes = db.prizes();
    // The first failed read, in this order, decides the error and nothing is built.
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
    // A later result for the same draw, or a later generation for the same prediction id,
    // overwrites the earlier one.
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
        // An outcome needs both the draw's result and the prediction's newest generation.
        if (const auto r = result_of.find(row.prediction.target_draw); r != result_of.end()) {
            row.result = *r->second;
            if (const auto g = newest_of.find(row.prediction.id); g != newest_of.end())
                row.outcome = prediction_outcome(row.prediction, *g->second, *r->second);
        }
        v.predictions.push_back(std::move(row));
    }
    v.account = make_account(v.tickets, v.prizes);
    // Once the view is built, an overflow in the totals sets an error that names the database
    // path.
    if (v.account.all.too_large)
        out.set_error(QStringLiteral("記録の購入や賞金の合計が大きすぎて数えられません。記録ファイルが壊れている"
                                     "おそれがあります（%1）。")
                          .arg(db.path()));
    return out;
}

std::vector<DrawResult> history_results(const DrawHistory& h, int first_record, int last_record)
{
    std::vector<DrawResult> out;
    // The range is clipped to 1..draw_count. Records without an outcome are skipped, and main
    // numbers are sorted ascending.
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
