// The table of nemuralto-cli's commands: every command has a name, a one-line summary and a run,
// the usage lists each of them in the table's order, and each answers --help.

#include <set>
#include <string>

#include <QtTest>

#include "cli/commands.h"
#include "support/cli.h"

using nemu::cli::Command;
using nemu::testing::CliRun;
using nemu::testing::run_cli_command;

// Each test slot below checks the command table from two sides: the structs themselves through
// nemu::cli, and the built tool run as a child process through run_cli_command or QProcess.
class CliCommandsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Walks the table once and checks each entry on its own, then checks that a name missing from
    // the table is not found.
    void every_command_is_complete_and_answers_help()
    {
        // An empty table would let the loop below pass without checking anything, so emptiness is
        // a failure of its own.
        QVERIFY(!nemu::cli::commands().empty());
        std::set<std::string> names;
        for (const Command& c : nemu::cli::commands()) {
            const QString name = QString::fromLatin1(c.name);
            QVERIFY(!name.isEmpty());
            // std::set::insert reports false in .second when the name is already present, so a
            // duplicate name fails here and the message names it.
            QVERIFY2(names.insert(c.name).second, c.name);
            const QString summary = QString::fromUtf8(c.summary);
            // The summary must be a single line because the usage text prints each command on
            // exactly one line after its name.
            QVERIFY2(!summary.isEmpty() && !summary.contains(QLatin1Char('\n')), c.name);
            QVERIFY2(c.run != nullptr, c.name);
            // find_command must hand back the address of this very table entry, not an equal copy,
            // so the lookup and the table cannot drift apart.
            QCOMPARE(nemu::cli::find_command(name), &c);

            // Runs the built tool with the command name and --help, so this checks the real
            // argument handling rather than the table alone.
            const CliRun help = run_cli_command(name, {QStringLiteral("--help")});
            QCOMPARE(help.code, 0);
            // The trailing space after the name stops a command whose name is a prefix of another
            // from matching the other's help.
            QVERIFY2(help.out.startsWith("usage: nemuralto-cli " + QByteArray(c.name) + ' '), help.out.constData());
            QVERIFY2(help.err.isEmpty(), qPrintable(help.err));
        }
        // A name that is not in the table yields nullptr, which the tool's unknown-command path
        // checks below rely on.
        QCOMPARE(nemu::cli::find_command(QStringLiteral("bogus")), nullptr);
    }

    // The usage as the tool has always printed it, made from the table.
    void usage_lists_the_table()
    {
        // The expected text is written out in full, so adding, renaming or reordering a command
        // means changing it here as well.
        const QString usage = nemu::cli::usage_text();
        QCOMPARE(
            usage,
            QStringLiteral(
                "usage: nemuralto-cli COMMAND [OPTIONS]\n"
                "\n"
                "commands:\n"
                "  predict     run a prediction as the settings window does and print it as JSON\n"
                "  backtest    score the predictions for past draws, made from the draws before them, against chance\n"
                "  stats       print the number statistics of every number as JSON\n"
                "  update      download the draw results and update the draw data file\n"
                "  import      import a results CSV file into the draw data file\n"
                "  export      write the entered draws to a CSV file\n"
                "  shift       drop the oldest draws to make room for new ones\n"
                "  record      the record of kept predictions, bought tickets, prize amounts and the account\n"
                "  popularity  fit the model of how players choose to the published winner counts and print it as JSON\n"
                "  value       what six numbers can expect in the next draw: co-holders, prizes, return, popularity\n"
                "\n"
                "options:\n"
                "  -h, --help   show this help\n"
                "  --version    print the version of the program\n"
                "\n"
                "'nemuralto-cli COMMAND --help' describes the options of a command.\n"));
        // Each search starts at the previous match, so every name must appear later in the usage
        // than the one before it; with "predict" found first, "backtest" is searched for only from
        // there on.
        qsizetype at = 0;
        for (const Command& c : nemu::cli::commands()) {
            // The leading newline and two spaces, plus the trailing space, match only a name at
            // the start of a command line, so the word inside a summary never counts.
            at = usage.indexOf(QStringLiteral("\n  %1 ").arg(QLatin1String(c.name)), at);
            QVERIFY2(at >= 0, c.name);
        }

        // --help prints it on standard output; without a command, or with an unknown one, it goes
        // to standard error with the usage status.
        const CliRun help = run_cli_command(QStringLiteral("--help"), {});
        QCOMPARE(help.code, 0);
        QCOMPARE(QString::fromUtf8(help.out), usage);
        // QProcess is used directly because the tool has to be started with no arguments at all.
        QProcess bare;
        bare.start(QStringLiteral(NEMU_CLI_PATH), {});
        // The two-minute limit only guards against a hang; a normal run ends well before it.
        QVERIFY(bare.waitForFinished(120000));
        // With no command the status is the usage status, and the usage goes to standard error
        // only.
        QCOMPARE(bare.exitCode(), nemu::cli::code(nemu::cli::ExitStatus::Usage));
        QVERIFY(bare.readAllStandardOutput().isEmpty());
        QCOMPARE(QString::fromUtf8(bare.readAllStandardError()), usage);
        const CliRun unknown = run_cli_command(QStringLiteral("bogus"), {});
        // An unknown command prints a one-line message and a blank line before the usage text.
        QCOMPARE(unknown.code, 2);
        QCOMPARE(unknown.err, QStringLiteral("nemuralto-cli: 不明なコマンドです（bogus）。\n\n") + usage);
    }
};

// The tests need no window system, so QTEST_GUILESS_MAIN runs them under a core application.
QTEST_GUILESS_MAIN(CliCommandsTest)
#include "test_cli_commands.moc"
