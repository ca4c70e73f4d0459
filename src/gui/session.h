#pragma once
// What the windows of one run of the program share: the draw history, the engine's tables, the
// draws the online update has read, the engine progress window and the last prediction. Windows
// listen to its signals instead of reaching into each other.

#include <array>
#include <cstdint>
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
#include "update/downloaded_draws.h"

namespace nemu {

class Session : public QObject {
    Q_OBJECT
public:
    // Whether this run of the program has made a prediction yet.
    enum class PredictionState { NotYet, Made };

    // What the last prediction's run and the last generation left.
    struct Prediction {
        int target_draw = 0;            // the record the engine predicted
        int first_draw = 1;             // the history's first real draw number at the run
        std::array<bool, 4> switches{}; // AG1..AG4 took part
        int16_t mode = 0;               // of the last generation: 0 normal, 1 affinity
        // The predicted draw was already entered when the run ran: the prediction has seen the
        // draw it predicts (the settings window's first target is the last entered draw).
        bool target_seen = false;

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
    // The draws of a results file were imported; they carry the prize amounts when the file gives them.
    void announce_draws_imported(const std::vector<RealDraw>& draws);

    // The steps of a prediction run, in order.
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
    void historyChanged(int firstDraw, int lastDraw);
    void drawsImported(const std::vector<RealDraw>& draws);
    void predictionStarted();
    void combinationsGenerated();
    void predictionFinished();

private:
    DrawHistory history_;
    std::unique_ptr<EngineTables> engine_;
    DownloadedDraws downloaded_draws_{};
    GuiProgress progress_;
    QString data_path_;
    PredictionState prediction_state_ = PredictionState::NotYet;
    Prediction prediction_;
    bool prediction_running_ = false;
    QHash<QString, QPointer<QWidget>> windows_;
};

} // namespace nemu
