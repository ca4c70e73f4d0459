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

void Session::announce_history_changed(int first_draw, int last_draw)
{
    Q_EMIT historyChanged(first_draw, last_draw);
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
