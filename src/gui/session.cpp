#include "gui/session.h"

namespace nemu {

Session::Session(QString data_path, QObject* parent)
    : QObject(parent), engine_(make_engine_tables()), data_path_(std::move(data_path))
{
}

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
    hooks.started = [&] {
        if (started)
            started();
        progress_.show();
        announce_prediction_started();
    };
    hooks.generated = [this](int16_t mode) { announce_generation(mode); };

    prediction_running_ = true;
    const PredictionResult r = nemu::run_prediction(*engine_, history_, settings, progress_, hooks);
    prediction_running_ = false;
    if (r.error != RunError::None)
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

void Session::announce_history_changed(int first_draw, int last_draw)
{
    Q_EMIT historyChanged(first_draw, last_draw);
}

void Session::announce_prediction_started()
{
    Q_EMIT predictionStarted();
}

void Session::announce_generation(int16_t mode)
{
    prediction_.target_draw = engine_->target_draw;
    if (prediction_running_ || prediction_state_ != PredictionState::Made) {
        prediction_.first_draw = history_.first_draw;
        prediction_.target_seen = engine_->target_draw <= history_.draw_count;
    }
    prediction_.mode = mode;
    Q_EMIT combinationsGenerated();
}

void Session::announce_prediction_finished(const std::array<bool, 4>& switches)
{
    prediction_.switches = switches;
    prediction_state_ = PredictionState::Made;
    Q_EMIT predictionFinished();
}

} // namespace nemu
