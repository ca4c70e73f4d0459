#pragma once
// The player model as the windows use it (人気度と期待値, the record's tickets): the published
// facts read from loto6-prizes.csv beside the draw data file, else in the shipped files' folder or
// beside the program, fitted once per file and kept until the file changes.

#include <memory>

#include <QString>

#include "popularity/fitted_model.h"

namespace nemu {

struct LoadedModel {
    QString error; // why there are no figures (Japanese, ready to show); empty when ok
    bool ok() const { return error.isEmpty(); }
    QString path; // the facts file
    FittedModel model;
    ValueContext context; // the next draw's basis; set when ok
};

QString player_facts_path(const QString& data_path);

// The fitted model of the facts that belong to `data_path`. The first call for a file (or after
// it changed) reads and fits it (some tens of milliseconds); later calls return the same model.
std::shared_ptr<const LoadedModel> load_player_model(const QString& data_path);

// Drops the kept fit, so that the next load reads and fits again (the benchmark of a first open).
void forget_player_model();

} // namespace nemu
