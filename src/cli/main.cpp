// nemuralto-cli: the program's prediction, statistics, online update and draw file commands
// without windows.

#include <QCoreApplication>
#include <QStringList>

#include "cli/commands.h"
#include "history/data_location.h"
#include "record/record_db.h"

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    nemu::RecordDb::set_shipped_facts(nemu::shipped_prizes_path(QCoreApplication::applicationDirPath()));
    return nemu::cli::code(nemu::cli::run_tool(args));
}
