#pragma once
// The command line of one nemuralto-cli command: its options, its help text and its usage errors.
//
// Every command takes --data FILE, -h/--help and --version. An option value may be neither empty
// nor start with "--" (so "--settings --tables" reads as a missing file name), and no command takes
// arguments other than options. A command that asks for it (values_once) refuses an option that
// takes a value given twice ("--draw 10 --draw 11" is refused, not read as 11). A usage error prints "nemuralto-cli COMMAND: what" (in Japanese),
// the synopsis and where the options are described on standard error, and the command exits with
// ExitStatus::Usage.

#include <cstdio>
#include <optional>

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QString>
#include <QStringList>

#include "cli/exit_status.h"
#include "engine/draw_history.h"
#include "history/file_guard.h"

namespace nemu::cli {

// Writes `text` and a line end in UTF-8 (CR LF inside it as LF) and flushes.
void write_line(FILE* out, const QString& text);

// Why the draw data file at `path` did not load: "抽選データのファイルがありません（/full/path）。" when
// it is not there, else "データが破損しています。 (path)".
QString data_file_error(const QString& path);

// Loads the draw data file at `path`; when it is damaged or missing, says so on standard error
// (data_file_error) and returns false. `read`, when given, receives the stamp of the file read.
bool load_history(DrawHistory& history, const QString& path, DataFileStamp* read = nullptr);

// Takes the data file's lock before a command reads what it will write; when another writer
// keeps it, says so on standard error with the lock file's path and returns false. A folder
// that cannot be written is left to the write, which then fails as it always did.
bool lock_data_file(DataFileLock& lock);

// "nemuralto-cli 1.10": what --version prints.
QString version_line();

class CommandLine {
public:
    // `about` follows the synopsis in the help; `details` (the output and the exit statuses) follows
    // the option list.
    CommandLine(QString command, QString about, QString details);

    // Adds an option after --data; it is listed in the synopsis and the help in the order added.
    void add(const QCommandLineOption& option);

    // Refuse an option that takes a value when it is given more than once (otherwise the last
    // value counts).
    void values_once() { once_ = true; }

    // Parses the arguments after the command name. Returns the exit status when the command is done:
    // Done after printing the help or the version, Usage after reporting a usage error.
    std::optional<ExitStatus> parse(const QStringList& args);

    bool is_set(const QCommandLineOption& option) const { return parser_.isSet(option); }
    QString value(const QCommandLineOption& option) const { return parser_.value(option); }

    // --data, or the file history/data_location.h names (an installed tool's user file is made
    // on the first call).
    QString data_path() const;

    // The option's value to be read as a number or a date: full-width digits and signs read as
    // their ASCII forms, as every typed number of the program is read.
    QString number_text(const QCommandLineOption& option) const;

    // The option's integer value from `min` to `max`, `fallback` when not given; nothing after
    // reporting a bad value with the range.
    std::optional<int> int_value(const QCommandLineOption& option, int fallback, int min, int max) const;

    // Report a usage error; both return ExitStatus::Usage. `what` is a Japanese sentence; a bad
    // value is quoted as typed, followed by `hint` (a sentence saying what is allowed) when given.
    ExitStatus usage_error(const QString& what) const;
    ExitStatus bad_value(const QCommandLineOption& option, const QString& hint = {}) const;

    // The value of an option that names a file to write ("" when not given). Nothing, after saying
    // so on standard error, when it leads to one of the program's own files (history/own_files.h)
    // beside the data file `data_path`: the command then writes nothing and ends with Refused.
    std::optional<QString> file_to_write(const QCommandLineOption& option, const QString& data_path) const;

    QString help() const;

private:
    QString synopsis() const;
    QString option_list() const;
    // Reads the failure of QCommandLineParser::parse into this tool's wording.
    QString parse_error(const QStringList& args) const;

    QString command_;
    QString about_;
    QString details_;
    QCommandLineParser parser_;
    QList<QCommandLineOption> options_; // in help order
    QCommandLineOption data_;
    QCommandLineOption help_;
    QCommandLineOption version_;
    bool once_ = false;
};

} // namespace nemu::cli
