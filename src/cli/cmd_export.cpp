// nemuralto-cli export: the entered draws as a results CSV file, as the File menu's export does.

#include <cstdio>
#include <optional>

#include "base/messages.h"
#include "cli/command_line.h"
#include "cli/commands.h"
#include "history/history_commands.h"
#include "history/own_files.h"
#include "record/record_db.h"

namespace nemu::cli {

namespace {

// Help text for this command, handed to CommandLine with kDetails below; the three printed keys it
// lists are the lines run_export writes at its end.
const char* const kAbout =
    "Writes the entered draws of the draw data file to a CSV file, as ﾌｧｲﾙ → CSVファイルへの\n"
    "書き出し... does: the header draw,date,n1,n2,n3,n4,n5,n6,bonus, then one row per draw with\n"
    "its real draw number, the main numbers ascending and the bonus, and an empty date column\n"
    "(the data file holds no dates); UTF-8 without byte-order mark, CR LF line ends. A file\n"
    "already there is replaced, but never the draw data file itself. The winners and prizes that\n"
    "the record knows follow (winners1,prize1,...,winners5,prize5,carryover,sales). Importing\n"
    "the file again, here or elsewhere, gives the same history and facts.\n"
    "\n"
    "Prints, when the file was written:\n"
    "  exported draws: N    the rows written (the entered draws)\n"
    "  first_draw: N        the real number of the first row's draw\n"
    "  last_draw: N         the real number of the last row's draw\n";

const char* const kDetails =
    "exit status: 0 written; 1 damaged or missing data file, or the CSV file could not be\n"
    "             written (a file already there is kept); 2 wrong usage, or the CSV file is one of\n"
    "             the program's own files (the data file, the record, the published facts, a lock\n"
    "             file, the program; by any name or link): nothing is written\n";

} // namespace

// Checks the options, refuses an output path that is one of the program's own files, loads the
// history, then writes the CSV built from draws_to_export and prints three counts.
ExitStatus run_export(const QStringList& args)
{
    CommandLine cl(QStringLiteral("export"), QString::fromUtf8(kAbout), QString::fromUtf8(kDetails));
    const QCommandLineOption csv_option(QStringLiteral("csv"), QStringLiteral("the CSV file to write (required)"),
                                        QStringLiteral("FILE"));
    cl.add(csv_option);
    if (const std::optional<ExitStatus> done = cl.parse(args))
        return *done;
    if (!cl.is_set(csv_option))
        return cl.usage_error(QStringLiteral("--csv を指定してください。"));

    const QString data_path = cl.data_path();
    // An empty optional means the path was refused. The check comes before the data file is read,
    // so a refused run reads and writes nothing. Passing data_path lets the check compare the path
    // against the data file.
    const std::optional<QString> csv_path = cl.file_to_write(csv_option, data_path);
    if (!csv_path)
        return ExitStatus::Refused;
    DrawHistory history;
    if (!load_history(history, data_path))
        return ExitStatus::DamagedData;
    // A failure here is only reported on stderr: the CSV is still written from draws.value.
    const RecordResult<std::vector<RealDraw>> draws = draws_to_export(history, data_path);
    if (!draws.ok())
        write_line(stderr, QStringLiteral("nemuralto-cli export: %1").arg(draws.error()));
    if (const Refusal written = write_chosen_file(*csv_path, encode_draw_csv(draws.value), data_path); !written.ok()) {
        write_line(stderr, QStringLiteral("%1 (%2)").arg(written.error(), *csv_path));
        return ExitStatus::NotWritten;
    }
    // The counts come from the loaded history. last_draw turns the last record number into its
    // real draw, so a history whose record 1 is draw 2001, with 100 records, prints last_draw
    // 2100.
    write_line(stdout, QStringLiteral("exported draws: %1").arg(history.draw_count));
    write_line(stdout, QStringLiteral("first_draw: %1").arg(history.first_draw));
    write_line(stdout, QStringLiteral("last_draw: %1").arg(history.real_draw(history.draw_count)));
    return ExitStatus::Done;
}

} // namespace nemu::cli
