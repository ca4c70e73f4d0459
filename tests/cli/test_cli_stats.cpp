/*
 * Runs the stats subcommand of the command-line tool and checks the JSON array it prints, one
 * object per number 1 to 43. The output is checked against the shipped history and against the
 * engine's own cycle tables computed in this process. Other checks cover histories at size limits,
 * bad arguments and missing files, a data file found beside the executable, and histories that
 * start after draw 1. run_cli fixes the subcommand; stats_of parses stdout into the array. Each
 * test writes its data into its own QTemporaryDir, or reads the shipped file from the source tree.
 */
#include <cmath>
#include <memory>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "engine/engine.h"
#include "history/draw_file.h"
#include "support/cli.h"
#include "support/fixtures.h"
#include "support/later_history.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

const QString kShippedFile = QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat");

using Run = nemu::testing::CliRun;

// program defaults to the built tool; data_file_beside_the_program passes a copy placed in a
// temporary directory.
Run run_cli(const QStringList& args, const QString& program = QStringLiteral(NEMU_CLI_PATH))
{
    return nemu::testing::run_cli_command(QStringLiteral("stats"), args, program);
}

// On a non-zero exit the exit code and stderr go to the test log. Unparsable or empty output gives
// a null document whose array() is empty, so callers fail on the size check instead of crashing.
QJsonArray stats_of(const QString& data_file)
{
    const Run r = run_cli({QStringLiteral("--data"), data_file});
    if (r.code != 0)
        qWarning("exit %d: %s", r.code, qPrintable(r.err));
    return QJsonDocument::fromJson(r.out).array();
}

} // namespace

class CliStatsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void every_number_of_the_shipped_history();
    void waves_read_back_as_the_engine_wrote_them();
    void histories_at_the_limits_data();
    void histories_at_the_limits();
    void errors_data();
    void errors();
    void data_file_beside_the_program();
    void help();
    void axis_of_a_later_history_data();
    void axis_of_a_later_history();
};

// The history is also loaded in-process so that bonus counts can be recounted independently of the
// tool.
void CliStatsTest::every_number_of_the_shipped_history()
{
    DrawHistory h;
    QCOMPARE(load_draw_file(h, kShippedFile), LoadResult::Loaded);
    const QJsonArray list = stats_of(kShippedFile);
    QCOMPARE(list.size(), 43);
    // QJsonObject::keys returns keys in sorted order. This list is sorted too, so the comparison
    // proves there are no missing or extra fields.
    const QStringList keys = {"affinity_best", "affinity_worst", "bonus_count", "graph_y",    "interval_count",
                              "lab_bgen",      "lab_gen",        "lab_hz",      "lab_number", "mean_interval",
                              "next_best",     "next_worst",     "number",      "waves"};
    for (int n = 1; n <= 43; ++n) {
        const QJsonObject o = list[n - 1].toObject();
        QCOMPARE(o.keys(), keys);
        QCOMPARE(o["number"].toInt(), n);
        // For example, number 7 gives "07".
        QCOMPARE(o["lab_number"].toString(), QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));

        int bonus = 0;
        // Draws are indexed from 1 to draw_count inclusive.
        for (int d = 1; d <= h.draw_count; ++d)
            bonus += h.bonus(d) == n;
        QCOMPARE(o["bonus_count"].toInt(), bonus);
        QCOMPARE(o["lab_bgen"].toString(), QString::number(bonus) + QStringLiteral("回"));
        QCOMPARE(o["lab_gen"].toString(), QString::number(o["interval_count"].toInt()) + QStringLiteral("回"));
        // lab_hz is mean_interval to two places.
        const double mean = o["mean_interval"].toString().toDouble();
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d{4}$")).match(o["mean_interval"].toString()).hasMatch());
        QVERIFY(QRegularExpression(QStringLiteral("^\\d{2,}\\.\\d{2}$")).match(o["lab_hz"].toString()).hasMatch());
        QVERIFY(std::fabs(o["lab_hz"].toString().toDouble() - mean) <= 0.0051);

        const QList<int> best = ints(o["affinity_best"]), worst = ints(o["affinity_worst"]);
        QCOMPARE(best.size(), 8);
        QCOMPARE(worst.size(), 8);
        // A union of 16 means the eight best and eight worst entries are all distinct and share no
        // number.
        QCOMPARE(QSet<int>(best.begin(), best.end()).unite(QSet<int>(worst.begin(), worst.end())).size(), 16);
        QVERIFY(!best.contains(n) && !worst.contains(n));
        for (const char* row : {"affinity_best", "affinity_worst", "next_best", "next_worst"})
            for (int x : ints(o[QLatin1String(row)]))
                QVERIFY(x >= 1 && x <= 43);
        QCOMPARE(ints(o["next_best"]).size(), 8);
        QCOMPARE(ints(o["next_worst"]).size(), 8);

        for (const QString kind : {"1", "2", "3"}) {
            const QJsonArray waves = o["waves"].toObject()[kind].toArray();
            const QJsonArray ys = o["graph_y"].toObject()[kind].toArray();
            // 61 wave values give 60 segments; each segment is a [start y, end y] pair taken from
            // two neighbouring waves.
            QCOMPARE(waves.size(), 61);
            QCOMPARE(ys.size(), 60);
            for (int i = 0; i < 60; ++i) {
                const QJsonArray pair = ys[i].toArray();
                QCOMPARE(pair.size(), 2);
                // Each end sits where its wave value puts it: 0 on y = 152, 2 on y = 202.
                for (int e = 0; e < 2; ++e) {
                    const double w = waves[i + e].toDouble();
                    // The formula is y = 127 + (w + 1) × 25, so w = −1 gives 127 and w = 1 gives
                    // 177. The 0.5 tolerance allows rounding to an integer.
                    QVERIFY(std::fabs(pair[e].toInt() - (127.0 + (w + 1.0) * 25.0)) <= 0.5);
                    QVERIFY(pair[e].toInt() <= 202); // no wave passes its peak of 2
                }
                // Segments join end to start, so the curve has no gaps.
                if (i > 0)
                    QCOMPARE(pair[0].toInt(), ys[i - 1].toArray()[1].toInt());
            }
        }
    }
}

void CliStatsTest::waves_read_back_as_the_engine_wrote_them()
{
    const Run r = run_cli({QStringLiteral("--data"), kShippedFile});
    QCOMPARE(r.code, 0);
    // Single-precision values are printed short: at most nine significant digits.
    const QRegularExpression number(QStringLiteral("-?(\\d+)\\.(\\d+)(e[-+]?\\d+)?"));
    for (auto it = number.globalMatch(QString::fromUtf8(r.out)); it.hasNext();) {
        const auto m = it.next();
        QString digits = m.captured(1) + m.captured(2);
        digits.remove(QRegularExpression(QStringLiteral("^0+")));
        QVERIFY2(digits.size() <= 9, qPrintable(m.captured(0)));
    }

    DrawHistory h;
    QCOMPARE(load_draw_file(h, kShippedFile), LoadResult::Loaded);
    const auto t = make_engine_tables();
    SilentProgress silent;
    // The exact comparisons below hold only if the tool computes its tables with these same
    // arguments.
    run_cycle_analysis(*t, h, 1, 192, silent);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    for (int n = 1; n <= 43; ++n) {
        const QJsonObject o = list[n - 1].toObject();
        // mean_interval must be the engine value's own to_string text, not a re-formatted double.
        QCOMPARE(o["mean_interval"].toString(), QString::fromStdString(t->number_cycle[n].mean_interval.to_string()));
        QCOMPARE(o["interval_count"].toInt(), int(t->interval_count[n]));
        for (int kind = 1; kind <= 3; ++kind) {
            const QJsonArray waves = o["waves"].toObject()[QString::number(kind)].toArray();
            for (int i = 0; i < waves.size(); ++i)
                QCOMPARE(static_cast<float>(waves[i].toDouble()), t->cycle_wave[kind][n][h.draw_count + i]);
        }
    }
}

// In these rows, waves = min(61, 1000 − draws); for example, 940 draws give 60 and 999 draws give
// 1.
void CliStatsTest::histories_at_the_limits_data()
{
    QTest::addColumn<int>("draws"); // real draws 1..draws; 0 an empty history
    QTest::addColumn<int>("waves");
    QTest::newRow("empty") << 0 << 61;
    QTest::newRow("6 draws") << 6 << 61;
    QTest::newRow("940 draws") << 940 << 60;
    QTest::newRow("999 draws") << 999 << 1;
}

// Every history must still produce 43 objects with eight-entry rows. graph_y always has one entry
// fewer than waves. An empty history gives flat segments at y 152 and zero labels.
void CliStatsTest::histories_at_the_limits()
{
    QFETCH(int, draws);
    QFETCH(int, waves);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("loto6.dat"));
    // A draws value of 0 saves an empty DrawHistory; any other value saves the first draws real
    // draws.
    QVERIFY(save_draw_file(draws ? real_history(draws) : DrawHistory{}, file));
    const QJsonArray list = stats_of(file);
    QCOMPARE(list.size(), 43);
    for (const QJsonValue& v : list) {
        const QJsonObject o = v.toObject();
        QCOMPARE(ints(o["affinity_best"]).size(), 8);
        QCOMPARE(ints(o["next_worst"]).size(), 8);
        for (const QString kind : {"1", "2", "3"}) {
            QCOMPARE(o["waves"].toObject()[kind].toArray().size(), waves);
            const QJsonArray ys = o["graph_y"].toObject()[kind].toArray();
            QCOMPARE(ys.size(), waves - 1);
            if (draws == 0)
                for (const QJsonValue& pair : ys)
                    QCOMPARE(ints(pair), QList<int>({152, 152}));
        }
        if (draws == 0) {
            QCOMPARE(o["mean_interval"].toString(), QStringLiteral("0.0000"));
            QCOMPARE(o["lab_hz"].toString(), QStringLiteral("00.00"));
            QCOMPARE(o["lab_gen"].toString(), QStringLiteral("0回"));
            QCOMPARE(o["lab_bgen"].toString(), QStringLiteral("0回"));
        }
    }
}

// An "@" in args stands for the temporary data path. Data problems exit 1 and argument problems
// exit 2. message only needs to appear somewhere in stderr.
void CliStatsTest::errors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file"); // written as the --data file when not empty
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    const QString damaged = QStringLiteral("データが破損しています。");
    QTest::newRow("damaged file") << QStringList{"--data", "@"} << QByteArray(999 * 48, 'x') << 1 << damaged;
    QTest::newRow("short file") << QStringList{"--data", "@"} << QByteArray(48, '0') << 1 << damaged;
    // No bytes are given, so no file is written. The expected text ends with "（/", the start of
    // the absolute path that the message shows.
    QTest::newRow("missing file") << QStringList{"--data", "@"} << QByteArray() << 1
                                  << QStringLiteral("抽選データのファイルがありません（/");
    QTest::newRow("unknown option") << QStringList{"--number", "5"} << QByteArray() << 2 << "--number";
    QTest::newRow("--data without a file") << QStringList{"--data"} << QByteArray() << 2 << "--data";
}

void CliStatsTest::errors()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(int, code);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loto6.dat"));
    if (!file.isEmpty()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // replaceInStrings replaces "@" inside every argument, not only whole arguments.
    args.replaceInStrings(QStringLiteral("@"), path);
    const Run r = run_cli(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// Without --data the tool reads loto6.dat from its own directory. A copy of the tool in a
// temporary directory therefore fails with status 1 until the file is saved beside it.
void CliStatsTest::data_file_beside_the_program()
{
    QTemporaryDir dir;
    const QString program = dir.filePath(QStringLiteral("nemuralto-cli"));
    QVERIFY(QFile::copy(QStringLiteral(NEMU_CLI_PATH), program));
    // The owner execute bit makes the copy runnable; the copy's permissions are not relied on.
    QVERIFY(QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QCOMPARE(run_cli({}, program).code, 1); // nothing beside it yet

    QVERIFY(save_draw_file(history_of({{{1, 2, 3, 4, 5, 6}, 7}, {{8, 9, 10, 11, 12, 13}, 7}}),
                           dir.filePath(QStringLiteral("loto6.dat"))));
    const Run r = run_cli({}, program);
    QCOMPARE(r.code, 0);
    const QJsonArray list = QJsonDocument::fromJson(r.out).array();
    QCOMPARE(list.size(), 43);
    // Both draws have bonus 7, and list[6] is number 7, so its count is 2.
    QCOMPARE(list[6].toObject()["bonus_count"].toInt(), 2);
    // Number 1 appears only in draw 1. The first seven next_best entries are draw 2's numbers 8 to
    // 13 and its bonus 7, in descending order.
    QCOMPARE(ints(list[0].toObject()["next_best"]).mid(0, 7), QList<int>({13, 12, 11, 10, 9, 8, 7}));
}

void CliStatsTest::help()
{
    // The help must name the data option, the default file and the JSON fields.
    const Run r = run_cli({QStringLiteral("--help")});
    QCOMPARE(r.code, 0);
    for (const char* word : {"--data", "loto6.dat", "waves", "graph_y", "affinity_best", "next_worst"})
        QVERIFY2(r.out.contains(word), word);
}

// Both axes start at last and step by 10 over seven labels. For the empty history, last is first −
// 1, so the axis starts at 1199. A history starting at draw 1 has no lab_gura at all.
void CliStatsTest::axis_of_a_later_history_data()
{
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<QStringList>("axis"); // empty: no lab_gura
    QTest::newRow("draws 1200..2099") << 1200 << 2099
                                      << QStringList{"2099", "2109", "2119", "2129", "2139", "2149", "2159"};
    QTest::newRow("empty from draw 1200")
        << 1200 << 1199 << QStringList{"1199", "1209", "1219", "1229", "1239", "1249", "1259"};
    QTest::newRow("draws 1..900") << 1 << 900 << QStringList{};
}

// The same records are saved twice, once with their real first_draw and once with first_draw 1.
// Apart from lab_gura, the two outputs must be identical object by object.
void CliStatsTest::axis_of_a_later_history()
{
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(QStringList, axis);
    QTemporaryDir dir;
    const DrawHistory later = later_history(first, last);
    QVERIFY(save_draw_file(later, dir.filePath(QStringLiteral("later.dat"))));
    DrawHistory records = later;
    records.first_draw = 1;
    QVERIFY(save_draw_file(records, dir.filePath(QStringLiteral("records.dat"))));

    const QJsonArray list = stats_of(dir.filePath(QStringLiteral("later.dat")));
    const QJsonArray plain = stats_of(dir.filePath(QStringLiteral("records.dat")));
    QCOMPARE(list.size(), 43);
    for (int n = 0; n < 43; ++n) {
        QJsonObject o = list[n].toObject();
        QStringList shown;
        // take() removes lab_gura so the rest of o can be compared whole. A missing key yields an
        // empty array, which matches an empty axis.
        for (const QJsonValue& v : o.take(QStringLiteral("lab_gura")).toArray())
            shown << v.toString();
        QCOMPARE(shown, axis);
        // Every other figure is that of the same records starting at draw 1.
        QCOMPARE(o, plain[n].toObject());
    }
    // lab_gura appears only for later histories, yet help must still document it.
    QVERIFY(run_cli({QStringLiteral("--help")}).out.contains("lab_gura"));
}

QTEST_GUILESS_MAIN(CliStatsTest)
#include "test_cli_stats.moc"
