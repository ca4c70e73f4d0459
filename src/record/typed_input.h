#pragma once
// What a player types for the record, read once for the record window and nemuralto-cli: a
// ticket (draw, six numbers, units) and a prize amount (draw, tier, yen). Both accept the same
// text (full-width digits and separators alike) and refuse it with the same Japanese messages,
// which quote the value as typed.

#include <optional>
#include <vector>

#include <QString>

#include "base/refusal.h"
#include "record/record_db.h"

namespace nemu {

// A whole number as typed: digits with an optional minus sign, full-width or not, with spaces
// around; no separators, no plus sign. Nothing for anything else or a number past long long.
std::optional<long long> parse_count(const QString& text);
// "1,2,3,4,5,6" (commas, spaces or full-width separators); nothing when not six whole numbers.
std::optional<std::vector<int>> parse_numbers(const QString& text);
// A prize amount in yen: "1234500", "1,234,500" (commas only between groups of three digits) or
// either with 円 after it; 0..kMaxPrizeYen. The message on failure.
std::optional<qint64> parse_prize_yen(const QString& text, QString* error);

// Checks a ticket; the Japanese message for the first fault, empty when fine. Six different
// numbers 1..43, a draw 1..kMaxTicketDraw, units 1..kMaxTicketUnits.
QString ticket_error(int draw, const std::vector<int>& numbers, int units);
// Empty for tiers 1..4, whose amounts are typed; a message for 5 (fixed) and any other.
QString prize_tier_error(int tier);

struct TypedTicket : Refusal {
    TicketEntry ticket; // by hand (no generation), not checked yet
};
// The ticket typed in the three boxes or options; empty `units` means 1.
TypedTicket read_ticket(const QString& draw, const QString& numbers, const QString& units);

struct TypedPrize : Refusal {
    int draw = 0;
    int tier = 0;
    qint64 yen = 0;
};
TypedPrize read_prize(const QString& draw, const QString& tier, const QString& yen);

// A draw number typed to pick tickets or prizes: 1..kMaxTicketDraw, or the message.
std::optional<int> read_draw(const QString& text, QString* error);

} // namespace nemu
