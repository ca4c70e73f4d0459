/*
 * Holds the engine tables, the draw history read from the data file and the state of the shown
 * prediction, and emits signals so the windows follow each change. A run goes through
 * run_prediction, which refuses a second start and fills prediction_ through its hooks and
 * announce_generation; show_kept_prediction instead loads a recorded prediction straight into the
 * engine's combination table. Every write to the data file goes through begin_history_write, which
 * takes the lock and compares the file with data_stamp_; a file changed by another program is read
 * again and the write refused. data_stamp_ must follow every load and every write, or the next
 * write takes the file for changed.
 */
#include "gui/session.h"

#include <QDir>

#include "base/messages.h"
#include "gui/dialogs.h"
#include "history/draw_file.h"
#include "history/history_commands.h"
#include "predict/backtest_score.h"

namespace nemu {

Session::Session(QString data_path, QObject* parent)
    : QObject(parent),
      engine_(make_engine_tables()),
      data_path_(std::move(data_path))
{}

Session::~Session()
{
    progress_.close();
}

PredictionResult Session::run_prediction(const PredictionSettings& settings, const std::function<void()>& started)
{
    // The run's waits let events through: a second start meanwhile is ignored.
    if (prediction_running_)
        return {};
    PredictionHooks hooks;
    // The settings are stored only once the run calls this hook, so they are not copied before
    // that point.
    hooks.started = [&] {
        prediction_.settings = settings;
        if (started)
            started();
        progress_.show();
        announce_prediction_started();
    };
    hooks.generated = [this](int16_t mode) { announce_generation(mode); };

    prediction_running_ = true;
    const PredictionResult r = nemu::run_prediction(*engine_, history_, settings, progress_, hooks);
    prediction_running_ = false;
    // A failed run neither closes the progress window nor announces a finish, so prediction_state_
    // keeps its earlier value.
    if (!r.ok())
        return r;
    progress_.close();
    announce_prediction_finished(r.switches);
    return r;
}

void Session::recombine()
{
    const int16_t mode = prediction_.mode;
    generate_combinations(*engine_, mode);
    announce_generation(mode);
}

bool Session::show_kept_prediction(int target_draw, int first_draw, int16_t mode, bool target_seen,
                                   const std::optional<std::array<bool, 4>>& switches,
                                   const std::vector<std::array<int, 6>>& combinations)
{
    if (prediction_running_)
        return false;
    // Page 1, combination 1 takes combinations[0]; slots past the end of the list get -1 in all
    // six numbers.
    for (int page = 1; page <= kComboPages; ++page)
        for (int c = 1; c <= kCombosPerPage; ++c) {
            const size_t i = size_t((page - 1) * kCombosPerPage + c - 1);
            for (int s = 1; s <= 6; ++s)
                engine_->combo_table[page][c][s] =
                    int16_t(i < combinations.size() ? combinations[i][size_t(s - 1)] : -1);
        }
    // Kept relative to the first draw: target 105 with first draw 101 gives 5.
    prediction_.target_draw = target_draw - first_draw + 1;
    prediction_.first_draw = first_draw;
    prediction_.mode = mode;
    prediction_.target_seen = target_seen;
    // Unknown switches become all false, with switches_known telling them apart from real ones.
    prediction_.switches = switches.value_or(std::array<bool, 4>{});
    prediction_.switches_known = switches.has_value();
    prediction_.from_record = true;
    prediction_state_ = PredictionState::Made;
    Q_EMIT keptPredictionShown();
    return true;
}

void Session::announce_history_changed(int first_draw, int last_draw)
{
    Q_EMIT historyChanged(first_draw, last_draw);
}

void Session::announce_history_replaced()
{
    Q_EMIT historyReplaced();
    // A replaced history counts as changed over every draw, 1 to kMaxDraws.
    announce_history_changed(1, kMaxDraws);
}

LoadResult Session::load_history(const std::function<void(int)>& wait)
{
    // Loads into a copy, so a load that fails leaves history_ and data_stamp_ as they were.
    auto fresh = std::make_unique<DrawHistory>(history_);
    DataFileStamp read;
    const LoadResult result = load_draw_file(*fresh, data_path_, wait, &read);
    if (result != LoadResult::Loaded)
        return result;
    history_ = *fresh;
    data_stamp_ = read;
    return result;
}

void Session::history_written()
{
    // Stamped from the encoding of the tables, not by reading the file back.
    data_stamp_ = stamp_of_bytes(encode_draw_file(history_));
}

bool Session::history_file_unchanged() const
{
    return file_still_as_read(data_path_, data_stamp_);
}

// On true the lock is held and the caller must release it; on false it is not held.
bool Session::begin_history_write(DataFileLock& lock, QWidget* parent)
{
    // A folder that cannot be written is left to the write, which then fails as it always did.
    if (lock.acquire() == DataFileLock::Result::kBusy) {
        show_warning(parent, message::data_file_busy());
        return false;
    }
    if (history_file_unchanged())
        return true;
    lock.release();
    // False here means nothing was reloaded (a reload, a run or an unknown stamp, or a file seen
    // before), so this warning is the only one; on true the reload has already warned.
    if (!reload_changed_history(parent))
        show_warning(parent, message::data_file_changed()); // read again once the prediction has ended
    return false;
}

bool Session::reload_changed_history(QWidget* parent)
{
    if (reloading_ || prediction_running_ || !data_stamp_.known)
        return false;
    const DataFileStamp now = stamp_of_file(data_path_);
    // A stamp equal to damaged_seen_ is the same damaged file already reported once.
    if (now == data_stamp_ || now == damaged_seen_)
        return false;
    reloading_ = true;
    const LoadResult result = load_history();
    if (result == LoadResult::Loaded) {
        rebuild_draw_numbers(history_); // as an import leaves them
        announce_history_replaced();
    } else {
        // The tables stay as they were and nothing is written over the file; this file is not
        // reported again.
        damaged_seen_ = now;
    }
    // Said after the reload, so that the window activated again when the message closes finds
    // nothing more to read.
    show_warning(parent, message::data_file_changed());
    if (result != LoadResult::Loaded)
        show_warning(parent, message::damaged_file(), QDir::toNativeSeparators(data_path_));
    reloading_ = false;
    return true;
}

Session::EntryWrite Session::enter_draw(int draw, const std::array<int, 6>& numbers, int bonus, QWidget* parent)
{
    // Only over the file the tables were read from; when another program has written it, it is
    // read again and nothing is saved.
    DataFileLock lock(data_path_);
    if (!begin_history_write(lock, parent))
        return EntryWrite::Refused;
    // The callback announces only the one draw entered.
    const bool written =
        nemu::enter_draw(history_, draw, numbers, bonus, data_path_, [&] { announce_history_changed(draw, draw); });
    lock.release();
    if (!written)
        return EntryWrite::WriteFailed;
    history_written();
    return EntryWrite::Written;
}

void Session::announce_draws_imported(const std::vector<RealDraw>& draws)
{
    Q_EMIT drawsImported(draws);
}

void Session::announce_prediction_started()
{
    Q_EMIT predictionStarted();
}

void Session::announce_generation(int16_t mode)
{
    prediction_.target_draw = engine_->target_draw;
    // While a run is going or before any prediction is made, prediction_ is taken from the current
    // history; after a made or kept prediction, recombine keeps its first draw, target_seen and
    // from_record. target_seen is true when the target draw is already in the history.
    if (prediction_running_ || prediction_state_ != PredictionState::Made) {
        prediction_.from_record = false;
        prediction_.first_draw = history_.first_draw;
        prediction_.target_seen = engine_->target_draw <= history_.draw_count;
    }
    prediction_.mode = mode;
    Q_EMIT combinationsGenerated();
}

void Session::announce_prediction_finished(const std::array<bool, 4>& switches)
{
    // Only a finished run marks its switches as known.
    prediction_.switches = switches;
    prediction_.switches_known = true;
    prediction_state_ = PredictionState::Made;
    Q_EMIT predictionFinished();
}

} // namespace nemu
