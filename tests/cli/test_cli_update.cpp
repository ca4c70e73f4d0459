// nemuralto-cli update against the local results site: the pages requested, the file written and
// the exit status of each way it can end.

#include <QProcess>
#include <QtTest>

#include "update/update_support.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// status stays −1 when the tool fails to start, does not finish within 60 s, or crashes. out drops
// empty lines.
struct CliResult {
    int status = -1;
    QStringList out; // lines
    QString err;
};

// Runs the tool while this process's event loop serves the site. `shell_prefix`, when given, is
// run by sh before the tool (for limits).
CliResult run_update(const QStringList& args, const QString& shell_prefix = {})
{
    QProcess p;
    if (shell_prefix.isEmpty()) {
        p.start(QStringLiteral(NEMU_CLI_PATH), QStringList{QStringLiteral("update")} + args);
    } else {
        // Under sh -c, "$0" is the tool's path and "$@" is update plus args. exec replaces the
        // shell with the tool, so limits set by the prefix apply to it and the exit status is the
        // tool's own.
        p.start(QStringLiteral("/bin/sh"),
                QStringList{QStringLiteral("-c"), shell_prefix + QStringLiteral("; exec \"$0\" \"$@\""),
                            QStringLiteral(NEMU_CLI_PATH), QStringLiteral("update")} +
                    args);
    }
    // QSignalSpy::wait spins this thread's event loop, which lets the in-process site answer the
    // tool. Blocking waitForFinished would not.
    QSignalSpy finished(&p, &QProcess::finished);
    CliResult r;
    if (!p.waitForStarted() || !finished.wait(60000))
        return r;
    // A crash is reported as −1, the same as a run that never finished.
    r.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

QStringList site_args(quint16 port, const QString& data, const QString& date)
{
    return {QStringLiteral("--data"),      data,
            QStringLiteral("--host"),      QStringLiteral("127.0.0.1"),
            QStringLiteral("--port"),      QString::number(port),
            QStringLiteral("--date"),      date,
            QStringLiteral("--pause-ms=1")};
}

} // namespace

class CliUpdateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The tool starts from the program directory's shipped data file and must end with 999 draws
    // matching the expected file.
    void update_from_the_shipped_history()
    {
        ProgramDir program;
        auto site = start_site(999, QDate(2015, 9, 5), 11);
        const CliResult r =
            run_update(site_args(site->serverPort(), program.data_path(), QStringLiteral("2015/10/03")));
        QCOMPARE(r.status, 0);
        QCOMPARE(r.err, QString());

        QStringList requested;
        for (const QString& line : r.out)
            if (line.startsWith(QLatin1String("GET /")))
                requested << line.mid(5);
        // Every GET line the tool prints must be a path the site received, in the same order.
        QCOMPARE(requested, site->paths());
        QCOMPARE(requested.size(), 13 + 21);
        QCOMPARE(requested.first(), QStringLiteral("miniloto/lt6-h2710.html"));
        QCOMPARE(requested.last(), QStringLiteral("miniloto/loto61001.html"));
        // The raw bytes pin the request form: HTTP/1.0 with User-Agent and Host headers, ending in
        // a blank line.
        QCOMPARE(site->requests().first(),
                 QByteArray("GET /miniloto/lt6-h2710.html HTTP/1.0\r\nUser-Agent: TORVANEX/1.00\r\n"
                            "Host: 127.0.0.1\r\n\r\n"));
        // Each request is followed by the status text of its page.
        QCOMPARE(r.out.mid(0, 4), (QStringList{QStringLiteral("GET /miniloto/lt6-h2710.html"),
                                               QStringLiteral("みずほ銀行よりデータのダウンロードしています..."),
                                               QStringLiteral("GET /miniloto/lt6-h2709.html"),
                                               QStringLiteral("みずほ銀行よりデータのダウンロードしています...")}));
        QVERIFY(r.out.contains(QStringLiteral("しばらくお待ち下さい...")));
        QCOMPARE(r.out.mid(r.out.size() - 3),
                 (QStringList{QStringLiteral("アップデートが完了しました。"), QStringLiteral("merged draws: 999"),
                              QStringLiteral("draw_count: 999")}));
        // different_draw returning 0 means no draw differs between the file written and the
        // expected 999-draw file.
        QCOMPARE(different_draw(file_bytes(program.data_path()), expected_draw_file(999)), 0);
    }

    // Histories that do not start at draw 1: each draw read goes to its record, and draws past
    // record 999 are named (exit status 5) or, with --make-room, make room for themselves.
    void real_draw_numbers_data()
    {
        QTest::addColumn<QList<int>>("history"); // first and last draw held
        QTest::addColumn<int>("new_draws"); // made-up draws after 2099 on the site
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QStringList>("last_lines");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QList<int>>("file"); // first and last draw the file holds after
        // The dropped-draws line appears only when dropped > 0. For example, "full, room made"
        // holds 1101 to 2099 (999 draws) and gains 2100 to 2105. Dropping 1101 to 1200 leaves 899
        // draws, plus 6 new draws gives 905, from 1201 to 2105.
        const auto lines = [](int dropped, int count, int first, int last) {
            QStringList l;
            if (dropped > 0)
                l << QStringLiteral("dropped draws: %1").arg(dropped);
            return l << QStringLiteral("merged draws: %1").arg(count) << QStringLiteral("draw_count: %1").arg(count)
                     << QStringLiteral("first_draw: %1").arg(first) << QStringLiteral("last_draw: %1").arg(last);
        };
        // 1200 to 2000 grows to 2099, which is 2099 − 1200 + 1 = 900 draws; nothing is dropped.
        QTest::newRow("1200..2000 to 2099") << QList<int>{1200, 2000} << 0 << QStringList{} << 0
                                            << lines(0, 900, 1200, 2099) << QString() << QList<int>{1200, 2099};
        QTest::newRow("full, new draws left out")
            << QList<int>{1101, 2099} << 6 << QStringList{} << 5 << lines(0, 999, 1101, 2099)
            << QStringLiteral("nemuralto-cli update: not written, past record 999: draws 2100 to 2105; "
                              "--make-room drops the oldest 100 draws (1101 to 1200) to make room\n")
            << QList<int>{1101, 2099};
        QTest::newRow("full, room made") << QList<int>{1101, 2099} << 6 << QStringList{QStringLiteral("--make-room")}
                                         << 0 << lines(100, 905, 1201, 2105) << QString() << QList<int>{1201, 2105};
        // --make-room drops nothing when the new draws fit.
        QTest::newRow("room made, none needed")
            << QList<int>{1200, 2000} << 0 << QStringList{QStringLiteral("--make-room")} << 0
            << lines(0, 900, 1200, 2099) << QString() << QList<int>{1200, 2099};
    }
    void real_draw_numbers()
    {
        QFETCH(QList<int>, history);
        QFETCH(int, new_draws);
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QStringList, last_lines);
        QFETCH(QString, error);
        QFETCH(QList<int>, file);
        const QTemporaryDir dir;
        const QString csv = results_csv_with_new_draws(dir, new_draws);
        // The site's date moves three days later for each made-up draw, so the tool asks for all
        // of them.
        const QDate today = last_real_date().addDays(3 * new_draws);
        ProgramDir program;
        QVERIFY(program.use(history_of_draws(history[0], history[1])));
        auto site = start_site(2099 + new_draws, today, 12, false, csv);
        const CliResult r = run_update(
            site_args(site->serverPort(), program.data_path(), today.toString(QStringLiteral("yyyy/MM/dd"))) + args);
        QCOMPARE(r.status, status);
        QCOMPARE(r.err, error);
        QCOMPARE(r.out.mid(r.out.size() - last_lines.size()), last_lines);
        // Each row still fetches loto61001.html, whatever range it holds.
        QVERIFY(r.out.contains(QStringLiteral("GET /miniloto/loto61001.html")));
        // The file must hold exactly the expected range, with the made-up draws taken from the
        // same CSV the site serves.
        QCOMPARE(file_bytes(program.data_path()), encode_draw_file(history_of_draws(file[0], file[1], csv)));
    }

    void failures_data()
    {
        // Argument errors exit 2, network errors 1, a missing data file 3 and a write error 4.
        QTest::addColumn<QStringList>("args"); // after the site's options
        QTest::addColumn<QString>("shell_prefix");
        QTest::addColumn<bool>("site_up");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("broken_page"); // the site resets the connection half-way through its body
        QTest::newRow("unknown option") << QStringList{QStringLiteral("--verbose")} << QString() << true << 2
                                        << QStringLiteral("不明なオプションです（--verbose）。") << QString();
        QTest::newRow("port out of range")
            << QStringList{QStringLiteral("--port"), QStringLiteral("70000")} << QString() << true << 2
            << QStringLiteral("--port の値が正しくありません（70000）。1から65535までで指定してください。")
            << QString();
        QTest::newRow("date in another form")
            << QStringList{QStringLiteral("--date=2015-09-05")} << QString() << true << 2
            << QStringLiteral("--date の値が正しくありません（2015-09-05）。") << QString();
        QTest::newRow("negative pause") << QStringList{QStringLiteral("--pause-ms"), QStringLiteral("-5")} << QString()
                                        << true << 2 << QStringLiteral("--pause-ms の値が正しくありません（-5）。")
                                        << QString();
        QTest::newRow("option without its value") << QStringList{QStringLiteral("--host")} << QString() << true << 2
                                                  << QStringLiteral("--host には値を指定してください。") << QString();
        QTest::newRow("connection refused")
            << QStringList{} << QString() << false << 1
            << QStringLiteral("ネットワークエラーが発生しました。アップデートを中止します。\n"
                              "インターネットの接続状態をご確認ください。")
            << QString();
        QTest::newRow("connection broken in a page")
            << QStringList{} << QString() << true << 1
            << QStringLiteral("ネットワークエラーが発生しました。アップデートを中止します。\n"
                              "インターネットの接続状態をご確認ください。")
            << QStringLiteral("miniloto/loto60051.html");
        QTest::newRow("missing data file")
            << QStringList{QStringLiteral("--data"), QStringLiteral("/nonexistent/loto6.dat")} << QString() << true << 3
            << QStringLiteral("抽選データのファイルがありません（/nonexistent/loto6.dat）。") << QString();
        // The file grows no larger than 10 KB: loto6.dat (48 KB) cannot be written.
        QTest::newRow("file cannot be written")
            << QStringList{} << QStringLiteral("trap '' XFSZ; ulimit -f 20") << true << 4
            << QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。") << QString();
    }
    // Every failure must leave the shipped file intact, print no completion line and leave no
    // other file in the program directory.
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, shell_prefix);
        QFETCH(bool, site_up);
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, broken_page);
        ProgramDir program;
        auto site = start_site(999, QDate(2015, 9, 5), 2);
        if (!broken_page.isEmpty())
            site->set_fault(broken_page, results::Fault::ResetInBody);
        // closed_port gives a port nothing listens on, so the connection is refused.
        const quint16 port = site_up ? site->serverPort() : closed_port();
        const CliResult r =
            run_update(site_args(port, program.data_path(), QStringLiteral("2015/09/05")) + args, shell_prefix);
        QCOMPARE(r.status, status);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(!r.out.contains(QStringLiteral("アップデートが完了しました。")));
        QCOMPARE(different_draw(file_bytes(program.data_path()), shipped_draw_file()), 0);
        QCOMPARE(QDir(program.path()).entryList(QDir::Files), QStringList{QStringLiteral("loto6.dat")});
    }

    // Another program writes the data file while the tool downloads: the draws go into what it
    // wrote, nothing of it is lost.
    void another_writer_during_the_download()
    {
        ProgramDir program;
        auto site = start_site(999, QDate(2015, 9, 5), 11);
        // The replacement holds draws 101 to 900, so merging the download must give 101 to 999.
        const DrawHistory shifted = history_of_draws(101, 900); // the oldest 100 dropped
        // The handler runs after the first request is answered. Qt::SingleShotConnection
        // disconnects it after that one call, so the file is replaced once, mid-download.
        QObject::connect(
            site.get(), &results::ResultsServer::request_handled, site.get(), [&] { QVERIFY(program.use(shifted)); },
            Qt::SingleShotConnection);
        const CliResult r =
            run_update(site_args(site->serverPort(), program.data_path(), QStringLiteral("2015/10/03")));
        QCOMPARE(r.status, 0);
        QVERIFY2(r.out.contains(QStringLiteral("first_draw: 101")), qPrintable(r.out.join(u'\n')));
        QCOMPARE(file_bytes(program.data_path()), encode_draw_file(history_of_draws(101, 999)));
    }

    // The help must name each option with its argument and list the exit statuses, including 5.
    void help()
    {
        const CliResult r = run_update({QStringLiteral("--help")});
        QCOMPARE(r.status, 0);
        for (const char* option : {"--data FILE", "--host HOST", "--port PORT", "--date DATE", "--pause-ms N",
                                   "--make-room", "exit status", "5 update completed"})
            QVERIFY2(r.out.join(QLatin1Char('\n')).contains(QLatin1String(option)), option);
    }
};

QTEST_GUILESS_MAIN(CliUpdateTest)
#include "test_cli_update.moc"
