#include "app/record_hooks.h"

#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include "gui/predict/predict_windows.h"
#include "gui/record/record_store.h"
#include "gui/session.h"
#include "record/account.h"

namespace nemu {

void connect_record(Session& session, RecordStore& store, QWidget* parent)
{
    // The settings of the run: read when it starts, from the settings window that started it.
    auto settings = std::make_shared<std::optional<PredictionSettings>>();
    QObject::connect(&session, &Session::predictionStarted, &store,
                     [&session, settings] { *settings = current_prediction_settings(session); });
    QObject::connect(&session, &Session::predictionFinished, &store, [&session, &store, parent, settings] {
        const Session::Prediction& made = session.prediction();
        PredictionEntry p;
        p.target_draw = made.target_draw_number();
        p.first_draw = made.first_draw;
        if (*settings)
            p.settings = settings_json(**settings);
        p.ranking = total_ranking(session.engine().rank_table);
        store.keep_prediction(p, made.mode, table_combinations(session.engine().combo_table), parent);
        // A prediction for a draw already entered has its result at once.
        store.check_tickets(history_results(session.history()), parent);
    });
    // A re-combination: the run's own generation comes with predictionFinished.
    QObject::connect(&session, &Session::combinationsGenerated, &store, [&session, &store, parent] {
        if (!session.prediction_running())
            store.keep_generation(session.prediction().mode, table_combinations(session.engine().combo_table), parent);
    });
    // Whatever changed the history, the record keeps results under real draw numbers.
    QObject::connect(&session, &Session::historyChanged, &store,
                     [&session, &store, parent] { store.check_tickets(history_results(session.history()), parent); });
    QObject::connect(&session, &Session::drawsImported, &store, [&store, parent](const std::vector<RealDraw>& draws) {
        store.keep_prizes(prizes_of_draws(draws), parent);
    });
}

} // namespace nemu
