#pragma once
// The record (記録): every prediction made, the tickets bought and the prize amounts of the
// draws, kept in an SQLite database (nemuralto.db beside the draw data file). The window and
// nemuralto-cli both use it, at the same time if need be: the database runs in WAL mode, waits
// for a busy writer up to a timeout, and makes every change in one transaction, so a program
// killed while it writes leaves the database as it was before that change.
//
// Tickets and predictions are kept under real draw numbers, so dropping old draws or an import
// that renumbers the history's records never moves them to another draw.

#include <array>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QJsonObject>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>

#include "engine/engine.h"
#include "history/draw_csv.h"
#include "predict/backtest_score.h"
#include "predict/prediction_run.h"

namespace nemu {

inline constexpr char kRecordFileName[] = "nemuralto.db";
// The schema this build writes; older databases are upgraded when opened.
inline constexpr int kRecordSchemaVersion = 2;
inline constexpr int kUnitPriceYen = 200;
inline constexpr qint64 kFifthPrizeYen = 1000;
// Limits of what a player may type.
inline constexpr int kMaxTicketDraw = 9999;
inline constexpr int kMaxTicketUnits = 1000;
inline constexpr qint64 kMaxPrizeYen = 100'000'000'000LL; // 1000億円
// How long a write waits for another program's write before it reports the database busy.
inline constexpr int kRecordBusyTimeoutMs = 5000;

// The record file that belongs to the draw data file `data_path`: beside it. Empty for an empty path.
QString record_file_path(const QString& data_path);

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
};

// Prize amounts per unit of a draw, tiers 1..4 as announced ([0] and [5] unused); 5等 is fixed.
struct DrawPrizes {
    int draw = 0;
    std::array<std::optional<qint64>, 6> yen{};
};

// The prize of one unit of `tier` (1..5) in a draw; nothing when the amount is not known.
std::optional<qint64> prize_of(const DrawPrizes& p, int tier);

// What a prediction stores from the engine: the 120 combinations of combo_table in generation
// order (pages 1..4, positions 1..30) and the total ranking (rank_table row 5).
std::vector<Numbers6> table_combinations(const ComboTable& table);
std::vector<RankedNumber> total_ranking(const RankTable& table);
// The prize amounts that draws read from a results file carry (draws without any are left out).
std::vector<DrawPrizes> prizes_of_draws(const std::vector<RealDraw>& draws);
// The settings as the settings file of nemuralto-cli names them (com_yosou, ..., chk_sw, rows).
QJsonObject settings_json(const PredictionSettings& s);

enum class PredictionDetail { Full, Brief };

class RecordDb {
public:
    explicit RecordDb(QString path);
    ~RecordDb();
    RecordDb(const RecordDb&) = delete;
    RecordDb& operator=(const RecordDb&) = delete;

    // Opens (creating it when missing) and upgrades the database. False with error() when it
    // cannot be opened, read or upgraded; nothing is then changed.
    bool open();
    bool is_open() const { return open_; }
    const QString& path() const { return path_; }
    // The Japanese message of the last failure, naming the file.
    const QString& error() const { return error_; }
    // The last failure was another program holding the database past the busy timeout.
    bool busy() const { return busy_; }
    int schema_version();

    // ---- Predictions ----
    // Stores a run and its first generation; the new prediction's id.
    std::optional<qint64> add_prediction(const PredictionEntry& p, int mode, const std::vector<Numbers6>& combos);
    // Stores a re-combination as the next generation of prediction `prediction_id`; its number.
    std::optional<int> add_generation(qint64 prediction_id, int mode, const std::vector<Numbers6>& combos);
    // Every prediction, newest first; Brief leaves out the settings (the list does not show them).
    std::vector<PredictionEntry> predictions(PredictionDetail detail = PredictionDetail::Full);
    std::vector<GenerationEntry> generations(qint64 prediction_id);
    // The newest generation of every prediction, by prediction id.
    std::vector<GenerationEntry> newest_generations();

    // ---- Tickets ----
    // Adds a ticket (checked against the draw's stored result at once); its id. The ticket must be
    // valid (ticket_error empty).
    std::optional<qint64> add_ticket(const TicketEntry& t);
    // The ticket bought from combination `position` of a generation, made, changed or (units 0)
    // removed. `draw` and `numbers` are the combination's.
    bool set_generation_ticket(qint64 generation_id, int position, int draw, const Numbers6& numbers, int units);
    bool remove_ticket(qint64 id);
    // Tickets of one draw (0: all), by draw then id.
    std::vector<TicketEntry> tickets(int draw = 0);
    std::vector<TicketEntry> generation_tickets(qint64 generation_id);

    // ---- Results and checking ----
    // Keeps the results of the draws that tickets or predictions name and checks every ticket of
    // these draws, in one transaction. Draws not named are skipped. How many tickets changed tier.
    std::optional<int> check_tickets(const std::vector<DrawResult>& results);
    std::vector<DrawResult> results();
    std::optional<DrawResult> result(int draw);

    // ---- Prizes ----
    // Sets the amount per unit of tier 1..4 of a draw; nothing happens for a bad tier or amount.
    bool set_prize(int draw, int tier, qint64 yen);
    // Stores several draws' amounts at once (tiers 1..4 that are known).
    bool set_prizes(const std::vector<DrawPrizes>& prizes);
    std::vector<DrawPrizes> prizes();

private:
    bool fail(const QString& what, bool busy = false);
    // Opens the record and runs one reading query, forward only, with `binds` for its `?`s. False
    // after saying why (fail) when the record cannot be opened or the query fails.
    bool read(QSqlQuery& q, const QString& sql, const QVariantList& binds = {});
    bool begin();
    bool commit();
    void rollback();
    bool upgrade_from(int version);

    QString path_;
    QString connection_;
    bool open_ = false;
    bool busy_ = false;
    QString error_;
};

} // namespace nemu
