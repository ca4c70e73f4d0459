/*
 * Keeps a SQLite record of predictions, their generated combinations, bought tickets, draw
 * results, typed prize amounts and published draw facts, all behind RecordDb. Most reads go
 * through read_rows, which connects, runs one prepared query, checks each row with a damage
 * function and decodes it, then disconnects. Each change goes through a Transaction that holds a
 * connection from BEGIN IMMEDIATE to COMMIT and runs its statements through write. Connections are
 * counted in uses_, so nested calls share one open database; the first successful connection runs
 * first_open, which upgrades the schema, checks every page and seeds facts from a shipped CSV.
 * Results that cannot be written are held in held_ and laid over what is read until a later keep
 * succeeds.
 */
#include "record/record_db.h"
#include "record/typed_input.h"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>
#include <QVariant>

namespace nemu {

namespace {

// Gives each RecordDb its own Qt connection name, so two objects on the same file never share or
// remove each other's connection. Being atomic, it still gives distinct names when objects are
// built on different threads.
std::atomic<int> connection_counter{0};

QString now_text()
{
    // The ISO text with milliseconds is what every created column stores; time_of reads it back.
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QDateTime time_of(const QVariant& v)
{
    // Text that does not parse gives an invalid QDateTime, which is passed on as it is.
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    // Forces UTC, so a stored time without a zone is not taken as local time.
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Combinations as a blob of one byte per number, six per combination, in generation order.
QByteArray numbers_blob(const std::vector<Numbers6>& combos)
{
    QByteArray out;
    // Six bytes per combination, reserved at once so appending never reallocates.
    out.reserve(qsizetype(combos.size() * 6));
    for (const Numbers6& c : combos)
        for (int n : c)
            out.append(char(n < 0 || n > 43 ? 0 : n));
    return out;
}

std::vector<Numbers6> combos_of(const QByteArray& blob)
{
    // Whole combinations only: trailing bytes that do not make six are dropped, so a 13-byte blob
    // gives two combinations.
    std::vector<Numbers6> out(size_t(blob.size() / 6));
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t s = 0; s < 6; ++s) {
            // Read as unsigned so that a byte above 127 never comes back negative.
            const int n = static_cast<unsigned char>(blob[qsizetype(i * 6 + s)]);
            // 0 stands for an empty or out-of-range slot and is given back as -1.
            out[i][s] = n == 0 ? -1 : n;
        }
    return out;
}

QString ranking_text(const std::vector<RankedNumber>& ranking)
{
    // The ranking is stored as compact JSON pairs [number, score], for example [[7,12],[3,10]], in
    // the order given.
    QJsonArray a;
    for (const RankedNumber& r : ranking)
        a.append(QJsonArray{r.number, r.score});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

std::vector<RankedNumber> ranking_of(const QString& text)
{
    std::vector<RankedNumber> out;
    // Text that is not a JSON array parses to an empty array, so damaged or empty text gives an
    // empty ranking rather than an error.
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonArray pair = v.toArray();
        // A pair missing an element reads that element as 0.
        out.push_back({pair.at(0).toInt(), pair.at(1).toInt()});
    }
    return out;
}

// The upgrade steps: step[v] takes a database of version v to version v + 1. A new database runs
// them all, so an old database and a new one end with the same tables.
const std::vector<std::vector<const char*>>& upgrade_steps()
{
    // Indexed by the version a database is at: upgrade runs steps[v] for each v from the stored
    // user_version up to kRecordSchemaVersion - 1, in order, inside one transaction. Within a step
    // the statements depend on their order: 3 -> 4 copies imported amounts (source 2) into facts,
    // pivoting one row per tier into prize1..prize4 with max(CASE ...) per draw, before deleting
    // them; 5 -> 6 copies every ticket into the AUTOINCREMENT table before dropping the old one
    // and rebuilds both indexes it lost.
    static const std::vector<std::vector<const char*>> steps = {
        // 0 -> 1: predictions, their generations and bought tickets.
        {"CREATE TABLE predictions (id INTEGER PRIMARY KEY, created TEXT NOT NULL, target_draw INTEGER NOT NULL,"
         " first_draw INTEGER NOT NULL, settings TEXT NOT NULL, ranking TEXT NOT NULL)",
         "CREATE TABLE generations (id INTEGER PRIMARY KEY,"
         " prediction_id INTEGER NOT NULL REFERENCES predictions(id) ON DELETE CASCADE,"
         " number INTEGER NOT NULL, mode INTEGER NOT NULL, created TEXT NOT NULL, combinations BLOB NOT NULL,"
         " UNIQUE (prediction_id, number))",
         "CREATE TABLE tickets (id INTEGER PRIMARY KEY, draw INTEGER NOT NULL,"
         " n1 INTEGER NOT NULL, n2 INTEGER NOT NULL, n3 INTEGER NOT NULL, n4 INTEGER NOT NULL,"
         " n5 INTEGER NOT NULL, n6 INTEGER NOT NULL, units INTEGER NOT NULL CHECK (units > 0),"
         " generation_id INTEGER REFERENCES generations(id) ON DELETE CASCADE, position INTEGER,"
         " created TEXT NOT NULL)"},
        // 1 -> 2: checked tickets, the results they were checked against, prize amounts per draw.
        {"ALTER TABLE tickets ADD COLUMN tier INTEGER",
         "CREATE TABLE results (draw INTEGER PRIMARY KEY, n1 INTEGER NOT NULL, n2 INTEGER NOT NULL,"
         " n3 INTEGER NOT NULL, n4 INTEGER NOT NULL, n5 INTEGER NOT NULL, n6 INTEGER NOT NULL,"
         " bonus INTEGER NOT NULL)",
         "CREATE TABLE prizes (draw INTEGER NOT NULL, tier INTEGER NOT NULL CHECK (tier BETWEEN 1 AND 4),"
         " yen INTEGER NOT NULL CHECK (yen >= 0), PRIMARY KEY (draw, tier))",
         "CREATE INDEX tickets_by_draw ON tickets (draw)",
         "CREATE UNIQUE INDEX tickets_by_combination ON tickets (generation_id, position)"
         " WHERE generation_id IS NOT NULL",
         "CREATE INDEX predictions_by_draw ON predictions (target_draw)"},
        // 2 -> 3: where each prize amount came from (0 unknown: kept before this was noted).
        {"ALTER TABLE prizes ADD COLUMN source INTEGER NOT NULL DEFAULT 0"},
        // 3 -> 4: the published facts of each draw. Amounts imported before move there, so that
        // the prizes table holds only what was typed (or kept before its source was noted).
        {"CREATE TABLE facts (draw INTEGER PRIMARY KEY, winners1 INTEGER, prize1 INTEGER, winners2 INTEGER,"
         " prize2 INTEGER, winners3 INTEGER, prize3 INTEGER, winners4 INTEGER, prize4 INTEGER,"
         " winners5 INTEGER, prize5 INTEGER, carryover INTEGER, sales INTEGER)",
         "INSERT INTO facts (draw, prize1, prize2, prize3, prize4) SELECT draw,"
         " max(CASE tier WHEN 1 THEN yen END), max(CASE tier WHEN 2 THEN yen END),"
         " max(CASE tier WHEN 3 THEN yen END), max(CASE tier WHEN 4 THEN yen END)"
         " FROM prizes WHERE source = 2 GROUP BY draw",
         "DELETE FROM prizes WHERE source = 2"},
        // 4 -> 5: whether a prediction's draw was already in the history it was made from (1), or
        // not (0). Kept predictions are judged by their settings: the first target (com_yosou 0)
        // is the last entered draw; without that setting it stays unknown (NULL).
        {"ALTER TABLE predictions ADD COLUMN target_seen INTEGER",
         "UPDATE predictions SET target_seen = CASE WHEN json_valid(settings) AND"
         " json_type(settings, '$.com_yosou') = 'integer' THEN json_extract(settings, '$.com_yosou') <= 0 END"},
        // 5 -> 6: a ticket's id is never given again, not even after the ticket is removed, so that
        // an id once printed names that ticket or none.
        {"CREATE TABLE tickets_new (id INTEGER PRIMARY KEY AUTOINCREMENT, draw INTEGER NOT NULL,"
         " n1 INTEGER NOT NULL, n2 INTEGER NOT NULL, n3 INTEGER NOT NULL, n4 INTEGER NOT NULL,"
         " n5 INTEGER NOT NULL, n6 INTEGER NOT NULL, units INTEGER NOT NULL CHECK (units > 0),"
         " generation_id INTEGER REFERENCES generations(id) ON DELETE CASCADE, position INTEGER,"
         " created TEXT NOT NULL, tier INTEGER)",
         "INSERT INTO tickets_new (id, draw, n1, n2, n3, n4, n5, n6, units, generation_id, position, created, tier)"
         " SELECT id, draw, n1, n2, n3, n4, n5, n6, units, generation_id, position, created, tier FROM tickets",
         "DROP TABLE tickets", "ALTER TABLE tickets_new RENAME TO tickets",
         "CREATE INDEX tickets_by_draw ON tickets (draw)",
         "CREATE UNIQUE INDEX tickets_by_combination ON tickets (generation_id, position)"
         " WHERE generation_id IS NOT NULL"},
    };
    return steps;
}

// SQLite's extended result code keeps the primary code in its low byte, so masking maps, for
// example, 261 to 5 (busy). A native code that is not a number gives 0, which fault treats as no
// known code.
int sqlite_code(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : 0;
}

// ---- One decoder per kind of row; each reads its columns from `at` on ----

Numbers6 numbers_of(const QSqlQuery& q, int at)
{
    // Six consecutive columns from `at`, in column order; no check is made here, the damage
    // functions do that.
    Numbers6 n{};
    for (int i = 0; i < 6; ++i)
        n[size_t(i)] = q.value(at + i).toInt();
    return n;
}

// Twelve plain columns (indexes 0 to 11) and, at index 12, the target_seen of the prediction the
// ticket's generation belongs to. A ticket with no generation_id gets NULL there, which ticket_of
// leaves unset.
const char* const kTicketColumns =
    "id, draw, n1, n2, n3, n4, n5, n6, units, generation_id, position, tier,"
    " (SELECT p.target_seen FROM generations g JOIN predictions p ON p.id = g.prediction_id"
    " WHERE g.id = tickets.generation_id)";

TicketEntry ticket_of(const QSqlQuery& q)
{
    // kTicketColumns (the time of purchase is kept, not read)
    TicketEntry t;
    // Indexes follow kTicketColumns: 0 id, 1 draw, 2..7 numbers, 8 units, 9 generation_id, 10
    // position, 11 tier, 12 target_seen.
    t.id = q.value(0).toLongLong();
    t.draw = q.value(1).toInt();
    t.numbers = numbers_of(q, 2);
    t.units = q.value(8).toInt();
    // A ticket not bought from a prediction has NULL here and gets 0; insert_ticket uses
    // generation_id > 0 to tell the two kinds apart.
    t.generation_id = q.value(9).isNull() ? 0 : q.value(9).toLongLong();
    // -1 marks a ticket with no position in a generation.
    t.position = q.value(10).isNull() ? -1 : q.value(10).toInt();
    // A NULL tier means the ticket has not been checked against a result yet, and the field keeps
    // its default.
    if (!q.value(11).isNull())
        t.tier = q.value(11).toInt();
    if (!q.value(12).isNull())
        t.target_seen = q.value(12).toInt() != 0;
    return t;
}

// Indexes 0 draw, 1..6 main numbers, 7 bonus, as result_of and result_damage read them.
const char* const kResultColumns = "draw, n1, n2, n3, n4, n5, n6, bonus";

DrawResult result_of(const QSqlQuery& q)
{
    DrawResult r;
    r.draw = q.value(0).toInt();
    r.main = numbers_of(q, 1);
    r.bonus = q.value(7).toInt();
    return r;
}

// The g. prefix needs every query using these columns to name generations g.
const char* const kGenerationColumns = "g.id, g.prediction_id, g.number, g.mode, g.created, g.combinations";

GenerationEntry generation_of(const QSqlQuery& q)
{
    GenerationEntry g;
    g.id = q.value(0).toLongLong();
    g.prediction_id = q.value(1).toLongLong();
    g.number = q.value(2).toInt();
    g.mode = q.value(3).toInt();
    // The stored text is UTC with milliseconds (now_text), read back by time_of.
    g.created = time_of(q.value(4));
    g.combinations = combos_of(q.value(5).toByteArray());
    return g;
}

// Index 6 counts the prediction's generations, index 7 is the mode of its highest-numbered
// generation (NULL, read as 0, when it has none), index 8 is target_seen. The p. prefix needs
// predictions to be named p.
const char* const kPredictionColumns =
    "p.id, p.created, p.target_draw, p.first_draw, p.settings, p.ranking,"
    " (SELECT count(*) FROM generations g WHERE g.prediction_id = p.id),"
    " (SELECT g.mode FROM generations g WHERE g.prediction_id = p.id ORDER BY g.number DESC LIMIT 1),"
    " p.target_seen";

PredictionEntry prediction_of(const QSqlQuery& q, PredictionDetail detail)
{
    PredictionEntry p;
    p.id = q.value(0).toLongLong();
    p.created = time_of(q.value(1));
    p.target_draw = q.value(2).toInt();
    p.first_draw = q.value(3).toInt();
    // Settings JSON is parsed only for Full detail; the listing in predictions() can skip it,
    // while the ranking is always parsed.
    if (detail == PredictionDetail::Full)
        p.settings = QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object();
    p.ranking = ranking_of(q.value(5).toString());
    p.generations = q.value(6).toInt();
    p.last_mode = q.value(7).toInt();
    if (!q.value(8).isNull())
        p.target_seen = q.value(8).toInt() != 0;
    return p;
}

QVariant null_int()
{
    // A typed null, so a bound value writes SQL NULL into an integer column.
    return QVariant(QMetaType(QMetaType::Int));
}

// A draw's facts in the columns' order: winners and prize of 1等..5等, carry-over, sales.
const char* const kFactsColumns = "draw, winners1, prize1, winners2, prize2, winners3, prize3, winners4, prize4,"
                                  " winners5, prize5, carryover, sales";

std::optional<qint64> maybe_yen(const QVariant& v)
{
    // Used for winner counts as well as amounts: NULL stays empty, so an unknown count is kept
    // apart from 0.
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

QVariant column_of(const std::optional<qint64>& v)
{
    // An empty value binds as a typed NULL of the 64-bit integer type.
    return v ? QVariant(*v) : QVariant(QMetaType(QMetaType::LongLong));
}

PublishedFacts facts_of(const QSqlQuery& q)
{
    PublishedFacts f;
    f.draw = q.value(0).toInt();
    // Column 2t-1 holds tier t's winners and column 2t its prize: tier 3 reads columns 5 and 6
    // (winners3, prize3). Index 0 of both arrays is not filled here.
    for (int tier = 1; tier <= 5; ++tier) {
        f.winners[size_t(tier)] = maybe_yen(q.value(2 * tier - 1));
        f.prize_yen[size_t(tier)] = maybe_yen(q.value(2 * tier));
    }
    // Columns 11 and 12 follow the five tier pairs, in kFactsColumns order.
    f.carryover_yen = maybe_yen(q.value(11));
    f.sales_yen = maybe_yen(q.value(12));
    return f;
}

QVariantList columns_of(const PublishedFacts& f)
{
    // The values come out in kFactsColumns order, so they bind one to one to the thirteen
    // placeholders of write_facts and seed_facts.
    QVariantList v{f.draw};
    for (int tier = 1; tier <= 5; ++tier)
        v << column_of(f.winners[size_t(tier)]) << column_of(f.prize_yen[size_t(tier)]);
    v << column_of(f.carryover_yen) << column_of(f.sales_yen);
    return v;
}

// ---- The record's own rules: a row read that breaks them is damage, never listed or checked ----

// The most yen any amount is stored with: a results file's largest fact.
constexpr qint64 kMaxStoredYen = 10'000'000'000'000LL;

// Why column `at` does not hold a whole number from `min` to `max` ("口数が正しくありません
// （2147483647）"); empty when it does.
QString range_damage(const QSqlQuery& q, int at, qint64 min, qint64 max, const QString& what)
{
    // A NULL column, a text that is not a whole number, or a number outside min..max all give a
    // message naming the field and the value found. For example units 0 against min 1 gives the
    // units message with (0); NULL is shown with the word for empty.
    const QVariant v = q.value(at);
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // toLongLong of NULL can still report success, so NULL is refused on its own.
    if (ok && !v.isNull() && n >= min && n <= max)
        return {};
    return QStringLiteral("%1が正しくありません（%2）").arg(what, v.isNull() ? QStringLiteral("空") : v.toString());
}

// Why six numbers from column `at` on are not six different numbers 1..43.
QString numbers_damage(const QSqlQuery& q, int at)
{
    // Each of the six is checked for range first; only numbers that pass are compared for repeats.
    std::array<qint64, 6> n{};
    for (int i = 0; i < 6; ++i) {
        if (QString why = range_damage(q, at + i, 1, kNumbers, QStringLiteral("数字")); !why.isEmpty())
            return why;
        n[size_t(i)] = q.value(at + i).toLongLong();
    }
    // A sorted copy puts equal numbers side by side: 5, 12, 5, 30, 31, 40 sorts to 5, 5, 12, ...
    // and adjacent_find reports 5.
    std::sort(n.begin(), n.end());
    if (const auto twice = std::adjacent_find(n.begin(), n.end()); twice != n.end())
        return QStringLiteral("同じ数字が2つあります（%1）").arg(*twice);
    return {};
}

// A ticket row (kTicketColumns).
QString ticket_damage(const QSqlQuery& q)
{
    // Only the first broken rule is told: draw, then numbers, then units, then tier.
    QString why = range_damage(q, 1, 1, kMaxTicketDraw, QStringLiteral("抽選回"));
    if (why.isEmpty())
        why = numbers_damage(q, 2);
    if (why.isEmpty())
        why = range_damage(q, 8, 1, kMaxTicketUnits, QStringLiteral("口数"));
    // The tier is checked only when set: an unchecked ticket has NULL there, which is allowed.
    if (why.isEmpty() && !q.value(11).isNull())
        why = range_damage(q, 11, 0, kPrizeTiers, QStringLiteral("当選の等級"));
    // The message names the ticket by id so the damaged row can be found.
    return why.isEmpty() ? why : QStringLiteral("購入（id %1）の%2").arg(q.value(0).toString(), why);
}

// A result row (kResultColumns).
QString result_damage(const QSqlQuery& q)
{
    // A result's draw may be any positive int, unlike a ticket's, which stops at kMaxTicketDraw.
    QString why = range_damage(q, 0, 1, std::numeric_limits<int>::max(), QStringLiteral("抽選回"));
    if (why.isEmpty())
        why = numbers_damage(q, 1);
    if (why.isEmpty())
        why = range_damage(q, 7, 1, kNumbers, QStringLiteral("ボーナス数字"));
    // The bonus must differ from every main number; the loop stops at the first match, and runs
    // only when all earlier checks passed.
    for (int i = 1; why.isEmpty() && i <= 6; ++i)
        if (q.value(i).toLongLong() == q.value(7).toLongLong())
            why = QStringLiteral("ボーナス数字が本数字と同じです（%1）").arg(q.value(7).toString());
    return why.isEmpty() ? why : QStringLiteral("第%1回の結果の%2").arg(q.value(0).toString(), why);
}

// A prize amount row: draw, tier, yen, source.
QString prize_damage(const QSqlQuery& q)
{
    // The source column (index 3) is not checked here; prizes() clamps it into 0..2 instead.
    QString why = range_damage(q, 0, 1, std::numeric_limits<int>::max(), QStringLiteral("抽選回"));
    if (why.isEmpty())
        why = range_damage(q, 1, 1, 4, QStringLiteral("等級"));
    if (why.isEmpty())
        why = range_damage(q, 2, 0, kMaxStoredYen, QStringLiteral("金額"));
    return why.isEmpty() ? why : QStringLiteral("第%1回の賞金の%2").arg(q.value(0).toString(), why);
}

bool has_any(const PublishedFacts& f)
{
    // True when any of the five tiers has a winner count or a prize, even a 0 one; write_facts
    // skips a draw for which this is false, and write_imported_facts does not count it.
    for (size_t tier = 1; tier <= 5; ++tier)
        if (f.winners[tier] || f.prize_yen[tier])
            return true;
    return f.carryover_yen || f.sales_yen;
}

// Shared by every RecordDb in the process; set by set_shipped_facts and read by seed_facts on each
// first open.
QString shipped_facts_file;

} // namespace

// The table is read from index 1 on, page by page and combination by combination, so the output is
// in page order: all of page 1 first, then page 2.
std::vector<Numbers6> table_combinations(const ComboTable& table)
{
    std::vector<Numbers6> out;
    out.reserve(kCombosPerTarget);
    for (int page = 1; page <= kComboPages; ++page)
        for (int c = 1; c <= kCombosPerPage; ++c) {
            Numbers6 n{};
            for (int s = 1; s <= 6; ++s)
                n[size_t(s - 1)] = table[page][c][s];
            out.push_back(n);
        }
    return out;
}

std::vector<RankedNumber> total_ranking(const RankTable& table)
{
    std::vector<RankedNumber> out;
    // For each number p from 1 to kNumbers, the total row kRankRows gives the number from column 2
    // and its score from column 1; the output follows p, not the score.
    for (int p = 1; p <= kNumbers; ++p)
        out.push_back({table[kRankRows][2][p], table[kRankRows][1][p]});
    return out;
}

std::vector<PublishedFacts> facts_of_draws(const std::vector<RealDraw>& draws)
{
    std::vector<PublishedFacts> out;
    // Only draws that carry facts are turned into PublishedFacts; the others are left out
    // entirely.
    for (const RealDraw& d : draws)
        if (d.has_facts())
            out.push_back({d.draw, d.winners, d.prize_yen, d.carryover_yen, d.sales_yen});
    return out;
}

void add_facts(std::vector<RealDraw>& draws, const std::vector<PublishedFacts>& facts)
{
    // Keyed by draw; when two facts name the same draw the later one wins. The pointers stay valid
    // only for this call, while facts is alive.
    std::map<int, const PublishedFacts*> by_draw;
    for (const PublishedFacts& f : facts)
        by_draw[f.draw] = &f;
    for (RealDraw& d : draws) {
        const auto it = by_draw.find(d.draw);
        if (it == by_draw.end())
            continue;
        const PublishedFacts& f = *it->second;
        // What a draw already has is kept; a fact fills only empty fields. A draw with no tier 1
        // prize but a fact giving one takes the fact's; a draw with its own keeps it.
        for (size_t tier = 1; tier <= 5; ++tier) {
            d.winners[tier] = d.winners[tier] ? d.winners[tier] : f.winners[tier];
            d.prize_yen[tier] = d.prize_yen[tier] ? d.prize_yen[tier] : f.prize_yen[tier];
        }
        d.carryover_yen = d.carryover_yen ? d.carryover_yen : f.carryover_yen;
        d.sales_yen = d.sales_yen ? d.sales_yen : f.sales_yen;
    }
}

QString listed_draws(const std::vector<int>& draws)
{
    // At most 20 draws are named, then a count of the rest: 25 draws give 20 names and a note of 5
    // more.
    constexpr size_t kListed = 20;
    QStringList names;
    for (size_t i = 0; i < draws.size() && i < kListed; ++i)
        names << QStringLiteral("第%1回").arg(draws[i]);
    if (draws.size() > kListed)
        names << QStringLiteral("ほか%1回").arg(draws.size() - kListed);
    return names.join(QStringLiteral("、"));
}

QString typed_prizes_note(const FactsKept& kept, TypedPrizes typed)
{
    const bool replaced = typed == TypedPrizes::Replace;
    QStringList lines;
    // One line for each non-empty list; the wording depends on whether the typed amounts were
    // replaced or kept. With both lists empty the result is an empty string.
    if (const std::vector<int>& draws = kept.typed_other_amount; !draws.empty())
        lines << (replaced ? QStringLiteral("入力した賞金を、CSVファイルの賞金で置き換えました（%1回分）: %2")
                           : QStringLiteral("入力した賞金がCSVファイルの賞金と異なる回があります。"
                                            "入力した賞金を残しました（%1回分）: %2"))
                     .arg(draws.size())
                     .arg(listed_draws(draws));
    if (const std::vector<int>& draws = kept.typed_nobody_won; !draws.empty())
        lines << (replaced ? QStringLiteral("CSVファイルでは当せんがない（該当なし）等級の、入力した賞金を"
                                            "削除しました（%1回分）: %2")
                           : QStringLiteral("CSVファイルでは当せんがない（該当なし）等級に、入力した賞金がある回が"
                                            "あります。入力した賞金を残しました（%1回分）: %2"))
                     .arg(draws.size())
                     .arg(listed_draws(draws));
    return lines.join(u'\n');
}

std::vector<DrawResult> results_of_draws(const std::vector<RealDraw>& draws)
{
    std::vector<DrawResult> out;
    out.reserve(draws.size());
    for (const RealDraw& d : draws) {
        // Results are stored with their main numbers sorted, so each is sorted here as well.
        DrawResult r{d.draw, d.main, d.bonus};
        std::sort(r.main.begin(), r.main.end());
        out.push_back(r);
    }
    return out;
}

PredictionEntry stored_prediction(int target_record, int first_draw, const PredictionSettings& settings,
                                  const EngineTables& engine)
{
    PredictionEntry p;
    // Record 1 is first_draw, so record target_record is first_draw + target_record - 1:
    // first_draw 100 and target_record 5 give draw 104.
    p.target_draw = first_draw + target_record - 1;
    p.first_draw = first_draw;
    p.settings = settings_json(settings);
    // The ranking kept is the total row of the rank table, as total_ranking reads it.
    p.ranking = total_ranking(engine.rank_table);
    // The run predicts record draw_count + com_yosou: the first target is the last entered draw.
    p.target_seen = settings.com_yosou <= 0;
    return p;
}

QJsonObject settings_json(const PredictionSettings& s)
{
    // The 4 -> 5 upgrade reads com_yosou back out of this JSON, so the key names here are what it
    // depends on.
    QJsonObject o{{QStringLiteral("com_yosou"), s.com_yosou}, {QStringLiteral("com_ken1"), s.com_ken1},
                  {QStringLiteral("com_ken2"), s.com_ken2},   {QStringLiteral("com_nami"), s.com_nami},
                  {QStringLiteral("com_up1"), s.com_up1},     {QStringLiteral("com_up2"), s.com_up2},
                  {QStringLiteral("com_up3"), s.com_up3},     {QStringLiteral("com_up4"), s.com_up4},
                  {QStringLiteral("com_down1"), s.com_down1}, {QStringLiteral("com_down2"), s.com_down2},
                  {QStringLiteral("com_down3"), s.com_down3}, {QStringLiteral("com_down4"), s.com_down4},
                  {QStringLiteral("com_up"), s.com_up},       {QStringLiteral("com_down"), s.com_down},
                  {QStringLiteral("com_kumi"), s.com_kumi}};
    QJsonArray sw;
    for (bool b : s.chk_sw)
        sw.append(b);
    o[QStringLiteral("chk_sw")] = sw;
    QJsonArray rows;
    for (const auto& row : s.rows) {
        QJsonArray r;
        for (const QString& box : row)
            r.append(box);
        rows.append(r);
    }
    o[QStringLiteral("rows")] = rows;
    return o;
}

std::optional<qint64> prize_of(const DrawPrizes& p, int tier)
{
    // Tier 5 always pays the fixed kFifthPrizeYen; tiers 1..4 come from p.yen and may be empty;
    // any other tier has no amount.
    if (tier == 5)
        return kFifthPrizeYen;
    if (tier < 1 || tier > 4)
        return std::nullopt;
    return p.yen[size_t(tier)];
}

// ---- Connections, transactions and faults ----

// A change: one transaction from BEGIN IMMEDIATE to COMMIT on a connection held for its length.
// IMMEDIATE takes the write lock at once, so two writers queue on the busy timeout instead of one
// of them failing when it turns from reading to writing. What is not committed is rolled back.
class RecordDb::Transaction {
public:
    explicit Transaction(RecordDb& db)
        : db_(db)
    {
        // A record already found damaged, or known to be in a folder that cannot be written, is
        // refused before any connection is made.
        if (db.damaged_)
            result_.set_error(db.message(QStringLiteral("記録ファイルが壊れています。書き込みをやめました。")));
        else if (db.read_only_)
            result_.set_error(db.message(QStringLiteral("記録ファイルのある場所に書き込めません。")));
        else
            result_ = db.connect();
        // The connection count is taken only when connect succeeded, and the destructor gives it
        // back only then.
        connected_ = result_.ok();
        // connect is what sets read_only_ on a first connection, so the check has to be made again
        // after it.
        if (connected_ && db.read_only_) // found out while connecting
            result_.set_error(db.message(QStringLiteral("記録ファイルのある場所に書き込めません。")));
        if (!result_.ok())
            return;
        QSqlQuery q(database());
        // IMMEDIATE takes the write lock now and waits up to the busy timeout for it; a failure is
        // recorded and nothing after it runs, because write checks ok() first.
        begun_ = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!begun_)
            fail(q.lastError());
    }
    ~Transaction()
    {
        // Rollback runs before disconnect, while the connection is still open; without it an
        // uncommitted change would stay open on the shared connection.
        if (begun_ && !committed_)
            QSqlQuery(database()).exec(QStringLiteral("ROLLBACK"));
        if (connected_)
            db_.disconnect();
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    bool ok() const { return result_.ok(); }
    // Looks the connection up without opening it; connect has already opened it.
    QSqlDatabase database() const { return QSqlDatabase::database(db_.connection_, false); }
    // The first failure is the one told.
    void fail(const QSqlError& e)
    {
        // Only the first failure is kept, so a later failing statement does not hide what went
        // wrong first.
        if (result_.ok())
            result_.set_error(db_.fault(e, QStringLiteral("記録ファイルに書き込めません。")));
    }
    void fail(const QString& message)
    {
        if (result_.ok())
            result_.set_error(db_.message(message));
    }
    // Commits when nothing failed; what the change came to.
    template <typename T>
    RecordResult<T> commit(T value)
    {
        // COMMIT is tried only when every statement succeeded; a failed COMMIT becomes the error
        // and the destructor rolls back.
        if (result_.ok()) {
            QSqlQuery q(database());
            if (q.exec(QStringLiteral("COMMIT")))
                committed_ = true;
            else
                fail(q.lastError());
        }
        RecordResult<T> out;
        if (result_.ok())
            out.set_ok();
        else
            out.set_error(result_.error());
        // The value is handed back even on failure, for example an id of 0 when the insert failed,
        // so callers look at ok() first.
        out.value = std::move(value);
        return out;
    }

private:
    // result_ starts out not ok and is set by connect or the refusals in the constructor.
    RecordDb& db_;
    RecordDone result_;
    // Set only after connect succeeded; the destructor disconnects only then.
    bool connected_ = false;
    // Set only when BEGIN IMMEDIATE succeeded; the destructor rolls back only then.
    bool begun_ = false;
    // Set by a successful COMMIT, so the destructor does not roll back.
    bool committed_ = false;
};

// Nothing is opened here; the connection name comes from the shared counter and the file is first
// touched by connect.
RecordDb::RecordDb(QString path)
    : path_(std::move(path)),
      connection_(QStringLiteral("nemu_record_%1").arg(++connection_counter))
{}

RecordDb::~RecordDb()
{
    // Closes and removes only this object's named connection; a RecordDb that never connected has
    // none to remove.
    if (QSqlDatabase::contains(connection_)) {
        QSqlDatabase::database(connection_, false).close();
        QSqlDatabase::removeDatabase(connection_);
    }
}

QString RecordDb::message(const QString& what) const
{
    // Every message names the record file, in the platform's own separators.
    return QStringLiteral("%1（%2）").arg(what, QDir::toNativeSeparators(path_));
}

QString RecordDb::fault(const QSqlError& e, const QString& what)
{
    // Busy and locked, damage, and read-only get their own messages; any other error gets the
    // caller's text.
    const int code = sqlite_code(e);
    if (code == 5 || code == 6) // SQLITE_BUSY, SQLITE_LOCKED
        return message(QStringLiteral(
            "記録ファイルは他のプログラムが書き込み中です（busy）。しばらくしてからやり直してください。"));
    if (code == 11 || code == 26) { // SQLITE_CORRUPT, SQLITE_NOTADB
        // Marks the record damaged, so every later Transaction refuses to write.
        damaged_ = true;
        return message(QStringLiteral("記録ファイルが壊れています。"));
    }
    if (code == 8) // SQLITE_READONLY
        return message(QStringLiteral("記録ファイルのある場所に書き込めません。"));
    return message(what);
}

// Nested calls share one open database: only the first opens it, the others add to uses_ and each
// disconnect takes one back.
RecordDone RecordDb::connect()
{
    RecordDone r;
    if (uses_ > 0) {
        ++uses_;
        r.set_ok();
        return r;
    }
    // An empty path is refused before any driver or file is touched.
    if (path_.isEmpty()) {
        r.set_error(QStringLiteral("記録ファイルの場所がありません。"));
        return r;
    }
    // The named connection is reused when it exists, so opening again after a close does not add a
    // second one.
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid()) {
        r.set_error(message(QStringLiteral("記録ファイルを開けません（SQLiteのドライバがありません）。")));
        return r;
    }
    // Read before opening, since opening a missing file creates it.
    const QFileInfo file(path_);
    // SQLite takes an empty file for a new database; a record cut to nothing (a failing disk, a
    // bad copy) is not to look like a first start.
    if (!checked_ && file.exists() && file.size() == 0)
        notes_ << message(QStringLiteral("記録ファイルが空でした（0バイト）。新しい記録を始めました。"));
    // A folder that cannot be written holds a record that can still be read: nothing else can
    // write beside it either, so it is read as it stands, without locks or a WAL of its own.
    read_only_ = file.exists() && !QFileInfo(file.absolutePath()).isWritable();
    if (read_only_) {
        // Opened through a file URI, with mode=ro and immutable=1 so SQLite reads without taking
        // locks or making journal files beside it.
        db.setDatabaseName(QUrl::fromLocalFile(file.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                           QStringLiteral("?mode=ro&immutable=1"));
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_OPEN_READONLY"));
    } else {
        db.setDatabaseName(path_);
        // The busy timeout makes a writer wait for another program's lock instead of failing at
        // once.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kRecordBusyTimeoutMs));
    }
    const QString unreadable =
        QStringLiteral("記録ファイルを読み込めません。壊れているか、読み書きできない場所にあります。");
    // Opening does not read the file yet, so a file that is not a database gets past here and
    // fails at the first statement.
    if (!db.open()) {
        r.set_error(message(unreadable));
        return r;
    }
    {
        QSqlQuery q(db);
        // The first statement reads the file's header: a file that is no database fails here.
        if (!q.exec(read_only_ ? QStringLiteral("PRAGMA journal_mode") : QStringLiteral("PRAGMA journal_mode=WAL")) ||
            !q.next()) {
            r.set_error(fault(q.lastError(), unreadable));
            // The query is let go before close, so no open statement holds the connection.
            q = QSqlQuery();
            db.close();
            return r;
        }
        // Needed on every connection so deleting a generation removes its tickets and deleting a
        // prediction its generations (ON DELETE CASCADE).
        q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    }
    // Set before first_open, whose Transaction calls connect and disconnect: those then only
    // count, and the database stays open.
    uses_ = 1;
    // first_open runs once per object; a failure closes the connection again through disconnect.
    if (!checked_) {
        r = first_open();
        if (!r.ok()) {
            disconnect();
            return r;
        }
    }
    r.set_ok();
    return r;
}

void RecordDb::disconnect()
{
    // Closes only when the last user lets go; a call while nothing is open does nothing.
    if (uses_ > 0 && --uses_ == 0)
        QSqlDatabase::database(connection_, false).close();
}

RecordDone RecordDb::first_open()
{
    RecordDone r;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // user_version is 0 in a new file, so a new record runs every upgrade step.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        r.set_error(fault(q.lastError(), QStringLiteral("記録ファイルを読み込めません。")));
        return r;
    }
    const int version = q.value(0).toInt();
    // A statement still stepping would hold a read on the table that the 5 -> 6 step drops.
    q.finish(); // an unfinished reading would keep the upgrade from replacing a table
    // A record from a newer schema is refused, not read, since its tables may differ.
    if (version > kRecordSchemaVersion) {
        r.set_error(message(QStringLiteral("記録ファイルはこの版より新しい版のものです。")));
        return r;
    }
    // Stays the current version when no upgrade runs, so seed_facts is then called with
    // every_field false.
    int upgraded_from = kRecordSchemaVersion;
    if (version < kRecordSchemaVersion) {
        if (read_only_) {
            r.set_error(message(QStringLiteral("記録ファイルは古い形式で、そのある場所に書き込めません。")));
            return r;
        }
        // Nested inside the open connection (uses_ is already 1), so the Transaction only adds to
        // the count.
        Transaction t(*this);
        upgraded_from = upgrade(t);
        // upgrade's failures are already in t, so committing reports them and the record is left
        // at its old version.
        if (const RecordDone done = t.commit(true); !done.ok()) {
            r.set_error(done.error());
            return r;
        }
    }
    // Every page of the file once: damage past the header is found before anything is written.
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next() || q.value(0).toString() != QLatin1String("ok")) {
        // fault may already name the code found (busy, for example); the record is marked damaged
        // all the same.
        const QString why = fault(q.lastError(), QStringLiteral("記録ファイルが壊れています。"));
        damaged_ = true;
        r.set_error(why.isEmpty() ? message(QStringLiteral("記録ファイルが壊れています。")) : why);
        return r;
    }
    q.finish();
    // Set only after the upgrade and the page check both passed, so a failing first open is tried
    // again on the next connect.
    checked_ = true;
    // Before version 4 the record had no facts: those its upgrade made hold only imported amounts.
    seed_facts(upgraded_from >= 1 && upgraded_from < 4);
    r.set_ok();
    return r;
}

int RecordDb::upgrade(Transaction& t)
{
    QSqlQuery q;
    // Another program may have upgraded it while this one waited for the lock.
    if (!write(t, q, QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    const int version = q.value(0).toInt();
    q.finish();
    const auto& steps = upgrade_steps();
    // From version 2 this runs steps[2], steps[3] and so on up to the current version; the first
    // failing statement ends the run.
    for (int v = version; v < kRecordSchemaVersion; ++v)
        for (const char* sql : steps[size_t(v)])
            if (!write(t, q, QString::fromUtf8(sql)))
                return -1;
    // Gives back the version found before upgrading, or -1 on any failure; first_open uses this to
    // choose how seed_facts fills facts.
    return write(t, q, QStringLiteral("PRAGMA user_version=%1").arg(kRecordSchemaVersion)) ? version : -1;
}

QStringList RecordDb::take_notes()
{
    // The notes are handed over once; the next call gets only those added since.
    return std::exchange(notes_, {});
}

RecordDone RecordDb::open()
{
    // Connecting once is enough to run first_open (upgrade, page check, seeding); the connection
    // is let go at once.
    RecordDone r = connect();
    if (r.ok())
        disconnect();
    return r;
}

namespace {

// The first row of a reading, if any.
template <typename T>
RecordResult<std::optional<T>> first_row(RecordResult<std::vector<T>>&& rows)
{
    // No row is still a success, with an empty value; only a failed read is an error.
    RecordResult<std::optional<T>> r;
    if (!rows.ok()) {
        r.set_error(rows.error());
        return r;
    }
    r.set_ok();
    if (!rows.value.empty())
        r.value = std::move(rows.value.front());
    return r;
}

} // namespace

RecordResult<int> RecordDb::schema_version()
{
    const RecordResult<std::optional<int>> v = first_row(read_rows<int>(
        QStringLiteral("PRAGMA user_version"), {}, [](const QSqlQuery& q) { return q.value(0).toInt(); }));
    RecordResult<int> r;
    if (v.ok())
        r.set_ok();
    else
        r.set_error(v.error());
    // A read that gives no row counts as version 0.
    r.value = v.value.value_or(0);
    return r;
}

RecordDone RecordDb::read(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    RecordDone r;
    // A fresh query on the named connection each time; forward-only, since every reading walks the
    // rows once.
    q = QSqlQuery(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    // Values are bound by position, in the order of the ? in sql.
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        r.set_error(fault(q.lastError(), QStringLiteral("記録ファイルを読み込めません。")));
    else
        r.set_ok();
    return r;
}

// Connects for the length of one query. Rows are checked with why before being decoded; the first
// damaged row stops the loop and gives a damage error, though rows decoded before it stay in
// out.value. With why null no row is checked.
template <typename T, typename Decode>
RecordResult<std::vector<T>> RecordDb::read_rows(const QString& sql, const QVariantList& binds, Decode decode,
                                                 QString (*why)(const QSqlQuery&))
{
    RecordResult<std::vector<T>> out;
    const RecordDone connected = connect();
    if (!connected.ok()) {
        out.set_error(connected.error());
        return out;
    }
    {
        // The query lives in its own block so it is gone before disconnect may close the
        // connection.
        QSqlQuery q;
        const RecordDone done = read(q, sql, binds);
        QString damage;
        if (done.ok()) {
            while (damage.isEmpty() && q.next())
                if (damage = why ? why(q) : QString(); damage.isEmpty())
                    out.value.push_back(decode(q));
            if (damage.isEmpty())
                out.set_ok();
            else
                out.set_error(message(QStringLiteral("記録ファイルが壊れています（%1）。").arg(damage)));
        } else {
            out.set_error(done.error());
        }
    }
    disconnect();
    return out;
}

bool RecordDb::write(Transaction& t, QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    // After the first failure nothing else runs: every later write in the change returns false
    // without touching the database.
    if (!t.ok())
        return false;
    // The statement is prepared again only when the text changes, so a loop writing the same sql
    // prepares it once and binds new values each time.
    if (q.lastQuery() != sql) {
        q = QSqlQuery(t.database());
        q.prepare(sql);
    }
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec()) {
        // The error goes to the transaction, which keeps only the first.
        t.fail(q.lastError());
        return false;
    }
    return true;
}

// Keeps the connection open for the Hold's life, so reads in between share it; it gives it back
// only if connecting succeeded.
RecordDb::Hold::Hold(RecordDb& db)
    : db_(db),
      opened_(db.connect())
{}

RecordDb::Hold::~Hold()
{
    if (opened_.ok())
        db_.disconnect();
}

// ---- Predictions ----

RecordResult<qint64> RecordDb::add_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos)
{
    Transaction t(*this);
    QSqlQuery q;
    // An entry with its own valid time keeps it, as UTC; otherwise the current time. The
    // generation is given the same time.
    const QString created = p.created.isValid() ? p.created.toUTC().toString(Qt::ISODateWithMs) : now_text();
    qint64 id = 0;
    // The prediction and its first generation are written in one change; if this insert fails, id
    // stays 0 and the next write does nothing.
    if (write(t, q,
              QStringLiteral("INSERT INTO predictions (created, target_draw, first_draw, settings, ranking,"
                             " target_seen) VALUES (?, ?, ?, ?, ?, ?)"),
              {created, p.target_draw, p.first_draw,
               QString::fromUtf8(QJsonDocument(p.settings).toJson(QJsonDocument::Compact)), ranking_text(p.ranking),
               p.target_seen ? QVariant(int(*p.target_seen)) : null_int()}))
        id = q.lastInsertId().toLongLong();
    write(t, q,
          QStringLiteral("INSERT INTO generations (prediction_id, number, mode, created, combinations)"
                         " VALUES (?, 1, ?, ?, ?)"),
          {id, mode, created, numbers_blob(combos)});
    // The id of the new prediction, or 0 when the change failed.
    return t.commit(id);
}

RecordResult<int> RecordDb::add_generation(qint64 prediction_id, int mode, const std::vector<Numbers6>& combos)
{
    Transaction t(*this);
    QSqlQuery q;
    int number = 0;
    // The next number is one past the highest, or 1 when the prediction has none. Read under the
    // write lock, so two programs cannot pick the same number.
    if (write(t, q, QStringLiteral("SELECT coalesce(max(number), 0) + 1 FROM generations WHERE prediction_id = ?"),
              {prediction_id}) &&
        q.next())
        number = q.value(0).toInt();
    // Lets go of the SELECT before the insert reuses q.
    q.finish();
    write(t, q,
          QStringLiteral("INSERT INTO generations (prediction_id, number, mode, created, combinations)"
                         " VALUES (?, ?, ?, ?, ?)"),
          {prediction_id, number, mode, now_text(), numbers_blob(combos)});
    // The new generation's number, or 0 when the read failed.
    return t.commit(number);
}

RecordResult<std::vector<PredictionEntry>> RecordDb::predictions(PredictionDetail detail)
{
    return read_rows<PredictionEntry>(
        QStringLiteral("SELECT %1 FROM predictions p ORDER BY p.id DESC").arg(QLatin1String(kPredictionColumns)), {},
        [detail](const QSqlQuery& q) { return prediction_of(q, detail); });
}

RecordResult<std::optional<PredictionEntry>> RecordDb::prediction(qint64 id)
{
    return first_row(read_rows<PredictionEntry>(
        QStringLiteral("SELECT %1 FROM predictions p WHERE p.id = ?").arg(QLatin1String(kPredictionColumns)), {id},
        [](const QSqlQuery& q) { return prediction_of(q, PredictionDetail::Full); }));
}

RecordResult<std::vector<GenerationEntry>> RecordDb::generations(qint64 prediction_id)
{
    return read_rows<GenerationEntry>(QStringLiteral("SELECT %1 FROM generations g WHERE g.prediction_id = ?"
                                                     " ORDER BY g.number")
                                          .arg(QLatin1String(kGenerationColumns)),
                                      {prediction_id}, generation_of);
}

// One generation per prediction, the one with the highest number, ordered by prediction id.
RecordResult<std::vector<GenerationEntry>> RecordDb::newest_generations()
{
    return read_rows<GenerationEntry>(
        QStringLiteral("SELECT %1 FROM generations g JOIN (SELECT prediction_id, max(number) AS n FROM generations"
                       " GROUP BY prediction_id) m ON g.prediction_id = m.prediction_id AND g.number = m.n"
                       " ORDER BY g.prediction_id")
            .arg(QLatin1String(kGenerationColumns)),
        {}, generation_of);
}

// ---- Tickets ----

namespace {

// The ticket's tier against its draw's kept result, inside a change; null before the draw.
QVariant kept_tier(QSqlQuery& q, const Numbers6& numbers)
{
    // No row means the draw's result is not kept yet, so the ticket stays unchecked (NULL).
    if (!q.next())
        return null_int();
    const DrawResult r = result_of(q);
    return int(prize_tier(numbers, r.outcome()));
}

} // namespace

// One ticket in its own change; gives its id, or 0 when the change failed.
RecordResult<qint64> RecordDb::add_ticket(const TicketEntry& t)
{
    Transaction change(*this);
    return change.commit(insert_ticket(change, t));
}

qint64 RecordDb::insert_ticket(Transaction& change, const TicketEntry& t)
{
    // Stored sorted in n1..n6, the same way results are kept.
    Numbers6 numbers = t.numbers;
    std::sort(numbers.begin(), numbers.end());
    QSqlQuery r;
    QVariant tier = null_int();
    // The tier is worked out at purchase when the draw's result is already kept, so the ticket
    // need not wait for the next keep_results.
    if (write(change, r, QStringLiteral("SELECT %1 FROM results WHERE draw = ?").arg(QLatin1String(kResultColumns)),
              {t.draw}))
        tier = kept_tier(r, numbers);
    // The results query is let go before the insert.
    r.finish();
    // Only a ticket from a generation stores generation_id and position; the others store NULL in
    // both, which the partial unique index leaves out.
    const bool from_prediction = t.generation_id > 0;
    QSqlQuery q;
    if (!write(change, q,
               QStringLiteral("INSERT INTO tickets (draw, n1, n2, n3, n4, n5, n6, units, generation_id, position,"
                              " created, tier) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
               {t.draw, numbers[0], numbers[1], numbers[2], numbers[3], numbers[4], numbers[5], t.units,
                from_prediction ? QVariant(t.generation_id) : QVariant(QMetaType(QMetaType::LongLong)),
                from_prediction ? QVariant(t.position) : null_int(), now_text(), tier}))
        return 0;
    // The id SQLite gave the row; with AUTOINCREMENT it is never given again after removal.
    return q.lastInsertId().toLongLong();
}

RecordDone RecordDb::set_generation_ticket(qint64 generation_id, int position, int draw, const Numbers6& numbers,
                                           int units)
{
    Transaction change(*this);
    QSqlQuery q;
    // Zero or fewer units means the ticket is not bought: the row for that position is removed, if
    // there is one.
    if (units <= 0) {
        write(change, q, QStringLiteral("DELETE FROM tickets WHERE generation_id = ? AND position = ?"),
              {generation_id, position});
        return change.commit(true);
    }
    // An existing row only gets its new units; when none matched, a ticket is inserted. The first
    // purchase of position 3 updates nothing and inserts; a later call with 2 units only updates.
    if (write(change, q, QStringLiteral("UPDATE tickets SET units = ? WHERE generation_id = ? AND position = ?"),
              {units, generation_id, position}) &&
        q.numRowsAffected() == 0) {
        TicketEntry t;
        t.draw = draw;
        t.numbers = numbers;
        t.units = units;
        t.generation_id = generation_id;
        t.position = position;
        insert_ticket(change, t);
    }
    return change.commit(true);
}

RecordDone RecordDb::remove_ticket(qint64 id)
{
    Transaction change(*this);
    QSqlQuery q;
    write(change, q, QStringLiteral("DELETE FROM tickets WHERE id = ?"), {id});
    return change.commit(true);
}

RecordResult<std::vector<TicketEntry>> RecordDb::tickets(int draw)
{
    // A draw of 0 or below lists every ticket.
    const bool all = draw <= 0;
    RecordResult<std::vector<TicketEntry>> out = read_rows<TicketEntry>(
        QStringLiteral("SELECT %1 FROM tickets%2 ORDER BY draw, id")
            .arg(QLatin1String(kTicketColumns), all ? QString() : QStringLiteral(" WHERE draw = ?")),
        all ? QVariantList{} : QVariantList{draw}, ticket_of, ticket_damage);
    // Applied even when the read failed, to the rows read before the failure.
    apply_held(out.value);
    return out;
}

RecordResult<std::vector<TicketEntry>> RecordDb::generation_tickets(qint64 generation_id)
{
    RecordResult<std::vector<TicketEntry>> out =
        read_rows<TicketEntry>(QStringLiteral("SELECT %1 FROM tickets WHERE generation_id = ? ORDER BY position")
                                   .arg(QLatin1String(kTicketColumns)),
                               {generation_id}, ticket_of, ticket_damage);
    apply_held(out.value);
    return out;
}

void RecordDb::apply_held(std::vector<TicketEntry>& tickets) const
{
    // Tickets of a draw with a held result get their tier from it, over what the record stores.
    if (held_.empty())
        return;
    for (TicketEntry& t : tickets)
        if (const auto it = held_.find(t.draw); it != held_.end())
            t.tier = int(prize_tier(t.numbers, it->second.outcome()));
}

void RecordDb::apply_held(std::vector<DrawResult>& results) const
{
    if (held_.empty())
        return;
    // Held results come first: emplace never replaces one. The map keeps the output in draw order.
    std::map<int, DrawResult> all(held_);
    for (const DrawResult& r : results)
        all.emplace(r.draw, r); // a held result comes first
    results.clear();
    for (const auto& [draw, r] : all)
        results.push_back(r);
}

// ---- Results ----

namespace {

// What keeping `incoming` changes, from the queries of the kept results and of the tickets (rows
// that break the record's rules are left alone).
ResultChanges result_changes(QSqlQuery& kept_results, QSqlQuery& tickets, const std::vector<DrawResult>& incoming)
{
    ResultChanges c;
    std::map<int, DrawOutcome> kept;
    // Damaged kept rows are skipped here rather than failing the whole change.
    while (kept_results.next())
        if (result_damage(kept_results).isEmpty()) {
            const DrawResult r = result_of(kept_results);
            kept[r.draw] = r.outcome();
        }
    for (const DrawResult& r : incoming) {
        DrawResult sorted = r;
        // Compared sorted, as results are stored: the same numbers in another order are no change.
        std::sort(sorted.main.begin(), sorted.main.end());
        const auto it = kept.find(r.draw);
        // An incoming result equal to the kept one is skipped; a new or different one replaces it
        // in kept, so later tickets are judged by it.
        if (it != kept.end() && it->second.main == sorted.main && it->second.bonus == sorted.bonus)
            continue;
        kept[r.draw] = sorted.outcome();
        c.results.push_back(sorted);
    }
    // Every ticket whose tier is not the one its draw's result gives: one pass over the tickets.
    while (tickets.next()) {
        if (!ticket_damage(tickets).isEmpty())
            continue;
        const TicketEntry t = ticket_of(tickets);
        const auto it = kept.find(t.draw);
        if (it == kept.end())
            continue;
        const int tier = int(prize_tier(t.numbers, it->second));
        // A ticket is listed only when its stored tier differs from the one its draw's result
        // gives.
        if (t.tier != tier)
            c.tiers.push_back({t.id, tier});
    }
    return c;
}

QString select_results()
{
    return QStringLiteral("SELECT %1 FROM results").arg(QLatin1String(kResultColumns));
}

QString select_tickets()
{
    return QStringLiteral("SELECT %1 FROM tickets").arg(QLatin1String(kTicketColumns));
}

} // namespace

// Reads without a transaction or write lock; both queries are gone before disconnect.
RecordDone RecordDb::read_changes(const std::vector<DrawResult>& results, ResultChanges& changes)
{
    RecordDone done = connect();
    if (!done.ok())
        return done;
    {
        QSqlQuery kept, tickets;
        done = read(kept, select_results());
        if (done.ok())
            done = read(tickets, select_tickets());
        if (done.ok())
            changes = result_changes(kept, tickets, results);
    }
    disconnect();
    return done;
}

RecordResult<int> RecordDb::keep_results(const std::vector<DrawResult>& results)
{
    // Read first: when nothing changes, no write lock is waited for (another program may hold it).
    ResultChanges seen;
    // When nothing would change, no write lock is asked for, and the result is 0 changed tickets;
    // held results for these draws are dropped, since the record already agrees.
    if (const RecordDone read = read_changes(results, seen); !read.ok() || seen.empty()) {
        RecordResult<int> out(read);
        out.value = 0;
        if (out.ok())
            forget_held(results);
        return out;
    }
    // The changes are worked out again inside the lock, since the record may have changed after
    // the first read.
    Transaction change(*this);
    // The count of tickets whose tier changed.
    RecordResult<int> out = change.commit(write_results(change, results));
    if (out.ok())
        forget_held(results);
    return out;
}

int RecordDb::write_results(Transaction& change, const std::vector<DrawResult>& results)
{
    QSqlQuery kept, tickets;
    ResultChanges c;
    // Reads the same two queries as read_changes, now inside the change.
    if (write(change, kept, select_results()) && write(change, tickets, select_tickets()))
        c = result_changes(kept, tickets, results);
    // Both readings are let go before the first write.
    kept.finish();
    tickets.finish();
    QSqlQuery keep;
    for (const DrawResult& r : c.results) {
        const Numbers6& n = r.main;
        // Inserts a new draw or overwrites the numbers of a kept one.
        write(change, keep,
              QStringLiteral("INSERT INTO results (draw, n1, n2, n3, n4, n5, n6, bonus) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                             " ON CONFLICT (draw) DO UPDATE SET n1 = excluded.n1, n2 = excluded.n2,"
                             " n3 = excluded.n3, n4 = excluded.n4, n5 = excluded.n5, n6 = excluded.n6,"
                             " bonus = excluded.bonus"),
              {r.draw, n[0], n[1], n[2], n[3], n[4], n[5], r.bonus});
    }
    set_tiers(change, c.tiers);
    // Counted even if the change later fails; commit reports that failure.
    return int(c.tiers.size());
}

void RecordDb::forget_held(const std::vector<DrawResult>& results)
{
    // The record itself now says what was held in memory for these draws.
    for (const DrawResult& r : results)
        held_.erase(r.draw);
}

RecordResult<QString> RecordDb::check_results(const std::vector<DrawResult>& results)
{
    ResultChanges seen;
    // The value is a note only when the results could not be kept; otherwise it stays empty.
    RecordResult<QString> out(read_changes(results, seen));
    if (out.ok() && seen.empty())
        forget_held(results);
    if (!out.ok() || seen.empty())
        return out;
    const RecordResult<int> kept = keep_results(results);
    // When the record is damaged nothing is held in memory; the error alone is given back.
    if (kept.ok() || damaged_)
        return RecordResult<QString>(kept);
    // The record cannot be changed now: what is read through this object is checked in memory.
    for (const DrawResult& r : seen.results)
        held_[r.draw] = r;
    // The note is the failure's message followed by a line telling that tiers were checked in
    // memory only.
    out.value = kept.error() +
                QStringLiteral(" 抽選結果を記録に残せなかったため、当選はこの表示のために抽選データで確認しました"
                               "（記録は更新されていません）。");
    return out;
}

void RecordDb::set_tiers(Transaction& change, const std::vector<std::pair<qint64, int>>& changes)
{
    // One statement per tier, the ids as a list.
    QSqlQuery q;
    // One UPDATE per tier, the ids put in the statement as digits. 12000 ids of tier 2 make three
    // statements of 5000, 5000 and 2000 ids. A tier outside 0..kPrizeTiers is never written.
    for (int tier = 0; tier <= kPrizeTiers; ++tier) {
        QStringList ids;
        for (const auto& [id, t] : changes)
            if (t == tier)
                ids << QString::number(id);
        for (qsizetype from = 0; from < ids.size(); from += 5000)
            write(change, q,
                  QStringLiteral("UPDATE tickets SET tier = %1 WHERE id IN (%2)")
                      .arg(tier)
                      .arg(ids.mid(from, 5000).join(QLatin1Char(','))));
    }
}

RecordResult<std::vector<DrawResult>> RecordDb::results()
{
    // In draw order, held results merged in.
    RecordResult<std::vector<DrawResult>> out =
        read_rows<DrawResult>(QStringLiteral("SELECT %1 FROM results ORDER BY draw").arg(QLatin1String(kResultColumns)),
                              {}, result_of, result_damage);
    apply_held(out.value);
    return out;
}

RecordResult<std::optional<DrawResult>> RecordDb::result(int draw)
{
    // A held result comes before what the record says.
    if (const auto it = held_.find(draw); it != held_.end()) {
        RecordResult<std::optional<DrawResult>> held;
        held.set_ok();
        held.value = it->second;
        return held;
    }
    return first_row(read_rows<DrawResult>(
        QStringLiteral("SELECT %1 FROM results WHERE draw = ?").arg(QLatin1String(kResultColumns)), {draw}, result_of,
        result_damage));
}

// ---- Prizes ----

RecordDone RecordDb::set_prize(int draw, int tier, qint64 yen)
{
    // Refused before any connection: the same limits as the prizes table and the tier rules.
    if (draw < 1 || draw > kMaxTicketDraw || tier < 1 || tier > 4 || yen < 0 || yen > kMaxPrizeYen) {
        RecordDone refused;
        // prize_tier_error tells what is wrong with the tier; when it has nothing to say, a
        // general refusal is given.
        refused.set_error(prize_tier_error(tier).isEmpty() ? QStringLiteral("賞金を設定できません。")
                                                           : prize_tier_error(tier));
        return refused;
    }
    DrawPrizes p;
    p.draw = draw;
    p.yen[size_t(tier)] = yen;
    // One draw with one tier set; set_prizes skips the empty tiers.
    return set_prizes({p});
}

RecordDone RecordDb::set_prizes(const std::vector<DrawPrizes>& prizes)
{
    Transaction change(*this);
    QSqlQuery q;
    const QString sql = QStringLiteral("INSERT INTO prizes (draw, tier, yen, source) VALUES (?, ?, ?, ?)"
                                       " ON CONFLICT (draw, tier) DO UPDATE SET yen = excluded.yen,"
                                       " source = excluded.source");
    for (const DrawPrizes& p : prizes)
        for (int tier = 1; tier <= 4; ++tier) {
            const std::optional<qint64> yen = p.yen[size_t(tier)];
            // Only tiers 1..4 with an amount in range are written; the others are skipped without
            // error.
            if (yen && *yen >= 0 && *yen <= kMaxPrizeYen)
                write(change, q, sql, {p.draw, tier, *yen, int(PrizeSource::Typed)});
        }
    return change.commit(true);
}

RecordResult<std::vector<DrawPrizes>> RecordDb::prizes()
{
    struct Row {
        int draw, tier;
        qint64 yen;
        int source;
    };
    // The typed amounts, then the published ones of the tiers that have none typed (a tier that
    // nobody won has no amount to pay).
    RecordResult<std::vector<Row>> rows = read_rows<Row>(
        QStringLiteral("SELECT draw, tier, yen, source FROM prizes UNION ALL"
                       " SELECT f.draw, t.tier, CASE t.tier"
                       " WHEN 1 THEN (CASE WHEN f.winners1 = 0 THEN NULL ELSE f.prize1 END)"
                       " WHEN 2 THEN (CASE WHEN f.winners2 = 0 THEN NULL ELSE f.prize2 END)"
                       " WHEN 3 THEN (CASE WHEN f.winners3 = 0 THEN NULL ELSE f.prize3 END)"
                       " ELSE (CASE WHEN f.winners4 = 0 THEN NULL ELSE f.prize4 END) END AS yen, %1"
                       " FROM facts f CROSS JOIN (SELECT 1 AS tier UNION ALL SELECT 2 UNION ALL SELECT 3"
                       " UNION ALL SELECT 4) t WHERE yen IS NOT NULL AND NOT EXISTS (SELECT 1 FROM prizes p"
                       " WHERE p.draw = f.draw AND p.tier = t.tier) ORDER BY 1, 2")
            .arg(int(PrizeSource::Imported)),
        {},
        [](const QSqlQuery& q) {
            // The tier is clamped into 1..4 so it is always a valid index into yen.
            return Row{q.value(0).toInt(), std::clamp(q.value(1).toInt(), 1, 4), q.value(2).toLongLong(),
                       q.value(3).toInt()};
        },
        prize_damage);
    RecordResult<std::vector<DrawPrizes>> out;
    if (!rows.ok()) {
        out.set_error(rows.error());
        return out;
    }
    out.set_ok();
    for (const Row& r : rows.value) {
        // Rows come sorted by draw, so a new DrawPrizes starts whenever the draw changes.
        if (out.value.empty() || out.value.back().draw != r.draw)
            out.value.push_back(DrawPrizes{r.draw, {}, {}, {}});
        out.value.back().yen[size_t(r.tier)] = r.yen;
        // A source outside 0..2 is clamped.
        out.value.back().source[size_t(r.tier)] = PrizeSource(std::clamp(r.source, 0, 2));
    }
    // Marks the tiers nobody won, from facts; its read error replaces the result.
    mark_nobody_won(out);
    return out;
}

void RecordDb::mark_nobody_won(RecordResult<std::vector<DrawPrizes>>& prizes)
{
    struct Row {
        int draw;
        std::array<bool, 6> none;
    };
    // Only draws with at least one tier nobody won, sorted by draw.
    const RecordResult<std::vector<Row>> rows = read_rows<Row>(
        QStringLiteral("SELECT draw, winners1 = 0, winners2 = 0, winners3 = 0, winners4 = 0 FROM facts"
                       " WHERE winners1 = 0 OR winners2 = 0 OR winners3 = 0 OR winners4 = 0 ORDER BY draw"),
        {}, [](const QSqlQuery& q) {
            Row r{q.value(0).toInt(), {}};
            // winners = 0 reads as 1 or 0; a NULL count reads as false, so an unknown count is not
            // taken as nobody won.
            for (int tier = 1; tier <= 4; ++tier)
                r.none[size_t(tier)] = q.value(tier).toBool();
            return r;
        });
    if (!rows.ok()) {
        prizes.set_error(rows.error());
        return;
    }
    // Both lists are in draw order, so the search starts where the last one ended.
    auto at = prizes.value.begin();
    for (const Row& r : rows.value) {
        at = std::lower_bound(at, prizes.value.end(), r.draw,
                              [](const DrawPrizes& p, int draw) { return p.draw < draw; });
        if (at == prizes.value.end() || at->draw != r.draw)
            at = prizes.value.insert(at, DrawPrizes{r.draw, {}, {}, {}});
        for (int tier = 1; tier <= 4; ++tier)
            at->nobody_won[size_t(tier)] = r.none[size_t(tier)] && !at->yen[size_t(tier)];
    }
}

RecordResult<FactsKept> RecordDb::keep_facts(const std::vector<PublishedFacts>& facts, TypedPrizes typed)
{
    Transaction change(*this);
    // Compares typed amounts with the file's, then writes the facts, in one change.
    FactsKept kept = write_imported_facts(change, facts, typed);
    return change.commit(std::move(kept));
}

RecordResult<FactsKept> RecordDb::keep_import(const std::vector<PublishedFacts>& facts,
                                              const std::vector<DrawResult>& results, TypedPrizes typed,
                                              const std::function<bool()>& write_history)
{
    Transaction change(*this);
    FactsKept kept = write_imported_facts(change, facts, typed);
    // Results are written in the same change as the facts, so both are kept or neither.
    write_results(change, results);
    // The history file is written last, inside the open change: if that fails, the record is
    // rolled back too.
    if (change.ok() && write_history && !write_history())
        change.fail(QStringLiteral("抽選データを書き込めなかったため、記録も変えていません。"));
    return change.commit(std::move(kept));
}

namespace {

void sort_unique(std::vector<int>& draws)
{
    // Sorted and without repeats, so a draw with two differing tiers is listed once.
    std::sort(draws.begin(), draws.end());
    draws.erase(std::unique(draws.begin(), draws.end()), draws.end());
}

} // namespace

FactsKept RecordDb::write_imported_facts(Transaction& change, const std::vector<PublishedFacts>& facts,
                                         TypedPrizes typed)
{
    QSqlQuery q;
    std::map<std::pair<int, int>, qint64> typed_yen;
    // All stored amounts; since version 4 these are typed ones, or ones kept before their source
    // was noted.
    if (write(change, q, QStringLiteral("SELECT draw, tier, yen FROM prizes")))
        while (q.next())
            typed_yen[{q.value(0).toInt(), q.value(1).toInt()}] = q.value(2).toLongLong();
    q.finish();
    FactsKept kept;
    for (const PublishedFacts& f : facts) {
        for (int tier = 1; tier <= 4; ++tier) {
            const auto it = typed_yen.find({f.draw, tier});
            // Only a tier with a stored amount can differ from the file.
            if (it == typed_yen.end())
                continue;
            // A tier nobody won pays nothing, whatever amount the file gives it (0 or none).
            const bool nobody_won = f.winners[size_t(tier)] == 0 && it->second != 0;
            const std::optional<qint64> yen = f.prize_yen[size_t(tier)];
            // The file's amount differs from the stored one. For example stored 1000, file with
            // winners and 1200: other amount. Replace deletes the stored row, so prizes() then
            // shows 1200.
            const bool other_amount = !nobody_won && yen && *yen != it->second;
            if (!nobody_won && !other_amount)
                continue;
            (nobody_won ? kept.typed_nobody_won : kept.typed_other_amount).push_back(f.draw);
            // typed_differ holds the draws of both lists.
            kept.typed_differ.push_back(f.draw);
            if (typed == TypedPrizes::Replace)
                write(change, q, QStringLiteral("DELETE FROM prizes WHERE draw = ? AND tier = ?"), {f.draw, tier});
        }
        // Counts facts that carry anything, the same ones write_facts writes.
        kept.draws += has_any(f) ? 1 : 0;
    }
    for (std::vector<int>* draws : {&kept.typed_differ, &kept.typed_other_amount, &kept.typed_nobody_won})
        sort_unique(*draws);
    // fill false: the file's values replace the record's, and its empty fields leave them.
    write_facts(change, facts, false);
    return kept;
}

void RecordDb::write_facts(Transaction& change, const std::vector<PublishedFacts>& facts, bool fill)
{
    QStringList sets;
    // The draw column is left out, as it is the conflict key.
    for (const QString& c : QString::fromLatin1(kFactsColumns).split(QStringLiteral(", ")).mid(1))
        sets << QStringLiteral("%1 = coalesce(excluded.%1, %1)").arg(c);
    const QString sql =
        QStringLiteral("INSERT INTO facts (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (draw) DO %2")
            .arg(QLatin1String(kFactsColumns),
                 fill ? QStringLiteral("NOTHING") : QStringLiteral("UPDATE SET ") + sets.join(QStringLiteral(", ")));
    QSqlQuery q;
    for (const PublishedFacts& f : facts)
        if (has_any(f))
            write(change, q, sql, columns_of(f));
}

RecordResult<std::vector<PublishedFacts>> RecordDb::facts()
{
    return read_rows<PublishedFacts>(
        QStringLiteral("SELECT %1 FROM facts ORDER BY draw").arg(QLatin1String(kFactsColumns)), {}, facts_of);
}

RecordResult<std::vector<RealDraw>> recorded_draws(const QString& data_path)
{
    RecordResult<std::vector<RealDraw>> out;
    out.set_ok();
    const QString record_path = record_file_path(data_path);
    // Without a record file there is nothing to read: an empty, successful result, and no file is
    // created.
    if (record_path.isEmpty() || !QFileInfo::exists(record_path))
        return out;
    RecordDb record(record_path);
    const RecordResult<std::vector<DrawResult>> results = record.results();
    if (!results.ok()) {
        out.set_error(results.error());
        return out;
    }
    for (const DrawResult& r : results.value) {
        RealDraw d;
        d.draw = r.draw;
        d.main = r.main;
        // Sorted again, as add_facts and the export read the draws.
        std::sort(d.main.begin(), d.main.end());
        d.bonus = r.bonus;
        out.value.push_back(d);
    }
    return out;
}

RecordResult<std::vector<RealDraw>> draws_to_export(const DrawHistory& history, const QString& data_path)
{
    RecordResult<std::vector<RealDraw>> out;
    // The draws of the history come first; facts are added only when a record file exists.
    out.value = draws_from_history(history, history.first_draw);
    out.set_ok();
    const QString record_path = record_file_path(data_path);
    if (record_path.isEmpty() || !QFileInfo::exists(record_path))
        return out;
    RecordDb record(record_path);
    const RecordResult<std::vector<PublishedFacts>> facts = record.facts();
    // On a facts error the draws are still returned, without facts, along with the error.
    if (!facts.ok())
        out.set_error(facts.error());
    add_facts(out.value, facts.value);
    return out;
}

void RecordDb::set_shipped_facts(const QString& csv_path)
{
    // Process-wide: every RecordDb seeds from this file on its first open.
    shipped_facts_file = csv_path;
}

void RecordDb::seed_facts(bool every_field)
{
    // A read-only record is never seeded, and a missing or unreadable file is passed over without
    // a note.
    if (shipped_facts_file.isEmpty() || read_only_)
        return;
    QFile file(shipped_facts_file);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One row a draw after the header: counting the lines is enough to tell whether any is missing.
    const QByteArray bytes = file.readAll();
    // Counts newlines less the header's: a header and three rows, each ending in a newline, give
    // 3.
    const qsizetype rows = bytes.count('\n') - 1;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // When only missing draws are wanted and the record already has at least that many, the CSV is
    // not parsed.
    if (!every_field &&
        (!q.exec(QStringLiteral("SELECT count(*) FROM facts")) || !q.next() || q.value(0).toLongLong() >= rows))
        return;
    // The counting query is let go before the change starts.
    q = QSqlQuery();
    const CsvReadResult csv = read_draw_csv(bytes);
    if (!csv.ok())
        return;
    // Runs inside first_open's connection, so the Transaction only adds to the count.
    Transaction change(*this);
    if (!every_field) {
        // Inserts the draws the record lacks; draws already kept are left alone.
        write_facts(change, facts_of_draws(csv.draws), true);
        change.commit(true);
        return;
    }
    // Each fact the record does not know is taken from the shipped file; what it knows stays.
    QStringList sets;
    // The reverse of write_facts: a value already kept wins, and only empty fields take the
    // file's.
    for (const QString& c : QString::fromLatin1(kFactsColumns).split(QStringLiteral(", ")).mid(1))
        sets << QStringLiteral("%1 = coalesce(%1, excluded.%1)").arg(c);
    const QString sql = QStringLiteral("INSERT INTO facts (%1) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"
                                       " ON CONFLICT (draw) DO UPDATE SET %2")
                            .arg(QLatin1String(kFactsColumns), sets.join(QStringLiteral(", ")));
    for (const PublishedFacts& f : facts_of_draws(csv.draws))
        write(change, q, sql, columns_of(f));
    // Failure here is not reported; the record is simply not seeded this time.
    change.commit(true);
}

} // namespace nemu
