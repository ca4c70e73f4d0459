// nemuralto-cli predict as a process: its JSON, its settings file, its report and its errors.

#include <algorithm>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "base/format.h"
#include "history/draw_file.h"
#include "predict/report.h"
#include "support/cli.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/later_history.h"

using namespace nemu;
using nemu::testing::ints;

namespace {

// The shipped 900-draw file. refusals passes it to every row that names no --data.
const QString kShippedData = QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat");

using Run = nemu::testing::CliRun;

// Every run uses the predict command. program can be replaced by a copy of the binary placed
// elsewhere.
Run run_cli(const QStringList& args, const QString& program = QStringLiteral(NEMU_CLI_PATH))
{
    return nemu::testing::run_cli_command(QStringLiteral("predict"), args, program);
}

// rebuild_draw_numbers runs after loading and before draw_numbers is read by the recent-rows
// check.
DrawHistory shipped_history()
{
    DrawHistory h;
    load_draw_file(h, kShippedData);
    rebuild_draw_numbers(h);
    return h;
}

} // namespace

// All slots share dir_, one temporary directory for the whole object. Files written under the same
// name, such as s.json, replace earlier ones.
class CliPredictTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    // Returns the path of the written file, ready to pass as --settings or --data.
    QString write(const QString& name, const QByteArray& bytes) { return testing::write_in(dir_, name, bytes); }

private Q_SLOTS:
    void default_settings_on_the_shipped_history()
    {
        // --tables adds the tables key. settings_file runs without it and checks that the key is
        // absent.
        const Run r = run_cli({QStringLiteral("--data"), kShippedData, QStringLiteral("--tables")});
        QCOMPARE(r.code, 0);
        QVERIFY(r.err.isEmpty());
        const QJsonObject o = r.json();
        const QStringList keys{"combinations", "combo_bounds", "draw_count",  "group_bounds",
                               "main_window",  "mode",         "rank_table",  "recent_draws",
                               "scores",       "tables",       "target_draw", "total_points"};
        // QJsonObject::keys returns its keys sorted, so the list is alphabetical. The exact match
        // also rejects any extra or missing key.
        QCOMPARE(o.keys(), keys);
        QCOMPARE(o[QStringLiteral("draw_count")].toInt(), 900);
        QCOMPARE(o[QStringLiteral("target_draw")].toInt(), 900);
        QCOMPARE(ints(o[QStringLiteral("group_bounds")]), (QList<int>{9, 35, 9, 35, 9, 35, 9, 35}));
        QCOMPARE(ints(o[QStringLiteral("combo_bounds")]), (QList<int>{11, 33}));
        QCOMPARE(o[QStringLiteral("mode")].toInt(), 0);

        // The rows the window shows: draws 899 to 895.
        const DrawHistory h = shipped_history();
        const QJsonArray recent = o[QStringLiteral("recent_draws")].toArray();
        QCOMPARE(recent.size(), 5);
        // Row i holds slots 1 to 7 of record 899 − i: row 0 is record 899 and row 4 is record 895.
        for (int i = 0; i < 5; ++i) {
            QList<int> expected;
            for (int s = 1; s <= 7; ++s)
                expected << h.draw_numbers[899 - i][s];
            QCOMPARE(ints(recent[i]), expected);
        }

        const QJsonObject scores = o[QStringLiteral("scores")].toObject();
        // Each of the four analyses scores all 43 numbers.
        QCOMPARE(scores.keys(), (QStringList{"2d", "2dw", "branch", "cycle"}));
        for (const QJsonValue v : scores)
            QCOMPARE(v.toArray().size(), 43);

        const QJsonArray ranks = o[QStringLiteral("rank_table")].toArray();
        QCOMPARE(ranks.size(), 5);
        // Each rank row holds 43 pairs with the number second. After sorting, the numbers must
        // equal 1..43 exactly, which rules out repeats and gaps.
        for (const QJsonValue row : ranks) {
            QCOMPARE(row.toArray().size(), 43);
            QList<int> numbers;
            for (const QJsonValue pair : row.toArray()) {
                QCOMPARE(pair.toArray().size(), 2);
                numbers << pair.toArray()[1].toInt();
            }
            std::sort(numbers.begin(), numbers.end());
            for (int n = 1; n <= 43; ++n)
                QCOMPARE(numbers[n - 1], n); // every analysis ranks all 43 numbers
        }

        const QJsonArray points = o[QStringLiteral("total_points")].toArray();
        QCOMPARE(points.size(), 43);
        // For example "12.3456" or "-0.5000": the points are strings with exactly four decimals.
        const QRegularExpression four_places(QStringLiteral("^-?\\d+\\.\\d{4}$"));
        for (const QJsonValue v : points)
            QVERIFY2(v.isString() && four_places.match(v.toString()).hasMatch(), qPrintable(v.toString()));

        const QJsonArray combos = o[QStringLiteral("combinations")].toArray();
        QCOMPARE(combos.size(), 120);
        QSet<QList<int>> distinct;
        for (const QJsonValue c : combos) {
            const QList<int> combo = ints(c);
            QCOMPARE(combo.size(), 6);
            // adjacent_find with greater_equal finds the first pair where a ≥ b. Finding none
            // means the numbers rise strictly, so the front and back bounds cover all six.
            QVERIFY(std::adjacent_find(combo.begin(), combo.end(), std::greater_equal<>()) == combo.end());
            QVERIFY(combo.front() >= 1 && combo.back() <= 43);
            distinct.insert(combo);
        }
        // A set size of 120 means no two combinations are equal.
        QCOMPARE(distinct.size(), 120);

        const QJsonObject main = o[QStringLiteral("main_window")].toObject();
        QCOMPARE(main[QStringLiteral("lab_yosoukai")].toString(), QStringLiteral("第900回"));
        QCOMPARE(main[QStringLiteral("lab_kumiawase")].toString(), QStringLiteral("ノーマル"));
        QCOMPARE(main[QStringLiteral("lab_sw")].toArray(), (QJsonArray{"ON", "ON", "ON", "ON"}));

        const QJsonObject tables = o[QStringLiteral("tables")].toObject();
        const QJsonArray transition = tables[QStringLiteral("transition_permille")].toArray();
        QCOMPARE(transition.size(), 5);
        // Five lags, each 43 rows wide, and the first row of each lag is 43 wide.
        for (const QJsonValue lag : transition) {
            QCOMPARE(lag.toArray().size(), 43);
            QCOMPARE(lag.toArray()[0].toArray().size(), 43);
        }
        const QJsonArray affinity = tables[QStringLiteral("affinity")].toArray();
        QCOMPARE(affinity.size(), 43);
        // Every number's affinity with itself is −10.
        for (int i = 0; i < 43; ++i)
            QCOMPARE(affinity[i].toArray()[i].toInt(), -10);

        // The same first generation in every fresh process.
        QCOMPARE(run_cli({QStringLiteral("--data"), kShippedData, QStringLiteral("--tables")}).out, r.out);
    }

    void settings_file()
    {
        // Only the cycle analysis, the affinity mode, and the draw two ahead with the rows typed in.
        QJsonArray rows;
        // Row 0 ends in 7 and rows 1 to 4 end in 43. The " 1" with a leading space is still
        // accepted, and recent_draws row 0 comes back as plain 1 to 7.
        for (int i = 0; i < 5; ++i)
            rows.append(QJsonArray{" 1", "2", "3", "4", "5", "6", i == 0 ? "7" : "43"});
        const QJsonObject s{{"com_yosou", 2},
                            {"com_up3", 4},
                            {"com_down", 0},
                            {"com_kumi", 1},
                            {"chk_sw", QJsonArray{false, true, false, false}},
                            {"rows", rows}};
        const Run r = run_cli({QStringLiteral("--data"), kShippedData, QStringLiteral("--settings"),
                               write(QStringLiteral("s.json"), QJsonDocument(s).toJson())});
        QCOMPARE(r.code, 0);
        const QJsonObject o = r.json();
        QVERIFY(!o.contains(QStringLiteral("tables")));
        // com_yosou 2 targets record 900 + 2 = 902, the same rule that history_from_a_later_draw
        // checks.
        QCOMPARE(o[QStringLiteral("target_draw")].toInt(), 902);
        QCOMPARE(ints(o[QStringLiteral("recent_draws")].toArray()[0]), (QList<int>{1, 2, 3, 4, 5, 6, 7}));
        QCOMPARE(ints(o[QStringLiteral("group_bounds")]), (QList<int>{9, 35, 9, 35, 13, 35, 9, 35}));
        QCOMPARE(ints(o[QStringLiteral("combo_bounds")]), (QList<int>{11, 37}));
        QCOMPARE(o[QStringLiteral("mode")].toInt(), 1);
        const QJsonObject scores = o[QStringLiteral("scores")].toObject();
        // Only the second switch is on, so only the cycle scores are filled and the other three
        // are null.
        QVERIFY(scores[QStringLiteral("2d")].isNull());
        QVERIFY(scores[QStringLiteral("2dw")].isNull());
        QVERIFY(scores[QStringLiteral("branch")].isNull());
        QCOMPARE(scores[QStringLiteral("cycle")].toArray().size(), 43);
        const QJsonArray ranks = o[QStringLiteral("rank_table")].toArray();
        // The first rank row starts with [0, 0] where a position is empty, while row 2 already
        // holds a real number.
        QCOMPARE(ranks[0].toArray()[0].toArray(), (QJsonArray{0, 0})); // an empty position
        QVERIFY(ranks[2].toArray()[0].toArray()[1].toInt() != 0);
        const QJsonObject main = o[QStringLiteral("main_window")].toObject();
        QCOMPARE(main[QStringLiteral("lab_yosoukai")].toString(), QStringLiteral("第902回"));
        QCOMPARE(main[QStringLiteral("lab_kumiawase")].toString(), QStringLiteral("相性分析"));
        QCOMPARE(main[QStringLiteral("lab_sw")].toArray(), (QJsonArray{"OFF", "ON", "OFF", "OFF"}));
    }

    void refusals_data()
    {
        QTest::addColumn<QByteArray>("settings"); // empty: no settings file
        QTest::addColumn<QStringList>("args");
        // Status 2 is expected for refusals of the command line and of the settings. Status 1 is
        // expected for draw data that is missing or damaged.
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QStringList none;
        const QString invalid = QStringLiteral("入力したデータが不正です。");
        QTest::newRow("unknown option") << QByteArray() << QStringList{"--tabels"} << 2 << "--tabels";
        QTest::newRow("option without its file") << QByteArray() << QStringList{"--settings"} << 2 << "--settings";
        QTest::newRow("missing settings file")
            << QByteArray() << QStringList{"--settings", "/nonexistent/s.json"} << 2 << "/nonexistent/s.json";
        QTest::newRow("invalid JSON") << QByteArray("{\"com_ken1\": ") << none << 2 << "JSONとして正しくありません";
        QTest::newRow("not an object") << QByteArray("[1, 2]") << none << 2 << "JSONのオブジェクト";
        // The explicit length of 4 keeps the NUL and the bytes after it.
        QTest::newRow("binary") << QByteArray("\x00\xff\xfe{", 4) << none << 2 << "JSONとして正しくありません";
        // 100000 opening brackets must end in the same parse refusal with status 2.
        QTest::newRow("deep nesting") << QByteArray(100000, '[') << none << 2 << "JSONとして正しくありません";
        QTest::newRow("index too high") << QByteArray("{\"com_ken1\": 5}") << none << 2 << "\"com_ken1\"";
        QTest::newRow("negative index") << QByteArray("{\"com_down3\": -1}") << none << 2 << "\"com_down3\"";
        // Indices must be whole numbers in range, so a fraction or a quoted number is refused like
        // a negative one.
        QTest::newRow("fraction") << QByteArray("{\"com_nami\": 1.5}") << none << 2 << "\"com_nami\"";
        QTest::newRow("string index") << QByteArray("{\"com_kumi\": \"1\"}") << none << 2 << "\"com_kumi\"";
        // With 900 records, index 100 would target 900 + 100 = 1000.
        QTest::newRow("target past 999") << QByteArray("{\"com_yosou\": 100}") << none << 2 << "\"com_yosou\"";
        // FULL is a placeholder that refusals replaces with a saved history of kMaxDraws records.
        QTest::newRow("next draw of a full history")
            << QByteArray("{\"com_yosou\": 1}") << QStringList{"--data", "FULL"} << 2
            << "999レコードまで埋まっているため、次の回は予想できません。nemuralto-cli shift";
        // chk_sw needs four booleans: three entries are refused, and so are four numbers.
        QTest::newRow("three switches") << QByteArray("{\"chk_sw\": [true, true, true]}") << none << 2 << "\"chk_sw\"";
        QTest::newRow("numbers as switches") << QByteArray("{\"chk_sw\": [1, 1, 1, 1]}") << none << 2 << "\"chk_sw\"";
        // Boxes must be strings, as in settings_file, so five rows of bare numbers are refused.
        QTest::newRow("numbers as boxes") << QByteArray("{\"rows\": [[1,2,3,4,5,6,7],[1,2,3,4,5,6,7],[1,2,3,4,5,6,7],"
                                                        "[1,2,3,4,5,6,7],[1,2,3,4,5,6,7]]}")
                                          << none << 2 << "\"rows\"";
        QTest::newRow("four rows") << QByteArray("{\"rows\": [[],[],[],[]]}") << none << 2 << "\"rows\"";
        // A key one letter away from com_ken1 is named back as unknown.
        QTest::newRow("unknown key") << QByteArray("{\"com_kenn1\": 0}") << none << 2 << "\"com_kenn1\"";
        // Accepted settings that the run refuses, with the window's messages.
        QTest::newRow("no analysis") << QByteArray("{\"chk_sw\": [false, false, false, false]}") << none << 2
                                     << "すべてのアルゴリズムにチェックが入ってません";
        // Index 99 targets the last record and needs the rows typed in, as
        // history_from_a_later_draw supplies them.
        QTest::newRow("last target, rows not entered") << QByteArray("{\"com_yosou\": 99}") << none << 2 << invalid;
        // A 44 lies outside 1..43, so the run refuses it with the same message.
        QTest::newRow("44 in a box")
            << QByteArray("{\"rows\": [[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"44\"],"
                          "[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"],[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"],"
                          "[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"],[\"1\",\"2\",\"3\",\"4\",\"5\",\"6\",\"7\"]]}")
            << none << 2 << invalid;
        // A results CSV given as the draw file is refused as damaged, with status 1.
        QTest::newRow("damaged data") << QByteArray()
                                      << QStringList{"--data", NEMU_SOURCE_DIR "/data/loto6-results.csv"} << 1
                                      << "データが破損しています。";
        QTest::newRow("missing data") << QByteArray() << QStringList{"--data", "/nonexistent/loto6.dat"} << 1
                                      << "抽選データのファイルがありません（/nonexistent/loto6.dat）。";
    }
    void refusals()
    {
        QFETCH(QByteArray, settings);
        QFETCH(QStringList, args);
        QFETCH(int, code);
        QFETCH(QString, message);
        // --data is added only when the row gives none, so rows that name their own file keep it.
        if (!args.contains(QStringLiteral("--data")))
            args << QStringLiteral("--data") << kShippedData;
        // The placeholder is replaced before the run by a real file that fills every record.
        if (const qsizetype full = args.indexOf(QStringLiteral("FULL")); full >= 0) {
            args[full] = dir_.filePath(QStringLiteral("full.dat"));
            QVERIFY(save_draw_file(testing::real_history(kMaxDraws), args[full]));
        }
        if (!settings.isEmpty())
            args << QStringLiteral("--settings") << write(QStringLiteral("bad.json"), settings);
        const Run r = run_cli(args);
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Every refusal leaves standard output empty.
        QVERIFY(r.out.isEmpty());
    }

    // A refusal quotes the file's name and the key as they are, whatever they hold, in one whole line.
    void settings_refusal_quotes_as_written_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("settings");
        QTest::addColumn<QString>("message"); // %1: the file's path
        // "%1" and "100%" in the file name must come back literally. Only the expected text gets
        // the path filled in, through one arg call.
        QTest::newRow("percent signs in the name")
            << "設定 %1 100%.json" << QByteArray("{\"com_ken1\": ")
            << "nemuralto-cli predict: 設定ファイルがJSONとして正しくありません（%1、";
        // The JSON escape puts a NUL inside the key, and the message must carry it unchanged.
        QTest::newRow("a NUL in a key") << "s.json" << QByteArray("{\"com\\u0000x\": 0}")
                                        << QStringLiteral("nemuralto-cli predict: 設定ファイルの\"com") + QChar(0) +
                                               QStringLiteral("x\"という設定はありません（--help を参照）。\n");
    }
    void settings_refusal_quotes_as_written()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, settings);
        QFETCH(QString, message);
        const QString path = write(name, settings);
        const Run r = run_cli({QStringLiteral("--data"), kShippedData, QStringLiteral("--settings"), path});
        QCOMPARE(r.code, 2);
        const QString expected = message.contains(QStringLiteral("%1")) ? message.arg(path) : message;
        QVERIFY2(r.err.startsWith(expected), qPrintable(r.err));
        // The refusal must be one whole line: it ends with "。\n" and has no other newline.
        QVERIFY(r.err.endsWith(QStringLiteral("。\n")) && r.err.count(QLatin1Char('\n')) == 1);
    }

    void report_of_the_prediction()
    {
        const QString path = dir_.filePath(QStringLiteral("report.txt"));
        const Run r = run_cli({QStringLiteral("--data"), kShippedData, QStringLiteral("--report"), path});
        QCOMPARE(r.code, 0);
        const QJsonArray combos = r.json()[QStringLiteral("combinations")].toArray();
        // Combination c goes to group c / 30 + 1 and row c % 30 + 1, both counted from 1. For
        // example, c = 45 fills table[2][16], slots 1 to 6.
        ComboTable table{};
        for (int c = 0; c < 120; ++c)
            for (int s = 0; s < 6; ++s)
                table[c / 30 + 1][c % 30 + 1][s + 1] = static_cast<int16_t>(combos[c].toArray()[s].toInt());
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The saved file must match prediction_report of the same combinations byte for byte.
        QCOMPARE(f.readAll(), prediction_report(table));

        // A report path inside a missing directory gives status 1 and an error that names the
        // path.
        const Run bad = run_cli({QStringLiteral("--data"), kShippedData, QStringLiteral("--report"),
                                 QStringLiteral("/nonexistent/dir/report.txt")});
        QCOMPARE(bad.code, 1);
        QVERIFY(bad.err.contains(QStringLiteral("/nonexistent/dir/report.txt")));
    }

    void history_from_a_later_draw_data()
    {
        QTest::addColumn<int>("first"); // records 1..900 hold draws first..first + 899
        QTest::addColumn<int>("index"); // com_yosou
        QTest::addColumn<QString>("caption");
        // With first = 1200, record 900 is draw 1200 + 899 = 2099, and index i shows draw 2099 +
        // i, up to 2198 at index 99. With first = 2, index 1 shows 2 + 899 + 1 = 902.
        QTest::newRow("last entered draw") << 1200 << 0 << QStringLiteral("第2099回");
        QTest::newRow("next draw") << 1200 << 1 << QStringLiteral("第2100回");
        QTest::newRow("last record") << 1200 << 99 << QStringLiteral("第2198回");
        QTest::newRow("from draw 2") << 2 << 1 << QStringLiteral("第902回");
    }
    void history_from_a_later_draw()
    {
        QFETCH(int, first);
        QFETCH(int, index);
        QFETCH(QString, caption);
        const DrawHistory later = nemu::testing::later_history(first, first + 899);
        QCOMPARE(int(later.draw_count), 900);
        QVERIFY(save_draw_file(later, dir_.filePath(QStringLiteral("later.dat"))));
        // The same records in a history that starts at draw 1.
        DrawHistory records = later;
        // The same records with first_draw set to 1 serve as the baseline.
        records.first_draw = 1;
        QVERIFY(save_draw_file(records, dir_.filePath(QStringLiteral("records.dat"))));

        // The last record's rows are typed in, as the window would need them.
        QJsonObject s{{"com_yosou", index}};
        // Only the last record needs typed rows, so index 99 adds five rows of 1 to 7.
        if (index == 99) {
            QJsonArray rows;
            for (int i = 0; i < 5; ++i)
                rows.append(QJsonArray{"1", "2", "3", "4", "5", "6", "7"});
            s[QStringLiteral("rows")] = rows;
        }
        const QString settings = write(QStringLiteral("s.json"), QJsonDocument(s).toJson());
        const Run r = run_cli({QStringLiteral("--data"), dir_.filePath(QStringLiteral("later.dat")),
                               QStringLiteral("--settings"), settings});
        QCOMPARE(r.code, 0);
        QJsonObject o = r.json();
        // Records as before, the real numbers beside them.
        QCOMPARE(o[QStringLiteral("draw_count")].toInt(), 900);
        // target_draw stays in record numbering (900 + index), while target_draw_number is the
        // real draw, first + 899 + index.
        QCOMPARE(o[QStringLiteral("target_draw")].toInt(), 900 + index);
        QCOMPARE(o[QStringLiteral("first_draw")].toInt(), first);
        QCOMPARE(o[QStringLiteral("target_draw_number")].toInt(), first + 899 + index);
        QJsonObject main = o[QStringLiteral("main_window")].toObject();
        QCOMPARE(main[QStringLiteral("lab_yosoukai")].toString(), caption);
        // At index 0, the first six numbers of recent row 0 are slots 1 to 6 of record 899.
        if (index == 0)
            QCOMPARE(ints(o[QStringLiteral("recent_draws")].toArray()[0]).mid(0, 6),
                     QList<int>(later.draw_numbers[899].begin() + 1, later.draw_numbers[899].begin() + 7));

        // Everything else is what the same records starting at draw 1 give.
        const Run plain = run_cli({QStringLiteral("--data"), dir_.filePath(QStringLiteral("records.dat")),
                                   QStringLiteral("--settings"), settings});
        QCOMPARE(plain.code, 0);
        QJsonObject expected = plain.json();
        // The baseline, which starts at draw 1, carries neither key.
        QVERIFY(!expected.contains(QStringLiteral("first_draw")));
        QVERIFY(!expected.contains(QStringLiteral("target_draw_number")));
        // The two extra keys and the caption are removed. The baseline caption must be
        // draw_caption(900 + index), and everything else must match.
        o.remove(QStringLiteral("first_draw"));
        o.remove(QStringLiteral("target_draw_number"));
        main.remove(QStringLiteral("lab_yosoukai"));
        o[QStringLiteral("main_window")] = main;
        QJsonObject expected_main = expected[QStringLiteral("main_window")].toObject();
        QCOMPARE(expected_main[QStringLiteral("lab_yosoukai")].toString(), draw_caption(900 + index));
        expected_main.remove(QStringLiteral("lab_yosoukai"));
        expected[QStringLiteral("main_window")] = expected_main;
        QCOMPARE(o, expected);
    }

    void help_tells_records_from_real_draws()
    {
        const QString text = QString::fromUtf8(run_cli({QStringLiteral("--help")}).out);
        for (const char* word : {"first_draw", "target_draw_number", "records"})
            QVERIFY2(text.contains(QLatin1String(word)), word);
    }

    // Without --data the program reads loto6.dat beside itself.
    void data_file_beside_the_program()
    {
        QTemporaryDir bin;
        const QString program = bin.filePath(QStringLiteral("nemuralto-cli"));
        QVERIFY(QFile::copy(QStringLiteral(NEMU_CLI_PATH), program));
        // The executable bit is set on the copy before it is run.
        QFile::setPermissions(program, QFile::permissions(program) | QFile::ExeUser);
        // With no loto6.dat next to the copy, the run ends with status 1. Once the file is copied
        // there, the run succeeds with 900 draws.
        QCOMPARE(run_cli({}, program).code, 1);
        QVERIFY(QFile::copy(kShippedData, bin.filePath(QStringLiteral("loto6.dat"))));
        const Run r = run_cli({}, program);
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json()[QStringLiteral("draw_count")].toInt(), 900);
    }

    void help_names_every_option_and_key()
    {
        const Run r = run_cli({QStringLiteral("--help")});
        QCOMPARE(r.code, 0);
        const QString text = QString::fromUtf8(r.out);
        // "com_up " and "com_down " end in a space, so the bare key must appear in the help, not
        // only as the start of com_up1 or com_down1.
        for (const char* word :
             {"--data", "--settings", "--tables", "--report", "com_yosou", "com_ken1", "com_ken2", "com_nami",
              "com_up1", "com_up4", "com_down1", "com_down4", "com_up ", "com_down ", "com_kumi", "chk_sw", "rows"})
            QVERIFY2(text.contains(QLatin1String(word)), word);
    }
};

QTEST_GUILESS_MAIN(CliPredictTest)
#include "test_cli_predict.moc"
