// nemuralto-cli: the program's prediction, statistics, online update and draw file commands
// without windows.

#include <cstdio>

#include <QCoreApplication>
#include <QStringList>

#include "cli/command_line.h"
#include "cli/commands.h"

namespace {

const char* const kUsage =
    "usage: nemuralto-cli COMMAND [OPTIONS]\n"
    "\n"
    "commands:\n"
    "  predict   run a prediction as the settings window does and print it as JSON\n"
    "  backtest  score the predictions for past draws, made from the draws before them, against chance\n"
    "  stats     print the number statistics of every number as JSON\n"
    "  update    download the draw results and update the draw data file\n"
    "  import    import a results CSV file into the draw data file\n"
    "  export    write the entered draws to a CSV file\n"
    "  shift     drop the oldest draws to make room for new ones\n"
    "  record    the record of kept predictions, bought tickets, prize amounts and the account\n"
    "\n"
    "options:\n"
    "  -h, --help   show this help\n"
    "  --version    print the version of the program\n"
    "\n"
    "'nemuralto-cli COMMAND --help' describes the options of a command.\n";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty() || args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")) {
        std::fputs(kUsage, args.isEmpty() ? stderr : stdout);
        return args.isEmpty() ? 2 : 0;
    }
    if (args.first() == QLatin1String("--version")) {
        std::puts(qPrintable(nemu::cli::version_line()));
        return 0;
    }
    const QString command = args.takeFirst();
    if (command == QLatin1String("predict"))
        return nemu::cli::run_predict(args);
    if (command == QLatin1String("backtest"))
        return nemu::cli::run_backtest(args);
    if (command == QLatin1String("stats"))
        return nemu::cli::run_stats(args);
    if (command == QLatin1String("update"))
        return nemu::cli::run_update(args);
    if (command == QLatin1String("import"))
        return nemu::cli::run_import(args);
    if (command == QLatin1String("export"))
        return nemu::cli::run_export(args);
    if (command == QLatin1String("shift"))
        return nemu::cli::run_shift(args);
    if (command == QLatin1String("record"))
        return nemu::cli::run_record(args);
    std::fprintf(stderr, "nemuralto-cli: unknown command '%s'\n\n%s", qPrintable(command), kUsage);
    return 2;
}
