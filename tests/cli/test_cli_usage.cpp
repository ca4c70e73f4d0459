// nemuralto-cli's command lines: help, version and the usage errors of every command.

#include <QtTest>

#include "base/config.h"
#include "support/cli.h"

using nemu::testing::CliRun;
using nemu::testing::run_cli_command;

class CliUsageTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void help_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("phrases");
        // Every command's help lists its options, what it prints and its exit statuses.
        const QStringList common{"--data FILE", "-h, --help", "--version", "exit status: 0"};
        QTest::newRow("predict") << "predict" << QStringList{"--help"}
                                 << common + QStringList{"usage: nemuralto-cli predict [--data FILE] [--settings FILE] "
                                                         "[--tables] [--report FILE] [--record]\n",
                                                         "--settings FILE",
                                                         "--report FILE",
                                                         "com_kumi",
                                                         "combinations",
                                                         "2 bad option or settings"};
        QTest::newRow("predict -h") << "predict" << QStringList{"-h"} << QStringList{"usage: nemuralto-cli predict"};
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
    void help()
    {
        QFETCH(QString, command);
        QFETCH(QStringList, args);
        QFETCH(QStringList, phrases);
        const CliRun r = run_cli_command(command, args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        const QString out = QString::fromUtf8(r.out);
        for (const QString& phrase : phrases)
            QVERIFY2(out.contains(phrase), qPrintable(phrase + QStringLiteral(" not in:\n") + out));
    }

    void version()
    {
        for (const char* command : {"predict", "stats", "update", "import", "export", "shift"}) {
            const CliRun r = run_cli_command(QString::fromLatin1(command), {QStringLiteral("--version")});
            QCOMPARE(r.code, 0);
            QCOMPARE(r.out, QByteArray("nemuralto-cli ") + nemu::config::kVersion + "\n");
            QCOMPARE(r.err, QString());
        }
        const CliRun r = run_cli_command(QStringLiteral("--version"), {});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.out, QByteArray("nemuralto-cli ") + nemu::config::kVersion + "\n");
    }

    // None of these reaches the data file or the network.
    void usage_errors_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        QTest::newRow("the tool: no such command")
            << "bogus" << QStringList{} << "nemuralto-cli: unknown command 'bogus'";
        QTest::newRow("the tool: an option before the command")
            << "--data" << QStringList{"x", "stats"} << "nemuralto-cli: unknown command '--data'";

        QTest::newRow("predict: unknown option") << "predict" << QStringList{"--tabels"} << "unknown option '--tabels'";
        QTest::newRow("predict: unknown short option") << "predict" << QStringList{"-x"} << "unknown option '-x'";
        QTest::newRow("predict: unknown option with a value")
            << "predict" << QStringList{"--table=1"} << "unknown option '--table'";
        QTest::newRow("predict: value for a switch") << "predict" << QStringList{"--tables=1"} << "'--tables'";
        QTest::newRow("predict: value missing at the end")
            << "predict" << QStringList{"--report"} << "--report needs a file name";
        QTest::newRow("predict: next option taken for the value")
            << "predict" << QStringList{"--settings", "--tables"} << "--settings needs a file name";
        QTest::newRow("predict: empty value") << "predict" << QStringList{"--data="} << "--data needs a file name";
        QTest::newRow("predict: an argument") << "predict" << QStringList{"s.json"} << "unexpected argument 's.json'";
        QTest::newRow("predict: an argument after --")
            << "predict" << QStringList{"--", "--tables"} << "unexpected argument '--tables'";
        QTest::newRow("predict: --help does not hide an error")
            << "predict" << QStringList{"--bogus", "--help"} << "unknown option '--bogus'";

        QTest::newRow("stats: unknown option")
            << "stats" << QStringList{"--number", "5"} << "unknown option '--number'";
        QTest::newRow("stats: value missing") << "stats" << QStringList{"--data"} << "--data needs a file name";
        QTest::newRow("stats: empty value") << "stats" << QStringList{"--data", ""} << "--data needs a file name";
        QTest::newRow("stats: an argument") << "stats" << QStringList{"loto6.dat"} << "unexpected argument 'loto6.dat'";

        QTest::newRow("update: unknown option") << "update" << QStringList{"--verbose"} << "unknown option '--verbose'";
        QTest::newRow("update: value missing") << "update" << QStringList{"--pause-ms"} << "--pause-ms needs a value";
        QTest::newRow("update: next option taken for the value")
            << "update" << QStringList{"--port", "--host", "x"} << "--port needs a value";
        QTest::newRow("update: empty host") << "update" << QStringList{"--host="} << "--host needs a value";
        QTest::newRow("update: port 0") << "update" << QStringList{"--port", "0"} << "bad value '0' for --port";
        QTest::newRow("update: port 65536")
            << "update" << QStringList{"--port=65536"} << "bad value '65536' for --port";
        QTest::newRow("update: port not a number")
            << "update" << QStringList{"--port", "8o"} << "bad value '8o' for --port";
        QTest::newRow("update: port 65535 taken, then a bad date")
            << "update" << QStringList{"--port", "65535", "--date", "2015/02/29"}
            << "bad value '2015/02/29' for --date";
        QTest::newRow("update: year before 1000")
            << "update" << QStringList{"--date", "0999/12/31"} << "bad value '0999/12/31' for --date";
        QTest::newRow("update: negative pause")
            << "update" << QStringList{"--pause-ms", "-1"} << "bad value '-1' for --pause-ms";
        QTest::newRow("import: no CSV file") << "import" << QStringList{} << "--csv FILE is required";
        QTest::newRow("import: CSV name missing") << "import" << QStringList{"--csv"} << "--csv needs a file name";
        QTest::newRow("import: keep 1000")
            << "import" << QStringList{"--csv", "x.csv", "--keep", "1000"} << "bad value '1000' for --keep";
        QTest::newRow("import: keep not a number")
            << "import" << QStringList{"--csv", "x.csv", "--keep=all"} << "bad value 'all' for --keep";
        QTest::newRow("import: value for --overwrite")
            << "import" << QStringList{"--csv", "x.csv", "--overwrite=yes"} << "'--overwrite'";
        QTest::newRow("export: no CSV file") << "export" << QStringList{"--data", "x"} << "--csv FILE is required";
        QTest::newRow("export: an argument") << "export" << QStringList{"out.csv"} << "unexpected argument 'out.csv'";
        QTest::newRow("shift: drop 0") << "shift" << QStringList{"--drop", "0"} << "bad value '0' for --drop";
        QTest::newRow("shift: drop 1000") << "shift" << QStringList{"--drop=1000"} << "bad value '1000' for --drop";
        QTest::newRow("shift: drop missing") << "shift" << QStringList{"--drop"} << "--drop needs a value";
        QTest::newRow("update: pause beyond int")
            << "update" << QStringList{"--pause-ms", "2147483648"} << "bad value '2147483648' for --pause-ms";
    }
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
        const bool known = QStringList{"predict", "stats", "update", "import", "export", "shift"}.contains(command);
        const QString usage = QStringLiteral("usage: nemuralto-cli ") + (known ? command : QStringLiteral("COMMAND"));
        QVERIFY2(r.err.contains(usage), qPrintable(r.err));
        if (known)
            QVERIFY2(r.err.startsWith(QStringLiteral("nemuralto-cli %1: ").arg(command)), qPrintable(r.err));
    }
};

QTEST_GUILESS_MAIN(CliUsageTest)
#include "test_cli_usage.moc"
