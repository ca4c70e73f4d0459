/*
 * Stores predictions as they happen. A finished prediction run is kept with its target and first
 * draw, settings, mode and combinations. A combinationsGenerated signal that arrives outside a run
 * is kept as a new generation of the prediction already stored.
 */
#include "app/record_hooks.h"

#include "gui/record/record_store.h"
#include "gui/session.h"

namespace nemu {

void connect_record(Session& session, RecordStore& store)
{
    QObject::connect(&session, &Session::predictionFinished, &store, [&session, &store] {
        const Session::Prediction& made = session.prediction();
        store.keep_prediction(stored_prediction(made.target_draw, made.first_draw, made.settings, session.engine()),
                              made.mode, table_combinations(session.engine().combo_table));
    });
    // A re-combination: the run's own generation comes with predictionFinished.
    QObject::connect(&session, &Session::combinationsGenerated, &store, [&session, &store] {
        if (!session.prediction_running())
            store.keep_generation(session.prediction().mode, table_combinations(session.engine().combo_table));
    });
}

} // namespace nemu
