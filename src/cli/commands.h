#pragma once
// The commands of nemuralto-cli. Each takes the arguments after its name and returns the exit
// status; the table lists them in the order the usage shows them.

#include <span>

#include <QString>
#include <QStringList>

#include "cli/exit_status.h"

namespace nemu::cli {

ExitStatus run_predict(const QStringList& args);
ExitStatus run_backtest(const QStringList& args);
ExitStatus run_stats(const QStringList& args);
ExitStatus run_update(const QStringList& args);
ExitStatus run_import(const QStringList& args);
ExitStatus run_export(const QStringList& args);
ExitStatus run_shift(const QStringList& args);
ExitStatus run_record(const QStringList& args);
ExitStatus run_popularity(const QStringList& args);
ExitStatus run_value(const QStringList& args);

struct Command {
    const char* name;
    const char* summary; // one line in the usage
    ExitStatus (*run)(const QStringList& args);
};

std::span<const Command> commands();

// The command named `name`, or nullptr.
const Command* find_command(const QString& name);

// The tool's usage: the commands of the table with their summaries, then the tool's own options.
QString usage_text();

// Runs the tool on the arguments after the program name: the usage, the version or a command.
ExitStatus run_tool(QStringList args);

} // namespace nemu::cli
