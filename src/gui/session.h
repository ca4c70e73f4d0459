#pragma once
// What the windows of one run of the program share: the draw history, the engine's tables, the
// draws the online update has read, the engine progress window and the last prediction. Windows
// listen to its signals instead of reaching into each other.

#include <array>
#include <optional>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include "engine/draw_history.h"
#include "engine/engine.h"
#include "gui/progress_window.h"
#include "history/draw_csv.h"
#include "history/file_guard.h"
#include "predict/prediction_run.h"
#include "update/downloaded_draws.h"

namespace nemu {

class Session : public QObject {
    Q_OBJECT
public:
    // Whether this run of the program has made a prediction yet.
    enum class PredictionState { NotYet, Made };

    // What the last prediction's run and the last generation left.
    struct Prediction {
        int target_draw = 0; // the record the engine predicted
        int first_draw = 1; // the history's first real draw number at the run
        std::array<bool, 4> switches{}; // AG1..AG4 took part
        bool switches_known = true; // false: shown from a record that does not say
        int16_t mode = 0; // of the last generation: 0 normal, 1 affinity
        // The predicted draw was already entered when the run ran: the prediction has seen the
        // draw it predicts (the settings window's first target is the last entered draw).
        bool target_seen = false;
        // The settings the run was made with.
        PredictionSettings settings;
        // Shown from the record (show_kept_prediction): the engine's other tables are not its own,
        // so there is nothing to re-combine, report or show as prediction data until a run.
        bool from_record = false;

        // The real number of a record as the history numbered it at the run.
        int real_draw(int record) const { return first_draw + record - 1; }
        // The real number of the predicted draw, as the windows show it.
        int target_draw_number() const { return real_draw(target_draw); }
    };

    // `data_path`: the draw data file that the windows save to and the update rewrites.
    explicit Session(QString data_path, QObject* parent = nullptr);
    ~Session() override;

    DrawHistory& history() { return history_; }
    const DrawHistory& history() const { return history_; }
    EngineTables& engine() { return *engine_; }
    const EngineTables& engine() const { return *engine_; }
    DownloadedDraws& downloaded_draws() { return downloaded_draws_; }
    // The engine progress window, created hidden on the first report.
    GuiProgress& progress() { return progress_; }
    const QString& data_path() const { return data_path_; }
    void set_data_path(const QString& path) { data_path_ = path; }

    PredictionState prediction_state() const { return prediction_state_; }
    const Prediction& prediction() const { return prediction_; }
    // A prediction run is between its start and its end (its waits let other events through).
    bool prediction_running() const { return prediction_running_; }

    // Draws first_draw..last_draw of the history have changed (and the data file with them).
    void announce_history_changed(int first_draw, int last_draw);
    // The whole history has been read again or replaced: historyReplaced (an open entry dialog
    // closes, as its record may hold another draw now), then historyChanged over every record.
    void announce_history_replaced();
    // The draws of a results file were imported; they carry the prize amounts when the file gives them.
    void announce_draws_imported(const std::vector<RealDraw>& draws);

    // ---- The data file as this run read or last wrote it ----
    // Loads data_path() into history(), which changes only when the file reads, and remembers
    // the file as read. LoadResult::Loaded or LoadResult::Damaged, as load_draw_file.
    LoadResult load_history(const std::function<void(int)>& wait = {});
    // A window has written history() to the data file: remembers the file as written.
    void history_written();
    // The data file is still as this run read or last wrote it (or this run never read it).
    bool history_file_unchanged() const;
    // Before a window writes the data file: takes `lock`, which the caller holds until the new
    // file has replaced the old one, and checks the file. False when nothing may be written,
    // the reason shown: another writer keeps the file locked, or another program has changed
    // the file (which is then read again, reload_changed_history).
    bool begin_history_write(DataFileLock& lock, QWidget* parent);
    // When another program has changed the data file since this run read or wrote it: loads it
    // again, tells every window (announce_history_replaced) and says so. Nothing is loaded while a
    // prediction runs. True when the file had changed.
    bool reload_changed_history(QWidget* parent);

    // What enter_draw did.
    enum class EntryWrite { Refused, Written, WriteFailed };
    // Enters draw `draw` (1..999) into the history and the data file, as the entry dialog's save
    // does: begin_history_write (Refused, the reason shown over `parent`, when nothing may be
    // written), then the draw goes into the tables, historyChanged(draw, draw) is announced and
    // the file is written (history_commands' enter_draw). WriteFailed: the tables keep the draw,
    // the previous file stays and nothing is shown.
    EntryWrite enter_draw(int draw, const std::array<int, 6>& numbers, int bonus, QWidget* parent);

    // Runs a prediction with these settings on the history, as the settings window's start does:
    // refused at once while another run is in progress (RunError::None, nothing done). Once its
    // checks pass, `started` is called (the caller hides itself), the progress window shows and
    // predictionStarted, combinationsGenerated and predictionFinished follow in that order; the
    // progress window is closed before the last. A refused run changes nothing and announces
    // nothing.
    PredictionResult run_prediction(const PredictionSettings& settings, const std::function<void()>& started = {});
    // Draws the combinations of the last prediction again in its mode and announces them.
    void recombine();
    // Makes a kept prediction the last prediction: its 120 combinations (generation order) for
    // real draw `target_draw`, made on a history starting at `first_draw` with the analyses
    // `switches` (nothing when the record does not say), so that the main window shows them and
    // 当選確認 checks them; announces keptPredictionShown. Refused (false) while a run is in progress.
    bool show_kept_prediction(int target_draw, int first_draw, int16_t mode, bool target_seen,
                              const std::optional<std::array<bool, 4>>& switches,
                              const std::vector<std::array<int, 6>>& combinations);

    // The steps of a prediction run, in order; tests stand in for a run with them.
    void set_prediction_running(bool running) { prediction_running_ = running; }
    void announce_prediction_started();
    // Combinations were generated for engine().target_draw (a run or a re-combination). A run
    // takes the history's first_draw with it, and whether the target was already entered; a
    // re-combination keeps the run's, so the draw it names stays the one predicted even when the
    // history has moved on since.
    void announce_generation(int16_t mode);
    void announce_prediction_finished(const std::array<bool, 4>& switches);

    // The secondary windows while they are open, by name (see gui/open_window.h).
    QPointer<QWidget>& window_slot(const QString& name) { return windows_[name]; }
    QWidget* window(const QString& name) const { return windows_.value(name); }

Q_SIGNALS:
    void historyReplaced();
    void historyChanged(int firstDraw, int lastDraw);
    void drawsImported(const std::vector<RealDraw>& draws);
    void predictionStarted();
    void combinationsGenerated();
    void predictionFinished();
    void keptPredictionShown();

private:
    DrawHistory history_;
    std::unique_ptr<EngineTables> engine_;
    DownloadedDraws downloaded_draws_{};
    GuiProgress progress_;
    QString data_path_;
    DataFileStamp data_stamp_; // the data file as this run read or last wrote it
    DataFileStamp damaged_seen_; // a changed file that did not read, already reported
    bool reloading_ = false;
    PredictionState prediction_state_ = PredictionState::NotYet;
    Prediction prediction_;
    bool prediction_running_ = false;
    QHash<QString, QPointer<QWidget>> windows_;
};

} // namespace nemu
