/*
 * Turns the text typed for a ticket or a prize into checked values, or into a Japanese message
 * that quotes the text. Every field is first normalized and trimmed, then parsed into a number.
 * read_ticket and read_prize read their fields in a fixed order and stop at the first failure,
 * putting its message on the returned Refusal. They mark the result ok only after every check has
 * passed. ticket_error and prize_tier_error hold the range rules, and read_ranged and read_draw
 * add the message for a single whole number.
 */
#include "record/typed_input.h"

#include <algorithm>

#include <QRegularExpression>

#include "base/format.h"

namespace nemu {

namespace {

// NFKC folds full-width digits and separators into their ASCII forms before trimming, so "１２" is
// read as "12".
QString normal(const QString& text)
{
    return text.normalized(QString::NormalizationForm_KC).trimmed();
}

// A whole number typed for `what` within min..max; the message quotes the text as typed.
std::optional<long long> read_ranged(const QString& text, const QString& what, long long min, long long max,
                                     QString* error)
{
    const std::optional<long long> v = parse_count(text);
    // Text that is not a whole number and a number outside min..max both get this one range
    // message.
    if (v && *v >= min && *v <= max)
        return v;
    *error = QStringLiteral("%1は%2から%3までの数字で入力してください（%4）。")
                 .arg(what)
                 .arg(min)
                 .arg(max)
                 .arg(text.trimmed());
    return std::nullopt;
}

} // namespace

std::optional<long long> parse_count(const QString& text)
{
    // The pattern rejects "+5", "1,000" and inner spaces. toLongLong's ok flag then catches digit
    // strings too long for long long, such as twenty nines.
    static const QRegularExpression whole(QStringLiteral("^-?[0-9]+$"));
    const QString t = normal(text);
    if (!whole.match(t).hasMatch())
        return std::nullopt;
    bool ok = false;
    const long long v = t.toLongLong(&ok);
    return ok ? std::optional<long long>(v) : std::nullopt;
}

std::optional<std::vector<int>> parse_numbers(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,、，・/]+"));
    // Runs of mixed separators count as one, and empty parts are skipped, so ",1, 2,,3,4,5,6,"
    // still yields six parts.
    const QStringList parts = normal(text).split(separators, Qt::SkipEmptyParts);
    std::vector<int> out;
    for (const QString& p : parts) {
        const std::optional<long long> n = parse_count(p);
        // The -1000..1000 bound only keeps the int conversion in range. The 1..43 rule is left to
        // ticket_error, which names the offending number.
        if (!n || *n < -1000 || *n > 1000)
            return std::nullopt;
        out.push_back(int(*n));
    }
    // Five or seven numbers fail the same way as text that is not a number.
    if (out.size() != 6)
        return std::nullopt;
    return out;
}

std::optional<qint64> parse_prize_yen(const QString& text, QString* error)
{
    // Accepts plain digits or commas every three digits from the right: "1,234,500" matches, while
    // "12,34" and "1234,500" do not.
    static const QRegularExpression amount(QStringLiteral("^-?([0-9]+|[0-9]{1,3}(,[0-9]{3})+)$"));
    QString t = normal(text);
    if (t.endsWith(QStringLiteral("円")))
        t = t.chopped(1).trimmed();
    const std::optional<long long> v =
        amount.match(t).hasMatch() ? parse_count(QString(t).remove(QLatin1Char(','))) : std::nullopt;
    if (v && *v >= 0 && *v <= kMaxPrizeYen)
        return qint64(*v);
    // Unlike read_ranged, a null error is allowed here. A parsed number that is negative or above
    // kMaxPrizeYen gets the range message, and anything unparsable gets the format message.
    if (error)
        *error = v ? QStringLiteral("賞金は0円から%1円までで入力してください（%2）。")
                         .arg(grouped(kMaxPrizeYen), text.trimmed())
                   : QStringLiteral("賞金は円単位の数字で入力してください（%1）。").arg(text.trimmed());
    return std::nullopt;
}

QString ticket_error(int draw, const std::vector<int>& numbers, int units)
{
    // The checks run in this order: draw, count, range, duplicates, then units. Only the first
    // fault is reported.
    if (draw < 1 || draw > kMaxTicketDraw)
        return QStringLiteral("抽選回は1から%1までで入力してください（第%2回）。").arg(kMaxTicketDraw).arg(draw);
    if (numbers.size() != 6)
        return QStringLiteral("数字を6つ入力してください。");
    for (int n : numbers)
        if (n < 1 || n > 43)
            return QStringLiteral("数字は1から43までで入力してください（%1）。").arg(n);
    std::vector<int> sorted = numbers;
    std::sort(sorted.begin(), sorted.end());
    // Sorting a copy places equal numbers side by side, so {5,3,5,...} becomes {3,5,5,...} and the
    // message names 5.
    if (const auto twin = std::adjacent_find(sorted.begin(), sorted.end()); twin != sorted.end())
        return QStringLiteral("同じ数字が2つあります（%1）。").arg(*twin);
    if (units < 1 || units > kMaxTicketUnits)
        return QStringLiteral("口数は1から%1までで入力してください（%2）。").arg(kMaxTicketUnits).arg(units);
    return {};
}

QString prize_tier_error(int tier)
{
    if (tier >= 1 && tier <= 4)
        return {};
    // Tier 5 gets its own message instead of the range message.
    if (tier == 5)
        return QStringLiteral("5等の賞金は1,000円で決まっています。");
    return QStringLiteral("等級は1から4までで入力してください（%1）。").arg(tier);
}

std::optional<int> read_draw(const QString& text, QString* error)
{
    const std::optional<long long> d = read_ranged(text, QStringLiteral("抽選回"), 1, kMaxTicketDraw, error);
    return d ? std::optional<int>(int(*d)) : std::nullopt;
}

TypedTicket read_ticket(const QString& draw, const QString& numbers, const QString& units)
{
    // On any failure, out is returned with its ticket left default-constructed.
    TypedTicket out;
    QString error;
    const std::optional<int> d = read_draw(draw, &error);
    if (!d) {
        out.set_error(error);
        return out;
    }
    const std::optional<std::vector<int>> n = parse_numbers(numbers);
    if (!n) {
        out.set_error(
            QStringLiteral("数字は1から43までの6つをカンマで区切って入力してください（%1）。").arg(numbers.trimmed()));
        return out;
    }
    const std::optional<long long> k =
        units.trimmed().isEmpty() ? 1 : read_ranged(units, QStringLiteral("口数"), 1, kMaxTicketUnits, &error);
    if (!k) {
        out.set_error(error);
        return out;
    }
    // parse_numbers only ensures six values in -1000..1000, so the 1..43 range and duplicates are
    // checked here.
    if (const QString e = ticket_error(*d, *n, int(*k)); !e.isEmpty()) {
        out.set_error(e);
        return out;
    }
    out.ticket.draw = *d;
    std::copy(n->begin(), n->end(), out.ticket.numbers.begin());
    // Numbers are stored in ascending order, whatever order they were typed in.
    std::sort(out.ticket.numbers.begin(), out.ticket.numbers.end());
    out.ticket.units = int(*k);
    out.set_ok();
    return out;
}

TypedPrize read_prize(const QString& draw, const QString& tier, const QString& yen)
{
    TypedPrize out;
    QString error;
    const std::optional<int> d = read_draw(draw, &error);
    if (!d) {
        out.set_error(error);
        return out;
    }
    const std::optional<long long> k = parse_count(tier);
    if (!k) {
        out.set_error(QStringLiteral("等級は1から4までの数字で入力してください（%1）。").arg(tier.trimmed()));
        return out;
    }
    // Tier 5 passes this range check on purpose, so that prize_tier_error can give its
    // fixed-amount message.
    if (*k < 1 || *k > 5) {
        out.set_error(QStringLiteral("等級は1から4までで入力してください（%1）。").arg(tier.trimmed()));
        return out;
    }
    if (const QString e = prize_tier_error(int(*k)); !e.isEmpty()) {
        out.set_error(e);
        return out;
    }
    // The amount is read last, so a wrong tier is reported even when the amount is wrong too.
    const std::optional<qint64> y = parse_prize_yen(yen, &error);
    if (!y) {
        out.set_error(error);
        return out;
    }
    out.draw = *d;
    out.tier = int(*k);
    out.yen = *y;
    out.set_ok();
    return out;
}

} // namespace nemu
