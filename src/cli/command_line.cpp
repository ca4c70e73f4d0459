/*
 * Shared command-line handling for the nemuralto-cli commands. CommandLine wraps
 * QCommandLineParser with built-in --help, --version and --data plus each command's own options.
 * It turns parser failures, empty or "--" values, repeated values and stray arguments into
 * Japanese usage messages, and builds the help text. A command constructs it, adds its options,
 * calls parse, ends with any status parse returns, and only then reads values. Free helpers write
 * UTF-8 lines, load the history, describe data file errors and take the file lock, printing their
 * own messages.
 */
#include "cli/command_line.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include "base/config.h"
#include "base/messages.h"
#include "history/data_location.h"
#include "history/draw_file.h"
#include "history/own_files.h"

namespace nemu::cli {

namespace {

// A synopsis line is wrapped before it would exceed this many characters.
constexpr qsizetype kLineWidth = 100;

// Example: "h" becomes "-h" and "data" becomes "--data".
QString dashed(const QString& name)
{
    return (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
}

// The name used in messages and the synopsis: the long one.
QString long_name(const QCommandLineOption& o)
{
    // Takes the last of the option's names, so the help option, named {"h","help"}, appears as
    // "--help".
    return dashed(o.names().constLast());
}

QString needs_value(const QCommandLineOption& o)
{
    // A FILE value name asks for a file name; any other value name asks for a value.
    return QStringLiteral("%1 には%2を指定してください。")
        .arg(long_name(o),
             o.valueName() == QLatin1String("FILE") ? QStringLiteral("ファイル名") : QStringLiteral("値"));
}

// The option named by an argument "--name=value" or "--name", or nothing.
const QCommandLineOption* named_option(const QList<QCommandLineOption>& options, const QString& arg)
{
    // Keeps the text before the first '=', so "--data=x" and "--data" both match data.
    const QString name = arg.section(QLatin1Char('='), 0, 0);
    for (const QCommandLineOption& o : options)
        for (const QString& n : o.names())
            if (name == dashed(n))
                return &o;
    return nullptr;
}

void print(FILE* out, const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
    // Flushing after each write keeps stdout and stderr lines in the order they were produced.
    std::fflush(out);
}

// Where this copy of the tool looks without --data; nothing is made to say it.
QString default_data_line()
{
    // Uses MakeUserFile::No, so printing the help never creates the user's copy.
    const DataLocation where =
        locate_draw_data(QCoreApplication::applicationDirPath(), user_data_folder(), MakeUserFile::No);
    if (!where.in_user_folder)
        return QStringLiteral("without --data: %1 (beside the program)\n").arg(where.data_path);
    return QStringLiteral("without --data: %1 (your data folder; made from %2 the first time)\n")
        .arg(where.data_path, where.shipped_path);
}

} // namespace

void write_line(FILE* out, const QString& text)
{
    QString t = text;
    // CRLF line ends inside a message become plain LF before the trailing newline is added.
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    print(out, t + QLatin1Char('\n'));
}

bool load_history(DrawHistory& history, const QString& path, DataFileStamp* read)
{
    // Any result other than Loaded prints data_file_error and returns false.
    if (load_draw_file(history, path, {}, read) == LoadResult::Loaded)
        return true;
    write_line(stderr, data_file_error(path));
    return false;
}

QString data_file_error(const QString& path)
{
    // A missing file is named by its absolute native path; any other failure uses the damaged
    // message with the path as given.
    if (!QFileInfo::exists(path))
        return QStringLiteral("抽選データのファイルがありません（%1）。")
            .arg(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
    return QStringLiteral("%1 (%2)").arg(message::damaged_file(), path);
}

bool lock_data_file(DataFileLock& lock)
{
    // Only kBusy is treated as failure here; every other result of acquire returns true.
    if (lock.acquire() != DataFileLock::Result::kBusy)
        return true;
    write_line(stderr, QStringLiteral("%1 (%2)").arg(message::data_file_busy(), lock.lock_path()));
    return false;
}

QString version_line()
{
    return QStringLiteral("nemuralto-cli ") + QString::fromLatin1(config::kVersion);
}

// data_ goes through add, so it appears in options_, the synopsis and the value checks. help_ and
// version_ are registered with the parser only, and the help and error code appends them
// separately.
CommandLine::CommandLine(QString command, QString about, QString details)
    : command_(std::move(command)),
      about_(std::move(about)),
      details_(std::move(details)),
      data_(QStringLiteral("data"), QStringLiteral("the draw data file (default: see 'without --data' below)"),
            QStringLiteral("FILE")),
      help_({QStringLiteral("h"), QStringLiteral("help")}, QStringLiteral("show this help")),
      version_(QStringLiteral("version"), QStringLiteral("print the version of the program"))
{
    parser_.addOption(help_);
    parser_.addOption(version_);
    add(data_);
}

void CommandLine::add(const QCommandLineOption& option)
{
    parser_.addOption(option);
    options_.append(option);
}

std::optional<ExitStatus> CommandLine::parse(const QStringList& args)
{
    // QCommandLineParser treats the first element as the program name, so the name is prepended.
    if (!parser_.parse(QStringList{QStringLiteral("nemuralto-cli")} + args))
        return usage_error(parse_error(args));
    // --help takes precedence over --version, and both end the command with Done.
    if (parser_.isSet(help_)) {
        print(stdout, help());
        return ExitStatus::Done;
    }
    if (parser_.isSet(version_)) {
        print(stdout, version_line() + QLatin1Char('\n'));
        return ExitStatus::Done;
    }
    for (const QCommandLineOption& o : options_) {
        if (o.valueName().isEmpty())
            continue;
        const QStringList values = parser_.values(o);
        for (const QString& v : values) {
            // Example: in "--data --tables", the parser takes "--tables" as the value of --data,
            // which is refused here; "--data=" is refused too.
            if (v.isEmpty() || v.startsWith(QLatin1String("--")))
                return usage_error(needs_value(o));
        }
        // A second value is refused rather than one of them chosen.
        if (once_ && values.size() > 1)
            return usage_error(QStringLiteral("%1 が%2回指定されています（%3）。1回だけ指定してください。")
                                   .arg(long_name(o))
                                   .arg(values.size())
                                   .arg(values.join(QStringLiteral("、"))));
    }
    // No command takes plain arguments, so the first one is reported.
    if (const QStringList extra = parser_.positionalArguments(); !extra.isEmpty())
        return usage_error(QStringLiteral("オプションではない引数は指定できません（%1）。").arg(extra.first()));
    return std::nullopt;
}

QString CommandLine::parse_error(const QStringList& args) const
{
    // Unknown options are checked first; otherwise the missing-value case, then the
    // value-on-a-flag case, and finally the parser's own text.
    if (const QStringList unknown = parser_.unknownOptionNames(); !unknown.isEmpty())
        return QStringLiteral("不明なオプションです（%1）。").arg(dashed(unknown.first()));
    QList<QCommandLineOption> all = options_;
    all << help_ << version_;
    // The other failure of an option without "=VALUE": one that needs a value ends the line.
    if (!args.isEmpty() && !args.last().contains(QLatin1Char('=')))
        if (const QCommandLineOption* o = named_option(all, args.last()); o && !o->valueName().isEmpty())
            return needs_value(*o);
    // A value given to an option that takes none: "--tables=1".
    for (const QString& arg : args) {
        // Everything after "--" is a plain argument, not an option.
        if (arg == QLatin1String("--"))
            break;
        const QCommandLineOption* o = named_option(all, arg);
        if (o && o->valueName().isEmpty() && arg.contains(QLatin1Char('=')))
            return QStringLiteral("%1 には値を指定できません（%2）。")
                .arg(long_name(*o), arg.section(QLatin1Char('='), 1));
    }
    return parser_.errorText();
}

QString CommandLine::data_path() const
{
    // With --data given, the path is returned as typed and nothing is looked up.
    if (parser_.isSet(data_))
        return parser_.value(data_);
    // An installed tool makes the user's copy of the shipped history on first use; when it cannot,
    // it says so and reads the shipped history, which it cannot save over.
    const DataLocation where = locate_draw_data(QCoreApplication::applicationDirPath(), user_data_folder());
    // A location error is printed on each call, and the path returned is still used.
    if (!where.error.isEmpty())
        print(stderr, QStringLiteral("nemuralto-cli %1: %2 (%3)\n").arg(command_, where.error, where.error_path));
    return where.data_path;
}

QString CommandLine::number_text(const QCommandLineOption& option) const
{
    // NFKC turns full-width digits and punctuation into ASCII, e.g. "１２" into "12".
    return parser_.value(option).normalized(QString::NormalizationForm_KC);
}

std::optional<int> CommandLine::int_value(const QCommandLineOption& option, int fallback, int min, int max) const
{
    // An absent option returns the fallback without a range check.
    if (!parser_.isSet(option))
        return fallback;
    bool ok = false;
    const int v = number_text(option).toInt(&ok);
    // Example: "--drop 0" with min 1 prints a message giving the range 1 to max, and returns
    // nothing, so callers only return Usage.
    if (!ok || v < min || v > max) {
        usage_error(QStringLiteral("%1 の値が正しくありません（%2）。%3から%4までで指定してください。")
                        .arg(long_name(option), parser_.value(option))
                        .arg(min)
                        .arg(max));
        return std::nullopt;
    }
    return v;
}

ExitStatus CommandLine::usage_error(const QString& what) const
{
    // The message is followed by the synopsis and a pointer to the command's --help; the status is
    // always Usage.
    print(stderr, QStringLiteral("nemuralto-cli %1: %2\n%3オプションの説明: nemuralto-cli %1 --help\n")
                      .arg(command_, what, synopsis()));
    return ExitStatus::Usage;
}

ExitStatus CommandLine::bad_value(const QCommandLineOption& option, const QString& hint) const
{
    // The same message as int_value's, with the caller's hint in place of the range.
    return usage_error(
        QStringLiteral("%1 の値が正しくありません（%2）。").arg(long_name(option), parser_.value(option)) + hint);
}

std::optional<QString> CommandLine::file_to_write(const QCommandLineOption& option, const QString& data_path) const
{
    const QString path = parser_.value(option);
    // An unset option yields an empty path, which is returned as is.
    if (path.isEmpty())
        return path;
    // A path that is one of the program's own files is refused with a message, and nothing is
    // returned.
    if (const std::optional<OwnFile> own = own_file_at(path, data_path)) {
        write_line(stderr, QStringLiteral("nemuralto-cli %1: %2 (%3)").arg(command_, own_file_refusal(*own), path));
        return std::nullopt;
    }
    return path;
}

QString CommandLine::help() const
{
    // The order is synopsis, about text, options, default data location, then details.
    return synopsis() + QLatin1Char('\n') + about_ + QStringLiteral("\noptions:\n") + option_list() +
           QLatin1Char('\n') + default_data_line() + QLatin1Char('\n') + details_;
}

// "usage: nemuralto-cli COMMAND [--data FILE] [--tables] ...", wrapped under the first option.
QString CommandLine::synopsis() const
{
    const QString head = QStringLiteral("usage: nemuralto-cli %1").arg(command_);
    QString text = head;
    qsizetype line_start = 0;
    for (const QCommandLineOption& o : options_) {
        QString item = long_name(o);
        if (!o.valueName().isEmpty())
            item += QLatin1Char(' ') + o.valueName();
        item = QStringLiteral(" [%1]").arg(item);
        // A continuation line starts with spaces as wide as head, so options line up under the
        // first one. Example: head "usage: nemuralto-cli update" is 27 characters wide.
        if (text.size() - line_start + item.size() > kLineWidth) {
            text += QLatin1Char('\n');
            line_start = text.size();
            text += QString(head.size(), QLatin1Char(' '));
        }
        text += item;
    }
    return text + QLatin1Char('\n');
}

// Two columns: "-h, --help" or "--data FILE", then the description, its further lines aligned.
QString CommandLine::option_list() const
{
    QList<QCommandLineOption> all = options_;
    all << help_ << version_;
    QStringList left;
    qsizetype width = 0;
    for (const QCommandLineOption& o : all) {
        QStringList names;
        for (const QString& n : o.names())
            names << dashed(n);
        QString l = names.join(QStringLiteral(", "));
        if (!o.valueName().isEmpty())
            l += QLatin1Char(' ') + o.valueName();
        width = std::max(width, l.size());
        left << l;
    }
    // The indent is two leading spaces plus the widest left column plus a three-space gap.
    // Example: update's widest entry, "--pause-ms N", is 12 characters, so the indent is 17.
    const QString indent(2 + width + 3, QLatin1Char(' '));
    QString text;
    for (qsizetype i = 0; i < all.size(); ++i) {
        QString description = all[i].description();
        // Line breaks inside a description are followed by the indent, which aligns later lines
        // under the first.
        description.replace(QLatin1Char('\n'), QLatin1Char('\n') + indent);
        text += QStringLiteral("  ") + left[i].leftJustified(width + 3) + description + QLatin1Char('\n');
    }
    return text;
}

} // namespace nemu::cli
