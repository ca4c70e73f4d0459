/*
 * Sends the tool's arguments to one command from a fixed table and builds the tool's own usage
 * text. run_tool handles help and version first. It then removes the command name and passes the
 * remaining arguments to the matching command's run function. An unknown name prints an error and
 * the usage on standard error. find_command matches the name exactly against the table, and the
 * usage lists the commands in table order.
 */
#include "cli/commands.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "cli/command_line.h"

namespace nemu::cli {

namespace {

// A name must be typed exactly as written here, since find_command compares case-sensitively. Keep
// names ASCII, because both find_command and usage_text read them as Latin-1; only the summaries
// are read as UTF-8.
constexpr std::array kCommands{
    Command{"predict", "run a prediction as the settings window does and print it as JSON", run_predict},
    Command{"backtest", "score the predictions for past draws, made from the draws before them, against chance",
            run_backtest},
    Command{"stats", "print the number statistics of every number as JSON", run_stats},
    Command{"update", "download the draw results and update the draw data file", run_update},
    Command{"import", "import a results CSV file into the draw data file", run_import},
    Command{"export", "write the entered draws to a CSV file", run_export},
    Command{"shift", "drop the oldest draws to make room for new ones", run_shift},
    Command{"record", "the record of kept predictions, bought tickets, prize amounts and the account", run_record},
    Command{"popularity", "fit the model of how players choose to the published winner counts and print it as JSON",
            run_popularity},
    Command{"value", "what six numbers can expect in the next draw: co-holders, prizes, return, popularity", run_value},
};

} // namespace

std::span<const Command> commands()
{
    return kCommands;
}

const Command* find_command(const QString& name)
{
    for (const Command& c : kCommands)
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QString usage_text()
{
    // The longest name sets the column for the summaries. With "popularity" (10 characters) every
    // name is padded to 12 columns, leaving at least two spaces before its summary.
    qsizetype width = 0;
    for (const Command& c : kCommands)
        width = std::max(width, qsizetype(std::strlen(c.name)));
    QString text = QStringLiteral("usage: nemuralto-cli COMMAND [OPTIONS]\n\ncommands:\n");
    for (const Command& c : kCommands)
        text += QStringLiteral("  ") + QString::fromLatin1(c.name).leftJustified(width + 2) +
                QString::fromUtf8(c.summary) + QLatin1Char('\n');
    return text + QStringLiteral("\n"
                                 "options:\n"
                                 "  -h, --help   show this help\n"
                                 "  --version    print the version of the program\n"
                                 "\n"
                                 "'nemuralto-cli COMMAND --help' describes the options of a command.\n");
}

ExitStatus run_tool(QStringList args)
{
    // Only the first argument is checked, so "predict --help" reaches the command's own parser. No
    // arguments at all is a usage complaint (stderr, Usage); asked-for help goes to stdout and
    // ends with Done.
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(usage_text().toUtf8().constData(), args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? ExitStatus::Usage : ExitStatus::Done;
    }
    if (args.first() == QLatin1String("--version")) {
        std::puts(qPrintable(version_line()));
        return ExitStatus::Done;
    }
    // The name is taken off, so the command sees only its own options.
    const QString name = args.takeFirst();
    if (const Command* command = find_command(name))
        return command->run(args);
    std::fputs(
        QStringLiteral("nemuralto-cli: 不明なコマンドです（%1）。\n\n%2").arg(name, usage_text()).toUtf8().constData(),
        stderr);
    return ExitStatus::Usage;
}

} // namespace nemu::cli
