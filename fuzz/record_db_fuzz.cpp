// libFuzzer target for the record's readings on a hand-made database: rows of any values in the
// record's own tables (what another program or a hand edit may leave there), and bytes written
// over the file, must be read by every reading of RecordDb or refused with a message that names
// the file. The readings agree with each other on the rows they share, and where a row's values
// are whole numbers in range they give exactly what it holds, prize amounts included.
//
// The first byte chooses whether bytes are written over the file once the rows are in (then the
// next three give where and how many, and those bytes follow); the rest are rows: a byte for the
// table, then a value for each of its columns, each a tag byte and its bytes (null, a small
// number, a 16-bit or 64-bit number, a real, text, a blob, a number 1..43).

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariant>

#include "record/record_db.h"

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

struct Table {
    const char* name;
    std::vector<const char*> columns;
};
const Table kTables[] = {
    {"predictions", {"id", "created", "target_draw", "first_draw", "settings", "ranking"}},
    {"generations", {"id", "prediction_id", "number", "mode", "created", "combinations"}},
    {"tickets",
     {"id", "draw", "n1", "n2", "n3", "n4", "n5", "n6", "units", "generation_id", "position", "created", "tier"}},
    {"results", {"draw", "n1", "n2", "n3", "n4", "n5", "n6", "bonus"}},
    {"prizes", {"draw", "tier", "yen", "source"}},
    {"facts",
     {"draw", "winners1", "prize1", "winners2", "prize2", "winners3", "prize3", "winners4", "prize4", "winners5",
      "prize5", "carryover", "sales"}},
};
enum TableIndex { kPredictions, kGenerations, kTickets, kResults, kPrizes, kFacts, kTableCount };

// The input, read a byte at a time; zeros past its end.
class Input {
public:
    Input(const uint8_t* data, size_t size)
        : at_(data),
          end_(data + size)
    {}
    bool empty() const { return at_ == end_; }
    uint8_t byte() { return empty() ? 0 : *at_++; }
    QByteArray bytes(size_t n)
    {
        n = std::min(n, size_t(end_ - at_));
        const QByteArray out(reinterpret_cast<const char*>(at_), static_cast<qsizetype>(n));
        at_ += n;
        return out;
    }
    uint64_t number(int bytes)
    {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | byte();
        return v;
    }

private:
    const uint8_t* at_;
    const uint8_t* end_;
};

QVariant value_of(Input& in)
{
    switch (in.byte() % 8) {
    case 0:
        return QVariant(QMetaType(QMetaType::LongLong));
    case 1:
        return qint64(int8_t(in.byte()));
    case 2:
        return qint64(in.number(2));
    case 3:
        return qint64(in.number(8));
    case 4: {
        const uint64_t bits = in.number(8);
        double d = 0;
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    case 5:
        return QString::fromUtf8(in.bytes(in.byte()));
    case 6:
        return in.bytes(in.byte());
    default:
        return qint64(1 + in.byte() % 43);
    }
}

// ---- What the rows hold, as SQLite keeps them ----

using Row = QVariantList;
using Rows = std::vector<Row>;

bool is_whole(const QVariant& v)
{
    return v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int;
}
// A whole number that an int holds.
bool is_int(const QVariant& v)
{
    return is_whole(v) && v.toLongLong() >= INT_MIN && v.toLongLong() <= INT_MAX;
}
std::optional<qint64> whole_or_null(const QVariant& v)
{
    return v.isNull() ? std::nullopt : std::optional<qint64>(v.toLongLong());
}

Rows stored_rows(QSqlDatabase& db, const Table& t)
{
    QStringList columns;
    for (const char* c : t.columns)
        columns << QLatin1String(c);
    QSqlQuery q(db);
    check(q.exec(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), QLatin1String(t.name))));
    Rows out;
    while (q.next()) {
        Row r;
        for (int i = 0; i < int(t.columns.size()); ++i)
            r << q.value(i);
        out.push_back(r);
    }
    return out;
}

// Writes the input's rows into the record at `path` (each that the schema takes); what the
// tables then hold.
std::array<Rows, kTableCount> write_rows(const QString& path, Input& in)
{
    std::array<Rows, kTableCount> stored;
    {
        QSqlDatabase db = QSqlDatabase::contains(QStringLiteral("rows"))
                              ? QSqlDatabase::database(QStringLiteral("rows"), false)
                              : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("rows"));
        db.setDatabaseName(path);
        check(db.open());
        QSqlQuery q(db);
        check(q.exec(QStringLiteral("BEGIN")));
        while (!in.empty()) {
            const Table& t = kTables[in.byte() % kTableCount];
            QStringList columns;
            QStringList marks;
            for (const char* c : t.columns) {
                columns << QLatin1String(c);
                marks << QStringLiteral("?");
            }
            q.prepare(
                QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                    .arg(QLatin1String(t.name), columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
            for (size_t i = 0; i < t.columns.size(); ++i)
                q.addBindValue(value_of(in));
            q.exec(); // a row that the schema refuses is left out
        }
        check(q.exec(QStringLiteral("COMMIT")));
        for (int t = 0; t < kTableCount; ++t)
            stored[size_t(t)] = stored_rows(db, kTables[t]);
        q = QSqlQuery();
        db.close();
    }
    return stored;
}

// Writes bytes of the input over the file (the rest of the input's first bytes say where).
void damage(const QString& path, Input& in)
{
    QFile f(path);
    check(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    const qint64 at = size > 0 ? qint64(in.number(2)) * 16 % size : 0;
    const QByteArray bytes = in.bytes(in.byte());
    check(f.seek(at) && f.write(bytes) == bytes.size());
}

// ---- The readings ----

// A reading either is ok or is refused with a message that names the file.
template <typename T>
bool read_ok(const nemu::RecordResult<T>& r, const QString& path)
{
    if (r.ok())
        return r.error().isEmpty();
    check(!r.error().isEmpty() && r.error().contains(QDir::toNativeSeparators(path)));
    return false;
}

bool same(const nemu::PredictionEntry& a, const nemu::PredictionEntry& b)
{
    auto ranks = [](const nemu::PredictionEntry& p) {
        std::vector<std::pair<int, int>> out;
        for (const nemu::RankedNumber& r : p.ranking)
            out.emplace_back(r.number, r.score);
        return out;
    };
    return a.id == b.id && a.created == b.created && a.target_draw == b.target_draw && a.first_draw == b.first_draw &&
           a.settings == b.settings && ranks(a) == ranks(b) && a.generations == b.generations &&
           a.last_mode == b.last_mode;
}

bool same(const nemu::GenerationEntry& a, const nemu::GenerationEntry& b)
{
    return a.id == b.id && a.prediction_id == b.prediction_id && a.number == b.number && a.mode == b.mode &&
           a.created == b.created && a.combinations == b.combinations;
}

bool same(const nemu::TicketEntry& a, const nemu::TicketEntry& b)
{
    return a.id == b.id && a.draw == b.draw && a.numbers == b.numbers && a.units == b.units &&
           a.generation_id == b.generation_id && a.position == b.position && a.tier == b.tier;
}

bool same(const nemu::DrawPrizes& a, const nemu::DrawPrizes& b)
{
    return a.draw == b.draw && a.yen == b.yen && a.source == b.source && a.nobody_won == b.nobody_won;
}

void check_generation(const nemu::GenerationEntry& g)
{
    for (const nemu::Numbers6& c : g.combinations)
        for (int n : c)
            check(n == -1 || (n >= 1 && n <= 255));
}

// Predictions, whole and brief, one by one, and their generations.
void check_predictions(nemu::RecordDb& db, const QString& path, const Rows* stored)
{
    const auto full = db.predictions(nemu::PredictionDetail::Full);
    const auto brief = db.predictions(nemu::PredictionDetail::Brief);
    if (!read_ok(full, path) || !read_ok(brief, path))
        return;
    check(full.value.size() == brief.value.size());
    if (stored)
        check(full.value.size() == stored->size());
    for (size_t i = 0; i < full.value.size(); ++i) {
        const nemu::PredictionEntry& p = full.value[i];
        nemu::PredictionEntry b = brief.value[i];
        check(b.settings.isEmpty());
        b.settings = p.settings;
        check(same(p, b) && (i == 0 || full.value[i - 1].id > p.id));
        const auto one = db.prediction(p.id);
        if (read_ok(one, path))
            check(one.value && same(*one.value, p));
        const auto generations = db.generations(p.id);
        if (!read_ok(generations, path))
            continue;
        check(int(generations.value.size()) == p.generations);
        check(p.last_mode == (generations.value.empty() ? 0 : generations.value.back().mode));
        for (const nemu::GenerationEntry& g : generations.value)
            check_generation(g);
    }
}

// The newest generation of each prediction is the last of its generations.
void check_newest(nemu::RecordDb& db, const QString& path, const Rows* stored)
{
    const auto newest = db.newest_generations();
    if (!read_ok(newest, path))
        return;
    for (const nemu::GenerationEntry& g : newest.value) {
        check_generation(g);
        if (!stored)
            continue;
        const auto row =
            std::find_if(stored->begin(), stored->end(), [&](const Row& r) { return r[0].toLongLong() == g.id; });
        check(row != stored->end());
        if (!is_whole((*row)[1]))
            continue; // its prediction is named by something else
        const auto all = db.generations(g.prediction_id);
        if (read_ok(all, path))
            check(!all.value.empty() && same(all.value.back(), g));
    }
}

// A ticket row whose values an int holds (or null where the record allows it), as read.
std::optional<nemu::TicketEntry> plain_ticket(const Row& r)
{
    for (int i : {1, 2, 3, 4, 5, 6, 7, 8})
        if (!is_int(r[i]))
            return std::nullopt;
    if (!(r[9].isNull() || is_whole(r[9])) || !(r[10].isNull() || is_int(r[10])) || !(r[12].isNull() || is_int(r[12])))
        return std::nullopt;
    nemu::TicketEntry t;
    t.id = r[0].toLongLong();
    t.draw = r[1].toInt();
    for (int i = 0; i < 6; ++i)
        t.numbers[size_t(i)] = r[2 + i].toInt();
    t.units = r[8].toInt();
    t.generation_id = r[9].isNull() ? 0 : r[9].toLongLong();
    t.position = r[10].isNull() ? -1 : r[10].toInt();
    if (!r[12].isNull())
        t.tier = r[12].toInt();
    return t;
}

// Every ticket, those of each draw and those of each generation.
void check_tickets(nemu::RecordDb& db, const QString& path, const Rows* stored)
{
    const auto all = db.tickets();
    if (!read_ok(all, path) || !stored)
        return;
    check(all.value.size() == stored->size());
    std::map<qint64, nemu::TicketEntry> plain;
    for (const Row& r : *stored)
        if (const auto t = plain_ticket(r))
            plain[t->id] = *t;
    for (const nemu::TicketEntry& t : all.value) {
        const auto it = plain.find(t.id);
        if (it == plain.end())
            continue;
        check(same(t, it->second));
        const auto of_draw = db.tickets(t.draw); // 0 and below: every ticket
        if (read_ok(of_draw, path)) {
            check(std::count_if(of_draw.value.begin(), of_draw.value.end(),
                                [&](const nemu::TicketEntry& o) { return same(o, t); }) == 1);
            check(t.draw <= 0 || std::all_of(of_draw.value.begin(), of_draw.value.end(),
                                             [&](const nemu::TicketEntry& o) { return o.draw == t.draw; }));
        }
        const auto of_generation = db.generation_tickets(t.generation_id);
        if (t.generation_id != 0 && read_ok(of_generation, path))
            check(std::count_if(of_generation.value.begin(), of_generation.value.end(),
                                [&](const nemu::TicketEntry& o) { return same(o, t); }) == 1);
    }
}

// The kept results, all and one by one.
void check_results(nemu::RecordDb& db, const QString& path, const Rows* stored)
{
    const auto all = db.results();
    if (!read_ok(all, path) || !stored)
        return;
    check(all.value.size() == stored->size());
    for (const Row& r : *stored) {
        if (!std::all_of(r.begin(), r.end(), is_int))
            continue;
        const nemu::DrawResult expected{
            r[0].toInt(),
            {r[1].toInt(), r[2].toInt(), r[3].toInt(), r[4].toInt(), r[5].toInt(), r[6].toInt()},
            r[7].toInt()};
        const auto one = db.result(expected.draw);
        if (!read_ok(one, path))
            continue;
        check(one.value && one.value->draw == expected.draw && one.value->main == expected.main &&
              one.value->bonus == expected.bonus);
    }
}

// The published facts, as stored.
void check_facts(nemu::RecordDb& db, const QString& path, const Rows* stored)
{
    const auto facts = db.facts();
    if (!read_ok(facts, path) || !stored)
        return;
    check(facts.value.size() == stored->size());
    if (!std::all_of(stored->begin(), stored->end(), [](const Row& r) { return is_int(r[0]); }))
        return; // a draw past int may be read as another
    std::map<int, const Row*> by_draw;
    for (const Row& r : *stored)
        by_draw[r[0].toInt()] = &r;
    for (const nemu::PublishedFacts& f : facts.value) {
        const auto it = by_draw.find(f.draw);
        if (it == by_draw.end() || !std::all_of(it->second->begin() + 1, it->second->end(),
                                                [](const QVariant& v) { return v.isNull() || is_whole(v); }))
            continue;
        const Row& r = *it->second;
        for (int tier = 1; tier <= 5; ++tier)
            check(f.winners[size_t(tier)] == whole_or_null(r[2 * tier - 1]) &&
                  f.prize_yen[size_t(tier)] == whole_or_null(r[2 * tier]));
        check(f.carryover_yen == whole_or_null(r[11]) && f.sales_yen == whole_or_null(r[12]));
    }
}

// What prizes() must give for these rows: typed amounts first, then the published amounts of the
// tiers that somebody won (or whose winners are unknown), and the tiers that nobody won.
std::vector<nemu::DrawPrizes> expected_prizes(const Rows& typed, const Rows& facts)
{
    std::map<int, nemu::DrawPrizes> out;
    std::set<std::pair<int, int>> typed_tiers;
    auto draw = [&out](int d) -> nemu::DrawPrizes& {
        out[d].draw = d;
        return out[d];
    };
    for (const Row& r : typed) {
        nemu::DrawPrizes& p = draw(r[0].toInt());
        const size_t tier = size_t(r[1].toInt());
        p.yen[tier] = r[2].toLongLong();
        p.source[tier] = nemu::PrizeSource(std::clamp(r[3].toInt(), 0, 2));
        typed_tiers.insert({p.draw, int(tier)});
    }
    for (const Row& r : facts) {
        const int d = r[0].toInt();
        for (int tier = 1; tier <= 4; ++tier) {
            const std::optional<qint64> winners = whole_or_null(r[2 * tier - 1]);
            const std::optional<qint64> prize = whole_or_null(r[2 * tier]);
            if (!typed_tiers.count({d, tier}) && prize && winners != 0) {
                draw(d).yen[size_t(tier)] = prize;
                draw(d).source[size_t(tier)] = nemu::PrizeSource::Imported;
            }
        }
    }
    for (const Row& r : facts)
        for (int tier = 1; tier <= 4; ++tier)
            if (whole_or_null(r[2 * tier - 1]) == 0) {
                nemu::DrawPrizes& p = draw(r[0].toInt());
                for (int t = 1; t <= 4; ++t)
                    p.nobody_won[size_t(t)] = whole_or_null(r[2 * t - 1]) == 0 && !p.yen[size_t(t)];
            }
    std::vector<nemu::DrawPrizes> list;
    for (const auto& [d, p] : out)
        list.push_back(p);
    return list;
}

void check_prizes(nemu::RecordDb& db, const QString& path, const Rows* typed, const Rows* facts)
{
    const auto prizes = db.prizes();
    if (!read_ok(prizes, path))
        return;
    for (const nemu::DrawPrizes& p : prizes.value)
        for (size_t tier = 1; tier <= 4; ++tier)
            check(!(p.nobody_won[tier] && p.yen[tier]));
    if (!typed || !facts)
        return;
    const bool plain =
        std::all_of(typed->begin(), typed->end(),
                    [](const Row& r) { return is_int(r[0]) && is_int(r[1]) && is_whole(r[2]) && is_int(r[3]); }) &&
        std::all_of(facts->begin(), facts->end(), [](const Row& r) {
            return is_int(r[0]) &&
                   std::all_of(r.begin() + 1, r.end(), [](const QVariant& v) { return v.isNull() || is_whole(v); });
        });
    if (!plain)
        return;
    const std::vector<nemu::DrawPrizes> expected = expected_prizes(*typed, *facts);
    check(prizes.value.size() == expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
        check(same(prizes.value[i], expected[i]));
}

// The scratch folder (removed when the run ends) and a new record's file.
struct Scratch {
    Scratch();
    QTemporaryDir dir;
    QString path; // the record
    QByteArray new_record; // the file of a record just made
};

Scratch::Scratch()
    // In memory where the system has a folder for it.
    : dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/nemu-fuzz-XXXXXX")
                                                    : QDir::tempPath() + QStringLiteral("/nemu-fuzz-XXXXXX"))
{
    check(dir.isValid());
    path = dir.filePath(QLatin1String(nemu::kRecordFileName));
    {
        nemu::RecordDb db(path);
        check(db.open().ok());
    }
    QFile f(path);
    check(f.open(QIODevice::ReadOnly));
    new_record = f.readAll();
}

Scratch& scratch()
{
    static int argc = 1;
    static char name[] = "nemu_fuzz_record_db";
    static char* argv[] = {name, nullptr};
    static const QCoreApplication* app = new QCoreApplication(argc, argv);
    static Scratch s;
    (void)app;
    return s;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Scratch& s = scratch();
    for (const char* end : {"", "-wal", "-shm"})
        QFile::remove(s.path + QLatin1String(end));
    {
        QFile f(s.path);
        check(f.open(QIODevice::WriteOnly) && f.write(s.new_record) == s.new_record.size());
    }
    Input in(data, size);
    const bool damaged = in.byte() & 1;
    const Input over = in; // where and what is written over the file
    if (damaged) { // the rows follow
        in.number(2);
        in.bytes(in.byte());
    }
    const std::array<Rows, kTableCount> stored = write_rows(s.path, in);
    if (damaged) {
        Input bytes = over;
        damage(s.path, bytes);
    }

    // Damaged, the rows stand for nothing: only each reading's own promises hold.
    auto rows = [&](TableIndex t) { return damaged ? nullptr : &stored[t]; };
    nemu::RecordDb db(s.path);
    const nemu::RecordDb::Hold hold(db);
    const auto version = db.schema_version();
    if (read_ok(version, s.path))
        check(version.value == nemu::kRecordSchemaVersion);
    check_predictions(db, s.path, rows(kPredictions));
    check_newest(db, s.path, rows(kGenerations));
    check_tickets(db, s.path, rows(kTickets));
    check_results(db, s.path, rows(kResults));
    check_facts(db, s.path, rows(kFacts));
    check_prizes(db, s.path, rows(kPrizes), rows(kFacts));
    return 0;
}
