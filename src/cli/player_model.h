#pragma once
// What the commands popularity, value and predict --value share: the published facts read from a
// results CSV into the player model's plain records, the fit, and the figures as JSON.

#include <optional>
#include <vector>

#include <QJsonObject>
#include <QString>

#include "history/draw_csv.h"
#include "popularity/combination_value.h"
#include "popularity/fitted_model.h"

namespace nemu::cli {

// Where the published facts are read from without --csv: loto6-prizes.csv beside the data file,
// else the shipped one (published_facts_path).
QString default_facts_path(const QString& data_path);

// Reads the facts from `csv_path` and fits the model; says why on standard error (prefixed with
// "nemuralto-cli COMMAND: ") and returns nothing when the file cannot be read or the fit fails.
std::optional<FittedModel> fit_from_file(const QString& command, const QString& csv_path);

// The model's fit: weights, shares, draws used, the ticket estimate and its check.
QJsonObject model_json(const FittedModel& m);
// The held-out figures of one check.
QJsonObject held_out_json(const HeldOut& h);

// The figures of the next draw (pools, carry-over, cap) and the returns to compare with.
struct ValueBasis {
    ValueContext context;
    ReturnEstimate average;
    ReturnEstimate random;
};
ValueBasis value_basis(const FittedModel& m);
QJsonObject basis_json(const ValueBasis& b);
// The figures of one combination (without the basis).
QJsonObject value_json(const CombinationValue& v);

// For predict --value: the basis and the figures of each combination, in their order; nothing
// after saying why on standard error (as fit_from_file).
std::optional<QJsonObject> combination_values_json(const QString& command, const QString& csv_path,
                                                   const std::vector<Numbers>& combinations);

// The plain words that go with the figures.
QString value_note();

void print_json(const QJsonObject& o);

} // namespace nemu::cli
