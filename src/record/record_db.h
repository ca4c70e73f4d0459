#pragma once
// The record (記録): every prediction made, the tickets bought and the prize amounts of the
// draws, kept in an SQLite database (nemuralto.db beside the draw data file). The window and
// nemuralto-cli both use it, at the same time if need be: the database runs in WAL mode, waits
// for a busy writer up to a timeout, and makes every change in one transaction, so a program
// killed while it writes leaves the database as it was before that change.
//
// A connection is held only while one operation (or a Hold) runs, never between them. SQLite
// guards the database with POSIX advisory locks, and a process loses all its POSIX locks on a
// file as soon as any descriptor of that file is closed in it, whoever opened it: a file dialog
// that shows the record's folder reads the files it lists. A connection kept open across such a
// dialog would go on writing without locks while another program checkpoints and deletes the
// WAL beside it, and the two would overwrite each other's changes. Held only for an operation,
// the connection takes its locks afresh every time, and the program's file dialogs run in the
// same thread as the operations (and finish their own work before they close), so no descriptor
// is closed while a lock is held.
//
// Tickets and predictions are kept under real draw numbers, so dropping old draws or an import
// that renumbers the history's records never moves them to another draw.

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QDateTime>
#include <QJsonObject>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include "base/refusal.h"
#include "engine/engine.h"
#include "history/data_location.h"
#include "history/draw_csv.h"
#include "predict/backtest_score.h"
#include "predict/prediction_run.h"

namespace nemu {

// The schema this build writes; older databases are upgraded when opened.
inline constexpr int kRecordSchemaVersion = 6;
inline constexpr int kUnitPriceYen = 200;
// Limits of what a player may type.
inline constexpr int kMaxTicketDraw = 9999;
inline constexpr int kMaxTicketUnits = 1000;
inline constexpr qint64 kMaxPrizeYen = 100'000'000'000LL; // 1000億円
// How long a write waits for another program's write before it reports the database busy.
inline constexpr int kRecordBusyTimeoutMs = 5000;

using Numbers6 = std::array<int, 6>;

// A result as the record keeps it, so that tickets stay checked after the history drops the draw.
struct DrawResult {
    int draw = 0;
    Numbers6 main{};
    int bonus = 0;
    DrawOutcome outcome() const { return DrawOutcome{main, bonus}; }
};

struct RankedNumber {
    int number = 0;
    int score = 0;
};

// One prediction run: what was predicted and how. Its combinations are its generations.
struct PredictionEntry {
    qint64 id = 0;
    QDateTime created; // UTC
    int target_draw = 0; // the real draw predicted
    int first_draw = 1; // the history's first real draw at the run
    QJsonObject settings; // the settings window's choices (the settings file's keys)
    std::vector<RankedNumber> ranking; // the total ranking, best first (43)
    int generations = 0; // how many generations are stored
    int last_mode = 0; // mode of the newest generation
    // The predicted draw was already in the history the run was made from (the settings window's
    // first target, the last entered draw): its result shows what the run had seen, no forecast.
    // Nothing when it is not known (a prediction kept by an older version without its settings).
    std::optional<bool> target_seen;
};

struct GenerationEntry {
    qint64 id = 0;
    qint64 prediction_id = 0;
    int number = 0; // 1 for the run's own, 2.. for each re-combination
    int mode = 0; // 0 normal, 1 affinity
    QDateTime created;
    std::vector<Numbers6> combinations; // 120 in generation order (page 1 position 1 first)
};

// A bought ticket: one line of six numbers for one draw, bought `units` times.
struct TicketEntry {
    qint64 id = 0;
    int draw = 0;
    Numbers6 numbers{}; // ascending
    int units = 1;
    qint64 generation_id = 0; // 0: entered by hand
    int position = -1; // 0..119 in the generation; -1 by hand
    std::optional<int> tier; // 0 no prize, 1..5; nothing until the draw is known
    // Ticked in a kept prediction: whether that prediction had already seen its draw (its win is no
    // forecast). Nothing for a ticket entered by hand, or when the prediction does not say.
    std::optional<bool> target_seen;
};

// Where a stored prize amount came from.
enum class PrizeSource { Unknown = 0, Typed = 1, Imported = 2 }; // Unknown: kept before it was noted

// The published facts of a draw, as a results file gives them beside its numbers: the winning
// units and the prize per unit of 1等..5等 ([0] unused), the carry-over and the sales, each
// unknown until a file gives it.
struct PublishedFacts {
    int draw = 0;
    std::array<std::optional<qint64>, 6> winners{};
    std::array<std::optional<qint64>, 6> prize_yen{};
    std::optional<qint64> carryover_yen;
    std::optional<qint64> sales_yen;
    friend bool operator==(const PublishedFacts&, const PublishedFacts&) = default;
};

// The facts that draws read from a results file carry (draws without any are left out).
std::vector<PublishedFacts> facts_of_draws(const std::vector<RealDraw>& draws);
// Fills in the facts of `facts` (any order) that the draws do not know themselves.
void add_facts(std::vector<RealDraw>& draws, const std::vector<PublishedFacts>& facts);

// What the import does with a typed prize amount that differs from the file's.
enum class TypedPrizes { Keep, Replace };

struct FactsKept {
    int draws = 0; // draws whose facts were stored
    // Draws with a typed amount of 1等..4等 that the file does not agree with (ascending): the
    // union of the two lists below.
    std::vector<int> typed_differ;
    std::vector<int> typed_other_amount; // the file gives another amount for a typed tier
    std::vector<int> typed_nobody_won; // the file says that nobody won a typed tier (0 units)
};

// Draw numbers as a message lists them: "第5回、第7回", the first 20 and "ほか3回".
QString listed_draws(const std::vector<int>& draws);
// What the import says of the draws whose typed amounts differ: kept, or replaced by the file's
// amount, or removed where the file says nobody won. Empty for none.
QString typed_prizes_note(const FactsKept& kept, TypedPrizes typed);

// What keeping results changes in the record: the results that are new or differ from the kept
// ones, and the tickets whose tier changes with them (id, tier).
struct ResultChanges {
    std::vector<DrawResult> results;
    std::vector<std::pair<qint64, int>> tiers;
    bool empty() const { return results.empty() && tiers.empty(); }
};

// Prize amounts per unit of a draw, tiers 1..4 as announced ([0] and [5] unused); 5等 is fixed.
struct DrawPrizes {
    int draw = 0;
    std::array<std::optional<qint64>, 6> yen{};
    std::array<PrizeSource, 6> source{}; // where each known amount came from
    // Tiers without an amount that the published facts say nobody won (該当なし).
    std::array<bool, 6> nobody_won{};
};

// The prize of one unit of `tier` (1..5) in a draw; nothing when the amount is not known.
std::optional<qint64> prize_of(const DrawPrizes& p, int tier);

// What a prediction stores from the engine: the 120 combinations of combo_table in generation
// order (pages 1..4, positions 1..30) and the total ranking (rank_table row 5).
std::vector<Numbers6> table_combinations(const ComboTable& table);
std::vector<RankedNumber> total_ranking(const RankTable& table);
// The results of draws read from a results file or an update, under their real draw numbers.
std::vector<DrawResult> results_of_draws(const std::vector<RealDraw>& draws);
// The settings as the settings file of nemuralto-cli names them (com_yosou, ..., chk_sw, rows).
QJsonObject settings_json(const PredictionSettings& s);

enum class PredictionDetail { Full, Brief };

// What a reading or a change of the record gives back: ok() with its value, or a ready-to-show
// Japanese error() naming the file (the value is then left as it was made).
template <typename T>
struct RecordResult : Refusal {
    T value{};
    explicit operator bool() const { return ok(); }

    RecordResult() = default;
    // Only whether another result was refused, and why.
    template <typename U>
    explicit RecordResult(const RecordResult<U>& other)
    {
        if (other.ok())
            set_ok();
        else
            set_error(other.error());
    }
};
using RecordDone = RecordResult<bool>;

// The stored form of a prediction made on `history` with these settings: the record of the
// window's runs and of `nemuralto-cli predict --record` alike. `target_record` and `first_draw`
// are the run's (the record of the history it predicted and the history's first real draw then).
PredictionEntry stored_prediction(int target_record, int first_draw, const PredictionSettings& settings,
                                  const EngineTables& engine);

class RecordDb {
public:
    explicit RecordDb(QString path);
    ~RecordDb();
    RecordDb(const RecordDb&) = delete;
    RecordDb& operator=(const RecordDb&) = delete;

    // Opens (creating it when missing), upgrades and checks the database, then lets it go again.
    // Every operation below does the same by itself; this only tells early whether it can be used.
    RecordDone open();
    const QString& path() const { return path_; }
    // The folder cannot be written: the record is read, every change is refused.
    bool read_only() const { return read_only_; }
    // What the opening found that the user should know although it went on (an empty file taken
    // as a new record), each once; emptied by the call.
    QStringList take_notes();
    RecordResult<int> schema_version();

    // ---- Predictions ----
    // Stores a run and its first generation; the new prediction's id.
    RecordResult<qint64> add_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos);
    // Stores a re-combination as the next generation of prediction `prediction_id`; its number.
    RecordResult<int> add_generation(qint64 prediction_id, int mode, const std::vector<Numbers6>& combos);
    // Every prediction, newest first; Brief leaves out the settings (the list does not show them).
    RecordResult<std::vector<PredictionEntry>> predictions(PredictionDetail detail = PredictionDetail::Full);
    RecordResult<std::optional<PredictionEntry>> prediction(qint64 id);
    RecordResult<std::vector<GenerationEntry>> generations(qint64 prediction_id);
    // The newest generation of every prediction, by prediction id.
    RecordResult<std::vector<GenerationEntry>> newest_generations();

    // ---- Tickets ----
    // Adds a ticket, checked at once against the draw's kept result; its id. The ticket must be
    // valid (ticket_error empty).
    RecordResult<qint64> add_ticket(const TicketEntry& t);
    // The ticket bought from combination `position` of a generation, made, changed or (units 0)
    // removed. `draw` and `numbers` are the combination's.
    RecordDone set_generation_ticket(qint64 generation_id, int position, int draw, const Numbers6& numbers, int units);
    RecordDone remove_ticket(qint64 id);
    // Tickets of one draw (0: all), by draw then id.
    RecordResult<std::vector<TicketEntry>> tickets(int draw = 0);
    RecordResult<std::vector<TicketEntry>> generation_tickets(qint64 generation_id);

    // ---- Results ----
    // For a reading (the window, nemuralto-cli record): keeps the results as keep_results does
    // when it can. When the record cannot be changed (its folder cannot be written, or another
    // program writes it past the wait), the tickets and results read through this object are
    // checked against them in memory instead, and the value says that the record was not
    // updated (empty when it was). Refused only when the record cannot be read.
    RecordResult<QString> check_results(const std::vector<DrawResult>& results);
    // Keeps the results that have come in (the history's, an import's or an update's draws, also
    // those the history leaves out) and checks every ticket of these draws against them, in one
    // transaction: tickets and predictions are checked whenever results arrive, and a ticket
    // added later is checked when it is added. How many tickets changed tier.
    RecordResult<int> keep_results(const std::vector<DrawResult>& results);
    RecordResult<std::vector<DrawResult>> results();
    RecordResult<std::optional<DrawResult>> result(int draw);

    // ---- Prizes and published facts ----
    // An amount per unit of tier 1..4 is either typed (kept in the prizes table) or published
    // (the draw's facts, from a results file or the shipped one); a typed amount comes first and
    // is never replaced silently. Each amount has one place: replacing a typed amount removes it.

    // Sets the amount per unit of tier 1..4 of a draw, as typed.
    RecordDone set_prize(int draw, int tier, qint64 yen);
    // Stores several draws' typed amounts at once (tiers 1..4 that are known).
    RecordDone set_prizes(const std::vector<DrawPrizes>& prizes);
    // The amounts of every draw that has any: typed ones first, then published ones.
    RecordResult<std::vector<DrawPrizes>> prizes();
    // Stores the facts of a results file in one transaction; a fact the file leaves unknown keeps
    // what was stored. Typed amounts that differ from the file's are named, and kept unless
    // `typed` is Replace.
    RecordResult<FactsKept> keep_facts(const std::vector<PublishedFacts>& facts, TypedPrizes typed = TypedPrizes::Keep);
    // Every draw's stored facts, by draw.
    RecordResult<std::vector<PublishedFacts>> facts();
    // What an import keeps, in one transaction: its facts (as keep_facts) and its results (as
    // keep_results). `write_history`, when given, writes the imported history while the record's
    // write lock is held, after everything else and before the commit; when it returns false,
    // nothing is kept. So the record and the history change together; only a failing commit
    // (after `write_history` returned true) leaves the history written and the record as it was.
    RecordResult<FactsKept> keep_import(const std::vector<PublishedFacts>& facts,
                                        const std::vector<DrawResult>& results, TypedPrizes typed,
                                        const std::function<bool()>& write_history = {});

    // The shipped facts file (the results CSV installed with the program). A record that knows
    // fewer draws' facts than it holds rows fills in the missing ones from it when it is first
    // opened, so that a new installation knows every shipped draw's amounts. Empty: none.
    static void set_shipped_facts(const QString& csv_path);

    // Keeps one connection for the operations made while it lives (several reads that belong
    // together); the connection is let go when it ends.
    class Hold {
    public:
        explicit Hold(RecordDb& db);
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
        // The connection could be made; otherwise the operations fail as they would alone.
        const RecordDone& opened() const { return opened_; }

    private:
        RecordDb& db_;
        RecordDone opened_;
    };

private:
    // Marks the tiers of `prizes` that the published facts say nobody won (adding their draws).
    void mark_nobody_won(RecordResult<std::vector<DrawPrizes>>& prizes);
    class Transaction;
    // Makes the connection (a use count: nested uses share it) and lets it go.
    RecordDone connect();
    void disconnect();
    RecordDone first_open();
    QString message(const QString& what) const;
    // The Japanese message for a failed statement: another program busy past the timeout, a
    // damaged file, or `what`.
    QString fault(const QSqlError& e, const QString& what);
    // Opens the record and runs one reading query, forward only, with `binds` for its `?`s.
    RecordDone read(QSqlQuery& q, const QString& sql, const QVariantList& binds = {});
    // Runs one statement of a change, with `binds` for its `?`s.
    bool write(Transaction& t, QSqlQuery& q, const QString& sql, const QVariantList& binds = {});
    // `why`, when given, says why a row breaks the record's own rules: the reading then fails as
    // damage naming the row.
    template <typename T, typename Decode>
    RecordResult<std::vector<T>> read_rows(const QString& sql, const QVariantList& binds, Decode decode,
                                           QString (*why)(const QSqlQuery&) = nullptr);
    // The version found in the file, or -1 when the upgrade failed.
    int upgrade(Transaction& t);
    // Fills in from the shipped facts file the draws whose facts are not stored (see
    // set_shipped_facts); `every_field` also the facts that stored draws do not know (a record
    // whose facts were made from its imported amounts when it was upgraded).
    void seed_facts(bool every_field);
    // The tickets read, checked against the results held in memory (check_results).
    void apply_held(std::vector<TicketEntry>& tickets) const;
    void apply_held(std::vector<DrawResult>& results) const;
    // Writes the facts; `fill` only adds draws not stored, otherwise known facts replace stored ones.
    void write_facts(Transaction& change, const std::vector<PublishedFacts>& facts, bool fill);
    // keep_facts and keep_results inside a transaction.
    FactsKept write_imported_facts(Transaction& change, const std::vector<PublishedFacts>& facts, TypedPrizes typed);
    int write_results(Transaction& change, const std::vector<DrawResult>& results);
    // Inserts a ticket checked against its draw's kept result; its id (0 when it failed).
    qint64 insert_ticket(Transaction& change, const TicketEntry& t);
    // What keeping `results` would change, read without a write lock.
    RecordDone read_changes(const std::vector<DrawResult>& results, ResultChanges& changes);
    void forget_held(const std::vector<DrawResult>& results);
    void set_tiers(Transaction& change, const std::vector<std::pair<qint64, int>>& changes);

    QString path_;
    QString connection_;
    int uses_ = 0; // operations under way on the connection
    bool checked_ = false; // opened, upgraded and checked once
    bool read_only_ = false;
    bool damaged_ = false; // seen damaged: nothing more is written
    QStringList notes_;
    // Results that the record could not keep, by draw: checked against in memory (check_results).
    std::map<int, DrawResult> held_;
};

// What an export writes: the entered draws of `history` under their real numbers, with the
// winners and prizes that the record beside `data_path` knows. The draws are given also when the
// record cannot be read (error() says why); no record file is made.
RecordResult<std::vector<RealDraw>> draws_to_export(const DrawHistory& history, const QString& data_path);

// The results the record beside `data_path` keeps, as draws, for an import to compare a file
// with (plan_import's `recorded`). None when there is no record (none is made); error() when it
// cannot be read: damaged, of a newer version, or unreadable. An import then writes nothing.
RecordResult<std::vector<RealDraw>> recorded_draws(const QString& data_path);

} // namespace nemu
