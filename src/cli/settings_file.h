#pragma once
// The settings file of nemuralto-cli: a JSON object with the settings window's choices, read by
// the commands that run predictions (predict, backtest).

#include <optional>

#include <QJsonObject>
#include <QString>

#include "predict/prediction_run.h"

namespace nemu::cli {

// Reads the settings object of the file at `path`; on failure prints the reason, naming the
// command ("nemuralto-cli COMMAND: ..."), and returns nothing.
std::optional<QJsonObject> read_settings_file(const QString& command, const QString& path);

// Applies the settings object onto `s`; false (with a message naming the key) on a bad value.
// com_yosou must lie in 0 .. target_items - 1. `rows_given` is set when the object holds rows.
bool apply_settings(const QString& command, const QJsonObject& o, int target_items, PredictionSettings& s,
                    bool& rows_given);

} // namespace nemu::cli
