#pragma once
// The commands of nemuralto-cli. Each takes the arguments after its name and returns the exit status.

#include <QStringList>

namespace nemu::cli {

int run_predict(const QStringList& args);
int run_backtest(const QStringList& args);
int run_stats(const QStringList& args);
int run_update(const QStringList& args);
int run_import(const QStringList& args);
int run_export(const QStringList& args);
int run_shift(const QStringList& args);
int run_record(const QStringList& args);

} // namespace nemu::cli
