// nemuralto-cli popularity and value on the shipped facts, their refusals, and predict --value.

#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

#include "support/cli.h"

using namespace nemu::testing;

namespace {

// The shipped facts file. Every refusals row that has an empty file column also runs against it,
// and first_rows copies the top of it.
const QString kFacts = QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-prizes.csv");

// The header and the first `rows` draws of the shipped facts.
QByteArray first_rows(int rows)
{
    QFile f(kFacts);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QByteArray out;
    // The loop reads rows + 1 lines, and the header is the first of them, so first_rows(99) gives
    // the header and 99 draws. Past the end of the file, readLine adds nothing.
    for (int i = 0; i <= rows; ++i)
        out += f.readLine();
    return out;
}

} // namespace

// Each slot starts the tool as a fresh process through run_cli_command and checks its exit status
// and its JSON. refusals runs once for each row that refusals_data adds.
class CliPopularityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void popularity_with_validation();
    void value_of_six_numbers();
    void refusals_data();
    void refusals();
    void predict_with_values();
};

void CliPopularityTest::popularity_with_validation()
{
    const CliRun r =
        run_cli_command(QStringLiteral("popularity"), {QStringLiteral("--csv"), kFacts, QStringLiteral("--validate")});
    QCOMPARE(r.code, 0);
    const QJsonObject o = r.json();
    // One weight for each number from 1 to 43.
    QCOMPARE(o[QStringLiteral("weights")].toArray().size(), 43);
    const double share = o[QStringLiteral("random_share")].toDouble();
    // The random share only has to fall strictly between 0.2 and 0.6, so the test does not pin an
    // exact value.
    QVERIFY(share > 0.2 && share < 0.6);
    // 2152 draws are used in all, and 1197 of them have known sales.
    QCOMPARE(o[QStringLiteral("draws")][QStringLiteral("used")].toInt(), 2152);
    const QJsonObject tickets = o[QStringLiteral("tickets")].toObject();
    QCOMPARE(tickets[QStringLiteral("draws_with_known_sales")].toInt(), 1197);
    // The ticket check keeps the largest relative error under 0.001, which is 0.1%.
    QVERIFY(tickets[QStringLiteral("check")][QStringLiteral("max_abs_relative_error")].toDouble() < 0.001);
    QCOMPARE(o[QStringLiteral("pattern_effects")].toArray().size(), 5);

    const QJsonObject known = o[QStringLiteral("validation")][QStringLiteral("known_sales")].toObject();
    // The known-sales validation fits on draws 1 to 897 and checks the last 300 draws with known
    // sales (898 to 1197).
    QCOMPARE(ints(known[QStringLiteral("fitted")]), (QList<int>{1, 897}));
    QCOMPARE(ints(known[QStringLiteral("checked")]), (QList<int>{898, 1197}));
    const QList<double> floors{0.45, 0.65, 0.75};
    // Index i holds tier 3 + i, so tiers 3, 4 and 5 must explain at least 0.45, 0.65 and 0.75.
    for (int i = 0; i < 3; ++i) {
        const QJsonObject tier = known[QStringLiteral("tiers")][i].toObject();
        QCOMPARE(tier[QStringLiteral("tier")].toInt(), 3 + i);
        QVERIFY(tier[QStringLiteral("explained")].toDouble() >= floors[i]);
    }
    const QJsonObject latest = o[QStringLiteral("validation")][QStringLiteral("latest")].toObject();
    // The latest check covers the last 300 used draws: 2152 − 300 + 1 = 1853, through 2152.
    QCOMPARE(ints(latest[QStringLiteral("checked")]), (QList<int>{1853, 2152}));
}

void CliPopularityTest::value_of_six_numbers()
{
    // The numbers are given in descending order, and the output must list them sorted ascending.
    const CliRun r =
        run_cli_command(QStringLiteral("value"),
                        {QStringLiteral("--csv"), kFacts, QStringLiteral("--numbers"), QStringLiteral("6,5,4,3,2,1")});
    QCOMPARE(r.code, 0);
    const QJsonObject o = r.json();
    QCOMPARE(ints(o[QStringLiteral("numbers")]), (QList<int>{1, 2, 3, 4, 5, 6}));
    // 6096454 is C(43,6), the number of distinct six-number tickets from 1..43. 155400 =
    // C(6,3)·C(37,3) = 20·7770, the tickets that share exactly three of the six drawn numbers.
    QCOMPARE(o[QStringLiteral("tier_chance")][0].toDouble(), 1.0 / 6096454);
    QCOMPARE(o[QStringLiteral("tier_chance")][4].toDouble(), 155400.0 / 6096454);
    // Low numbers are chosen more often than a random ticket's: more co-holders, less per unit.
    QVERIFY(o[QStringLiteral("popularity")].toDouble() > 1.2);
    const QJsonObject basis = o[QStringLiteral("basis")].toObject();
    // The basis draw 2153 is one past the 2152 draws that popularity uses.
    QCOMPARE(basis[QStringLiteral("draw")].toInt(), 2153);
    const double rate = o[QStringLiteral("return_rate")].toDouble();
    // The return rate must be positive but below a random ticket's rate, and its error must stay
    // under 1% of the rate.
    QVERIFY(rate > 0 && rate < basis[QStringLiteral("random_ticket_return_rate")][QStringLiteral("rate")].toDouble());
    QVERIFY(o[QStringLiteral("return_rate_error")].toDouble() < 0.01 * rate);
    QCOMPARE(o[QStringLiteral("prize_yen")][4].toDouble(), 1000.0);
    QVERIFY(o[QStringLiteral("note")].toString().contains(QStringLiteral("当せんの確率は同じ")));
}

void CliPopularityTest::refusals_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("file"); // written to a temporary file passed with --csv; empty: the shipped facts
    QTest::addColumn<QString>("message");
    // Three malformed lists share this message: five numbers, a number above 43, and a repeated
    // number.
    const QString numbers_message = QStringLiteral("1から43までの異なる数字を6個");
    QTest::newRow("five numbers") << "value" << QStringList{"--numbers", "1,2,3,4,5"} << QByteArray()
                                  << numbers_message;
    QTest::newRow("a number above 43") << "value" << QStringList{"--numbers", "1,2,3,4,5,44"} << QByteArray()
                                       << numbers_message;
    QTest::newRow("a number twice") << "value" << QStringList{"--numbers", "1,1,2,3,4,5"} << QByteArray()
                                    << numbers_message;
    QTest::newRow("no numbers") << "value" << QStringList{} << QByteArray()
                                << QStringLiteral("--numbers を指定してください。");
    // first_rows(99) gives 99 draws, one fewer than the 100 that the message asks for. The 99 in
    // the message is that count.
    QTest::newRow("too few draws with winners")
        << "popularity" << QStringList{} << first_rows(99)
        << QStringLiteral(
               "当せん口数の分かる回が足りません（99回）。人気のモデルをあてはめるには100回以上が必要です。");
    QTest::newRow("value from too few draws") << "value" << QStringList{"--numbers", "1,2,3,4,5,6"} << first_rows(20)
                                              << QStringLiteral("100回以上が必要です");
    // One draw has winner counts but neither sales nor pool columns, so its ticket count cannot be
    // worked out.
    QTest::newRow("winners without sales or pools")
        << "popularity" << QStringList{}
        << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus,winners3,winners4,winners5\n"
                      "1,2000-10-05,2,8,10,13,27,30,39,262,12413,174452\n")
        << QStringLiteral("当せん口数の分かる1回は、販売実績額がなく販売口数も推定できません");
    // An absurdly long argument is quoted by its start and length.
    QTest::newRow("a long argument") << "value" << QStringList{"--numbers", QString(5000, QLatin1Char('7'))}
                                     << QByteArray()
                                     << QStringLiteral("「7777777777777777777777777777777777777777…（全5000文字）」");
    // Many unreadable cells: their count first, then five of them, then the count of the rest.
    QByteArray unread("draw,date,n1,n2,n3,n4,n5,n6,bonus,winners3\n");
    // Every row has an empty date and an x under winners3. The expected total is 20 cells, so only
    // the 20 x cells are counted.
    for (int d = 1; d <= 20; ++d)
        unread += QByteArray::number(d) + ",,1,2,3,4,5,6,7,x\n";
    QTest::newRow("unreadable cells counted first")
        << "popularity" << QStringList{} << unread
        << QStringLiteral("nemuralto-cli popularity: 読めなかった欄: 20欄（当せん口数・賞金などは不明のままです）\n"
                          "nemuralto-cli popularity: 2行目");
    QTest::newRow("unreadable cells past five") << "popularity" << QStringList{} << unread
                                                << QStringLiteral("6行目「winners3」: 数字ではありません（「x」）。\n"
                                                                  "nemuralto-cli popularity: ほか15欄\n");
    QTest::newRow("winners without numbers")
        << "popularity" << QStringList{} << QByteArray("draw,date,winners1,prize1\n1,2000-10-05,2,45513600\n")
        << QStringLiteral("1行目");
}

// Exit status 2, the reason on standard error, nothing on standard output.
void CliPopularityTest::refusals()
{
    QFETCH(QString, command);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, file);
    QFETCH(QString, message);
    // The directory lasts until the slot returns, so facts.csv is still there while the tool runs.
    QTemporaryDir dir;
    QString csv = kFacts;
    // An empty file column keeps the shipped facts, so only the rows that write CSV get a
    // temporary file.
    if (!file.isEmpty()) {
        csv = dir.filePath(QStringLiteral("facts.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file);
    }
    // --csv is appended after the row's own arguments, so value rows also read the chosen facts.
    const CliRun r = run_cli_command(command, args + QStringList{QStringLiteral("--csv"), csv});
    QCOMPARE(r.code, 2);
    QVERIFY2(r.err.contains(message), qPrintable(r.err));
    QVERIFY(r.out.isEmpty());
}

// The figures of each combination under a new key; the rest as without the flag.
void CliPopularityTest::predict_with_values()
{
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("loto6.dat"));
    QVERIFY(QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), data));
    // The facts are copied next to the copied data file, in the same directory, under their
    // shipped name.
    QVERIFY(QFile::copy(kFacts, dir.filePath(QStringLiteral("loto6-prizes.csv"))));
    const CliRun plain = run_cli_command(QStringLiteral("predict"), {QStringLiteral("--data"), data});
    const CliRun valued =
        run_cli_command(QStringLiteral("predict"), {QStringLiteral("--data"), data, QStringLiteral("--value")});
    QCOMPARE(plain.code, 0);
    QCOMPARE(valued.code, 0);
    QJsonObject o = valued.json();
    // take removes combination_values, so the rest must equal the plain run exactly. This shows
    // that --value adds that one key and changes nothing else.
    const QJsonObject values = o.take(QStringLiteral("combination_values")).toObject();
    QCOMPARE(o, plain.json());
    QVERIFY(!plain.json().contains(QStringLiteral("combination_values")));
    const QJsonArray combos = o[QStringLiteral("combinations")].toArray();
    const QJsonArray figures = values[QStringLiteral("combinations")].toArray();
    QCOMPARE(figures.size(), 120);
    // Each figure pairs with the combination at the same index. Sorting the combination first
    // means the order of its numbers does not affect the comparison.
    for (int i = 0; i < 120; ++i) {
        QList<int> numbers = ints(combos[i]);
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(ints(figures[i][QStringLiteral("numbers")]), numbers);
        QVERIFY(figures[i][QStringLiteral("popularity")].toDouble() > 0);
    }
    // The basis draw is the same 2153 that the value command reports.
    QCOMPARE(values[QStringLiteral("basis")][QStringLiteral("draw")].toInt(), 2153);
}

QTEST_GUILESS_MAIN(CliPopularityTest)
#include "test_cli_popularity.moc"
