// nemuralto-cli backtest as a process: its JSON and CSV, its sources of draws, its settings file
// and its errors.

#include <vector>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "predict/backtest.h"
#include "support/cli.h"
#include "support/files.h"

using namespace nemu;
using nemu::testing::CliRun;

namespace {

// Runs the backtest subcommand of nemuralto-cli as a separate process through the shared test
// support, returning its exit code and both outputs.
CliRun run_cli(const QStringList& args)
{
    return nemu::testing::run_cli_command(QStringLiteral("backtest"), args);
}

// Real draws first..last.
std::vector<RealDraw> real_draws(int first, int last)
{
    // Read once and kept for the whole run; draws are numbered from one, so first..last is the
    // range [first-1, last), and last must not exceed the number of draws in the CSV.
    static const CsvReadResult csv = read_draw_csv_file(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
    return {csv.draws.begin() + first - 1, csv.draws.begin() + last};
}

// Returns the key list of a JSON object value; QJsonObject::keys() gives them sorted, which is why
// the expected lists in these tests are alphabetical.
QStringList keys(const QJsonValue& v)
{
    return v.toObject().keys();
}

} // namespace

class CliBacktestTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    // Written once in initTestCase and used by most tests, including as the "@csv" placeholder of
    // the refused cases.
    QString csv_130_; // draws 1..130

    // Writes into the shared temporary directory and returns the new file's path.
    QString write(const QString& name, const QByteArray& bytes) { return testing::write_in(dir_, name, bytes); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        csv_130_ = write(QStringLiteral("draws.csv"), encode_draw_csv(real_draws(1, 130)));
    }

    void json_and_csv_of_the_default_targets()
    {
        // No --from, --to or --window is given, so the defaults are the ones checked under
        // "settings" below.
        const CliRun r = run_cli({QStringLiteral("--csv"), csv_130_, QStringLiteral("--jobs"), QStringLiteral("3")});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        QVERIFY(r.out.endsWith("}\n"));
        const QJsonObject o = r.json();
        QCOMPARE(o.keys(), (QStringList{"settings", "summary", "targets"}));

        const QJsonObject settings = o[QStringLiteral("settings")].toObject();
        QCOMPARE(settings[QStringLiteral("draws")].toArray(), (QJsonArray{1, 130}));
        QCOMPARE(settings[QStringLiteral("from")].toInt(), 101); // 100 draws before it
        QCOMPARE(settings[QStringLiteral("to")].toInt(), 130);
        QCOMPARE(settings[QStringLiteral("window")].toInt(), 900);
        QCOMPARE(settings[QStringLiteral("com_ken1")].toInt(), 2);
        QCOMPARE(settings[QStringLiteral("chk_sw")].toArray(), (QJsonArray{true, true, true, true}));

        const QJsonArray targets = o[QStringLiteral("targets")].toArray();
        // Targets 101 through 130 inclusive make 30 draws.
        QCOMPARE(targets.size(), 30);
        const QJsonObject first = targets[0].toObject();
        QCOMPARE(first.keys(), (QStringList{"bonus", "draw", "history", "hits", "numbers", "tickets", "tiers"}));
        QCOMPARE(first[QStringLiteral("draw")].toInt(), 101);
        const RealDraw d101 = real_draws(101, 101).front();
        QCOMPARE(first[QStringLiteral("numbers")].toArray().at(5).toInt(), d101.main[5]);
        QCOMPARE(first[QStringLiteral("bonus")].toInt(), d101.bonus);
        // History counts the earlier draws each target is predicted from: 100 for draw 101 and 129
        // for draw 130, both under the default window of 900.
        QCOMPARE(first[QStringLiteral("history")].toInt(), 100);
        // 120 tickets for each of 30 targets give the 3600 tickets of the summary.
        QCOMPARE(first[QStringLiteral("tickets")].toInt(), 120);
        QCOMPARE(first[QStringLiteral("tiers")].toArray().size(), 5);
        QCOMPARE(keys(first[QStringLiteral("hits")]), (QStringList{"2d", "2dw", "branch", "cycle", "total"}));
        QCOMPARE(first[QStringLiteral("hits")][QStringLiteral("total")].toArray().size(), 3);
        QCOMPARE(targets[29][QStringLiteral("history")].toInt(), 129);

        const QJsonObject summary = o[QStringLiteral("summary")].toObject();
        QCOMPARE(summary.keys(),
                 (QStringList{"baseline", "hits", "simulations", "targets", "tickets", "tiers", "verdict"}));
        QVERIFY(summary[QStringLiteral("baseline")].isNull());
        // With 4999 simulations the p-value is (1 + simulated_at_least) / 5000; for example, 12
        // simulated runs at or above the observed count would give 13/5000 = 0.0026.
        QCOMPARE(summary[QStringLiteral("simulations")].toInt(), 4999);
        QCOMPARE(summary[QStringLiteral("targets")].toInt(), 30);
        QCOMPARE(summary[QStringLiteral("tickets")].toInt(), 3600);
        const QJsonArray tiers = summary[QStringLiteral("tiers")].toArray();
        QCOMPARE(tiers.size(), 6);
        QCOMPARE(tiers[5][QStringLiteral("tier")].toString(), QStringLiteral("3+"));
        const QJsonObject fifth = tiers[4].toObject();
        QCOMPARE(fifth.keys(), (QStringList{"expected", "observed", "p_adjusted", "p_value", "probability", "ratio",
                                            "sd_total", "simulated_at_least", "tier"}));
        // The simulated runs behind the p-value, and no ratio where nothing was observed.
        QCOMPARE(fifth[QStringLiteral("p_value")].toDouble(),
                 (1 + fifth[QStringLiteral("simulated_at_least")].toDouble()) / 5000);
        for (const QJsonValue t : tiers)
            QCOMPARE(t[QStringLiteral("ratio")].isNull(), t[QStringLiteral("observed")].toInt() == 0);
        // Holm's adjustment never lowers a p-value.
        QVERIFY(fifth[QStringLiteral("p_adjusted")].toDouble() >= fifth[QStringLiteral("p_value")].toDouble());
        QCOMPARE(fifth[QStringLiteral("tier")].toInt(), 5);
        // The expected count is the 3600 tickets times the fraction 155400 / 6096454 used for tier
        // 5.
        QCOMPARE(fifth[QStringLiteral("expected")].toDouble(), 3600 * 155400.0 / 6096454.0);
        // The summary's observed count for tier 5 must equal the sum of the per-target tier counts
        // at index 4.
        int fifth_observed = 0;
        for (const QJsonValue t : targets)
            fifth_observed += t[QStringLiteral("tiers")][4].toInt();
        QCOMPARE(fifth[QStringLiteral("observed")].toInt(), fifth_observed);
        const QJsonArray total_hits = summary[QStringLiteral("hits")][QStringLiteral("total")].toArray();
        QCOMPARE(total_hits.size(), 3);
        QCOMPARE(keys(total_hits[2]), (QStringList{"expected", "k", "mean", "p_adjusted", "p_value", "ratio", "sd_mean",
                                                   "targets", "total"}));
        const QString verdict = summary[QStringLiteral("verdict")].toString();
        QVERIFY2(
            verdict.startsWith(QStringLiteral(
                "21個の数値（当選した組み合せの数6個、当選数字が順位の上位に入った数15個）を、偶然より多いかどうかの片側"
                "検定で調べ、Holm法で補正しました。")),
            qPrintable(verdict));
        // The third hits entry has k = 15, so its expected value is 6 × 15 / 43 ≈ 2.09.
        QCOMPARE(total_hits[2][QStringLiteral("k")].toInt(), 15);
        QCOMPARE(total_hits[2][QStringLiteral("expected")].toDouble(), 6 * 15 / 43.0);

        // The same run as the per-target table: what the library writes for the same targets.
        const CliRun csv =
            run_cli({QStringLiteral("--csv"), csv_130_, QStringLiteral("--format"), QStringLiteral("csv")});
        QCOMPARE(csv.code, 0);
        const std::vector<RealDraw> draws = real_draws(1, 130);
        // The library is run directly on the same draws with targets 101..130 and an otherwise
        // default request, so the process's CSV must match the library's encoder byte for byte.
        BacktestRequest request;
        request.targets = {101, 130};
        const BacktestResult lib = run_backtest(draws, request);
        QCOMPARE(csv.out, encode_backtest_csv(lib.targets, lib.summary));
        // The last figure, 31, is one more than the 30 targets.
        QCOMPARE(csv.out.count("\r\n"), 2 + 6 + 15 + 1 + 31); // the summary's lines, then the table
    }

    // Workers change nothing in the output, the random baseline and the simulated p-values included.
    void same_bytes_for_one_and_three_jobs()
    {
        // The two runs differ only in --jobs: draws 115 to 130 with a window of 50, a random
        // baseline and 999 simulations.
        QByteArray outputs[2];
        const char* jobs[] = {"1", "3"};
        for (int i = 0; i < 2; ++i) {
            const CliRun r =
                run_cli({QStringLiteral("--csv"), csv_130_, QStringLiteral("--from"), QStringLiteral("115"),
                         QStringLiteral("--window"), QStringLiteral("50"), QStringLiteral("--baseline"),
                         QStringLiteral("random"), QStringLiteral("--simulations"), QStringLiteral("999"),
                         QStringLiteral("--jobs"), QString::fromLatin1(jobs[i])});
            QCOMPARE(r.code, 0);
            outputs[i] = r.out;
        }
        QVERIFY(!outputs[0].isEmpty());
        QCOMPARE(outputs[0], outputs[1]);
        const QJsonObject summary = QJsonDocument::fromJson(outputs[0])[QStringLiteral("summary")].toObject();
        QCOMPARE(summary[QStringLiteral("simulations")].toInt(), 999);
        // The random baseline carries its own six tiers and a verdict that counts only the six
        // combination figures.
        const QJsonArray random = summary[QStringLiteral("baseline")][QStringLiteral("tiers")].toArray();
        QCOMPARE(random.size(), 6);
        QVERIFY(random[4][QStringLiteral("p_adjusted")].isDouble());
        QVERIFY(summary[QStringLiteral("baseline")][QStringLiteral("verdict")].toString().startsWith(
            QStringLiteral("6個の数値（当選した組み合せの数）を")));
    }

    // Too few simulated draws for any ticket figure to reach an adjusted 0.05 (20 times the figures
    // tested: 21 with every analysis, 15 with two of them) are noted on stderr; the output stays.
    void too_few_simulations_are_noted_data()
    {
        QTest::addColumn<bool>("two_analyses");
        QTest::addColumn<QString>("simulations");
        QTest::addColumn<QString>("note");
        // Expected as the whole of stderr: with 419 simulations the smallest p-value is 1/420, and
        // Holm multiplies the smallest of 21 figures by 21, giving 21/420 = 0.05, which is not
        // below 0.05.
        const QString note21 =
            QStringLiteral("nemuralto-cli backtest: 注意: 模擬抽選が各回419回では当選した組み合せの数"
                           "のp値は1/420以上で、21個の数値でHolm法の補正をすると0.05未満になりません"
                           "（--simulations 420以上で届きます）。\n");
        QTest::newRow("99 of 21 figures") << false << QStringLiteral("99") << QStringLiteral("--simulations 420以上");
        QTest::newRow("419 of 21 figures") << false << QStringLiteral("419") << note21;
        QTest::newRow("420 of 21 figures") << false << QStringLiteral("420") << QString();
        // With 15 figures the bound moves to 300 simulations: 15/300 = 0.05 is not below 0.05,
        // while 15/301 ≈ 0.0498 is; likewise 420 gives 21/421 ≈ 0.0499 and no note.
        QTest::newRow("299 of 15 figures") << true << QStringLiteral("299") << QStringLiteral("--simulations 300以上");
        QTest::newRow("300 of 15 figures") << true << QStringLiteral("300") << QString();
    }

    void too_few_simulations_are_noted()
    {
        QFETCH(bool, two_analyses);
        QFETCH(QString, simulations);
        QFETCH(QString, note);
        // Only three targets, 128 to 130, with a window of 50, so each row runs briefly.
        QStringList args{QStringLiteral("--csv"),         csv_130_,
                         QStringLiteral("--from"),        QStringLiteral("128"),
                         QStringLiteral("--window"),      QStringLiteral("50"),
                         QStringLiteral("--simulations"), simulations};
        // Turning two analyses off leaves 15 figures tested instead of 21.
        if (two_analyses)
            args << QStringLiteral("--settings")
                 << write(QStringLiteral("two.json"), R"({"chk_sw": [true, false, true, false]})");
        const CliRun r = run_cli(args);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json()[QStringLiteral("summary")][QStringLiteral("simulations")].toInt(), simulations.toInt());
        // A note ending in a newline must be the whole of stderr, an empty one requires stderr to
        // be empty, and any other note is a fragment searched for within it.
        if (note.isEmpty() || note.endsWith(QLatin1Char('\n')))
            QCOMPARE(r.err, note);
        else
            QVERIFY2(r.err.contains(note), qPrintable(r.err));
    }

    // The data file's draws under their real numbers give what a CSV of the same draws gives.
    void data_file_and_csv_agree()
    {
        // The file holds no draws before 501, so its first draw is 501; targets 610..625 give 16
        // rows, each predicted from 80 earlier draws under --window 80 although 109 are available.
        const std::vector<RealDraw> draws = real_draws(501, 625);
        DrawHistory h;
        fill_history(h, draws);
        QCOMPARE(h.first_draw, 501);
        const QString data = dir_.filePath(QStringLiteral("loto6.dat"));
        QVERIFY(save_draw_file(h, data));
        const QString csv = write(QStringLiteral("501.csv"), encode_draw_csv(draws));
        const QStringList common{QStringLiteral("--from"), QStringLiteral("610"), QStringLiteral("--window"),
                                 QStringLiteral("80")};
        const CliRun from_data = run_cli(QStringList{QStringLiteral("--data"), data} + common);
        const CliRun from_csv = run_cli(QStringList{QStringLiteral("--csv"), csv} + common);
        QCOMPARE(from_data.code, 0);
        QCOMPARE(from_data.err, QString());
        // Byte-identical stdout shows that the data file keeps the real draw numbers.
        QCOMPARE(from_data.out, from_csv.out);
        const QJsonArray targets = from_data.json()[QStringLiteral("targets")].toArray();
        QCOMPARE(targets.size(), 16);
        QCOMPARE(targets[0][QStringLiteral("draw")].toInt(), 610);
        QCOMPARE(targets[0][QStringLiteral("history")].toInt(), 80);
    }

    // The settings file of predict: its choices are used, its target and rows are not.
    void settings_file()
    {
        // Both files make the same choices; the second adds com_yosou and rows, which must be
        // reported on stderr and leave stdout unchanged.
        const QString plain = write(QStringLiteral("plain.json"),
                                    R"({"com_kumi": 1, "com_up": 0, "chk_sw": [true, false, true, false]})");
        const QString with_rows =
            write(QStringLiteral("rows.json"),
                  R"({"com_kumi": 1, "com_up": 0, "chk_sw": [true, false, true, false], "com_yosou": 3,
                "rows": [["1","2","3","4","5","6","7"],["1","2","3","4","5","6","7"],["1","2","3","4","5","6","7"],
                         ["1","2","3","4","5","6","7"],["1","2","3","4","5","6","7"]]})");
        const QStringList common{QStringLiteral("--csv"), csv_130_, QStringLiteral("--from"), QStringLiteral("125")};
        const CliRun a = run_cli(common + QStringList{QStringLiteral("--settings"), plain});
        const CliRun b = run_cli(common + QStringList{QStringLiteral("--settings"), with_rows});
        QCOMPARE(a.code, 0);
        QCOMPARE(a.err, QString());
        QCOMPARE(b.code, 0);
        QVERIFY2(b.err.contains(QStringLiteral("note: settings \"com_yosou\" and \"rows\" ignored")),
                 qPrintable(b.err));
        QCOMPARE(a.out, b.out);
        const QJsonObject o = a.json();
        QCOMPARE(o[QStringLiteral("settings")][QStringLiteral("com_kumi")].toInt(), 1);
        QCOMPARE(o[QStringLiteral("settings")][QStringLiteral("com_up")].toInt(), 0);
        // With two switches off, the cycle and branch hits are null both per target and in the
        // summary, while 2d is still an array.
        const QJsonObject hits = o[QStringLiteral("targets")][0][QStringLiteral("hits")].toObject();
        QVERIFY(hits[QStringLiteral("cycle")].isNull());
        QVERIFY(hits[QStringLiteral("branch")].isNull());
        QVERIFY(hits[QStringLiteral("2d")].isArray());
        QVERIFY(o[QStringLiteral("summary")][QStringLiteral("hits")][QStringLiteral("cycle")].isNull());
    }

    void refused_data()
    {
        QTest::addColumn<QStringList>("args"); // "@csv" is draws 1..130
        // The expected exit status: 2 for every refused argument or input below, 1 for the missing
        // data file.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::newRow("--data and --csv")
            << QStringList{"--csv", "@csv", "--data", "x"} << 2 << "--data と --csv は同時に指定できません。";
        QTest::newRow("W 0") << QStringList{"--csv", "@csv", "--window", "0"} << 2
                             << "--window の値が正しくありません（0）。";
        QTest::newRow("W 999") << QStringList{"--csv", "@csv", "--window=999"} << 2
                               << "--window の値が正しくありません（999）。1から998までで指定してください。";
        QTest::newRow("baseline") << QStringList{"--csv", "@csv", "--baseline", "uniform"} << 2
                                  << "--baseline の値が正しくありません（uniform）。指定できるのは random だけです。";
        QTest::newRow("simulations 98")
            << QStringList{"--csv", "@csv", "--simulations", "98"} << 2
            << "--simulations の値が正しくありません（98）。99から999999までで指定してください。";
        QTest::newRow("simulations 1000000")
            << QStringList{"--csv", "@csv", "--simulations=1000000"} << 2
            << "--simulations の値が正しくありません（1000000）。99から999999までで指定してください。";
        QTest::newRow("simulations not a number") << QStringList{"--csv", "@csv", "--simulations", "1e4"} << 2
                                                  << "--simulations の値が正しくありません（1e4）。";
        QTest::newRow("jobs 0") << QStringList{"--csv", "@csv", "--jobs", "0"} << 2
                                << "--jobs の値が正しくありません（0）。";
        QTest::newRow("from not a number")
            << QStringList{"--csv", "@csv", "--from", "x"} << 2 << "--from の値が正しくありません（x）。";
        QTest::newRow("format") << QStringList{"--csv", "@csv", "--format", "xml"} << 2
                                << "--format の値が正しくありません（xml）。json か csv を指定してください。";
        // Under the default of 100 earlier draws, draw 100 has only 99 before it, so the first
        // target that can be checked is 101.
        QTest::newRow("99 draws before the first target")
            << QStringList{"--csv", "@csv", "--from", "100"} << 2
            << "検証する回（第100回〜第130回）が検証できる範囲（第101回〜第130回）を外れています。抽選データは"
               "第1回〜第130回で、検証する回の前には100回分以上が必要です。";
        QTest::newRow("past the last draw")
            << QStringList{"--csv", "@csv", "--to", "131"} << 2
            << "検証する回（第101回〜第131回）が検証できる範囲（第101回〜第130回）を外れています。";
        QTest::newRow("from after to") << QStringList{"--csv", "@csv", "--from", "120", "--to", "110"} << 2
                                       << "--from（120）が --to（110）より後です。";
        QTest::newRow("draws with a gap")
            << QStringList{"--csv", "@gap"} << 2 << "抽選データが連続していません（第60回がありません）。";
        QTest::newRow("100 draws") << QStringList{"--csv", "@100"} << 2
                                   << "抽選データが足りません。100回分（第1回〜第100回）では、前に100回分以上ある回が"
                                      "なく検証できません。";
        // The missing file and the non-CSV file are checked only up to the file name and the colon
        // that follows it.
        QTest::newRow("CSV missing") << QStringList{"--csv", "@missing"} << 2 << "missing.csv: ";
        QTest::newRow("CSV not CSV") << QStringList{"--csv", "@settings"} << 2 << "settings.json: ";
        QTest::newRow("data file missing")
            << QStringList{"--data", "@missing"} << 1 << "抽選データのファイルがありません（/";
        QTest::newRow("settings not JSON")
            << QStringList{"--csv", "@csv", "--settings", "@csv"} << 2 << "設定ファイルがJSONとして正しくありません";
        QTest::newRow("settings key") << QStringList{"--csv", "@csv", "--settings", "@settings"} << 2
                                      << "設定ファイルの\"com_ken9\"という設定はありません（--help を参照）。";
        QTest::newRow("no analysis") << QStringList{"--csv", "@csv", "--settings", "@off"} << 2
                                     << "すべてのアルゴリズムにチェックが入ってません";
    }
    void refused()
    {
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // Erasing index 59 removes draw 60, the gap named in that row's message.
        std::vector<RealDraw> gap = real_draws(1, 130);
        gap.erase(gap.begin() + 59);
        const QMap<QString, QString> files{
            {"@csv", csv_130_},
            {"@gap", write(QStringLiteral("gap.csv"), encode_draw_csv(gap))},
            {"@100", write(QStringLiteral("100.csv"), encode_draw_csv(real_draws(1, 100)))},
            {"@missing", dir_.filePath(QStringLiteral("missing.csv"))},
            {"@settings", write(QStringLiteral("settings.json"), R"({"com_ken9": 1})")},
            {"@off", write(QStringLiteral("off.json"), R"({"chk_sw": [false, false, false, false]})")},
        };
        // Replaces each placeholder with its file path; any other argument maps to itself.
        for (QString& a : args)
            a = files.value(a, a);
        const CliRun r = run_cli(args);
        QCOMPARE(r.code, code);
        // A refused run writes nothing to stdout, only its message to stderr.
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
    }

    void help()
    {
        const CliRun r = run_cli({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        const QString out = QString::fromUtf8(r.out);
        // Each phrase must appear somewhere in the help text; their order is not checked.
        for (const char* phrase :
             {"usage: nemuralto-cli backtest [--data FILE] [--csv FILE] [--settings FILE] [--from N] [--to N]",
              "--window W", "--jobs N", "--format json|csv", "p_value", "6k/43", "\"rows\" are ignored",
              "--simulations N", "--baseline random", "p_adjusted", "Holm", "verdict", "Monte",
              "exit status: 0 done; 1 damaged"})
            QVERIFY2(out.contains(QString::fromUtf8(phrase)), phrase);
    }
};

// No GUI is needed: these tests only start processes and read and write files.
QTEST_GUILESS_MAIN(CliBacktestTest)
#include "test_cli_backtest.moc"
