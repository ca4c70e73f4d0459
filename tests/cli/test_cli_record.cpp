// nemuralto-cli record and predict --record on a record in a scratch folder: the commands, their
// refusals of bad input, a damaged record, and several programs writing at once.

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include "support/cli.h"

using nemu::testing::CliRun;
using nemu::testing::run_cli_command;

namespace {

// Gives each test its own temporary folder holding a copy of the shipped history. Every command
// gets that copy through --data, and no record path is ever passed. The tests still expect the
// record at nemuralto.db in the same folder, so the tool is expected to put its record next to the
// data file.
struct Scratch {
    QTemporaryDir dir;
    // Members are initialised in the order they are declared, so dir must stay above data and
    // record; otherwise filePath would be called on a folder that does not exist yet.
    QString data = dir.filePath(QStringLiteral("loto6.dat")); // the shipped history: draws 1..900
    QString record = dir.filePath(QStringLiteral("nemuralto.db"));
    Scratch() { QFile::copy(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"), data); }

    // Puts the record command first and appends --data after the caller's arguments, so every
    // subcommand reads the scratch history instead of the shipped one.
    CliRun run(const QStringList& args) const
    {
        return run_cli_command(QStringLiteral("record"), args + QStringList{QStringLiteral("--data"), data});
    }
    // Parses stdout as a JSON array. Output that is empty, not JSON, or a JSON object comes back
    // as an empty QJsonArray, so an isEmpty check here cannot tell "no rows" from "no JSON".
    QJsonArray list(const QStringList& args) const { return QJsonDocument::fromJson(run(args).out).array(); }
};

// The shared start of every ticket-adding command line; the tests append --draw, --numbers and
// sometimes --units.
const QStringList kAdd{QStringLiteral("tickets"), QStringLiteral("add")};

} // namespace

// Every private slot is one test. A slot whose name ends in _data supplies rows for the slot of
// the same name without the suffix.
class CliRecordTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Draw 901 is past the history, which ends at 900. So the ticket is stored, but no tier can be
    // worked out yet.
    void tickets_are_added_checked_and_listed()
    {
        Scratch s;
        // Draw 900 of the shipped history: 3 9 20 24 36 41 (bonus 43 is not needed here).
        CliRun r = s.run(kAdd + QStringList{"--draw", "901", "--numbers", "1,2,3,4,5,6", "--units", "3"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json().value("draw").toInt(), 901);
        QCOMPARE(r.json().value("units").toInt(), 3);
        // Three units cost 600, which fixes the price at 200 yen a unit.
        QCOMPARE(r.json().value("cost").toInt(), 600);
        QCOMPARE(r.json().value("source").toString(), QStringLiteral("hand"));
        QVERIFY(r.json().value("tier").isNull()); // not drawn yet

        const QJsonArray all = s.list({"tickets", "list"});
        QCOMPARE(all.size(), 1);
        // Filtering by a draw that holds no ticket gives an empty list, not an error.
        QVERIFY(s.list({"tickets", "list", "--draw", "5"}).isEmpty());
        QCOMPARE(s.list({"tickets", "list", "--draw", "９０１"}).size(), 1); // full-width digits, as in every option
        QVERIFY(QFile::exists(s.record));
    }

    // Draw 1 is in the history, so each ticket gets its tier as soon as it is added.
    void a_ticket_for_an_entered_draw_is_checked_at_once()
    {
        Scratch s;
        const CliRun first = s.run(kAdd + QStringList{"--draw", "1", "--numbers", "2,8,10,13,27,30"});
        QCOMPARE(first.code, 0);
        QCOMPARE(first.json().value("tier").toInt(), 1); // draw 1: 2 8 10 13 27 30 + 39
        // Five main numbers match and 39 is the bonus, so this ticket is 2等.
        QCOMPARE(s.run(kAdd + QStringList{"--draw", "1", "--numbers", "2,8,10,13,27,39"}).json().value("tier").toInt(),
                 2);
        // Four main numbers match (2, 8, 10, 13); 40 and 41 were not drawn. That makes 4等, on two
        // units.
        QCOMPARE(s.run(kAdd + QStringList{"--draw", "1", "--numbers", "2,8,10,13,40,41", "--units", "2"})
                     .json()
                     .value("tier")
                     .toInt(),
                 4);

        // The yen value may carry thousands commas: "9,800" is taken as 9800.
        QCOMPARE(s.run({"prizes", "set", "--draw", "1", "--tier", "4", "--yen", "9,800"}).code, 0);
        const CliRun account = s.run({"account"});
        QCOMPARE(account.code, 0);
        const QJsonObject totals = account.json().value("totals").toObject();
        const QJsonObject all = totals.value("all").toObject();
        // 1 + 1 + 2 units = 4 units; at 200 yen each that is 800.
        QCOMPARE(all.value("units").toInt(), 4);
        QCOMPARE(all.value("cost").toInt(), 800);
        // The published amounts of draw 1 are known without typing; the typed 4等 comes first.
        QCOMPARE(all.value("unknown_prize_draws").toInt(), 0);
        QCOMPARE(all.value("unknown_prize_units").toInt(), 0);
        // Published 1等 and 2等 amounts of draw 1, plus the typed 4等 amount for each of the two
        // units: 45,513,600 + 40,961,900 + 19,600.
        QCOMPARE(all.value("prize").toInteger(), 45'513'600 + 40'961'900 + 2 * 9'800);
        const QJsonObject d1 = account.json().value("draws").toArray().at(0).toObject();
        QCOMPARE(d1.value("prize").toInteger(), all.value("prize").toInteger());
        // One slot per tier, 1等 to 5等: one 1等 unit, one 2等 unit, two 4等 units.
        QCOMPARE(d1.value("tier_units").toArray(), (QJsonArray{1, 1, 0, 2, 0}));

        // Typed amounts replace the published 1等 and 2等 amounts, so the CSV totals below rest on
        // typed figures only.
        QCOMPARE(s.run({"prizes", "set", "--draw", "1", "--tier", "1", "--yen", "200000000"}).code, 0);
        QCOMPARE(s.run({"prizes", "set", "--draw", "1", "--tier", "2", "--yen", "10000000"}).code, 0);
        const CliRun csv = s.run({"account", "--format", "csv"});
        QCOMPARE(csv.code, 0);
        // Typed amounts come first; with 3等 as published, every tier is known and the draw compared.
        const QString row = QStringLiteral("1,4,800,1,1,0,2,0,210019600,210018800,0,0,26252450.0,48.7\r\n");
        // After the header come one row per draw (first column the draw number), then the summary
        // rows in a fixed order, each ending in CRLF. Groups that hold nothing show zeros and
        // leave both rate columns empty.
        QCOMPARE(QString::fromUtf8(csv.out),
                 QStringLiteral("抽選回,回数,口数,購入額,1等口数,2等口数,3等口数,4等口数,5等口数,当選金,収支,"
                                "賞金未入力の回数,賞金未入力の当選口数,還元率(%),ランダムな購入の還元率(%)\r\n1,") +
                     row + QStringLiteral("賞金確定の回,") + row +
                     QStringLiteral("賞金未入力の回,0,0,0,0,0,0,0,0,0,0,0,0,,\r\n抽選済みの計,") + row +
                     QStringLiteral("未抽選の回,0,0,0,0,0,0,0,0,0,0,0,0,,\r\n合計,") + row +
                     QStringLiteral("うち1〜4等の賞金確定,") + row);
    }

    // Draw 146 was 7 17 27 36 37 39 with bonus 4. Five main numbers match and 38 is not the bonus,
    // so the ticket is 3等, paid from the record's shipped amounts.
    void a_new_record_knows_the_shipped_prizes()
    {
        Scratch s;
        // Draw 146: 7 17 27 36 37 39 + 4; 3等 paid 133,800 yen a unit.
        QCOMPARE(s.run(kAdd + QStringList{"--draw", "146", "--numbers", "7,17,27,36,37,38"}).code, 0);
        const QJsonObject d = s.run({"account"}).json().value("draws").toArray().at(0).toObject();
        QCOMPARE(d.value("tier_units").toArray(), (QJsonArray{0, 0, 1, 0, 0}));
        QCOMPARE(d.value("prize").toInt(), 133'800);
        QCOMPARE(d.value("unknown_prize_units").toInt(), 0);
    }

    // predict --record must print exactly what a plain predict prints, and also store the
    // prediction in the record.
    void predict_record_keeps_the_prediction_and_prints_the_same()
    {
        Scratch s;
        const CliRun plain = run_cli_command(QStringLiteral("predict"), {"--data", s.data});
        QCOMPARE(plain.code, 0);
        // A plain predict must not create the record file.
        QVERIFY(!QFile::exists(s.record));
        const CliRun kept = run_cli_command(QStringLiteral("predict"), {"--data", s.data, "--record"});
        QCOMPARE(kept.code, 0);
        QCOMPARE(kept.out, plain.out);

        const QJsonArray list = s.list({"predictions", "list"});
        QCOMPARE(list.size(), 1);
        const QJsonObject p = list.at(0).toObject();
        // With com_yosou at 0 the target is the newest draw in the history, 900.
        QCOMPARE(p.value("target_draw").toInt(), 900); // com_yosou 0: the last entered draw
        QCOMPARE(p.value("target_seen"), QJsonValue(true)); // so its result is no forecast
        QCOMPARE(p.value("first_draw").toInt(), 1);
        QCOMPARE(p.value("settings").toObject().value("com_ken1").toInt(), 2);
        // 43 entries, matching the 1 to 43 range that ticket numbers are checked against.
        QCOMPARE(p.value("ranking").toArray().size(), 43);
        const QJsonArray gens = p.value("generations").toArray();
        QCOMPARE(gens.size(), 1);
        // The stored generation holds the same combinations that the plain run printed.
        QCOMPARE(gens.at(0).toObject().value("combinations"), plain.json().value("combinations"));
        // Draw 900 is entered: the result is there.
        const QJsonObject result = p.value("result").toObject();
        // The stored result has six tier counts, and the test requires them to add up to 120.
        QCOMPARE(result.value("tier_counts").toArray().size(), 6);
        int total = 0;
        for (const QJsonValue v : result.value("tier_counts").toArray())
            total += v.toInt();
        QCOMPARE(total, 120);
    }

    // Draw 901 comes only from the imported file. Its 4等 amount of 8,800 must reach the record
    // along with its numbers.
    void the_import_keeps_the_prize_amounts_of_a_results_file()
    {
        Scratch s;
        // Draw 901 as a Japanese results file gives it, with its prizes.
        const QString csv = s.dir.filePath(QStringLiteral("results.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral(
                    "開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,"
                    "1等賞金,2等賞金,3等賞金,4等賞金\r\n"
                    "第901回,2014/09/22,6,13,22,28,29,37,14,該当なし,\"12,345,600円\",\"345,600円\",\"8,800円\"\r\n")
                    .toUtf8());
        f.close();
        // The ticket is added before the import, while draw 901 is still unknown. Four main
        // numbers match (6, 13, 22, 28).
        QCOMPARE(s.run(kAdd + QStringList{"--draw", "901", "--numbers", "6,13,22,28,1,2", "--units", "2"}).code, 0);
        const CliRun import =
            run_cli_command(QStringLiteral("import"), {"--csv", csv, "--data", s.data, "--keep", "900"});
        QCOMPARE(import.code, 0);
        QVERIFY(import.out.contains("first_draw: 2")); // the records are renumbered
        const QJsonObject d = s.run({"account"}).json().value("draws").toArray().at(0).toObject();
        QCOMPARE(d.value("draw").toInt(), 901);
        QCOMPARE(d.value("tier_units").toArray(), (QJsonArray{0, 0, 0, 2, 0}));
        // 2 units × 8,800 = 17,600 won; minus 2 × 200 = 400 spent, the balance is 17,200.
        QCOMPARE(d.value("prize").toInt(), 17'600);
        QCOMPARE(d.value("balance").toInt(), 17'200);
    }

    // One row where the imported file still carries draw 1, and one where neither the file nor the
    // record has it.
    void a_draw_the_history_leaves_out_is_checked_from_the_imported_file_data()
    {
        QTest::addColumn<bool>("file_has_it");
        QTest::newRow("the file holds draw 1") << true;
        QTest::newRow("nothing holds draw 1") << false;
    }

    // After the import, the history starts at draw 2. A ticket for draw 1 can then be checked only
    // from results the import kept, taken from the file.
    void a_draw_the_history_leaves_out_is_checked_from_the_imported_file()
    {
        QFETCH(bool, file_has_it);
        Scratch s;
        // Draw 901 comes in and draw 1 leaves the history (its newest 900 are kept).
        const QString csv = s.dir.filePath(QStringLiteral("results.csv"));
        QFile f(csv);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QString text = QStringLiteral("開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,"
                                      "1等賞金,2等賞金,3等賞金,4等賞金\r\n");
        if (file_has_it)
            text += QStringLiteral("第1回,2000/10/05,2,8,10,13,27,30,39,,,,\r\n");
        text += QStringLiteral("第901回,2014/09/22,6,13,22,28,29,37,14,該当なし,,,\"8,800円\"\r\n");
        f.write(text.toUtf8());
        f.close();
        const CliRun import =
            run_cli_command(QStringLiteral("import"), {"--csv", csv, "--data", s.data, "--keep", "900"});
        QCOMPARE(import.code, 0);
        QVERIFY(import.out.contains("first_draw: 2"));

        // The command succeeds either way; a result it cannot find is not an error.
        const CliRun added = s.run(kAdd + QStringList{"--draw", "1", "--numbers", "2,8,10,13,27,30"});
        QCOMPARE(added.code, 0);
        if (file_has_it) {
            QCOMPARE(added.json().value("tier").toInt(), 1);
            QVERIFY(added.err.isEmpty());
        } else {
            QVERIFY(added.json().value("tier").isNull());
            // When no source holds draw 1, the tier stays null and stderr says so.
            QVERIFY2(added.err.contains(QStringLiteral("第1回の結果は記録にも抽選データにもありません")),
                     qPrintable(added.err));
        }
    }

    // Each row pairs a bad command line with a piece of the Japanese message expected on stderr.
    void bad_input_exits_2_and_stores_nothing_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("message");
        const QStringList add = kAdd;
        QTest::newRow("draw 0") << add + QStringList{"--draw", "0", "--numbers", "1,2,3,4,5,6"} << "抽選回";
        // The value as typed, not as a number would hold it.
        QTest::newRow("draw too far") << add + QStringList{"--draw", "99999999999", "--numbers", "1,2,3,4,5,6"}
                                      << "抽選回は1から9999までの数字で入力してください（99999999999）";
        QTest::newRow("draw no number") << add + QStringList{"--draw", "x", "--numbers", "1,2,3,4,5,6"} << "抽選回";
        QTest::newRow("repeated") << add + QStringList{"--draw", "5", "--numbers", "1,2,3,4,6,6"} << "同じ数字";
        QTest::newRow("44") << add + QStringList{"--draw", "5", "--numbers", "1,2,3,4,5,44"} << "1から43";
        QTest::newRow("five numbers") << add + QStringList{"--draw", "5", "--numbers", "1,2,3,4,5"} << "6つ";
        QTest::newRow("units 0") << add + QStringList{"--draw", "5", "--numbers", "1,2,3,4,5,6", "--units", "0"}
                                 << "口数";
        QTest::newRow("units huge") << add + QStringList{"--draw",      "5",       "--numbers",
                                                         "1,2,3,4,5,6", "--units", "99999999999"}
                                    << "口数は1から1000までの数字で入力してください（99999999999）";
        QTest::newRow("no numbers") << add + QStringList{"--draw", "5"} << "--numbers を指定してください";
        QTest::newRow("negative prize") << QStringList{"prizes", "set", "--draw", "5", "--tier", "1", "--yen", "-1"}
                                        << "賞金";
        QTest::newRow("prize no number") << QStringList{"prizes", "set", "--draw", "5", "--tier", "1", "--yen", "many"}
                                         << "賞金";
        QTest::newRow("tier 99") << QStringList{"prizes", "set", "--draw", "5", "--tier", "99", "--yen", "1000"}
                                 << "等級は1から4までで入力してください（99）";
        // "1,2,3円" has commas that do not mark groups of three digits, so it is refused as an
        // amount.
        QTest::newRow("yen not in groups of three")
            << QStringList{"prizes", "set", "--draw", "5", "--tier", "1", "--yen", "1,2,3円"} << "賞金";
        QTest::newRow("tier 5") << QStringList{"prizes", "set", "--draw", "5", "--tier", "5", "--yen", "1000"} << "5等";
        QTest::newRow("format") << QStringList{"account", "--format", "xml"}
                                << "--format の値が正しくありません（xml）。json か csv を指定してください。";
        QTest::newRow("unknown subcommand")
            << QStringList{"tickets", "remove"} << "サブコマンドはありません（tickets remove）";
        // Options alone, or the first word of a subcommand, name what is missing.
        QTest::newRow("no subcommand") << QStringList{} << "サブコマンドを指定してください（tickets add、";
        QTest::newRow("half a subcommand")
            << QStringList{"tickets"} << "サブコマンドが足りません（tickets）。tickets add、tickets list のどれか";
        // A value given twice is refused, not taken as the last one.
        QTest::newRow("draw twice") << QStringList{"tickets", "list", "--draw", "10", "--draw", "11"}
                                    << "--draw が2回指定されています（10、11）。1回だけ指定してください。";
        QTest::newRow("yen twice") << QStringList{"prizes", "set",   "--draw", "5",     "--tier",
                                                  "1",      "--yen", "1000",   "--yen", "2000"}
                                   << "--yen が2回指定されています（1000、2000）";
    }
    // Every bad row must exit with 2, name its fault on stderr and print nothing on stdout. A
    // later listing and account must then show no stored ticket.
    void bad_input_exits_2_and_stores_nothing()
    {
        QFETCH(QStringList, args);
        QFETCH(QString, message);
        Scratch s;
        const CliRun r = s.run(args);
        QCOMPARE(r.code, 2);
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        QVERIFY(s.list({"tickets", "list"}).isEmpty());
        // The 合計 row starting 0,0,0 means no draws, units or cost anywhere in the record.
        QVERIFY(
            QString::fromUtf8(s.run({"account", "--format", "csv"}).out).contains(QStringLiteral("\r\n合計,0,0,0,")));
    }

    // Setting a prize reports in JSON which amount it replaced and where that amount came from.
    // Stderr adds the command that would undo the change.
    void prizes_set_names_the_amount_it_replaces()
    {
        Scratch s;
        // Draw 1's published 4等: 6,900 yen a unit.
        CliRun r = s.run({"prizes", "set", "--draw", "1", "--tier", "4", "--yen", "9800"});
        QCOMPARE(r.code, 0);
        QCOMPARE(r.json().value("replaced").toObject(), (QJsonObject{{"yen", 6900}, {"source", "published"}}));
        QVERIFY2(r.err.contains(QStringLiteral("第1回の4等の公表された賞金 6,900円 を 9,800円 に置き換えました。"
                                               "元に戻すには: nemuralto-cli record prizes set --draw 1 --tier 4 "
                                               "--yen 6900")),
                 qPrintable(r.err));
        // Putting back 6900 replaces the typed 9,800, so the source is now reported as typed.
        r = s.run({"prizes", "set", "--draw", "1", "--tier", "4", "--yen", "6900"});
        QCOMPARE(r.json().value("replaced").toObject(), (QJsonObject{{"yen", 9800}, {"source", "typed"}}));
        // Nothing held before (draw 3000 has no published facts), nothing said.
        r = s.run({"prizes", "set", "--draw", "3000", "--tier", "1", "--yen", "5"});
        // When there was no amount before, replaced is null and nothing is written to stderr.
        QVERIFY(r.json().value("replaced").isNull());
        QVERIFY2(r.err.isEmpty(), qPrintable(r.err));
    }

    // A missing data file and a 0-byte record file each get their own warning. Neither stops the
    // command: the exit code is still 0.
    void a_missing_data_file_or_an_empty_record_is_named()
    {
        Scratch s;
        QVERIFY(QFile::remove(s.data));
        // The temporary QFile creates the empty file and closes it at the end of this statement.
        QVERIFY(QFile(s.record).open(QIODevice::WriteOnly)); // 0 bytes, as a failing copy leaves it
        const CliRun r = s.run({"tickets", "list"});
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("抽選データのファイルがありません（%1）").arg(s.data)),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("記録ファイルが空でした（0バイト）。新しい記録を始めました。")),
                 qPrintable(r.err));
        // An empty file must not be reported as damaged (破損).
        QVERIFY(!r.err.contains(QStringLiteral("破損")));
        // Said once: the record is a record now.
        QVERIFY(!s.run({"tickets", "list"}).err.contains(QStringLiteral("空でした")));
    }

    // Another program holds a write transaction past the 5-second wait: a reading still answers,
    // and a draw the record has not kept yet is checked in memory, saying that the record was not
    // updated.
    void reading_works_while_another_program_writes_data()
    {
        // One row where the record has every result it needs, and one where the result of draw 1
        // has been removed.
        QTest::addColumn<bool>("result_missing");
        QTest::newRow("every result kept") << false;
        QTest::newRow("a result to keep") << true;
    }
    void reading_works_while_another_program_writes()
    {
        QFETCH(bool, result_missing);
        Scratch s;
        // Draw 1: 2 8 10 13 27 30 + 39.
        QCOMPARE(s.run(kAdd + QStringList{"--draw", "1", "--numbers", "2,8,10,13,27,30"}).code, 0);
        // A named connection keeps this second handle apart from the default connection and stands
        // in for the other program.
        QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other"));
        other.setDatabaseName(s.record);
        QVERIFY(other.open());
        QSqlQuery q(other);
        // Deleting the result and clearing the stored tier forces the tool to check draw 1 again
        // from the history.
        if (result_missing)
            for (const char* sql : {"DELETE FROM results WHERE draw = 1", "UPDATE tickets SET tier = NULL"})
                QVERIFY(q.exec(QString::fromUtf8(sql)));
        // BEGIN IMMEDIATE takes SQLite's write lock. The no-op UPDATE then keeps a write pending
        // while the tool runs.
        QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
        QVERIFY(q.exec(QStringLiteral("UPDATE tickets SET units = units")));

        const QJsonArray tickets = s.list({"tickets", "list"});
        QCOMPARE(tickets.size(), 1);
        // Tier 1 is still reported in both rows, even though the record cannot be written while
        // the lock is held.
        QCOMPARE(tickets.at(0).toObject().value("tier").toInt(), 1);
        const CliRun account = s.run({"account"});
        QCOMPARE(account.code, 0);
        QCOMPARE(account.json().value("totals").toObject().value("all").toObject().value("tier_units").toArray(),
                 (QJsonArray{1, 0, 0, 0, 0}));
        // The "record not updated" notice appears only when a result had to be worked out and
        // could not be stored.
        QCOMPARE(account.err.contains(QStringLiteral("記録は更新されていません")), result_missing);

        // Rolling back releases the lock and undoes the no-op update.
        QVERIFY(q.exec(QStringLiteral("ROLLBACK")));
        // What was checked in memory was not written: the record still lacks the result.
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM results WHERE draw = 1")) && q.next());
        QCOMPARE(q.value(0).toInt(), result_missing ? 0 : 1);
        // The query and the database handle must be released before removeDatabase. Qt warns about
        // a connection still in use if any handle to it remains.
        q = QSqlQuery();
        other.close();
        other = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("other"));
    }

    // A record file filled with 4096 copies of one byte cannot be opened as a database.
    void a_damaged_record_exits_1_naming_the_file()
    {
        Scratch s;
        QFile f(s.record);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(4096, '\x5a'));
        f.close();
        // Reading, the account and adding a ticket must each exit with 1 and name the record's
        // path.
        for (const QStringList& args : {QStringList{"tickets", "list"}, QStringList{"account"},
                                        kAdd + QStringList{"--draw", "5", "--numbers", "1,2,3,4,5,6"}}) {
            const CliRun r = s.run(args);
            QCOMPARE(r.code, 1);
            QVERIFY2(r.err.contains(s.record), qPrintable(r.err));
        }
        // Everything else works.
        QCOMPARE(run_cli_command(QStringLiteral("stats"), {"--data", s.data}).code, 0);
        // The prediction is printed all the same; the record's failure has its own status.
        const CliRun plain = run_cli_command(QStringLiteral("predict"), {"--data", s.data});
        QCOMPARE(plain.code, 0);
        const CliRun predict = run_cli_command(QStringLiteral("predict"), {"--data", s.data, "--record"});
        // Status 3 marks a prediction that was printed but could not be stored. Stdout still
        // matches the plain run.
        QCOMPARE(predict.code, 3);
        QVERIFY(predict.err.contains(s.record));
        QCOMPARE(predict.out, plain.out);
    }

    // Two shell loops add tickets at the same time. Every run that reports success must leave its
    // ticket in the record.
    void two_writers_at_once_lose_nothing()
    {
        Scratch s;
        // Creating the record first means the writers race only on inserts, not on creating the
        // file.
        QCOMPARE(s.run({"account"}).code, 0); // the record exists before the race
        constexpr int kWriters = 2, kEach = 12;
        std::vector<std::unique_ptr<QProcess>> writers;
        for (int w = 0; w < kWriters; ++w) {
            // Each writer is a shell loop of tool runs, so that both write all the time.
            auto p = std::make_unique<QProcess>();
            p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
            // Each loop counts only the runs that exited 0 and echoes the count at the end. Each
            // writer uses its own draw, 1000 + w.
            const QString script =
                QStringLiteral("ok=0; for i in $(seq 1 %1); do \"%2\" record tickets add --data \"%3\" --draw %4"
                               " --numbers 1,2,3,4,5,6 >/dev/null && ok=$((ok+1)); done; echo $ok")
                    .arg(kEach)
                    .arg(QStringLiteral(NEMU_CLI_PATH), s.data)
                    .arg(1000 + w);
            // The loop needs a POSIX shell at /bin/sh.
            p->start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script});
            writers.push_back(std::move(p));
        }
        int stored_by_writers = 0;
        for (int w = 0; w < kWriters; ++w) {
            QVERIFY(writers[size_t(w)]->waitForFinished(240000));
            // The tool's own stdout goes to /dev/null and stderr is forwarded, so this channel
            // holds only the echoed count.
            stored_by_writers += writers[size_t(w)]->readAllStandardOutput().trimmed().toInt();
        }
        // Every run that said it stored its ticket did (a busy one would have exited 1 saying so).
        QVERIFY(stored_by_writers > 0);
        QCOMPARE(s.list({"tickets", "list"}).size(), stored_by_writers);
        // All 2 × 12 = 24 runs must have succeeded; no run may give up while the other writer
        // holds the lock.
        QCOMPARE(stored_by_writers, kWriters * kEach);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(CliRecordTest)
#include "test_cli_record.moc"
