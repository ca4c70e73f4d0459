// nemuralto-cli: the program's prediction, statistics, online update and draw file commands
// without windows.

#include <QCoreApplication>
#include <QStringList>

#include "cli/commands.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return nemu::cli::code(nemu::cli::run_tool(args));
}
