// The manual page of nemuralto-cli follows the tool: every command has its section, and every
// option, settings key and output field that a command's --help names is in the page. Every
// command's help also says which data file it uses without --data, and the page's table of exit
// statuses holds the tool's named statuses with their numbers.

#include <QFile>
#include <QRegularExpression>
#include <QtTest>

#include "cli/exit_status.h"
#include "support/cli.h"

using nemu::testing::CliRun;
using nemu::testing::run_cli_command;

namespace {

// The page as it reads, without roff's escaped hyphens.
QString manual_text()
{
    QFile f(QStringLiteral(NEMU_SOURCE_DIR "/packaging/nemuralto-cli.1.in"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).replace(QStringLiteral("\\-"), QStringLiteral("-"));
}

// The commands the tool's usage lists: "  name   what it does" under "commands:".
QStringList commands()
{
    const QString usage = QString::fromUtf8(run_cli_command(QStringLiteral("--help"), {}).out);
    QStringList names;
    bool in_list = false;
    for (const QString& line : usage.split(QLatin1Char('\n'))) {
        if (line == QLatin1String("commands:"))
            in_list = true;
        else if (line.isEmpty())
            in_list = false;
        else if (in_list)
            names << line.trimmed().section(QLatin1Char(' '), 0, 0);
    }
    return names;
}

} // namespace

class CliManualTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void every_command_is_documented()
    {
        const QString manual = manual_text();
        QVERIFY(!manual.isEmpty());
        const QStringList names = commands();
        QVERIFY(names.contains(QStringLiteral("predict")));
        for (const QString& command : names) {
            QVERIFY2(manual.contains(QStringLiteral(".SS \"%1 ").arg(command)), qPrintable(command));
            const CliRun help = run_cli_command(command, {QStringLiteral("--help")});
            QCOMPARE(help.code, 0);
            QString text = QString::fromUtf8(help.out);
            // Every command says where it looks without --data: here, beside the build's tool.
            QVERIFY2(text.contains(QStringLiteral("\nwithout --data: %1 (beside the program)\n")
                                       .arg(QFileInfo(QStringLiteral(NEMU_CLI_PATH)).absolutePath() +
                                            QStringLiteral("/loto6.dat"))),
                     qPrintable(text));
            // That line holds a path of the machine, which may hold anything.
            text.remove(QRegularExpression(QStringLiteral("^without --data:.*$"), QRegularExpression::MultilineOption));
            // Options, and identifiers such as settings keys and JSON fields.
            static const QRegularExpression words(QStringLiteral("--[a-z][a-z-]*|\\b[a-z][a-z0-9]*_[a-z0-9_]+\\b"));
            for (auto it = words.globalMatch(text); it.hasNext();) {
                const QString word = it.next().captured();
                QVERIFY2(manual.contains(word), qPrintable(command + QStringLiteral(": ") + word));
            }
        }
    }

    // ".B Name (N)" under EXIT STATUS, one for each value of the enum, in its order.
    void exit_statuses_are_named_as_in_the_tool()
    {
        const QString manual = manual_text();
        const qsizetype section = manual.indexOf(QStringLiteral("\n.SH \"EXIT STATUS\"\n"));
        QVERIFY(section >= 0);
        const QString rest = manual.mid(section + 1);
        const QString table = rest.left(rest.indexOf(QStringLiteral("\n.SH "), 1));
        static const QRegularExpression row(QStringLiteral("^\\.B (\\w+) \\((\\d+)\\)$"),
                                            QRegularExpression::MultilineOption);
        QList<std::pair<QString, int>> listed;
        for (auto it = row.globalMatch(table); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            listed.append({m.captured(1), m.captured(2).toInt()});
        }
        QCOMPARE(listed.size(), qsizetype(nemu::cli::kExitStatusNames.size()));
        for (qsizetype i = 0; i < listed.size(); ++i) {
            const nemu::cli::ExitStatusName& named = nemu::cli::kExitStatusNames[size_t(i)];
            QCOMPARE(listed[i].first, QString::fromLatin1(named.name.data(), qsizetype(named.name.size())));
            QCOMPARE(listed[i].second, nemu::cli::code(named.status));
        }
    }
};

QTEST_GUILESS_MAIN(CliManualTest)
#include "test_cli_manual.moc"
