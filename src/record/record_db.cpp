#include "record/record_db.h"

#include <algorithm>
#include <atomic>
#include <map>

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace nemu {

namespace {

std::atomic<int> connection_counter{0};

QString now_text()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

QDateTime time_of(const QVariant& v)
{
    QDateTime t = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    t.setTimeSpec(Qt::UTC);
    return t;
}

// Combinations as a blob of one byte per number, six per combination, in generation order.
QByteArray numbers_blob(const std::vector<Numbers6>& combos)
{
    QByteArray out;
    out.reserve(qsizetype(combos.size() * 6));
    for (const Numbers6& c : combos)
        for (int n : c)
            out.append(char(n < 0 || n > 43 ? 0 : n));
    return out;
}

std::vector<Numbers6> combos_of(const QByteArray& blob)
{
    std::vector<Numbers6> out(size_t(blob.size() / 6));
    for (size_t i = 0; i < out.size(); ++i)
        for (size_t s = 0; s < 6; ++s) {
            const int n = static_cast<unsigned char>(blob[qsizetype(i * 6 + s)]);
            out[i][s] = n == 0 ? -1 : n;
        }
    return out;
}

QString ranking_text(const std::vector<RankedNumber>& ranking)
{
    QJsonArray a;
    for (const RankedNumber& r : ranking)
        a.append(QJsonArray{r.number, r.score});
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

std::vector<RankedNumber> ranking_of(const QString& text)
{
    std::vector<RankedNumber> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(text.toUtf8()).array()) {
        const QJsonArray pair = v.toArray();
        out.push_back({pair.at(0).toInt(), pair.at(1).toInt()});
    }
    return out;
}

// The upgrade steps: step[v] takes a database of version v to version v + 1. A new database runs
// them all, so an old database and a new one end with the same tables.
const std::vector<std::vector<const char*>>& upgrade_steps()
{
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
    };
    return steps;
}

bool is_busy(const QSqlError& e)
{
    bool ok = false;
    const int code = e.nativeErrorCode().toInt(&ok);
    return ok && ((code & 0xff) == 5 || (code & 0xff) == 6); // SQLITE_BUSY, SQLITE_LOCKED
}

TicketEntry ticket_of(const QSqlQuery& q)
{
    // id, draw, n1..n6, units, generation_id, position, tier (the time of purchase is kept, not read)
    TicketEntry t;
    t.id = q.value(0).toLongLong();
    t.draw = q.value(1).toInt();
    for (int i = 0; i < 6; ++i)
        t.numbers[size_t(i)] = q.value(2 + i).toInt();
    t.units = q.value(8).toInt();
    t.generation_id = q.value(9).isNull() ? 0 : q.value(9).toLongLong();
    t.position = q.value(10).isNull() ? -1 : q.value(10).toInt();
    if (!q.value(11).isNull())
        t.tier = q.value(11).toInt();
    return t;
}

const char* const kTicketColumns = "id, draw, n1, n2, n3, n4, n5, n6, units, generation_id, position, tier";

} // namespace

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
    for (int p = 1; p <= kNumbers; ++p)
        out.push_back({table[kRankRows][2][p], table[kRankRows][1][p]});
    return out;
}

std::vector<DrawPrizes> prizes_of_draws(const std::vector<RealDraw>& draws)
{
    std::vector<DrawPrizes> out;
    for (const RealDraw& d : draws) {
        DrawPrizes p;
        p.draw = d.draw;
        bool any = false;
        for (int tier = 1; tier <= 4; ++tier) {
            p.yen[size_t(tier)] = d.prize_yen[size_t(tier)];
            any = any || p.yen[size_t(tier)].has_value();
        }
        if (any)
            out.push_back(p);
    }
    return out;
}

QJsonObject settings_json(const PredictionSettings& s)
{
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

QString record_file_path(const QString& data_path)
{
    if (data_path.isEmpty())
        return {};
    return QFileInfo(data_path).absoluteDir().filePath(QLatin1String(kRecordFileName));
}

std::optional<qint64> prize_of(const DrawPrizes& p, int tier)
{
    if (tier == 5)
        return kFifthPrizeYen;
    if (tier < 1 || tier > 4)
        return std::nullopt;
    return p.yen[size_t(tier)];
}

RecordDb::RecordDb(QString path)
    : path_(std::move(path)),
      connection_(QStringLiteral("nemu_record_%1").arg(++connection_counter))
{}

RecordDb::~RecordDb()
{
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        if (db.isValid())
            db.close();
    }
    if (QSqlDatabase::contains(connection_))
        QSqlDatabase::removeDatabase(connection_);
}

bool RecordDb::fail(const QString& what, bool busy)
{
    busy_ = busy;
    if (busy)
        error_ = QStringLiteral(
                     "記録ファイルは他のプログラムが書き込み中です（busy）。しばらくしてからやり直してください。（%1）")
                     .arg(QDir::toNativeSeparators(path_));
    else
        error_ = QStringLiteral("%1（%2）").arg(what, QDir::toNativeSeparators(path_));
    return false;
}

bool RecordDb::read(QSqlQuery& q, const QString& sql, const QVariantList& binds)
{
    if (!open())
        return false;
    q = QSqlQuery(QSqlDatabase::database(connection_, false));
    q.setForwardOnly(true);
    q.prepare(sql);
    for (const QVariant& v : binds)
        q.addBindValue(v);
    if (!q.exec())
        return fail(QStringLiteral("記録ファイルを読み込めません。"), is_busy(q.lastError()));
    return true;
}

bool RecordDb::open()
{
    if (open_) {
        // Every operation starts here: error() tells of this operation only.
        busy_ = false;
        error_.clear();
        return true;
    }
    if (path_.isEmpty())
        return fail(QStringLiteral("記録ファイルの場所がありません。"));
    QSqlDatabase db = QSqlDatabase::contains(connection_)
                          ? QSqlDatabase::database(connection_, false)
                          : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    if (!db.isValid())
        return fail(QStringLiteral("記録ファイルを開けません（SQLiteのドライバがありません）。"));
    db.setDatabaseName(path_);
    db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kRecordBusyTimeoutMs));
    const QString unreadable =
        QStringLiteral("記録ファイルを読み込めません。壊れているか、読み書きできない場所にあります。");
    if (!db.open())
        return fail(unreadable);
    QSqlQuery q(db);
    // The first statement reads the file's header: a file that is no database fails here.
    if (!q.exec(QStringLiteral("PRAGMA journal_mode=WAL")) || !q.next()) {
        const bool busy = is_busy(q.lastError());
        db.close();
        return fail(unreadable, busy);
    }
    q.exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    q.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    open_ = true;
    const int version = schema_version();
    if (version < 0) {
        open_ = false;
        db.close();
        return fail(unreadable);
    }
    if (version > kRecordSchemaVersion) {
        open_ = false;
        db.close();
        return fail(QStringLiteral("記録ファイルはこの版より新しい版のものです。"));
    }
    if (version < kRecordSchemaVersion && !upgrade_from(version)) {
        open_ = false;
        db.close();
        return false;
    }
    // A check that reads every page of the schema: a file damaged past its header fails here.
    if (!q.exec(QStringLiteral("SELECT count(*) FROM tickets")) || !q.next()) {
        open_ = false;
        db.close();
        return fail(unreadable, is_busy(q.lastError()));
    }
    busy_ = false;
    error_.clear();
    return true;
}

int RecordDb::schema_version()
{
    if (!open_)
        return -1;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool RecordDb::begin()
{
    // IMMEDIATE takes the write lock at once, so two writers queue on the busy timeout instead of
    // one of them failing when it turns from reading to writing.
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
    return true;
}

bool RecordDb::commit()
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    if (!q.exec(QStringLiteral("COMMIT"))) {
        const bool busy = is_busy(q.lastError());
        rollback();
        return fail(QStringLiteral("記録ファイルに書き込めません。"), busy);
    }
    busy_ = false;
    return true;
}

void RecordDb::rollback()
{
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.exec(QStringLiteral("ROLLBACK"));
}

bool RecordDb::upgrade_from(int version)
{
    if (!begin())
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    // Another program may have upgraded it while this one waited for the lock.
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next()) {
        rollback();
        return fail(QStringLiteral("記録ファイルを読み込めません。"));
    }
    version = q.value(0).toInt();
    const auto& steps = upgrade_steps();
    for (int v = version; v < kRecordSchemaVersion; ++v) {
        for (const char* sql : steps[size_t(v)]) {
            if (!q.exec(QString::fromUtf8(sql))) {
                const bool busy = is_busy(q.lastError());
                rollback();
                return fail(QStringLiteral("記録ファイルを新しい形式にできません。"), busy);
            }
        }
    }
    if (!q.exec(QStringLiteral("PRAGMA user_version=%1").arg(kRecordSchemaVersion))) {
        rollback();
        return fail(QStringLiteral("記録ファイルを新しい形式にできません。"));
    }
    return commit();
}

// ---- Predictions ----

std::optional<qint64> RecordDb::add_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos)
{
    if (!open() || !begin())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery q(db);
    const QString created = p.created.isValid() ? p.created.toUTC().toString(Qt::ISODateWithMs) : now_text();
    q.prepare(QStringLiteral("INSERT INTO predictions (created, target_draw, first_draw, settings, ranking)"
                             " VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(created);
    q.addBindValue(p.target_draw);
    q.addBindValue(p.first_draw);
    q.addBindValue(QString::fromUtf8(QJsonDocument(p.settings).toJson(QJsonDocument::Compact)));
    q.addBindValue(ranking_text(p.ranking));
    if (!q.exec()) {
        const bool busy = is_busy(q.lastError());
        rollback();
        fail(QStringLiteral("記録ファイルに書き込めません。"), busy);
        return std::nullopt;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    QSqlQuery g(db);
    g.prepare(QStringLiteral("INSERT INTO generations (prediction_id, number, mode, created, combinations)"
                             " VALUES (?, 1, ?, ?, ?)"));
    g.addBindValue(id);
    g.addBindValue(mode);
    g.addBindValue(created);
    g.addBindValue(numbers_blob(combos));
    if (!g.exec()) {
        rollback();
        fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(g.lastError()));
        return std::nullopt;
    }
    if (!commit())
        return std::nullopt;
    return id;
}

std::optional<int> RecordDb::add_generation(qint64 prediction_id, int mode, const std::vector<Numbers6>& combos)
{
    if (!open() || !begin())
        return std::nullopt;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("SELECT coalesce(max(number), 0) + 1 FROM generations WHERE prediction_id = ?"));
    q.addBindValue(prediction_id);
    if (!q.exec() || !q.next()) {
        rollback();
        fail(QStringLiteral("記録ファイルを読み込めません。"), is_busy(q.lastError()));
        return std::nullopt;
    }
    const int number = q.value(0).toInt();
    q.prepare(QStringLiteral("INSERT INTO generations (prediction_id, number, mode, created, combinations)"
                             " VALUES (?, ?, ?, ?, ?)"));
    q.addBindValue(prediction_id);
    q.addBindValue(number);
    q.addBindValue(mode);
    q.addBindValue(now_text());
    q.addBindValue(numbers_blob(combos));
    if (!q.exec()) {
        rollback();
        fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
        return std::nullopt;
    }
    if (!commit())
        return std::nullopt;
    return number;
}

std::vector<PredictionEntry> RecordDb::predictions(PredictionDetail detail)
{
    std::vector<PredictionEntry> out;
    QSqlQuery q;
    if (!read(q, QStringLiteral(
                     "SELECT p.id, p.created, p.target_draw, p.first_draw, p.settings, p.ranking,"
                     " (SELECT count(*) FROM generations g WHERE g.prediction_id = p.id),"
                     " (SELECT g.mode FROM generations g WHERE g.prediction_id = p.id ORDER BY g.number DESC LIMIT 1)"
                     " FROM predictions p ORDER BY p.id DESC")))
        return out;
    while (q.next()) {
        PredictionEntry p;
        p.id = q.value(0).toLongLong();
        p.created = time_of(q.value(1));
        p.target_draw = q.value(2).toInt();
        p.first_draw = q.value(3).toInt();
        if (detail == PredictionDetail::Full)
            p.settings = QJsonDocument::fromJson(q.value(4).toString().toUtf8()).object();
        p.ranking = ranking_of(q.value(5).toString());
        p.generations = q.value(6).toInt();
        p.last_mode = q.value(7).toInt();
        out.push_back(std::move(p));
    }
    return out;
}

std::vector<GenerationEntry> RecordDb::generations(qint64 prediction_id)
{
    std::vector<GenerationEntry> out;
    QSqlQuery q;
    if (!read(q,
              QStringLiteral("SELECT id, number, mode, created, combinations FROM generations"
                             " WHERE prediction_id = ? ORDER BY number"),
              {prediction_id}))
        return out;
    while (q.next()) {
        GenerationEntry g;
        g.id = q.value(0).toLongLong();
        g.prediction_id = prediction_id;
        g.number = q.value(1).toInt();
        g.mode = q.value(2).toInt();
        g.created = time_of(q.value(3));
        g.combinations = combos_of(q.value(4).toByteArray());
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<GenerationEntry> RecordDb::newest_generations()
{
    std::vector<GenerationEntry> out;
    QSqlQuery q;
    if (!read(q, QStringLiteral("SELECT g.id, g.prediction_id, g.number, g.mode, g.created, g.combinations"
                                " FROM generations g JOIN (SELECT prediction_id, max(number) AS n FROM generations"
                                " GROUP BY prediction_id) m ON g.prediction_id = m.prediction_id AND g.number = m.n"
                                " ORDER BY g.prediction_id")))
        return out;
    while (q.next()) {
        GenerationEntry g;
        g.id = q.value(0).toLongLong();
        g.prediction_id = q.value(1).toLongLong();
        g.number = q.value(2).toInt();
        g.mode = q.value(3).toInt();
        // (its time is not read: the list shows the prediction's)
        g.combinations = combos_of(q.value(5).toByteArray());
        out.push_back(std::move(g));
    }
    return out;
}

// ---- Tickets ----

std::optional<qint64> RecordDb::add_ticket(const TicketEntry& t)
{
    if (!open() || !begin())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    Numbers6 numbers = t.numbers;
    std::sort(numbers.begin(), numbers.end());
    std::optional<int> tier;
    QSqlQuery r(db);
    r.prepare(QStringLiteral("SELECT n1, n2, n3, n4, n5, n6, bonus FROM results WHERE draw = ?"));
    r.addBindValue(t.draw);
    if (r.exec() && r.next()) {
        DrawOutcome o;
        for (int i = 0; i < 6; ++i)
            o.main[size_t(i)] = r.value(i).toInt();
        o.bonus = r.value(6).toInt();
        tier = int(prize_tier(numbers, o));
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO tickets (draw, n1, n2, n3, n4, n5, n6, units, generation_id, position,"
                             " created, tier) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    q.addBindValue(t.draw);
    for (int n : numbers)
        q.addBindValue(n);
    q.addBindValue(t.units);
    q.addBindValue(t.generation_id > 0 ? QVariant(t.generation_id) : QVariant(QMetaType(QMetaType::LongLong)));
    q.addBindValue(t.generation_id > 0 ? QVariant(t.position) : QVariant(QMetaType(QMetaType::Int)));
    q.addBindValue(now_text());
    q.addBindValue(tier ? QVariant(*tier) : QVariant(QMetaType(QMetaType::Int)));
    if (!q.exec()) {
        rollback();
        fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
        return std::nullopt;
    }
    const qint64 id = q.lastInsertId().toLongLong();
    if (!commit())
        return std::nullopt;
    return id;
}

bool RecordDb::set_generation_ticket(qint64 generation_id, int position, int draw, const Numbers6& numbers, int units)
{
    if (!open())
        return false;
    if (units > 0) {
        if (!begin())
            return false;
        QSqlQuery q(QSqlDatabase::database(connection_, false));
        q.prepare(QStringLiteral("UPDATE tickets SET units = ? WHERE generation_id = ? AND position = ?"));
        q.addBindValue(units);
        q.addBindValue(generation_id);
        q.addBindValue(position);
        if (!q.exec()) {
            rollback();
            return fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
        }
        const bool updated = q.numRowsAffected() > 0;
        if (!commit())
            return false;
        if (updated)
            return true;
        TicketEntry t;
        t.draw = draw;
        t.numbers = numbers;
        t.units = units;
        t.generation_id = generation_id;
        t.position = position;
        return add_ticket(t).has_value();
    }
    if (!begin())
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("DELETE FROM tickets WHERE generation_id = ? AND position = ?"));
    q.addBindValue(generation_id);
    q.addBindValue(position);
    if (!q.exec()) {
        rollback();
        return fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
    }
    return commit();
}

bool RecordDb::remove_ticket(qint64 id)
{
    if (!open() || !begin())
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("DELETE FROM tickets WHERE id = ?"));
    q.addBindValue(id);
    if (!q.exec()) {
        rollback();
        return fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
    }
    return commit();
}

std::vector<TicketEntry> RecordDb::tickets(int draw)
{
    std::vector<TicketEntry> out;
    QSqlQuery q;
    const bool read_all = draw <= 0;
    if (!read(q,
              QStringLiteral("SELECT %1 FROM tickets%2 ORDER BY draw, id")
                  .arg(QLatin1String(kTicketColumns), read_all ? QString() : QStringLiteral(" WHERE draw = ?")),
              read_all ? QVariantList{} : QVariantList{draw}))
        return out;
    while (q.next())
        out.push_back(ticket_of(q));
    return out;
}

std::vector<TicketEntry> RecordDb::generation_tickets(qint64 generation_id)
{
    std::vector<TicketEntry> out;
    QSqlQuery q;
    if (!read(q,
              QStringLiteral("SELECT %1 FROM tickets WHERE generation_id = ? ORDER BY position")
                  .arg(QLatin1String(kTicketColumns)),
              {generation_id}))
        return out;
    while (q.next())
        out.push_back(ticket_of(q));
    return out;
}

// ---- Results and checking ----

namespace {

// The draws the record cares about, with the result it holds for each.
using NamedResults = std::map<int, std::optional<DrawResult>>;

// Reads the draws of the tickets and predictions, and the results kept for them. False when a
// statement failed; `q` then holds its error.
bool read_named_draws(QSqlQuery& q, NamedResults& named)
{
    if (!q.exec(QStringLiteral("SELECT DISTINCT draw FROM tickets UNION SELECT DISTINCT target_draw FROM predictions")))
        return false;
    while (q.next())
        named[q.value(0).toInt()];
    if (!q.exec(QStringLiteral("SELECT draw, n1, n2, n3, n4, n5, n6, bonus FROM results")))
        return false;
    while (q.next()) {
        const auto it = named.find(q.value(0).toInt());
        if (it == named.end())
            continue;
        DrawResult r;
        r.draw = it->first;
        for (int i = 0; i < 6; ++i)
            r.main[size_t(i)] = q.value(1 + i).toInt();
        r.bonus = q.value(7).toInt();
        it->second = r;
    }
    q.finish();
    return true;
}

// Keeps the results of named draws that the record does not hold as they are. False when a
// statement failed; `keep` then holds its error.
bool keep_results(QSqlQuery& keep, const NamedResults& named, const std::vector<DrawResult>& results)
{
    keep.prepare(
        QStringLiteral("INSERT INTO results (draw, n1, n2, n3, n4, n5, n6, bonus) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (draw) DO UPDATE SET n1 = excluded.n1, n2 = excluded.n2,"
                       " n3 = excluded.n3, n4 = excluded.n4, n5 = excluded.n5, n6 = excluded.n6,"
                       " bonus = excluded.bonus"));
    for (const DrawResult& r : results) {
        const auto it = named.find(r.draw);
        if (it == named.end())
            continue;
        DrawResult sorted = r;
        std::sort(sorted.main.begin(), sorted.main.end());
        if (it->second && it->second->main == sorted.main && it->second->bonus == sorted.bonus)
            continue; // known already
        keep.addBindValue(r.draw);
        for (int n : sorted.main)
            keep.addBindValue(n);
        keep.addBindValue(r.bonus);
        if (!keep.exec())
            return false;
    }
    return true;
}

// Every ticket whose tier is not the one its draw's result gives, with that tier: one pass over
// the tickets, the tier by the prize rules. False when a statement failed; `q` then holds its
// error.
bool find_tier_changes(QSqlQuery& q, const NamedResults& named, const std::vector<DrawResult>& results,
                       std::vector<std::pair<qint64, int>>& changes)
{
    std::map<int, DrawOutcome> outcome;
    for (const DrawResult& r : results)
        if (named.count(r.draw))
            outcome[r.draw] = r.outcome();
    for (const auto& [draw, kept] : named)
        if (kept && !outcome.count(draw))
            outcome[draw] = kept->outcome();
    if (!q.exec(QStringLiteral("SELECT id, draw, n1, n2, n3, n4, n5, n6, tier FROM tickets")))
        return false;
    while (q.next()) {
        const auto it = outcome.find(q.value(1).toInt());
        if (it == outcome.end())
            continue;
        Numbers6 n{};
        for (int i = 0; i < 6; ++i)
            n[size_t(i)] = q.value(2 + i).toInt();
        const int tier = int(prize_tier(n, it->second));
        const QVariant stored = q.value(8);
        if (stored.isNull() || stored.toInt() != tier)
            changes.push_back({q.value(0).toLongLong(), tier});
    }
    q.finish();
    return true;
}

// Sets the changed tiers: one statement per tier, the ids as a list. False when a statement
// failed; `q` then holds its error.
bool set_tiers(QSqlQuery& q, const std::vector<std::pair<qint64, int>>& changes)
{
    for (int tier = 0; tier <= kPrizeTiers; ++tier) {
        QStringList ids;
        for (const auto& [id, t] : changes)
            if (t == tier)
                ids << QString::number(id);
        for (qsizetype from = 0; from < ids.size(); from += 5000) {
            if (!q.exec(QStringLiteral("UPDATE tickets SET tier = %1 WHERE id IN (%2)")
                            .arg(tier)
                            .arg(ids.mid(from, 5000).join(QLatin1Char(',')))))
                return false;
        }
    }
    return true;
}

} // namespace

std::optional<int> RecordDb::check_tickets(const std::vector<DrawResult>& results)
{
    if (!open())
        return std::nullopt;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    if (!begin())
        return std::nullopt;
    const auto failed = [&](const QSqlQuery& which) {
        const bool busy = is_busy(which.lastError());
        rollback();
        fail(QStringLiteral("記録ファイルに書き込めません。"), busy);
        return std::nullopt;
    };
    QSqlQuery q(db);
    q.setForwardOnly(true);
    NamedResults named;
    if (!read_named_draws(q, named))
        return failed(q);
    QSqlQuery keep(db);
    if (!keep_results(keep, named, results))
        return failed(keep);
    std::vector<std::pair<qint64, int>> changes;
    if (!find_tier_changes(q, named, results, changes) || !set_tiers(q, changes))
        return failed(q);
    if (!commit())
        return std::nullopt;
    return int(changes.size());
}

std::vector<DrawResult> RecordDb::results()
{
    std::vector<DrawResult> out;
    QSqlQuery q;
    if (!read(q, QStringLiteral("SELECT draw, n1, n2, n3, n4, n5, n6, bonus FROM results ORDER BY draw")))
        return out;
    while (q.next()) {
        DrawResult r;
        r.draw = q.value(0).toInt();
        for (int i = 0; i < 6; ++i)
            r.main[size_t(i)] = q.value(1 + i).toInt();
        r.bonus = q.value(7).toInt();
        out.push_back(r);
    }
    return out;
}

std::optional<DrawResult> RecordDb::result(int draw)
{
    for (const DrawResult& r : results())
        if (r.draw == draw)
            return r;
    return std::nullopt;
}

// ---- Prizes ----

bool RecordDb::set_prize(int draw, int tier, qint64 yen)
{
    if (draw < 1 || draw > kMaxTicketDraw || tier < 1 || tier > 4 || yen < 0 || yen > kMaxPrizeYen)
        return false;
    DrawPrizes p;
    p.draw = draw;
    p.yen[size_t(tier)] = yen;
    return set_prizes({p});
}

bool RecordDb::set_prizes(const std::vector<DrawPrizes>& prizes)
{
    if (!open() || !begin())
        return false;
    QSqlQuery q(QSqlDatabase::database(connection_, false));
    q.prepare(QStringLiteral("INSERT INTO prizes (draw, tier, yen) VALUES (?, ?, ?)"
                             " ON CONFLICT (draw, tier) DO UPDATE SET yen = excluded.yen"));
    for (const DrawPrizes& p : prizes) {
        for (int tier = 1; tier <= 4; ++tier) {
            const std::optional<qint64> yen = p.yen[size_t(tier)];
            if (!yen || *yen < 0 || *yen > kMaxPrizeYen)
                continue;
            q.addBindValue(p.draw);
            q.addBindValue(tier);
            q.addBindValue(*yen);
            if (!q.exec()) {
                rollback();
                return fail(QStringLiteral("記録ファイルに書き込めません。"), is_busy(q.lastError()));
            }
        }
    }
    return commit();
}

std::vector<DrawPrizes> RecordDb::prizes()
{
    std::vector<DrawPrizes> out;
    QSqlQuery q;
    if (!read(q, QStringLiteral("SELECT draw, tier, yen FROM prizes ORDER BY draw, tier")))
        return out;
    while (q.next()) {
        const int draw = q.value(0).toInt();
        if (out.empty() || out.back().draw != draw)
            out.push_back(DrawPrizes{draw, {}});
        out.back().yen[size_t(std::clamp(q.value(1).toInt(), 1, 4))] = q.value(2).toLongLong();
    }
    return out;
}

} // namespace nemu
