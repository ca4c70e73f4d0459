// nemuralto-cli's command lines: help, version and the usage errors of every command.

#include <QtTest>

#include "base/config.h"
#include "support/cli.h"

using nemu::testing::CliRun;
using nemu::testing::run_cli_command;

// Runs nemuralto-cli through run_cli_command and checks the exit status, stdout and stderr. Help
// and version go to stdout with status 0. Every usage error goes to stderr with status 2 and
// leaves stdout empty.
class CliUsageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Each row gives the command word, the arguments after it, and phrases that must all appear
    // somewhere in stdout. Their order and the rest of the text are not checked, so a phrase can
    // be any fragment, such as an option spelling or an exit-status line.
    void help_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("phrases");
        // Every command's help lists its options, what it prints and its exit statuses.
        const QStringList common{"--data FILE", "-h, --help", "--version", "exit status: 0"};
        // Per-command rows add their own phrases to the common list. The synopsis phrase ends in a
        // newline, so nothing may follow the listed options on that line.
        QTest::newRow("predict") << "predict" << QStringList{"--help"}
                                 << common + QStringList{"usage: nemuralto-cli predict [--data FILE] [--settings FILE] "
                                                         "[--tables] [--report FILE] [--record]\n",
                                                         "--settings FILE",
                                                         "--report FILE",
                                                         "com_kumi",
                                                         "combinations",
                                                         "2 bad option or settings"};
        // For -h only the start of the synopsis is checked, which is enough to show that the short
        // form prints predict's help.
        QTest::newRow("predict -h") << "predict" << QStringList{"-h"} << QStringList{"usage: nemuralto-cli predict"};
        // Valid options before --help do not stop the help, even when --data has taken its value:
        // status 0, empty stderr. The usage-error row where an unknown option comes before --help
        // gives status 2 instead.
        QTest::newRow("help after other options") << "predict" << QStringList{"--tables", "--data", "x", "--help"}
                                                  << QStringList{"usage: nemuralto-cli predict"};
        QTest::newRow("stats") << "stats" << QStringList{"--help"}
                               << common + QStringList{"usage: nemuralto-cli stats [--data FILE]\n", "lab_hz",
                                                       "graph_y", "2 wrong usage"};
        QTest::newRow("update") << "update" << QStringList{"--help"}
                                << common + QStringList{"[--pause-ms N]",
                                                        "--host HOST",
                                                        "--port PORT",
                                                        "--date DATE",
                                                        "YYYY/MM/DD",
                                                        "merged draws: N",
                                                        "4 the data file could not be written"};
        // The import help is checked for literal fragments of its text, including a Japanese word
        // and the 'otherwise 900' wording, so rewording that help breaks this row.
        QTest::newRow("import")
            << "import" << QStringList{"--help"}
            << common +
                   QStringList{
                       "usage: nemuralto-cli import [--data FILE] [--csv FILE] [--keep N] [--overwrite] [--skip-unread]\n",
                       "開催回",
                       "otherwise 900",
                       "added draws: N",
                       "first_draw: N",
                       "conflicts without --overwrite"};
        QTest::newRow("export") << "export" << QStringList{"--help"}
                                << common + QStringList{"usage: nemuralto-cli export [--data FILE] [--csv FILE]\n",
                                                        "empty date column", "exported draws: N",
                                                        "1 damaged or missing data file"};
        QTest::newRow("shift") << "shift" << QStringList{"--help"}
                               << common + QStringList{"usage: nemuralto-cli shift [--data FILE] [--drop K]\n",
                                                       "default 100", "dropped draws: K", "first_draw: N",
                                                       "K more than the entered draws"};
        // The tool's own help comes from passing --help as the command word with no further
        // arguments. It must name the six commands checked here and --version.
        QTest::newRow("the tool") << "--help" << QStringList{} << QStringList{"usage: nemuralto-cli COMMAND",
                                                                              "predict",
                                                                              "stats",
                                                                              "update",
                                                                              "import",
                                                                              "export",
                                                                              "shift",
                                                                              "--version"};
        QTest::newRow("the tool -h") << "-h" << QStringList{} << QStringList{"usage: nemuralto-cli COMMAND"};
    }
    // Help must print to stdout only, with status 0 and an empty stderr. stdout is decoded as
    // UTF-8 so the Japanese phrases compare correctly.
    void help()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QStringList, phrases);
        const CliRun r = run_cli_command(command, args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        const QString out = QString::fromUtf8(r.out);
        // A missing phrase fails with that phrase and the whole output, so one run shows what the
        // help actually printed.
        for (const QString& phrase : phrases)
            QVERIFY2(out.contains(phrase), qPrintable(phrase + QStringLiteral(" not in:\n") + out));
    }

    // Each of the six commands answers --version with exactly one line: 'nemuralto-cli ', then
    // config::kVersion, then a newline. This is compared byte for byte with stdout.
    void version()
    {
        for (const char* command : {"predict", "stats", "update", "import", "export", "shift"}) {
            const CliRun r = run_cli_command(QString::fromLatin1(command), {QStringLiteral("--version")});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, QByteArray("nemuralto-cli ") + nemu::config::kVersion + "\n");
            QCOMPARE(r.err, QString());
        }
        // --version given as the command word prints the same version line, with status 0.
        const CliRun r = run_cli_command(QStringLiteral("--version"), {});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QByteArray("nemuralto-cli ") + nemu::config::kVersion + "\n");
    }

    // None of these reaches the data file or the network.
    void usage_errors_data()
    {
        // Each row names the command word, its arguments, and a fragment that stderr must contain.
        // usage_errors adds the status, synopsis and framing checks shared by every row.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        // An unknown command word is reported with the bare 'nemuralto-cli: ' prefix, because
        // there is no command to name.
        QTest::newRow("the tool: no such command")
            << "bogus" << QStringList{} << "nemuralto-cli: 不明なコマンドです（bogus）。";
        // Options must come after the command. --data in the command position is taken as a
        // command name and rejected, so stats is never reached.
        QTest::newRow("the tool: an option before the command")
            << "--data" << QStringList{"x", "stats"} << "nemuralto-cli: 不明なコマンドです（--data）。";

        QTest::newRow("predict: unknown option")
            << "predict" << QStringList{"--tabels"} << "不明なオプションです（--tabels）。";
        QTest::newRow("predict: unknown short option")
            << "predict" << QStringList{"-x"} << "不明なオプションです（-x）。";
        // With --name=value, only the part before '=' is quoted for an unknown option, so
        // --table=1 reports --table.
        QTest::newRow("predict: unknown option with a value")
            << "predict" << QStringList{"--table=1"} << "不明なオプションです（--table）。";
        // A switch such as --tables takes no value. Given one with '=', the message quotes the
        // value rather than the option.
        QTest::newRow("predict: value for a switch")
            << "predict" << QStringList{"--tables=1"} << "--tables には値を指定できません（1）。";
        QTest::newRow("predict: value missing at the end")
            << "predict" << QStringList{"--report"} << "--report にはファイル名を指定してください。";
        // A following word that starts with -- is not taken as the value. --settings is reported
        // as missing its file name instead of reading a file called --tables.
        QTest::newRow("predict: next option taken for the value")
            << "predict" << QStringList{"--settings", "--tables"} << "--settings にはファイル名を指定してください。";
        // An empty value after '=' counts as a missing one. The stats row with a separate empty
        // argument shows that form does too.
        QTest::newRow("predict: empty value")
            << "predict" << QStringList{"--data="} << "--data にはファイル名を指定してください。";
        QTest::newRow("predict: an argument")
            << "predict" << QStringList{"s.json"} << "オプションではない引数は指定できません（s.json）。";
        // After --, the next word is treated as a plain argument even though it looks like a
        // switch, and it is rejected as one.
        QTest::newRow("predict: an argument after --")
            << "predict" << QStringList{"--", "--tables"} << "オプションではない引数は指定できません（--tables）。";
        // An error earlier on the line wins over --help: the run exits with status 2 and the
        // unknown-option message, not the help.
        QTest::newRow("predict: --help does not hide an error")
            << "predict" << QStringList{"--bogus", "--help"} << "不明なオプションです（--bogus）。";

        QTest::newRow("stats: unknown option")
            << "stats" << QStringList{"--number", "5"} << "不明なオプションです（--number）。";
        QTest::newRow("stats: value missing")
            << "stats" << QStringList{"--data"} << "--data にはファイル名を指定してください。";
        QTest::newRow("stats: empty value")
            << "stats" << QStringList{"--data", ""} << "--data にはファイル名を指定してください。";
        QTest::newRow("stats: an argument")
            << "stats" << QStringList{"loto6.dat"} << "オプションではない引数は指定できません（loto6.dat）。";

        QTest::newRow("update: unknown option")
            << "update" << QStringList{"--verbose"} << "不明なオプションです（--verbose）。";
        QTest::newRow("update: value missing")
            << "update" << QStringList{"--pause-ms"} << "--pause-ms には値を指定してください。";
        QTest::newRow("update: next option taken for the value")
            << "update" << QStringList{"--port", "--host", "x"} << "--port には値を指定してください。";
        QTest::newRow("update: empty host")
            << "update" << QStringList{"--host="} << "--host には値を指定してください。";
        // --port accepts 1 to 65535. 0 and 65536 are the values just outside, and the message
        // names that range.
        QTest::newRow("update: port 0") << "update" << QStringList{"--port", "0"}
                                        << "--port の値が正しくありません（0）。1から65535までで指定してください。";
        QTest::newRow("update: port 65536")
            << "update" << QStringList{"--port=65536"} << "--port の値が正しくありません（65536）。";
        QTest::newRow("update: port not a number")
            << "update" << QStringList{"--port", "8o"} << "--port の値が正しくありません（8o）。";
        // Here the message concerns a later option, which shows that 65535 was accepted as a port.
        // 2015/02/29 then fails because 2015 is not a leap year, so the date is checked as a real
        // calendar day, not only as a pattern.
        QTest::newRow("update: port 65535 taken, then a bad date")
            << "update" << QStringList{"--port", "65535", "--date", "2015/02/29"}
            << "--date の値が正しくありません（2015/02/29）。年/月/日（例: 2015/09/05）で指定してください。";
        // Years below 1000 are refused even when written with four digits.
        QTest::newRow("update: year before 1000")
            << "update" << QStringList{"--date", "0999/12/31"} << "--date の値が正しくありません（0999/12/31）。";
        QTest::newRow("update: negative pause")
            << "update" << QStringList{"--pause-ms", "-1"} << "--pause-ms の値が正しくありません（-1）。";
        // Full-width digits are accepted as a port, since the error falls on the date. The date
        // must use slashes, so the hyphenated form fails.
        QTest::newRow("update: full-width port taken, then a bad date")
            << "update" << QStringList{"--port", "８０８０", "--date", "2015-09-05"}
            << "--date の値が正しくありません（2015-09-05）。";
        QTest::newRow("update: full-width date taken, then a bad pause")
            << "update" << QStringList{"--date", "２０１５／０９／０５", "--pause-ms", "x"}
            << "--pause-ms の値が正しくありません（x）。";
        // Full-width input is quoted in the message exactly as typed, and a full-width minus sign
        // is rejected like an ASCII one.
        QTest::newRow("update: full-width negative pause, quoted as typed")
            << "update" << QStringList{"--pause-ms", "－１"} << "--pause-ms の値が正しくありません（－１）。";
        // import cannot run without --csv. Leaving it out is a separate error from giving --csv
        // with no file name.
        QTest::newRow("import: no CSV file") << "import" << QStringList{} << "--csv を指定してください。";
        QTest::newRow("import: CSV name missing")
            << "import" << QStringList{"--csv"} << "--csv にはファイル名を指定してください。";
        // --keep accepts 1 to 999, so 1000 is the first value rejected above the range.
        QTest::newRow("import: keep 1000") << "import" << QStringList{"--csv", "x.csv", "--keep", "1000"}
                                           << "--keep の値が正しくありません（1000）。1から999までで指定してください。";
        QTest::newRow("import: keep not a number")
            << "import" << QStringList{"--csv", "x.csv", "--keep=all"} << "--keep の値が正しくありません（all）。";
        QTest::newRow("import: full-width keep 1000, quoted as typed")
            << "import" << QStringList{"--csv", "x.csv", "--keep", "１０００"}
            << "--keep の値が正しくありません（１０００）。1から999までで指定してください。";
        QTest::newRow("import: value for --overwrite") << "import" << QStringList{"--csv", "x.csv", "--overwrite=yes"}
                                                       << "--overwrite には値を指定できません（yes）。";
        QTest::newRow("export: no CSV file") << "export" << QStringList{"--data", "x"} << "--csv を指定してください。";
        QTest::newRow("export: an argument")
            << "export" << QStringList{"out.csv"} << "オプションではない引数は指定できません（out.csv）。";
        // --drop also accepts 1 to 999. 0 and 1000 are the values just outside, checked in ASCII
        // and full-width forms.
        QTest::newRow("shift: drop 0") << "shift" << QStringList{"--drop", "0"}
                                       << "--drop の値が正しくありません（0）。";
        QTest::newRow("shift: drop 1000")
            << "shift" << QStringList{"--drop=1000"} << "--drop の値が正しくありません（1000）。";
        QTest::newRow("shift: full-width drop 0")
            << "shift" << QStringList{"--drop", "０"}
            << "--drop の値が正しくありません（０）。1から999までで指定してください。";
        QTest::newRow("shift: drop missing") << "shift" << QStringList{"--drop"} << "--drop には値を指定してください。";
        // 2147483648 is one more than the largest 32-bit int, and as a pause it is rejected.
        QTest::newRow("update: pause beyond int") << "update" << QStringList{"--pause-ms", "2147483648"}
                                                  << "--pause-ms の値が正しくありません（2147483648）。";
        // backtest has rows only in this table. Full-width ２ is accepted for --jobs, and then
        // --format allows only json or csv.
        QTest::newRow("backtest: full-width jobs taken, then a bad format")
            << "backtest" << QStringList{"--csv", "x.csv", "--jobs", "２", "--format", "xml"}
            << "--format の値が正しくありません（xml）。json か csv を指定してください。";
        // --window stops at 998, so full-width 999 is out of range and is quoted as typed.
        QTest::newRow("backtest: full-width window out of range")
            << "backtest" << QStringList{"--csv", "x.csv", "--window", "９９９"}
            << "--window の値が正しくありません（９９９）。1から998までで指定してください。";
    }
    // Every usage error must exit with status 2, print nothing to stdout, and have the row's
    // message somewhere in stderr.
    void usage_errors()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        const CliRun r = run_cli_command(command, args);
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // A command names itself and shows its synopsis; the tool shows its own.
        const bool known =
            QStringList{"predict", "stats", "update", "import", "export", "shift", "backtest"}.contains(command);
        // known is true for the seven command words listed, including backtest. bogus and --data
        // fall back to the tool's synopsis, 'usage: nemuralto-cli COMMAND'.
        const QString usage = QStringLiteral("usage: nemuralto-cli ") + (known ? command : QStringLiteral("COMMAND"));
        QVERIFY2(r.err.contains(usage), qPrintable(r.err));
        // For a known command, stderr must start with 'nemuralto-cli <command>: ' before the
        // message and end with the line pointing to that command's --help. The tool-level rows
        // check neither.
        if (known) {
            QVERIFY2(r.err.endsWith(QStringLiteral("オプションの説明: nemuralto-cli %1 --help\n").arg(command)),
                     qPrintable(r.err));
            QVERIFY2(r.err.startsWith(QStringLiteral("nemuralto-cli %1: ").arg(command)), qPrintable(r.err));
        }
    }
};

// Runs all private slots under a QCoreApplication with no GUI. Each _data slot supplies the rows
// for the test slot of the same name.
QTEST_GUILESS_MAIN(CliUsageTest)
#include "test_cli_usage.moc"
