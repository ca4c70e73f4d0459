// nemuralto-cli import, export and shift on copies of the shipped data file: what they write, what
// they print, and that a refusal or a failed write leaves the data file byte for byte as it was.

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "history/file_guard.h"
#include "record/record_db.h"
#include "support/cli.h"
#include "support/files.h"
#include "support/later_history.h"

using namespace nemu;
using nemu::testing::bytes_of;
using nemu::testing::changed;
using nemu::testing::CliRun;
using nemu::testing::run_cli_command;
using nemu::testing::write_bytes;

namespace {

// NEMU_SOURCE_DIR is set by the build, so the tests read the data files shipped in the source tree
// and never those of an installed copy.
const QString kData = QStringLiteral(NEMU_SOURCE_DIR "/data");
const QString kResultsCsv = kData + QStringLiteral("/loto6-results.csv");

QStringList lines_of(const QByteArray& out)
{
    // SkipEmptyParts drops the empty piece after the final newline, so the output can be compared
    // line by line with a plain list.
    return QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
}

// The draws of the project's results CSV, by draw number.
const std::vector<RealDraw>& real_draws()
{
    // Read only once per test process and shared by all tests; every index is the draw number
    // minus one, so index 49 is draw 50 and index 904 is draw 905.
    static const std::vector<RealDraw> draws = read_draw_csv_file(kResultsCsv).draws;
    return draws;
}

QByteArray own_csv(const std::vector<RealDraw>& draws)
{
    // Writing CSV input with the project's own encoder keeps the input in the layout the import
    // reads, with no hand-built rows to go out of step.
    return encode_draw_csv(draws);
}

// A scratch folder holding a copy of the shipped data file (draws 1..900).
struct Scratch {
    // The folder is declared first so it is made before data and csv take their paths from it;
    // reordering the members would read an uncreated folder.
    QTemporaryDir dir;
    QString data = dir.filePath(QStringLiteral("loto6.dat"));
    QString csv = dir.filePath(QStringLiteral("in.csv"));
    // The copy's result is not checked here; a failed copy makes loaded() report a draw count of
    // -1 and data_bytes() come back empty.
    Scratch() { QFile::copy(kData + QStringLiteral("/loto6.dat"), data); }
    QByteArray data_bytes() const { return bytes_of(data); }
    DrawHistory loaded() const
    {
        DrawHistory h;
        // A count of -1 cannot match any real count, so a file that fails to load makes every
        // following comparison fail.
        if (load_draw_file(h, data) != LoadResult::Loaded)
            h.draw_count = -1;
        return h;
    }
};

// Runs the tool under sh with `prefix` first (for a file size limit).
CliRun run_limited(const QString& prefix, const QStringList& args)
{
    // The tool is started by sh, and the exec replaces the shell, so the ulimit in the prefix
    // applies to the tool process itself.
    QProcess p;
    p.start(QStringLiteral("/bin/sh"),
            QStringList{QStringLiteral("-c"), prefix + QStringLiteral("; exec \"$0\" \"$@\""),
                        QStringLiteral(NEMU_CLI_PATH)} +
                args);
    CliRun r;
    // On a timeout the default CliRun is returned, so the callers' comparisons fail instead of
    // hanging.
    if (!p.waitForFinished(60000))
        return r;
    // A run that ends by a signal counts as -1, which no expected exit code matches.
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// "facts 901: 2 45513600 ... ? ?": units and prize of 1等..5等, carry-over and sales.
QString facts_line(const PublishedFacts& f)
{
    QStringList cells;
    // Tiers 1 to 5 each add the winner count and then the prize, so the line has ten cells
    // followed by carryover and sales; any missing value prints as "?".
    for (size_t tier = 1; tier <= 5; ++tier)
        for (const std::optional<qint64>& v : {f.winners[tier], f.prize_yen[tier]})
            cells << (v ? QString::number(*v) : QStringLiteral("?"));
    for (const std::optional<qint64>& v : {f.carryover_yen, f.sales_yen})
        cells << (v ? QString::number(*v) : QStringLiteral("?"));
    return QStringLiteral("facts %1: %2").arg(f.draw).arg(cells.join(u' '));
}

// What the record holds, as text to compare: results, facts and tickets.
QString record_dump(const QString& path)
{
    // Each call opens the record anew, so the dump shows what is on disk after the tool has
    // finished writing.
    RecordDb db(path);
    QStringList out;
    for (const DrawResult& r : db.results().value)
        out << QStringLiteral("result %1: %2 %3 %4 %5 %6 %7 + %8")
                   .arg(r.draw)
                   .arg(r.main[0])
                   .arg(r.main[1])
                   .arg(r.main[2])
                   .arg(r.main[3])
                   .arg(r.main[4])
                   .arg(r.main[5])
                   .arg(r.bonus);
    for (const PublishedFacts& f : db.facts().value)
        out << facts_line(f);
    for (const TicketEntry& t : db.tickets().value)
        out << QStringLiteral("ticket %1: tier %2").arg(t.draw).arg(t.tier ? *t.tier : -1);
    return out.join(u'\n');
}

// The lines of `dump` that are not in `before`, and those of `before` that are gone ("- ...").
QStringList dump_changes(const QString& before, const QString& dump)
{
    // The lines are compared as sets: all removals come first with a "- " prefix, then all
    // additions, and a reordered or repeated line is not reported.
    const QStringList was = before.split(u'\n');
    const QStringList now = dump.split(u'\n');
    QStringList changes;
    for (const QString& line : was)
        if (!now.contains(line))
            changes << QStringLiteral("- ") + line;
    for (const QString& line : now)
        if (!was.contains(line))
            changes << line;
    return changes;
}

// A write transaction held on the record by another program, for as long as it lives.
struct RecordWriter {
    QString name = QStringLiteral("other_writer");
    explicit RecordWriter(const QString& path)
    {
        // The connection is registered under its own name so it never clashes with a default
        // connection in the same process.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (db.open())
            QSqlQuery(db).exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    ~RecordWriter()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(name, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

} // namespace

class CliHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The data file holds 999 slots, so importing all 2,152 real draws keeps the newest 900 and
    // drops the 900 draws already stored.
    void import_of_the_real_results_keeps_the_newest_900()
    {
        Scratch s;
        // The copy starts with draws 1..900; the CSV is the full results file.
        const CliRun r = run_cli_command(QStringLiteral("import"), {"--csv", kResultsCsv, "--data", s.data});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.err, QString());
        // 2,152 draws do not fit: the newest 900, and the file's rows left out are counted.
        QCOMPARE(lines_of(r.out),
                 (QStringList{"added draws: 900", "replaced draws: 0", "dropped draws: 900", "left out draws: 1252",
                              "first_draw: 1253", "last_draw: 2152", "draw_count: 900",
                              "draws with winners and prizes: 0", "stored winners and prizes: 0"}));

        // Draw 2152 minus 900 plus one gives 1253, the first draw kept, and the 1252 rows before
        // it are reported as left out.
        const DrawHistory h = s.loaded();
        QCOMPARE(int(h.draw_count), 900);
        QCOMPARE(h.first_draw, 1253);
        // Index 1252 is draw 1253, so this vector holds the same 900 draws the file should now
        // contain.
        const std::vector<RealDraw> expected(real_draws().begin() + 1252, real_draws().end());
        QCOMPARE(draws_from_history(h, h.first_draw).size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i)
            QVERIFY2(draws_from_history(h, h.first_draw)[i].same_numbers(expected[i]), qPrintable(QString::number(i)));
        // The file ends in a marker naming its first draw; "FIRST_DRAW 1253\r\n" is 17 bytes,
        // hence 999 records plus 17 in the size check.
        QVERIFY(s.data_bytes().endsWith("FIRST_DRAW 1253\r\n"));
        QCOMPARE(s.data_bytes().size(), 999 * kRecordSize + 17);
    }

    void keep_chooses_how_many_data()
    {
        // The same value is given once in ASCII and once in full-width digits, and both must be
        // accepted.
        QTest::addColumn<QString>("keep");
        QTest::newRow("digits") << QStringLiteral("999");
        QTest::newRow("full-width digits") << QStringLiteral("９９９");
    }
    void keep_chooses_how_many()
    {
        QFETCH(QString, keep);
        Scratch s;
        const CliRun r =
            run_cli_command(QStringLiteral("import"), {"--csv", kResultsCsv, "--data", s.data, "--keep", keep});
        QCOMPARE(r.code, 0);
        // Keeping 999 draws of the 2,152 starts at draw 2152 - 999 + 1 = 1154.
        QVERIFY(lines_of(r.out).contains("first_draw: 1154"));
        QCOMPARE(int(s.loaded().draw_count), 999);
    }

    void conflicts_need_overwrite()
    {
        Scratch s;
        // Draws 899..901 of the real results, draw 900 with other numbers.
        std::vector<RealDraw> file(real_draws().begin() + 898, real_draws().begin() + 901);
        const RealDraw stored900 = file[1];
        file[1] = changed(file[1]);
        QVERIFY(write_bytes(s.csv, own_csv(file)));
        const QByteArray before = s.data_bytes();

        // Without --overwrite a draw whose numbers differ from the stored ones is refused with
        // status 2, nothing is printed on standard output, and the file keeps every byte.
        CliRun r = run_cli_command(QStringLiteral("import"), {"--csv", s.csv, "--data", s.data});
        QCOMPARE(r.code, 2);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains(QStringLiteral("数字が異なる回が1回あります")), qPrintable(r.err));
        QStringList expected_line = {QStringLiteral("第900回:")};
        // The message shows the stored numbers of draw 900, each padded to two digits, after the
        // draw label.
        for (int n : stored900.main)
            expected_line << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        QVERIFY2(r.err.contains(expected_line.join(u' ')), qPrintable(r.err));
        QCOMPARE(s.data_bytes(), before);

        // With --overwrite draw 900 is replaced and draw 901 added; 901 draws fit into the 999
        // slots, so none is dropped and the first draw stays 1.
        r = run_cli_command(QStringLiteral("import"), {"--csv", s.csv, "--data", s.data, "--overwrite"});
        QCOMPARE(r.code, 0);
        // 901 draws fit: all are kept.
        QCOMPARE(lines_of(r.out),
                 (QStringList{"added draws: 1", "replaced draws: 1", "dropped draws: 0", "left out draws: 0",
                              "first_draw: 1", "last_draw: 901", "draw_count: 901", "draws with winners and prizes: 0",
                              "stored winners and prizes: 0"}));
        const DrawHistory h = s.loaded();
        const std::vector<RealDraw> now = draws_from_history(h, h.first_draw);
        // With the first draw at 1, index 899 is draw 900 and index 900 is draw 901.
        QVERIFY(now[899].same_numbers(file[1])); // draw 900, the file's numbers
        QVERIFY(now[900].same_numbers(file[2])); // draw 901
    }

    void refusals_write_nothing_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("extra");
        // "self" gives the data file as the CSV, "locked" holds the data file lock in this
        // process, and an empty setup means the plain CSV and data file.
        QTest::addColumn<QString>("setup"); // "damaged" data file, or a file size "limit"
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        const QByteArray good = own_csv({real_draws()[900]});
        QTest::newRow("gap after the stored draws")
            << own_csv({real_draws()[904]}) << QStringList{} << QString() << 2
            << QStringLiteral("抜けている回があります（第901回～第904回、計4回）");
        QTest::newRow("number out of range, named by its line")
            << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n901,,1,2,3,4,5,6,7\r\n902,,1,2,3,4,5,44,7\r\n")
            << QStringList{} << QString() << 2 << QStringLiteral("3行目: 本数字が1から43の範囲にありません");
        QTest::newRow("cut-off last line")
            << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n901,,1,2,3,4,5,6,1") << QStringList{} << QString() << 2
            << QStringLiteral("2行目: 行が途中で終わっています。");
        QTest::newRow("a field more than the header")
            << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n901,,1,2,3,4,5,6,7,8\r\n") << QStringList{} << QString()
            << 2 << QStringLiteral("2行目: 列が多すぎます（見出しは9列ですが10列です）。");
        QTest::newRow("the data file itself as the CSV file")
            << good << QStringList{} << QStringLiteral("self") << 2
            << QStringLiteral("抽選データのファイルはCSVファイルとして読み込めません。");
        QTest::newRow("another writer keeps the data file locked")
            << good << QStringList{} << QStringLiteral("locked") << 1
            << QStringLiteral("抽選データを他のプログラムが書き込み中です。");
        // The explicit length keeps the leading NUL byte in the array.
        QTest::newRow("not text") << QByteArray("\x00\x01\x02", 3) << QStringList{} << QString() << 2
                                  << QStringLiteral("テキストファイルではありません。");
        // These arguments are added after the default --csv, so the command line names two CSV
        // files and the message checked is the one about opening a file.
        QTest::newRow("missing CSV file") << good << QStringList{"--csv", "/nonexistent/x.csv"} << QString() << 2
                                          << QStringLiteral("ファイルを開けません。");
        QTest::newRow("keep out of range")
            << good << QStringList{"--keep", "0"} << QString() << 2
            << QStringLiteral("--keep の値が正しくありません（0）。1から999までで指定してください。");
        QTest::newRow("damaged data file")
            << good << QStringList{} << QStringLiteral("damaged") << 1 << QStringLiteral("データが破損しています。");
        QTest::newRow("a cell of winners or prizes that cannot be read")
            << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1\r\n901,,1,2,3,4,5,6,7,0,200000000\r\n")
            << QStringList{} << QString() << 2
            << QStringLiteral("読めない欄があります。--skip-unreadを付けると、その欄を不明のままにして読み込みます。");
        // The data file write runs into the file size limit set in the test slot below, and the
        // tool must report it with status 1.
        QTest::newRow("data file cannot be written") << good << QStringList{} << QStringLiteral("limit") << 1
                                                     << QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。");
    }
    void refusals_write_nothing()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, extra);
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QString, message);
        Scratch s;
        QVERIFY(write_bytes(s.csv, csv));
        // The damaged case keeps only the first 1000 bytes of the copy, which the tool must reject
        // as damaged data.
        if (setup == "damaged")
            QVERIFY(write_bytes(s.data, s.data_bytes().left(1000)));
        const QByteArray before = s.data_bytes();
        // The lock object is made for every row, but only the locked row acquires it, so this test
        // process is the other writer.
        DataFileLock other_writer(s.data);
        if (setup == "locked")
            QCOMPARE(other_writer.acquire(), DataFileLock::Result::kLocked);

        const QStringList args = QStringList{"--csv", setup == "self" ? s.data : s.csv, "--data", s.data} + extra;
        const CliRun r = setup == "limit"
                             ? run_limited(QStringLiteral("trap '' XFSZ; ulimit -f 20"), QStringList{"import"} + args)
                             : run_cli_command(QStringLiteral("import"), args);
        QCOMPARE(r.code, code);
        QCOMPARE(r.out, QByteArray());
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        // Each refusal must leave the data file exactly as it was before the run.
        QCOMPARE(s.data_bytes(), before);
        // The lock is released before listing the folder so that only files remain to be seen.
        other_writer.release();
        // Any extra file left beside the two inputs after a refusal fails this check.
        QCOMPARE(QDir(s.dir.path()).entryList(QDir::Files), (QStringList{"in.csv", "loto6.dat"}));
    }

    void export_then_import_gives_the_same_history()
    {
        // A full history of 999 draws.
        Scratch s;
        // Importing with --keep 999 fills all 999 slots with draws 1154..2152 before the export.
        QCOMPARE(
            run_cli_command(QStringLiteral("import"), {"--csv", kResultsCsv, "--data", s.data, "--keep", "999"}).code,
            0);
        const QByteArray history = s.data_bytes();
        const QString out_csv = s.dir.filePath(QStringLiteral("out.csv"));
        CliRun r = run_cli_command(QStringLiteral("export"), {"--csv", out_csv, "--data", s.data});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines_of(r.out), (QStringList{"exported draws: 999", "first_draw: 1154", "last_draw: 2152"}));
        const QByteArray csv = bytes_of(out_csv);
        QVERIFY(csv.startsWith("draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n1154,,"));
        // The CSV of the real results has no date, so the date column stays empty in the export.
        QVERIFY(csv.endsWith("\r\n2152,,7,8,12,20,28,41,23\r\n"));

        // Into an empty history, and into the history itself: the same file, byte for byte.
        const QString empty = s.dir.filePath(QStringLiteral("empty.dat"));
        // An empty history is written with the project's own encoder so the import starts from a
        // valid but empty file.
        QVERIFY(write_bytes(empty, encode_draw_file(DrawHistory{})));
        r = run_cli_command(QStringLiteral("import"), {"--csv", out_csv, "--data", empty});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines_of(r.out),
                 (QStringList{"added draws: 999", "replaced draws: 0", "dropped draws: 0", "left out draws: 0",
                              "first_draw: 1154", "last_draw: 2152", "draw_count: 999",
                              "draws with winners and prizes: 0", "stored winners and prizes: 0"}));
        // Importing the export into an empty history must give the same bytes as the history it
        // came from.
        QCOMPARE(bytes_of(empty), history);
        // Importing the same draws into the history they came from changes nothing, so the file
        // keeps its bytes.
        QCOMPARE(run_cli_command(QStringLiteral("import"), {"--csv", out_csv, "--data", s.data}).code, 0);
        QCOMPARE(s.data_bytes(), history);

        // Rows of the file that an explicit --keep leaves out are counted, also into an empty history.
        QVERIFY(write_bytes(empty, encode_draw_file(DrawHistory{})));
        // Into an empty history nothing is dropped, and keeping 900 of the 999 rows leaves 99 out.
        r = run_cli_command(QStringLiteral("import"), {"--csv", out_csv, "--data", empty, "--keep", "900"});
        QCOMPARE(r.code, 0);
        QVERIFY2(lines_of(r.out).contains("dropped draws: 0"), r.out.constData());
        QVERIFY2(lines_of(r.out).contains("left out draws: 99"), r.out.constData());
    }

    void winners_and_prizes_in_the_import()
    {
        // A Japanese result file with the facts of draws 901 and 902, one cell unreadable.
        Scratch s;
        // The file is encoded in Windows-31J, so the import has to read the Japanese layout in
        // that encoding.
        QStringEncoder cp932("windows-31j");
        QVERIFY(write_bytes(s.csv, cp932.encode(QStringLiteral(
                                       "開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,"
                                       "1等口数,1等賞金,5等口数,販売実績額\r\n"
                                       "第901回,,1,2,3,4,5,6,7,該当なし,該当なし,\"174,452\",\"1,183,183,200円\"\r\n"
                                       "第902回,,1,2,3,4,5,8,7,2口,\"45,513,600円\",-5,\r\n"))));
        // --skip-unread keeps the unread cell unknown and lets the import go on, so the run
        // succeeds while standard error still names the cell.
        const CliRun r = run_cli_command(QStringLiteral("import"), {"--csv", s.csv, "--data", s.data, "--skip-unread"});
        QCOMPARE(r.code, 0);
        QVERIFY2(lines_of(r.out).contains("draws with winners and prizes: 2"), r.out.constData());
        QCOMPARE(r.err.split(u'\n', Qt::SkipEmptyParts),
                 (QStringList{QStringLiteral("読めなかった欄: 1欄（当せん口数・賞金などは不明のままです）"),
                              QStringLiteral("3行目「5等口数」: 負の数です（「-5」）。")}));
        // Both rows are new draws after 900, so the history grows to 902.
        QCOMPARE(int(s.loaded().draw_count), 902);
    }

    void facts_go_into_the_record_and_the_export_data()
    {
        // Each row combines the input layout, own or Japanese, with whether --replace-prizes is
        // given, so all four pairings are covered.
        QTest::addColumn<bool>("japanese");
        QTest::addColumn<bool>("replace");
        QTest::newRow("own layout, typed amount kept") << false << false;
        QTest::newRow("own layout, --replace-prizes") << false << true;
        QTest::newRow("Japanese layout, typed amount kept") << true << false;
        QTest::newRow("Japanese layout, --replace-prizes") << true << true;
    }

    void facts_go_into_the_record_and_the_export()
    {
        QFETCH(bool, japanese);
        QFETCH(bool, replace);
        Scratch s;
        const DrawHistory h = s.loaded();
        // The ticket and the CSV row use draw 900's stored numbers, so the import adds facts
        // without changing any draw.
        RealDraw d = draws_from_history(h, h.first_draw).back(); // draw 900 as the history holds it
        QStringList numbers;
        for (int n : d.main)
            numbers << QString::number(n);
        const auto record = [&](const QStringList& args) {
            return run_cli_command(QStringLiteral("record"), args + QStringList{"--data", s.data});
        };
        // A typed prize of 5 yen for tier 1 of draw 900 goes in before the import, so the test can
        // see whether the file's amount replaces it.
        QCOMPARE(record({"prizes", "set", "--draw", "900", "--tier", "1", "--yen", "5"}).code, 0);
        QCOMPARE(record({"tickets", "add", "--draw", "900", "--numbers", numbers.join(u',')}).code, 0);
        if (japanese) {
            QStringEncoder cp932("windows-31j");
            // The six numbers are joined with commas into one argument, filling the six number
            // columns of the row.
            QVERIFY(write_bytes(s.csv, cp932.encode(QStringLiteral("開催回,日付,第1数字,第2数字,第3数字,第4数字,"
                                                                   "第5数字,第6数字,BONUS数字,1等口数,1等賞金,"
                                                                   "キャリーオーバー,販売実績額\r\n"
                                                                   "第900回,,%1,%2,1口,\"200,000,000円\",該当なし,"
                                                                   "\"3,000,000,000円\"\r\n")
                                                        .arg(numbers.join(u','))
                                                        .arg(d.bonus))));
        } else {
            // The own layout carries the same facts as the Japanese row: one winner of 200,000,000
            // yen, no carryover and sales of 3,000,000,000 yen.
            d.winners[1] = 1;
            d.prize_yen[1] = 200'000'000;
            d.carryover_yen = 0;
            d.sales_yen = 3'000'000'000;
            QVERIFY(write_bytes(s.csv, own_csv({d})));
        }
        QStringList args{"--csv", s.csv, "--data", s.data};
        if (replace)
            args << "--replace-prizes";
        CliRun r = run_cli_command(QStringLiteral("import"), args);
        QCOMPARE(r.code, 0);
        QVERIFY2(lines_of(r.out).contains("stored winners and prizes: 1"), r.out.constData());
        QVERIFY2(r.err.contains(QStringLiteral("第900回")), qPrintable(r.err));
        // Without --replace-prizes standard error points to the option, and with it the option is
        // not named.
        QCOMPARE(r.err.contains(QStringLiteral("--replace-prizes")), !replace);
        // The account pays the typed amount unless the file's replaced it.
        const QJsonObject draw = record({"account"}).json().value("draws").toArray().at(0).toObject();
        // The first draw of the account holds draw 900's ticket; it pays the typed 5 yen unless
        // --replace-prizes took the file's 200,000,000.
        QCOMPARE(draw.value("prize").toDouble(), replace ? 200'000'000.0 : 5.0);

        // The export carries the facts; imported into another history and exported again, nothing is lost.
        const QString out = s.dir.filePath(QStringLiteral("out.csv"));
        QCOMPARE(run_cli_command(QStringLiteral("export"), {"--csv", out, "--data", s.data}).code, 0);
        // The last exported row is draw 900, the only draw that carries facts here.
        const RealDraw exported = read_draw_csv_file(out).draws.back();
        QCOMPARE(exported.winners[1], std::optional<qint64>(1));
        QCOMPARE(exported.prize_yen[1], std::optional<qint64>(200'000'000));
        QCOMPARE(exported.carryover_yen, std::optional<qint64>(0));
        QCOMPARE(exported.sales_yen, std::optional<qint64>(3'000'000'000));
        // A fresh copy of the shipped data is used so the second round does not start from the
        // record already written above.
        Scratch elsewhere;
        QCOMPARE(run_cli_command(QStringLiteral("import"), {"--csv", out, "--data", elsewhere.data}).code, 0);
        const QString again = elsewhere.dir.filePath(QStringLiteral("again.csv"));
        QCOMPARE(run_cli_command(QStringLiteral("export"), {"--csv", again, "--data", elsewhere.data}).code, 0);
        // Identical bytes after import and export again show that no fact is lost or changed on
        // the way.
        QCOMPARE(bytes_of(again), bytes_of(out));
    }

    // The record keeps what the import is told, and the history and the record change together:
    // every case runs on draws 301..900 in the history and a record that keeps the results of
    // draws 1..900 (the history held them once) and a ticket for draw 50 with its real numbers.
    void imports_and_the_record_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<QString>("setup"); // "damaged" record, or another program "busy" writing it
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message"); // part of standard error
        QTest::addColumn<QStringList>("changes"); // what the record holds afterwards that it did not

        const QByteArray header = "draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n";
        // Draw 50 with made-up numbers: it lies before the history's first draw but is kept in the
        // record.
        const QByteArray fake50 = header + "50,,1,2,3,4,5,6,7\r\n";
        const QString real50 = QStringLiteral("result 50: 5 13 15 25 27 39 + 40");
        // The refusal shows the recorded numbers of draw 50 with the bonus in brackets, then the
        // file's numbers.
        QTest::newRow("an older stored result changed")
            << fake50 << QStringList{"--keep", "600"} << QString() << 2
            << QStringLiteral("第50回（記録）: 05 13 15 25 27 39 (40) → 01 02 03 04 05 06 (07)") << QStringList{};
        QTest::newRow("an older stored result changed, --overwrite")
            << fake50 << QStringList{"--keep", "600", "--overwrite"} << QString() << 0 << QString()
            << QStringList{"- " + real50, "- ticket 50: tier 1", "result 50: 1 2 3 4 5 6 + 7", "ticket 50: tier 0"};
        // draw 901's real numbers, twice.
        const QByteArray facts_header = "draw,date,n1,n2,n3,n4,n5,n6,bonus,winners4,prize4\r\n";
        const QByteArray row901 = "901,,6,13,22,28,29,37,14,";
        QTest::newRow("a draw twice with other facts")
            << facts_header + row901 + "12413,6900\r\n" + row901 + "12413,999999999\r\n"
            << QStringList{} << QString() << 2
            << QStringLiteral(
                   "3行目: 第901回が2行目にもあり、「prize4」が異なります（2行目は6900、この行は999999999）。")
            << QStringList{};
        QTest::newRow("a prize of 0 yen with winners")
            << facts_header + row901 + "12413,0\r\n"
            << QStringList{} << QString() << 2
            << QStringLiteral("2行目「prize4」: 当せん口数があるのに賞金が0円です（12413口）。") << QStringList{};
        // With --skip-unread the row is still imported, but only its result enters the record and
        // none of its facts.
        QTest::newRow("a prize of 0 yen with winners, --skip-unread")
            << facts_header + row901 + "12413,0\r\n"
            << QStringList{"--skip-unread"} << QString() << 0
            << QStringLiteral("2行目「prize4」: 当せん口数があるのに賞金が0円です（12413口）。")
            << QStringList{"result 901: 6 13 22 28 29 37 + 14"};
        // The damaged setup overwrites part of the record file so that it cannot be read.
        QTest::newRow("a damaged record") << facts_header + row901 + "12413,6900\r\n"
                                          << QStringList{} << QStringLiteral("damaged") << 1
                                          << QStringLiteral("記録ファイルが壊れています。") << QStringList{};
        // Another program holding the write lock on the record makes the import stop before it
        // writes either file.
        QTest::newRow("a record another program keeps busy")
            << facts_header + row901 + "12413,6900\r\n"
            << QStringList{} << QStringLiteral("busy") << 1 << QStringLiteral("抽選データも記録も書き込んでいません。")
            << QStringList{};
        // The shipped facts of draw 901, and those the file changes.
        const RealDraw shipped = read_draw_csv_file(kData + QStringLiteral("/loto6-prizes.csv")).draws.at(900);
        RealDraw changed_facts = shipped;
        changed_facts.winners[4] = 12413;
        changed_facts.prize_yen[4] = 6900;
        QTest::newRow("written together")
            << facts_header + row901 + "12413,6900\r\n"
            << QStringList{} << QString() << 0 << QString()
            << QStringList{"- " + facts_line(facts_of_draws({shipped}).at(0)), "result 901: 6 13 22 28 29 37 + 14",
                           facts_line(facts_of_draws({changed_facts}).at(0))};
    }
    void imports_and_the_record()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, extra);
        QFETCH(QString, setup);
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QStringList, changes);
        Scratch s;
        const QString record = s.dir.filePath(QStringLiteral("nemuralto.db"));
        const RealDraw d50 = real_draws()[49];
        QStringList numbers;
        for (int n : d50.main)
            numbers << QString::number(n);
        // The ticket is added while the history still holds draws 1..900, so its numbers are
        // checked against the real draw 50.
        QCOMPARE(run_cli_command(QStringLiteral("record"),
                                 {"tickets", "add", "--draw", "50", "--numbers", numbers.join(u','), "--data", s.data})
                     .code,
                 0);
        // Dropping 300 leaves draws 301..900 in the history while the record keeps the results of
        // all 900.
        QCOMPARE(run_cli_command(QStringLiteral("shift"), {"--drop", "300", "--data", s.data}).code, 0);
        QVERIFY(write_bytes(s.csv, csv));
        if (setup == "damaged") {
            QByteArray bytes = bytes_of(record);
            // Bytes 12288..20479, the fourth and fifth 4096-byte blocks, are overwritten with 0xff
            // to damage the record.
            bytes.replace(4096 * 3, 4096 * 2, QByteArray(4096 * 2, '\xff'));
            QVERIFY(write_bytes(record, bytes));
        }
        const QByteArray data_before = s.data_bytes();
        const QByteArray record_bytes = bytes_of(record);
        // A damaged record cannot be dumped, so that case compares raw bytes instead.
        const QString before = setup == "damaged" ? QString() : record_dump(record);

        CliRun r;
        {
            // The writer is scoped to the run, so its lock is gone before the record is read for
            // the checks.
            std::optional<RecordWriter> other;
            if (setup == "busy")
                other.emplace(record);
            r = run_cli_command(QStringLiteral("import"), QStringList{"--csv", s.csv, "--data", s.data} + extra);
        }
        QCOMPARE(r.code, code);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        if (setup == "damaged") {
            QCOMPARE(bytes_of(record), record_bytes);
        } else {
            const QStringList now = dump_changes(before, record_dump(record));
            QCOMPARE(now, changes);
        }
        // A failed import must print nothing on standard output and leave the data file unchanged.
        if (code != 0) {
            QCOMPARE(r.out, QByteArray());
            QCOMPARE(s.data_bytes(), data_before);
        }
    }

    // What the import says of the file's facts besides the counts: typed amounts it keeps or
    // removes, 5等 amounts the account does not use, and at most 10 unreadable cells.
    void import_names_what_it_keeps_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("extra");
        QTest::addColumn<int>("code");
        QTest::addColumn<QStringList>("err"); // standard error, line by line; "..." skips lines

        // Draw 900 is already in the history; the row gives tier 1 no winners and a zero prize.
        RealDraw nobody = real_draws()[899]; // draw 900, which the history holds
        nobody.winners[1] = 0;
        nobody.prize_yen[1] = 0;
        // The typed 5-yen prize for tier 1 stays unless --replace-prizes is given.
        QTest::newRow("a typed amount where nobody won, kept")
            << own_csv({nobody}) << QStringList{} << 0
            << QStringList{
                   QStringLiteral("CSVファイルでは当せんがない（該当なし）等級に、入力した賞金がある回があります。"
                                  "入力した賞金を残しました（1回分）: 第900回"),
                   QStringLiteral("--replace-prizesを付けると、CSVファイルのとおりにします。")};
        // With --replace-prizes the typed prize is removed and the message says so.
        QTest::newRow("a typed amount where nobody won, --replace-prizes")
            << own_csv({nobody}) << QStringList{"--replace-prizes"} << 0
            << QStringList{QStringLiteral("CSVファイルでは当せんがない（該当なし）等級の、入力した賞金を削除しました"
                                          "（1回分）: 第900回")};
        RealDraw fifth = real_draws()[900];
        fifth.winners[5] = 150'000;
        fifth.prize_yen[5] = 1'200;
        // The account counts each 5等 unit at 1,000 yen, so a file amount of 1,200 yen is reported
        // but not used.
        QTest::newRow("a 5等 amount other than 1,000 yen")
            << own_csv({fifth}) << QStringList{} << 0
            << QStringList{QStringLiteral("5等の賞金が1,000円でない回があります（1回分。収支では5等を1口1,000円として"
                                          "数えます）: 第901回（1,200円）")};
        QByteArray unread = "draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1,winners2,prize2,winners3,prize3,"
                            "winners4,prize4,winners5,prize5,carryover,sales\r\n";
        for (int d = 901; d <= 903; ++d)
            unread += encode_draw_csv({real_draws()[size_t(d - 1)]}).split('\n').at(1).trimmed() +
                      QByteArray(",x").repeated(12) + "\r\n";
        QStringList named{QStringLiteral("読めなかった欄: 36欄（当せん口数・賞金などは不明のままです）")};
        for (const char* column : {"winners1", "winners2", "winners3", "winners4", "winners5", "prize1", "prize2",
                                   "prize3", "prize4", "prize5"})
            named << QStringLiteral("2行目「%1」: 数字ではありません（「x」）。").arg(QLatin1String(column));
        named << QStringLiteral("ほか26欄");
        // Without --skip-unread the run is refused with status 2; the first line names the CSV
        // path, which the test slot below turns into "...".
        QTest::newRow("36 unreadable cells: counted first, 10 named")
            << unread << QStringList{} << 2
            << QStringList{QStringLiteral("CSVファイルに読めない欄があります。--skip-unreadを付けると、その欄を"
                                          "不明のままにして読み込みます。 (...)")} +
                   named;
        QTest::newRow("36 unreadable cells, --skip-unread") << unread << QStringList{"--skip-unread"} << 0 << named;
    }
    void import_names_what_it_keeps()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, extra);
        QFETCH(int, code);
        QFETCH(QStringList, err);
        Scratch s;
        // Every row starts with a typed 5-yen prize for tier 1 of draw 900, which the messages
        // above refer to.
        QCOMPARE(run_cli_command(QStringLiteral("record"),
                                 {"prizes", "set", "--draw", "900", "--tier", "1", "--yen", "5", "--data", s.data})
                     .code,
                 0);
        QVERIFY(write_bytes(s.csv, csv));
        const CliRun r =
            run_cli_command(QStringLiteral("import"), QStringList{"--csv", s.csv, "--data", s.data} + extra);
        QCOMPARE(r.code, code);
        QStringList lines = r.err.split(u'\n', Qt::SkipEmptyParts);
        // The temporary path differs from run to run, so it is replaced by "..." before comparing.
        lines.replaceInStrings(s.csv, QStringLiteral("..."));
        QCOMPARE(lines, err);
    }

    void export_failures()
    {
        Scratch s;
        const QString target = s.dir.filePath(QStringLiteral("out.csv"));
        QVERIFY(write_bytes(target, "old"));
        // No file can be made inside a file.
        CliRun r = run_cli_command(QStringLiteral("export"), {"--csv", s.data + "/x.csv", "--data", s.data});
        QCOMPARE(r.code, 1);
        QVERIFY2(r.err.contains(QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。")), qPrintable(r.err));
        // A 2-block file size limit makes the write fail, and the existing target must keep its
        // old bytes.
        r = run_limited(QStringLiteral("trap '' XFSZ; ulimit -f 2"), {"export", "--csv", target, "--data", s.data});
        QCOMPARE(r.code, 1);
        QCOMPARE(bytes_of(target), QByteArray("old"));
        // Without --csv the export is refused with status 2.
        r = run_cli_command(QStringLiteral("export"), {"--data", s.data});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("--csv を指定してください。")), qPrintable(r.err));

        // Never over the history: the data file by its name, through a link, or a hard link to it.
        const QByteArray before = s.data_bytes();
        // A symbolic link and a hard link both reach the data file under another name.
        QVERIFY(QFile::link(s.data, s.dir.filePath(QStringLiteral("link.csv"))));
        QCOMPARE(::link(QFile::encodeName(s.data).constData(),
                        QFile::encodeName(s.dir.filePath(QStringLiteral("hard.csv"))).constData()),
                 0);
        for (const QString& name : {QStringLiteral("loto6.dat"), QStringLiteral("link.csv"), QStringLiteral("hard.csv"),
                                    QStringLiteral("./sub/../loto6.dat")}) {
            // The sub folder must exist so that "./sub/../loto6.dat" resolves to the data file;
            // mkpath succeeds when it is already there.
            QVERIFY(QDir(s.dir.path()).mkpath(QStringLiteral("sub")));
            r = run_cli_command(QStringLiteral("export"), {"--csv", s.dir.filePath(name), "--data", s.data});
            QCOMPARE(r.code, 2);
            QVERIFY2(r.err.contains(QStringLiteral("抽選データのファイルには書き出せません。")), qPrintable(r.err));
            QCOMPARE(s.data_bytes(), before);
        }
    }

    void shift_drops_the_oldest()
    {
        Scratch s;
        const QByteArray before = s.data_bytes();
        // Without --drop, 100 draws are dropped, so 800 remain and the first draw becomes 101.
        CliRun r = run_cli_command(QStringLiteral("shift"), {"--data", s.data});
        QCOMPARE(r.code, 0);
        QCOMPARE(lines_of(r.out),
                 (QStringList{"dropped draws: 100", "first_draw: 101", "last_draw: 900", "draw_count: 800"}));
        // Records 101..900 moved to the front, 100 empty records after them, then the first draw.
        const QByteArray empty_record = QByteArray(43, '0') + " 00\r\n";
        QCOMPARE(s.data_bytes(),
                 before.mid(100 * kRecordSize, 899 * kRecordSize) + empty_record.repeated(100) + "FIRST_DRAW 101\r\n");

        r = run_cli_command(QStringLiteral("shift"), {"--data", s.data, "--drop", "1"});
        QCOMPARE(r.code, 0);
        // Dropping one more draw moves the first draw to 102 and leaves 799 draws.
        QVERIFY(lines_of(r.out).contains("first_draw: 102"));

        const QByteArray kept = s.data_bytes();
        // Asking to drop 800 of the 799 draws is refused, and the message names 799.
        r = run_cli_command(QStringLiteral("shift"), {"--data", s.data, "--drop", "800"});
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(QStringLiteral("799回分")), qPrintable(r.err));
        // Under a 20-block limit the shift must fail with status 1 and leave the file as it was
        // after the last successful drop.
        r = run_limited(QStringLiteral("trap '' XFSZ; ulimit -f 20"), {"shift", "--data", s.data});
        QCOMPARE(r.code, 1);
        QCOMPARE(s.data_bytes(), kept);
    }
};

QTEST_GUILESS_MAIN(CliHistoryTest)
#include "test_cli_history.moc"
