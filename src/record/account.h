#pragma once
// The account (収支) of the bought tickets and the results of kept predictions: what the window's
// 収支 page shows and what `nemuralto-cli record account` prints, from one function.

#include <array>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include "engine/draw_history.h"
#include "record/record_db.h"

namespace nemu {

// A sum of draws of the account: one draw, or one line of the totals. Tier units count the drawn
// draws; the prize counts only draws whose every won tier has a known amount, so a total's prize
// is the sum of the prizes its draws show. Every count and amount is summed in 64 bits, checked:
// a sum past what they hold sets `too_large` instead of wrapping round.
struct AccountSum {
    int draws = 0;
    int undrawn_draws = 0; // draws whose result is not known yet
    int unknown_draws = 0; // drawn draws with a won tier whose amount is not known
    qint64 units = 0;
    qint64 cost = 0;
    std::array<qint64, 6> tier_units{}; // [1..5] units that won the tier
    qint64 unknown_units = 0; // won units whose amount is not known
    qint64 known_prize = 0; // the prizes of the drawn draws whose amounts are all known
    int random_draws = 0; // drawn draws whose 1等..4等 amounts are all known
    double random_expected = 0; // what random tickets return on average over those draws
    bool too_large = false;

    void add(const AccountSum& o);
    int drawn_draws() const { return draws - undrawn_draws; }
    // The prize and the balance (prize - cost) when every draw is drawn with its amounts known.
    std::optional<qint64> prize() const
    {
        return undrawn_draws == 0 && unknown_draws == 0 ? std::optional<qint64>(known_prize) : std::nullopt;
    }
    std::optional<qint64> balance() const
    {
        const auto p = prize();
        return p ? std::optional<qint64>(*p - cost) : std::nullopt;
    }
    // Prize / cost, once something is drawn and the prize is known.
    std::optional<double> return_share() const
    {
        const auto p = prize();
        return p && draws > 0 && cost > 0 ? std::optional<double>(double(*p) / double(cost)) : std::nullopt;
    }
    // What random tickets of the same units would return on average / cost, when every draw is
    // drawn with its 1等..4等 amounts known (a rarer tier left out would make the figure too low).
    std::optional<double> random_share() const
    {
        return draws > 0 && random_draws == draws && cost > 0 ? std::optional<double>(random_expected / double(cost))
                                                              : std::nullopt;
    }
};

// One draw of the account.
struct AccountDraw : AccountSum {
    int draw = 0;
    bool drawn() const { return undrawn_draws == 0; } // every ticket is checked
};

// The account: the draws, and the totals split so that each line adds up its draws and closes
// (prize - cost = balance): drawn with every amount known, drawn with an amount not known, and
// not drawn yet; drawn = the first two, all = drawn and not drawn. `compared` is the part of
// `known` whose 1等..4等 amounts are all known, where the return is set beside random tickets'.
struct Account {
    std::vector<AccountDraw> draws; // ascending
    AccountSum known;
    AccountSum unknown;
    AccountSum drawn;
    AccountSum undrawn;
    AccountSum all;
    AccountSum compared;
    // Apart, and also within the lines above: the tickets ticked in predictions made when their
    // draw was already in the history, whose wins are no forecast.
    AccountSum seen;
};

// The total lines in the order the window and the CSV show them: a key (JSON), a label and the sum.
struct AccountLine {
    const char* key;
    QString label;
    const AccountSum* sum;
};
std::vector<AccountLine> account_lines(const Account& a);
// The line of `seen`, apart from the totals.
AccountLine seen_line(const Account& a);

// The account of `tickets` with the draws' prize amounts (5等 always 1,000 yen).
Account make_account(const std::vector<TicketEntry>& tickets, const std::vector<DrawPrizes>& prizes);

// "未入力" for an unknown amount, otherwise "1,234円" style yen.
QString yen_text(std::optional<qint64> yen);
// "第1回の4等の公表された賞金 6,900円 を 9,800円 に置き換えました。": what setting a prize of `yen`
// says when the record held `old` for the tier, from `source`.
QString replaced_prize_text(int draw, int tier, qint64 old, PrizeSource source, qint64 yen);
// What the prize and balance cells show: yen, 未入力 when an amount is unknown, 未抽選 before the draw.
QString prize_text(const AccountSum& s, std::optional<qint64> yen);

// CSV (UTF-8 with CR LF): the header 抽選回,回数,口数,購入額,1等口数..5等口数,当選金,収支,
// 賞金未入力の回数,賞金未入力の当選口数,還元率(%),ランダムな購入の還元率(%), one row per draw,
// then the total lines (account_lines) under their labels, and the line of `seen` when it has
// tickets. Unknown amounts read 未入力, prizes of
// undrawn draws 未抽選; a return that cannot be given is empty.
QByteArray account_csv(const Account& a);
// The same figures: draws [...] and totals {known, unknown, drawn, undrawn, all, compared,
// seen_predictions}, with null where the CSV is empty or not a number.
QJsonObject account_json(const Account& a);

// How a kept prediction did once its draw is known.
struct PredictionOutcome {
    std::array<int, 6> tier_counts{}; // [0] no prize, [1..5] among the newest generation's combinations
    std::array<int, 3> top_hits{}; // of the total ranking's top 6 / 10 / 15
};
PredictionOutcome prediction_outcome(const PredictionEntry& p, const GenerationEntry& newest, const DrawResult& r);

// Everything the record window shows, read at once.
struct PredictionRow {
    PredictionEntry prediction;
    std::optional<DrawResult> result; // once its draw is known
    std::optional<PredictionOutcome> outcome;
};
struct RecordView {
    std::vector<PredictionRow> predictions; // newest first
    std::vector<TicketEntry> tickets; // by draw
    std::vector<DrawPrizes> prizes;
    Account account;
};
// Refused with the reason when the database cannot be read.
RecordResult<RecordView> load_record_view(RecordDb& db, PredictionDetail detail = PredictionDetail::Full);

// The results of records first_record..last_record of the history (those entered), under their
// real draw numbers: what tickets and predictions are checked against.
std::vector<DrawResult> history_results(const DrawHistory& h, int first_record = 1, int last_record = 999);

} // namespace nemu
