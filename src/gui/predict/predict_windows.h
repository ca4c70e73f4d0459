#pragma once
// The prediction's windows: the settings window (予想(&S)), the prediction data view (予想ﾃﾞｰﾀ) and
// the backtest (予想の検証).

#include <optional>

#include "predict/prediction_run.h"

class QWidget;

namespace nemu {

class Session;

// Shows the settings window (yosou_set), built with the defaults when it is not open; nothing
// while a prediction runs.
void open_settings_window(Session& session, QWidget* parent);

// Shows the rankings of the last prediction (yosou_data); nothing while a prediction runs.
void open_prediction_data_window(Session& session, QWidget* parent);

// Shows the backtest window (kensho): the last prediction's settings tried on past draws.
void open_backtest_window(Session& session, QWidget* parent);

} // namespace nemu
