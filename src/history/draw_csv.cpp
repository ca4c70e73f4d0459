#include "history/draw_csv.h"

#include <algorithm>
#include <deque>
#include <map>
#include <utility>

#include <QFile>
#include <QHash>
#include <QStringDecoder>

namespace nemu {

namespace {

// Draw numbers above this are taken for typing errors (at two draws a week it is never reached).
constexpr int kMaxDrawNumber = 999999;

// Column roles, in the order of this program's header.
enum Role : int { kDraw, kDate, kMain1, kBonus = kMain1 + 6, kRoleCount };

constexpr const char* kOwnHeader[kRoleCount] = {"draw", "date", "n1", "n2", "n3", "n4", "n5", "n6", "bonus"};
constexpr const char* kJapaneseHeader[kRoleCount] = {"開催回",  "日付",    "第1数字", "第2数字",  "第3数字",
                                                     "第4数字", "第5数字", "第6数字", "BONUS数字"};

// The optional columns of a draw's facts: units of 1等..5等, prizes of 1等..5等, carry-over, sales.
enum Fact : int { kWinners1, kPrize1 = kWinners1 + 5, kCarryover = kPrize1 + 5, kSales, kFactCount };

QString own_fact_name(int f)
{
    if (f < kPrize1)
        return QStringLiteral("winners%1").arg(f - kWinners1 + 1);
    if (f < kCarryover)
        return QStringLiteral("prize%1").arg(f - kPrize1 + 1);
    return f == kCarryover ? QStringLiteral("carryover") : QStringLiteral("sales");
}

QString japanese_fact_name(int f)
{
    if (f < kPrize1)
        return QStringLiteral("%1等口数").arg(f - kWinners1 + 1);
    if (f < kCarryover)
        return QStringLiteral("%1等賞金").arg(f - kPrize1 + 1);
    return f == kCarryover ? QStringLiteral("キャリーオーバー") : QStringLiteral("販売実績額");
}

// Facts above this (ten trillion yen or units) are taken for errors; it also keeps long digit
// strings from overflowing.
constexpr qint64 kMaxFact = 10'000'000'000'000LL;

QString line_error(int line, const QString& what)
{
    return QStringLiteral("%1行目: %2").arg(line).arg(what);
}

CsvReadResult refuse(int line, const QString& what)
{
    CsvReadResult r;
    r.line = line;
    r.set_error(line > 0 ? line_error(line, what) : what);
    return r;
}

// A field as it is quoted in a message: in 「」, cut short when long.
QString quoted(QStringView field)
{
    constexpr qsizetype kShown = 20;
    const QString shown = field.size() > kShown ? field.left(kShown).toString() + u'…' : field.toString();
    return QStringLiteral("「%1」").arg(shown);
}

// ---- Decoding ----

// Files saved as UTF-16 are common enough to deserve their own message.
QString utf16_error(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF"))
        return QStringLiteral("UTF-16のファイルは読めません。UTF-8かShift-JISで保存してください。");
    return {};
}

// The text of the file: valid UTF-8 as UTF-8 (its byte-order mark dropped), otherwise code page 932.
// False when the bytes are no text in either.
bool decode_csv(const QByteArray& bytes, QString& text)
{
    if (bytes.contains('\0'))
        return false;
    QByteArrayView body(bytes);
    if (body.startsWith("\xEF\xBB\xBF"))
        body = body.sliced(3);

    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    text = utf8.decode(body);
    if (utf8.hasError()) {
        QStringDecoder cp932("windows-31j", QStringConverter::Flag::Stateless);
        if (!cp932.isValid())
            cp932 = QStringDecoder("Shift_JIS", QStringConverter::Flag::Stateless);
        if (!cp932.isValid())
            return false;
        text = cp932.decode(bytes);
        if (cp932.hasError())
            return false;
    }
    // Control characters other than tab and line ends do not occur in text.
    for (QChar c : std::as_const(text)) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != u'\t' && u != u'\r' && u != u'\n') || u == 0x7F)
            return false;
    }
    return true;
}

// ---- CSV rows ----

struct CsvRow {
    int line = 0; // first line of the row
    bool ended = true; // false: the text ended inside the row, without a line end
    // Trimmed fields: views into the text, or into `unquoted` for quoted fields (a deque, so
    // that the strings stay where they are while it grows).
    std::vector<QStringView> fields;
    std::deque<QString> unquoted;

    bool blank() const
    {
        return std::all_of(fields.begin(), fields.end(), [](QStringView f) { return f.isEmpty(); });
    }
};

class CsvScanner {
public:
    enum Status { kRow, kEnd, kOpenQuote, kStrayQuote };

    explicit CsvScanner(QStringView text)
        : text_(text)
    {}

    // Reads the next row into `row`. On kOpenQuote and kStrayQuote, error_line() names the line.
    Status next(CsvRow& row)
    {
        row.fields.clear();
        row.unquoted.clear();
        row.line = line_;
        row.ended = true;
        if (pos_ >= text_.size())
            return kEnd;
        for (;;) {
            const Status s = read_field(row);
            if (s != kRow)
                return s;
            if (pos_ >= text_.size()) {
                row.ended = false;
                return kRow;
            }
            const QChar c = text_[pos_];
            if (c == u',') {
                ++pos_;
                continue;
            }
            skip_line_end();
            return kRow;
        }
    }

    int error_line() const { return error_line_; }

private:
    static bool is_blank(QChar c) { return c == u' ' || c == u'\t'; }
    bool at_line_end() const { return text_[pos_] == u'\r' || text_[pos_] == u'\n'; }

    void skip_line_end()
    {
        if (text_[pos_] == u'\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\n')
            ++pos_;
        ++pos_;
        ++line_;
    }

    // Adds the next field to `row`, reading up to (not past) the comma, line end or end of text
    // that follows it.
    Status read_field(CsvRow& row)
    {
        const qsizetype start = pos_;
        while (pos_ < text_.size() && is_blank(text_[pos_]))
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == u'"') {
            ++pos_;
            QString field;
            for (;;) {
                if (pos_ >= text_.size()) {
                    error_line_ = row.line;
                    return kOpenQuote;
                }
                const QChar c = text_[pos_];
                if (c == u'"') {
                    if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'"') {
                        field += u'"';
                        pos_ += 2;
                        continue;
                    }
                    ++pos_;
                    break;
                }
                if (c == u'\r' || c == u'\n') {
                    const qsizetype from = pos_;
                    skip_line_end();
                    field += text_.sliced(from, pos_ - from);
                    continue;
                }
                field += c;
                ++pos_;
            }
            while (pos_ < text_.size() && is_blank(text_[pos_]))
                ++pos_;
            if (pos_ < text_.size() && text_[pos_] != u',' && !at_line_end()) {
                error_line_ = line_;
                return kStrayQuote;
            }
            row.unquoted.push_back(field.trimmed());
            row.fields.push_back(row.unquoted.back());
            return kRow;
        }
        pos_ = start;
        while (pos_ < text_.size() && text_[pos_] != u',' && !at_line_end()) {
            if (text_[pos_] == u'"') {
                error_line_ = line_;
                return kStrayQuote;
            }
            ++pos_;
        }
        row.fields.push_back(text_.sliced(start, pos_ - start).trimmed());
        return kRow;
    }

    QStringView text_;
    qsizetype pos_ = 0;
    int line_ = 1;
    int error_line_ = 0;
};

// ---- Fields ----

bool is_ascii(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// Full-width digits and letters as their ASCII forms; ASCII text is returned as it is.
QString folded(QStringView s)
{
    return is_ascii(s) ? s.toString() : s.toString().normalized(QString::NormalizationForm_KC);
}

enum class NumberField { kOk, kEmpty, kNotNumber };

// A whole number with an optional sign; values above kMaxDrawNumber read as kMaxDrawNumber + 1,
// which every range check refuses, so long digit strings cannot overflow.
NumberField parse_number(QStringView s, int& value)
{
    if (s.isEmpty())
        return NumberField::kEmpty;
    bool negative = false;
    if (s.front() == u'-' || s.front() == u'+') {
        negative = s.front() == u'-';
        s = s.sliced(1);
    }
    if (s.isEmpty())
        return NumberField::kNotNumber;
    long long v = 0;
    for (QChar c : s) {
        if (c < u'0' || c > u'9')
            return NumberField::kNotNumber;
        v = std::min<long long>(v * 10 + (c.unicode() - u'0'), kMaxDrawNumber + 1LL);
    }
    value = static_cast<int>(negative ? -v : v);
    return NumberField::kOk;
}

// Checks one number field; on a fault `error` says what is wrong with `what` (開催回, 本数字, ...).
// A draw number may be written as "第2099回".
bool read_number(QStringView field, const QString& what, int low, int high, int& value, QString& error,
                 bool draw_number = false)
{
    const QString storage = is_ascii(field) ? QString() : folded(field);
    QStringView s = storage.isNull() ? field : QStringView(storage);
    if (draw_number) {
        if (s.startsWith(u'第'))
            s = s.sliced(1);
        if (s.endsWith(u'回'))
            s.chop(1);
        s = s.trimmed();
    }
    switch (parse_number(s, value)) {
    case NumberField::kEmpty:
        error = QStringLiteral("%1が空欄です。").arg(what);
        return false;
    case NumberField::kNotNumber:
        error = QStringLiteral("%1が数字ではありません（%2）。").arg(what, quoted(field));
        return false;
    case NumberField::kOk:
        break;
    }
    if (value < low || value > high) {
        error =
            QStringLiteral("%1が%2から%3の範囲にありません（%4）。").arg(what).arg(low).arg(high).arg(quoted(field));
        return false;
    }
    return true;
}

// A fact cell as read: empty (unknown), a number, "該当なし", or something unreadable.
enum class FactState { kEmpty, kValue, kNone, kBad };

// Digits with optional thousands separators: "1234500", "1,234,500".
bool read_grouped_digits(QStringView s, qint64& value)
{
    const QList<QStringView> groups = s.split(u',');
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const qsizetype n = groups[i].size();
        if (i == 0 ? n == 0 || (groups.size() > 1 && n > 3) : n != 3)
            return false;
    }
    qint64 v = 0;
    for (QChar c : s) {
        if (c == u',')
            continue;
        if (c < u'0' || c > u'9')
            return false;
        v = std::min(v * 10 + (c.unicode() - u'0'), kMaxFact + 1);
    }
    value = v;
    return true;
}

// Reads a fact cell; on kBad `what` says why. `unit` is the suffix the column may carry (円, 口).
FactState read_fact(QStringView field, QChar unit, qint64& value, QString& what)
{
    if (field.isEmpty())
        return FactState::kEmpty;
    const QString f = folded(field).trimmed();
    if (f == QStringLiteral("該当なし"))
        return FactState::kNone;
    QStringView s(f);
    if (s.endsWith(unit))
        s.chop(1);
    s = s.trimmed();
    const bool negative = s.startsWith(u'-');
    if (read_grouped_digits(negative ? s.sliced(1) : s, value)) {
        if (negative && value > 0) {
            what = QStringLiteral("負の数です（%1）。").arg(quoted(field));
            return FactState::kBad;
        }
        if (value > kMaxFact) {
            what = QStringLiteral("大きすぎます（%1）。").arg(quoted(field));
            return FactState::kBad;
        }
        return FactState::kValue;
    }
    what = QStringLiteral("数字ではありません（%1）。").arg(quoted(field));
    return FactState::kBad;
}

// ---- Header ----

struct Columns {
    std::array<int, kRoleCount> index{}; // field index of each role
    std::array<int, kFactCount> fact{}; // field index of each fact, -1 when the file has none
    std::array<QString, kFactCount> fact_name{}; // as the header writes it
    // The fields of the header up to its last named one: every row must have them all, and
    // nothing but empty fields after them, so that no row is read shifted.
    int width = 0;
};

QString header_key(QStringView field)
{
    return folded(field).toLower();
}

// Column names, folded: role or fact (kRoleCount + fact) and layout (0 own, 1 Japanese).
const QHash<QString, std::pair<int, int>>& column_names()
{
    static const QHash<QString, std::pair<int, int>> names = [] {
        QHash<QString, std::pair<int, int>> h;
        for (int r = 0; r < kRoleCount; ++r) {
            h.insert(header_key(QString::fromUtf8(kOwnHeader[r])), {r, 0});
            h.insert(header_key(QString::fromUtf8(kJapaneseHeader[r])), {r, 1});
        }
        for (int f = 0; f < kFactCount; ++f) {
            h.insert(header_key(own_fact_name(f)), {kRoleCount + f, 0});
            h.insert(header_key(japanese_fact_name(f)), {kRoleCount + f, 1});
        }
        return h;
    }();
    return names;
}

// Finds the columns by their names; false with `error` when the header does not name them all.
bool read_header(const CsvRow& row, Columns& cols, QString& error)
{
    cols.index.fill(-1);
    cols.fact.fill(-1);
    std::array<int, 2> layout_hits{};
    for (int i = 0; i < int(row.fields.size()); ++i) {
        const auto it = column_names().constFind(header_key(row.fields[i]));
        if (it == column_names().cend())
            continue;
        const auto [column, layout] = *it;
        int& index = column < kRoleCount ? cols.index[column] : cols.fact[column - kRoleCount];
        if (index >= 0) {
            error = QStringLiteral("見出しに%1の列が2つあります。").arg(quoted(row.fields[i]));
            return false;
        }
        index = i;
        if (column >= kRoleCount)
            cols.fact_name[column - kRoleCount] = row.fields[i].toString();
        ++layout_hits[layout];
    }
    if (layout_hits[0] + layout_hits[1] == 0) {
        error = QStringLiteral("見出しが正しくありません。「draw,date,n1,n2,n3,n4,n5,n6,bonus」"
                               "または「開催回,日付,第1数字,…,第6数字,BONUS数字」の見出しが必要です。");
        return false;
    }
    const auto& layout_names = layout_hits[1] > layout_hits[0] ? kJapaneseHeader : kOwnHeader;
    const bool facts = std::any_of(cols.fact.begin(), cols.fact.end(), [](int i) { return i >= 0; });
    for (int r = 0; r < kRoleCount; ++r) {
        if (cols.index[r] < 0) {
            error = QStringLiteral("見出しに%1の列がありません。").arg(quoted(QString::fromUtf8(layout_names[r])));
            if (facts)
                error += QStringLiteral("当せん口数や賞金は、当せん番号と一緒でなければ読み込めません。");
            return false;
        }
    }
    cols.width = 0;
    for (int i = 0; i < int(row.fields.size()); ++i)
        if (!row.fields[i].isEmpty())
            cols.width = i + 1;
    return true;
}

// ---- Rows ----

bool read_draw(const CsvRow& row, const Columns& cols, RealDraw& d, QString& error)
{
    if (int(row.fields.size()) < cols.width) {
        error = QStringLiteral("列が足りません（見出しは%1列ですが%2列です）。").arg(cols.width).arg(row.fields.size());
        return false;
    }
    // Empty fields after the header's last column are allowed (a trailing comma); anything else
    // there means a field too many before it, such as an unquoted comma.
    int used = int(row.fields.size());
    while (used > cols.width && row.fields[used - 1].isEmpty())
        --used;
    if (used > cols.width) {
        error = QStringLiteral("列が多すぎます（見出しは%1列ですが%2列です）。").arg(cols.width).arg(used);
        return false;
    }
    const auto field = [&](int role) { return row.fields[cols.index[role]]; };

    if (!read_number(field(kDraw), QStringLiteral("開催回"), 1, kMaxDrawNumber, d.draw, error, true))
        return false;
    const QString main_name = QStringLiteral("本数字");
    for (int i = 0; i < 6; ++i)
        if (!read_number(field(kMain1 + i), main_name, 1, kNumbers, d.main[i], error))
            return false;
    std::sort(d.main.begin(), d.main.end());
    if (const auto twin = std::adjacent_find(d.main.begin(), d.main.end()); twin != d.main.end()) {
        error = QStringLiteral("本数字に同じ数字が2つあります（%1）。").arg(*twin);
        return false;
    }
    if (!read_number(field(kBonus), QStringLiteral("ボーナス数字"), 1, kNumbers, d.bonus, error))
        return false;
    if (std::binary_search(d.main.begin(), d.main.end(), d.bonus)) {
        error = QStringLiteral("ボーナス数字が本数字と重なっています（%1）。").arg(d.bonus);
        return false;
    }
    d.date = field(kDate).toString();
    return true;
}

// The fact cells of one row as read.
struct FactCells {
    std::array<FactState, kFactCount> state{};
    std::array<qint64, kFactCount> value{};
};

// Puts the facts of `cells` into `d`, leaving unknown every fact that contradicts another, and
// lists what could not be used in `unread`.
void use_facts(FactCells& cells, const CsvRow& row, const Columns& cols, RealDraw& d, std::vector<UnreadCell>& unread)
{
    auto& st = cells.state;
    auto& v = cells.value;
    const auto zero = [&](int f) {
        st[f] = FactState::kValue;
        v[f] = 0;
    };
    const auto reject = [&](int f, const QString& what) {
        unread.push_back({row.line, cols.fact_name[f], what});
        st[f] = FactState::kBad;
    };
    const auto cell = [&](int f) { return quoted(row.fields[cols.fact[f]]); };
    for (int tier = 1; tier <= 5; ++tier) {
        const int w = kWinners1 + tier - 1, p = kPrize1 + tier - 1;
        if (st[w] == FactState::kNone || (st[p] == FactState::kNone && st[w] == FactState::kEmpty))
            zero(w);
        if (st[p] == FactState::kNone && st[w] == FactState::kValue && v[w] > 0) {
            reject(p, QStringLiteral("当せん口数があるのに「該当なし」です（%1口）。").arg(v[w]));
            st[w] = FactState::kBad;
        }
        if (st[p] == FactState::kValue && v[p] > 0 && st[w] == FactState::kValue && v[w] == 0) {
            reject(p, QStringLiteral("当せん口数が0なのに賞金があります（%1）。").arg(cell(p)));
            st[w] = FactState::kBad;
        }
        // 1等..4等 pay 0 yen only when nobody won them; 5等 is checked by what it pays.
        if (tier <= 4 && st[p] == FactState::kValue && v[p] == 0 && !(st[w] == FactState::kValue && v[w] == 0)) {
            if (st[w] == FactState::kValue) {
                reject(p, QStringLiteral("当せん口数があるのに賞金が0円です（%1口）。").arg(v[w]));
                st[w] = FactState::kBad;
            } else {
                reject(p, QStringLiteral("当せん口数が不明なのに賞金が0円です（%1）。").arg(cell(p)));
            }
        }
    }
    const int w1 = kWinners1, w5 = kWinners1 + 4;
    if (st[w1] == FactState::kValue && st[w5] == FactState::kValue && v[w1] > v[w5]) {
        reject(w1, QStringLiteral("1等の口数が5等の口数（%1口）より多くなっています（%2）。").arg(v[w5]).arg(cell(w1)));
        st[w5] = FactState::kBad;
    }
    if (st[kCarryover] == FactState::kNone)
        zero(kCarryover);
    if (st[kSales] == FactState::kNone)
        reject(kSales, QStringLiteral("数字ではありません（%1）。").arg(cell(kSales)));

    const auto known = [&](int f) { return st[f] == FactState::kValue ? std::optional<qint64>(v[f]) : std::nullopt; };
    for (int tier = 1; tier <= 5; ++tier) {
        d.winners[tier] = known(kWinners1 + tier - 1);
        d.prize_yen[tier] = known(kPrize1 + tier - 1);
    }
    d.carryover_yen = known(kCarryover);
    d.sales_yen = known(kSales);
}

// Reads the fact cells of a row into `d`; cells that cannot be used go to `unread`.
void read_facts(const CsvRow& row, const Columns& cols, RealDraw& d, std::vector<UnreadCell>& unread)
{
    FactCells cells;
    for (int f = 0; f < kFactCount; ++f) {
        const int i = cols.fact[f];
        if (i < 0 || i >= int(row.fields.size()))
            continue;
        QString what;
        const QChar unit = f < kPrize1 ? u'口' : u'円';
        cells.state[f] = read_fact(row.fields[i], unit, cells.value[f], what);
        if (cells.state[f] == FactState::kBad)
            unread.push_back({row.line, cols.fact_name[f], what});
    }
    use_facts(cells, row, cols, d, unread);
}

QString draw_label(int draw)
{
    return QStringLiteral("第%1回").arg(draw);
}

// Fact `f` of a draw (see Fact).
const std::optional<qint64>& fact_of(const RealDraw& d, int f)
{
    if (f < kPrize1)
        return d.winners[size_t(f - kWinners1 + 1)];
    if (f < kCarryover)
        return d.prize_yen[size_t(f - kPrize1 + 1)];
    return f == kCarryover ? d.carryover_yen : d.sales_yen;
}

QString fact_text(const std::optional<qint64>& v)
{
    return v ? QString::number(*v) : QStringLiteral("不明");
}

// Why a row that gives draw `d` again, as line `first_line` did with `first`, refuses the file:
// other numbers, or a fact that the rows give differently (one of them not at all). Empty when
// the rows agree.
QString repeated_draw_error(const RealDraw& first, int first_line, const RealDraw& d, const Columns& cols)
{
    const QString again = QStringLiteral("%1が%2行目にもあり、").arg(draw_label(d.draw)).arg(first_line);
    if (!first.same_numbers(d))
        return again + QStringLiteral("数字が異なります。");
    for (int f = 0; f < kFactCount; ++f)
        if (fact_of(first, f) != fact_of(d, f))
            return again + QStringLiteral("「%1」が異なります（%2行目は%3、この行は%4）。")
                               .arg(cols.fact_name[size_t(f)])
                               .arg(first_line)
                               .arg(fact_text(fact_of(first, f)), fact_text(fact_of(d, f)));
    return {};
}

// At most `shown` items joined by "、", then "ほか" when some were left out, then the count of draws
// when the items alone do not show it: "第1回、第2回ほか、計7回", "第11回～第19回、計9回".
QString listing(const QStringList& items, int total, int shown)
{
    QString s = items.mid(0, shown).join(u'、');
    const bool cut = int(items.size()) > shown;
    if (cut)
        s += QStringLiteral("ほか");
    if (cut || total != int(items.size()))
        s += QStringLiteral("、計%1回").arg(total);
    return s;
}

bool needs_quotes(const QString& field)
{
    for (QChar c : field)
        if (c == u',' || c == u'"' || c == u'\r' || c == u'\n')
            return true;
    return !field.isEmpty() && (field.front().isSpace() || field.back().isSpace());
}

} // namespace

bool RealDraw::has_facts() const
{
    const auto known = [](const std::optional<qint64>& v) { return v.has_value(); };
    return std::any_of(winners.begin(), winners.end(), known) ||
           std::any_of(prize_yen.begin(), prize_yen.end(), known) || carryover_yen || sales_yen;
}

QString UnreadCell::message() const
{
    return QStringLiteral("%1行目「%2」: %3").arg(line).arg(column, what);
}

int CsvReadResult::draws_with_facts() const
{
    return int(std::count_if(draws.begin(), draws.end(), [](const RealDraw& d) { return d.has_facts(); }));
}

CsvReadResult read_draw_csv(const QByteArray& bytes)
{
    if (bytes.size() > kMaxCsvBytes)
        return refuse(0, QStringLiteral("ファイルが大きすぎます（16MiBまでです）。"));
    if (const QString utf16 = utf16_error(bytes); !utf16.isEmpty())
        return refuse(0, utf16);
    QString text;
    if (!decode_csv(bytes, text))
        return refuse(0, QStringLiteral("テキストファイルではありません。"));

    CsvScanner scanner(text);
    CsvRow row;
    Columns cols;
    bool have_header = false;
    std::vector<RealDraw> draws;
    std::vector<UnreadCell> unread;
    QHash<int, std::pair<qsizetype, int>> seen; // draw -> (index in draws, line)
    for (;;) {
        const CsvScanner::Status s = scanner.next(row);
        if (s == CsvScanner::kEnd)
            break;
        if (s == CsvScanner::kOpenQuote)
            return refuse(scanner.error_line(), QStringLiteral("引用符（\"）が閉じられていません。"));
        if (s == CsvScanner::kStrayQuote)
            return refuse(scanner.error_line(), QStringLiteral("引用符（\"）の位置が正しくありません。"));
        if (row.blank())
            continue;
        // A file cut inside its last field (a bonus 14 cut to 1) cannot be told from a whole
        // one, so the last row must end with its line end as every row written does.
        if (!row.ended)
            return refuse(row.line, QStringLiteral("行が途中で終わっています。"));

        QString error;
        if (!have_header) {
            if (!read_header(row, cols, error))
                return refuse(row.line, error);
            have_header = true;
            continue;
        }
        RealDraw d;
        if (!read_draw(row, cols, d, error))
            return refuse(row.line, error);
        std::vector<UnreadCell> row_unread;
        read_facts(row, cols, d, row_unread);
        if (const auto it = seen.constFind(d.draw); it != seen.cend()) {
            // The same draw again: the first row stands only when this one says the same.
            if (const QString why = repeated_draw_error(draws[it->first], it->second, d, cols); !why.isEmpty())
                return refuse(row.line, why);
            continue;
        }
        unread.insert(unread.end(), row_unread.begin(), row_unread.end());
        seen.insert(d.draw, {qsizetype(draws.size()), row.line});
        draws.push_back(std::move(d));
    }
    if (!have_header)
        return refuse(0, QStringLiteral("ファイルが空です。"));
    if (draws.empty())
        return refuse(0, QStringLiteral("当せん番号の行がありません。"));

    std::sort(draws.begin(), draws.end(), [](const RealDraw& a, const RealDraw& b) { return a.draw < b.draw; });
    CsvReadResult r;
    r.set_ok();
    r.draws = std::move(draws);
    r.unread = std::move(unread);
    return r;
}

CsvReadResult read_draw_csv_file(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(0, QStringLiteral("ファイルを開けません。"));
    if (file.size() > kMaxCsvBytes)
        return refuse(0, QStringLiteral("ファイルが大きすぎます（16MiBまでです）。"));
    const QByteArray bytes = file.read(kMaxCsvBytes + 1);
    if (file.error() != QFileDevice::NoError)
        return refuse(0, QStringLiteral("ファイルを読めません。"));
    return read_draw_csv(bytes);
}

QByteArray encode_draw_csv(const std::vector<RealDraw>& draws)
{
    const bool facts = std::any_of(draws.begin(), draws.end(), [](const RealDraw& d) { return d.has_facts(); });
    QByteArray out("draw,date,n1,n2,n3,n4,n5,n6,bonus");
    if (facts) {
        for (int tier = 1; tier <= 5; ++tier)
            out += QStringLiteral(",winners%1,prize%1").arg(tier).toLatin1();
        out += ",carryover,sales";
    }
    out += "\r\n";
    out.reserve(out.size() + qsizetype(draws.size()) * (facts ? 120 : 40));
    const auto put = [&out](const std::optional<qint64>& v) {
        out += ',';
        if (v)
            out += QByteArray::number(*v);
    };
    for (const RealDraw& d : draws) {
        out += QByteArray::number(d.draw);
        out += ',';
        if (needs_quotes(d.date)) {
            QString q = d.date;
            q.replace(u'"', QStringLiteral("\"\""));
            out += '"' + q.toUtf8() + '"';
        } else {
            out += d.date.toUtf8();
        }
        for (int n : d.main) {
            out += ',';
            out += QByteArray::number(n);
        }
        out += ',';
        out += QByteArray::number(d.bonus);
        if (facts) {
            for (int tier = 1; tier <= 5; ++tier) {
                put(d.winners[tier]);
                put(d.prize_yen[tier]);
            }
            put(d.carryover_yen);
            put(d.sales_yen);
        }
        out += "\r\n";
    }
    return out;
}

namespace {

// A draw of the joined history and where its numbers came from.
struct JoinedDraw {
    RealDraw draw;
    bool added = false; // only the file held it
    bool replaced = false; // the file's numbers replaced the stored ones
};
using JoinedDraws = std::map<int, JoinedDraw>;

// The stored draws together with the file's, by draw number. Every draw held by both with
// different numbers goes to `conflicts` (ascending); with `overwrite` the file's numbers win. So
// does every draw that only the file and `recorded` hold with different numbers (a conflict
// marked recorded); the joined draws leave it as the file gives it.
JoinedDraws join_draws(const std::vector<RealDraw>& stored, const std::vector<RealDraw>& from_file, bool overwrite,
                       const std::vector<RealDraw>& recorded, std::vector<DrawConflict>& conflicts)
{
    JoinedDraws merged;
    for (const RealDraw& d : stored)
        merged.try_emplace(d.draw, JoinedDraw{d});
    std::map<int, const RealDraw*> recorded_by_draw;
    for (const RealDraw& r : recorded)
        recorded_by_draw.try_emplace(r.draw, &r);
    for (const RealDraw& f : from_file) {
        const auto [it, inserted] = merged.try_emplace(f.draw, JoinedDraw{f, true});
        if (inserted) {
            const auto kept = recorded_by_draw.find(f.draw);
            if (kept != recorded_by_draw.end() && !kept->second->same_numbers(f))
                conflicts.push_back({f.draw, *kept->second, f, true});
            continue;
        }
        JoinedDraw& e = it->second;
        if (e.draw.same_numbers(f)) {
            if (e.draw.date.isEmpty())
                e.draw.date = f.date;
            continue;
        }
        if (e.added || e.replaced)
            continue; // the file itself gives this draw twice; its first numbers stand
        conflicts.push_back({f.draw, e.draw, f});
        if (overwrite) {
            const QString date = f.date.isEmpty() ? e.draw.date : f.date;
            e.draw = f;
            e.draw.date = date;
            e.replaced = true;
        }
    }
    std::sort(conflicts.begin(), conflicts.end(),
              [](const DrawConflict& a, const DrawConflict& b) { return a.draw < b.draw; });
    return merged;
}

QString conflicts_error(const std::vector<DrawConflict>& conflicts)
{
    QStringList items;
    bool recorded = false;
    for (const DrawConflict& c : conflicts) {
        items << draw_label(c.draw);
        recorded = recorded || c.recorded;
    }
    return QStringLiteral("ファイルと%1とで数字が異なる回があります（%2）。")
        .arg(recorded ? QStringLiteral("履歴・記録") : QStringLiteral("履歴"), listing(items, int(items.size()), 5));
}

// kKeepWhatFits made a number: all the joined draws when they are consecutive and fit in the
// records; the newest kDefaultKeepDraws otherwise, leaving room for more.
int keep_what_fits(const JoinedDraws& merged)
{
    const bool fit = !merged.empty() && merged.size() <= size_t(kMaxDraws) &&
                     size_t(merged.rbegin()->first - merged.begin()->first + 1) == merged.size();
    return fit ? int(merged.size()) : kDefaultKeepDraws;
}

// Puts the newest `keep` joined draws into plan.kept with the counts of added and replaced
// ones, and the draws missing between them into plan.missing and plan.missing_count. The
// missing runs, as they are named in a message, go to `runs`.
void keep_newest(const JoinedDraws& merged, int keep, ImportPlan& plan, QStringList& runs)
{
    auto from = merged.begin();
    std::advance(from, merged.size() > size_t(keep) ? merged.size() - keep : 0);
    std::vector<RealDraw>& kept = plan.kept;
    kept.reserve(std::min(merged.size(), size_t(keep)));
    for (auto it = from; it != merged.end(); ++it) {
        const JoinedDraw& e = it->second;
        if (!kept.empty()) {
            const int prev = kept.back().draw;
            const int cur = e.draw.draw;
            if (cur > prev + 1) {
                plan.missing_count += cur - prev - 1;
                for (int m = prev + 1; m < cur && int(plan.missing.size()) < ImportPlan::kListedMissing; ++m)
                    plan.missing.push_back(m);
                runs << (cur == prev + 2 ? draw_label(prev + 1)
                                         : QStringLiteral("%1～%2").arg(draw_label(prev + 1), draw_label(cur - 1)));
            }
        }
        plan.added += e.added;
        plan.replaced += e.replaced;
        kept.push_back(e.draw);
    }
}

} // namespace

ImportPlan plan_import(const std::vector<RealDraw>& stored, const std::vector<RealDraw>& from_file, int keep,
                       bool overwrite, const std::vector<RealDraw>& recorded)
{
    ImportPlan plan;
    if (keep != kKeepWhatFits && (keep < 1 || keep > kMaxDraws)) {
        plan.set_error(QStringLiteral("残す回数は1から%1の範囲で指定してください。").arg(kMaxDraws));
        return plan;
    }

    const JoinedDraws merged = join_draws(stored, from_file, overwrite, recorded, plan.conflicts);
    if (!plan.conflicts.empty() && !overwrite) {
        plan.set_error(conflicts_error(plan.conflicts));
        return plan;
    }
    plan.replaced_results = int(
        std::count_if(plan.conflicts.begin(), plan.conflicts.end(), [](const DrawConflict& c) { return c.recorded; }));

    QStringList runs;
    keep_newest(merged, keep == kKeepWhatFits ? keep_what_fits(merged) : keep, plan, runs);
    if (plan.missing_count > 0) {
        const auto kept = plan.kept.size();
        // A refused plan keeps no draws, as before.
        plan.kept.clear();
        plan.added = 0;
        plan.replaced = 0;
        plan.replaced_results = 0;
        plan.set_error(QStringLiteral("残す%1回の中に抜けている回があります（%2）。")
                           .arg(kept)
                           .arg(listing(runs, plan.missing_count, 3)));
        return plan;
    }

    plan.set_ok();
    plan.first_draw = plan.kept.empty() ? 1 : plan.kept.front().draw;
    return plan;
}

std::vector<RealDraw> draws_from_history(const DrawHistory& h, int first_draw)
{
    std::vector<RealDraw> draws;
    draws.reserve(h.draw_count);
    for (int r = 1; r <= h.draw_count; ++r) {
        RealDraw d;
        d.draw = first_draw + r - 1;
        int slot = 0;
        for (int n = 1; n <= kNumbers && slot < 6; ++n)
            if (h.draw_flags[r][n] == 1)
                d.main[slot++] = n;
        d.bonus = h.draw_flags[r][kBonusColumn];
        draws.push_back(d);
    }
    return draws;
}

void fill_history(DrawHistory& h, const std::vector<RealDraw>& kept)
{
    for (auto& record : h.draw_flags)
        record.fill(0);
    const int records = std::min(int(kept.size()), kMaxDraws);
    for (int i = 0; i < records; ++i)
        set_draw(h, i + 1, kept[i].main, kept[i].bonus);
    h.draw_count = find_draw_count(h);
    if (!kept.empty())
        h.first_draw = kept.front().draw;
}

} // namespace nemu
