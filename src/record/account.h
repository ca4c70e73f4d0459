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

// One draw of the account.
struct AccountDraw {
    int draw = 0;
    int units = 0;
    qint64 cost = 0;
    bool drawn = false; // the draw's result is known: every ticket is checked
    std::array<int, 6> tier_units{}; // [1..5] units that won the tier
    qint64 prize_known = 0; // the won units' prizes whose amounts are known
    bool prize_complete = true; // no won tier lacks its amount
    // Prize and balance only when known (drawn and complete).
    std::optional<qint64> prize() const
    {
        return drawn && prize_complete ? std::optional<qint64>(prize_known) : std::nullopt;
    }
    std::optional<qint64> balance() const
    {
        const auto p = prize();
        return p ? std::optional<qint64>(*p - cost) : std::nullopt;
    }
    // What random tickets return on average for these units, at the draw's known amounts.
    double random_expected = 0;
};

struct Account {
    std::vector<AccountDraw> draws; // ascending
    int units = 0;
    qint64 cost = 0;
    qint64 drawn_cost = 0; // cost of the draws already drawn
    std::array<int, 6> tier_units{};
    qint64 prize_known = 0; // every known prize
    int unknown_prize_draws = 0; // drawn draws with a won tier whose amount is unknown
    double random_expected = 0; // over the drawn draws
    // Known prize / drawn cost, and random tickets' expected return / drawn cost; 0 without cost.
    double return_share() const { return drawn_cost > 0 ? double(prize_known) / double(drawn_cost) : 0; }
    double random_share() const { return drawn_cost > 0 ? random_expected / double(drawn_cost) : 0; }
};

// The account of `tickets` with the draws' prize amounts (5等 always 1,000 yen).
Account make_account(const std::vector<TicketEntry>& tickets, const std::vector<DrawPrizes>& prizes);

// "未入力" for an unknown amount, otherwise "1,234円" style yen.
QString yen_text(std::optional<qint64> yen);

// CSV (UTF-8 with CR LF, header 抽選回,口数,購入額,1等,2等,3等,4等,5等,当選金,収支): one row per
// draw, then a row 合計. Unknown amounts read 未入力; undrawn draws 未抽選.
QByteArray account_csv(const Account& a);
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
