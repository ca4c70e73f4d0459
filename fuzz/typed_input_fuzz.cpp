// libFuzzer target for what a player types for the record: any text must be read as the number,
// the six numbers or the prize amount it writes, within their limits, or refused with a message
// that quotes it as typed; a ticket or a prize read whole is one that the record may keep, made
// of what its boxes read alone; and what is read reads again the same when written out.
//
// The first byte chooses how the rest is decoded (UTF-8, or UTF-16 for any code unit); the text
// is cut at its first two line ends into the boxes draw, numbers and units (or tier, yen).

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "record/typed_input.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

// The number that parse_count must read: an optional minus and ASCII digits once normalised and
// trimmed, within long long; nothing otherwise.
std::optional<long long> whole_number(const QString& text)
{
    const std::string t = text.normalized(QString::NormalizationForm_KC).trimmed().toStdString();
    const size_t digits = t.empty() || t[0] != '-' ? 0 : 1;
    if (t.size() == digits ||
        !std::all_of(t.begin() + long(digits), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long v = 0;
    const auto [end, error] = std::from_chars(t.data(), t.data() + t.size(), v);
    if (error != std::errc() || end != t.data() + t.size())
        return std::nullopt;
    return v;
}

void check_count(const QString& text)
{
    const std::optional<long long> v = nemu::parse_count(text);
    check(v == whole_number(text));
}

void check_numbers(const QString& text)
{
    const std::optional<std::vector<int>> n = nemu::parse_numbers(text);
    if (!n)
        return;
    check(n->size() == 6);
    QStringList parts;
    for (int v : *n) {
        check(v >= -1000 && v <= 1000);
        parts << QString::number(v);
    }
    check(nemu::parse_numbers(parts.join(QStringLiteral(", "))) == n);
}

void check_prize(const QString& text)
{
    QString error;
    const std::optional<qint64> yen = nemu::parse_prize_yen(text, &error);
    check(nemu::parse_prize_yen(text, nullptr) == yen);
    if (!yen) {
        check(!error.isEmpty() && error.contains(text.trimmed()));
        return;
    }
    check(error.isEmpty() && *yen >= 0 && *yen <= nemu::kMaxPrizeYen);
    const QString grouped = QLocale(QLocale::English).toString(*yen);
    check(nemu::parse_prize_yen(QString::number(*yen), nullptr) == yen);
    check(nemu::parse_prize_yen(grouped + QStringLiteral("円"), nullptr) == yen);
}

void check_ticket(const QString& draw, const QString& numbers, const QString& units)
{
    const nemu::TypedTicket t = nemu::read_ticket(draw, numbers, units);
    if (!t.ok()) {
        check(!t.error().isEmpty());
        return;
    }
    check(t.error().isEmpty());
    const nemu::TicketEntry& e = t.ticket;
    const std::vector<int> n(e.numbers.begin(), e.numbers.end());
    check(nemu::ticket_error(e.draw, n, e.units).isEmpty() && std::is_sorted(n.begin(), n.end()));
    check(e.id == 0 && e.generation_id == 0 && e.position == -1 && !e.tier);
    QString error;
    check(nemu::read_draw(draw, &error) == e.draw);
    std::vector<int> typed = *nemu::parse_numbers(numbers);
    std::sort(typed.begin(), typed.end());
    check(typed == n);
    check(e.units == (units.trimmed().isEmpty() ? 1 : nemu::parse_count(units)));
}

void check_prize_box(const QString& draw, const QString& tier, const QString& yen)
{
    const nemu::TypedPrize p = nemu::read_prize(draw, tier, yen);
    if (!p.ok()) {
        check(!p.error().isEmpty());
        return;
    }
    check(p.error().isEmpty() && p.tier >= 1 && p.tier <= 4 && nemu::prize_tier_error(p.tier).isEmpty());
    QString error;
    check(nemu::read_draw(draw, &error) == p.draw && nemu::parse_count(tier) == p.tier);
    check(nemu::parse_prize_yen(yen, nullptr) == p.yen);
}

void check_draw(const QString& text)
{
    QString error;
    const std::optional<int> d = nemu::read_draw(text, &error);
    if (d)
        check(*d >= 1 && *d <= nemu::kMaxTicketDraw && error.isEmpty());
    else
        check(!error.isEmpty() && error.contains(text.trimmed()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const char* rest = reinterpret_cast<const char*>(data + 1);
    QString text;
    if (data[0] & 1) {
        text.resize(static_cast<qsizetype>((size - 1) / 2));
        std::memcpy(text.data(), rest, size_t(text.size()) * 2);
    } else {
        text = QString::fromUtf8(rest, static_cast<qsizetype>(size - 1));
    }
    const QStringList boxes = text.split(QLatin1Char('\n'));
    const QString first = boxes.value(0);
    const QString second = boxes.value(1);
    const QString third = boxes.mid(2).join(QLatin1Char('\n'));

    for (const QString& box : {text, first, second, third}) {
        check_count(box);
        check_numbers(box);
        check_prize(box);
        check_draw(box);
    }
    check_ticket(first, second, third);
    check_prize_box(first, second, third);
    return 0;
}
