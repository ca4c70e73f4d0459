// The File menu's commands on the whole history (CSV import, CSV export, dropping the oldest
// draws) and the offer to make room when the entry dialog fills the last record: what they ask,
// what they write, and that the open windows show the new history.

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

#include "base/format.h"
#include "gui/history/entry_dialog.h"
#include "gui/history/history_browser.h"
#include "gui/object_names.h"
#include "history/draw_csv.h"
#include "history/draw_file.h"
#include "record/record_db.h"
#include "support/fake_dialogs.h"
#include "support/files.h"
#include "support/fixtures.h"
#include "support/later_history.h"
#include "support/program.h"

using namespace nemu;
using nemu::testing::bytes_of;
using nemu::testing::changed;
using nemu::testing::FakeDialogs;
using nemu::testing::real_history;
using nemu::testing::TestProgram;
using nemu::testing::write_bytes;

namespace {

// The final message expected whenever writing the data file fails.
// failed_writes_keep_the_old_file_and_history compares it with the last message shown.
const QString kWriteError = QStringLiteral("ﾌｧｲﾙへの書き出し中にエラーが発生しました。");

// The bundled results file is read once, on the first call, through a function-local static. Every
// test then slices it. real_span and the direct lookups such as [899] for draw 900 assume that
// index n-1 holds draw n.
const std::vector<RealDraw>& real_draws()
{
    static const std::vector<RealDraw> draws =
        read_draw_csv_file(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv")).draws;
    return draws;
}

// Real draws first..last.
std::vector<RealDraw> real_span(int first, int last)
{
    // The range is closed at both ends: real_span(899, 905) takes indexes 898..904, seven draws.
    // It is not checked against the file's length.
    return {real_draws().begin() + (first - 1), real_draws().begin() + last};
}

// "01 05 12 20 33 41 (07)"
QString shown(const RealDraw& d)
{
    QStringList s;
    for (int n : d.main)
        s << format_00(n);
    // Gives the same layout as Run::row, so a browser row can be compared directly with a draw.
    return s.join(u' ') + QStringLiteral(" (%1)").arg(format_00(d.bonus));
}

// The program with the real draws 1..draws as its history, saved in its folder.
struct Run : TestProgram {
    // Records every dialog request and message, and supplies the queued file names and Yes/No
    // answers in order.
    FakeDialogs fake;
    // The import file lives in the program's own temporary folder, next to the data file.
    QString csv = dir.filePath(QStringLiteral("in.csv"));

    explicit Run(int draws = 900)
    {
        session.history() = real_history(draws);
        // The data file is made to match the history in memory. Tests can then compare its bytes
        // before and after a command to prove that nothing was written.
        save_draw_file(session.history(), session.data_path());
    }
    QByteArray file_bytes() const { return bytes_of(session.data_path()); }
    // Draws in memory, starting at first_draw, so a dropped prefix does not appear.
    std::vector<RealDraw> stored() const { return draws_from_history(session.history(), session.history().first_draw); }
    // The history as the data file holds it.
    std::vector<RealDraw> on_disk() const
    {
        DrawHistory h;
        // Any load result other than Loaded gives an empty list. A comparison against expected
        // draws then fails instead of reading a half-loaded history.
        if (load_draw_file(h, session.data_path()) != LoadResult::Loaded)
            return {};
        return draws_from_history(h, h.first_draw);
    }
    // Callers set fake.answers before calling. The answers reply to the confirmations the import
    // raises after the file is chosen.
    void import(const std::vector<RealDraw>& draws)
    {
        write_bytes(csv, encode_draw_csv(draws));
        // Queues the file as the open dialog's reply, so the menu command reads this file.
        fake.open_names = {csv};
        menu("file_csv_import");
    }

    // Null unless the data_old menu item has opened the browser. row() dereferences it.
    HistoryBrowser* browser() const { return window<HistoryBrowser>(object_name::kHistoryBrowser); }
    // Main numbers and bonus of browser row i, as shown.
    QString row(int i) const
    {
        // i is a visible row, not a draw number, so the result depends on the Scro1 scroll
        // position. Labels lab_h1_i..lab_h6_i hold the main numbers and lab_b_i the bonus.
        QStringList s;
        for (int k = 1; k <= 6; ++k)
            s << browser()->findChild<QLabel*>(QStringLiteral("lab_h%1_%2").arg(k).arg(i))->text();
        return s.join(u' ') +
               QStringLiteral(" (%1)").arg(browser()->findChild<QLabel*>(QStringLiteral("lab_b_%1").arg(i))->text());
    }
};

bool same_numbers(const std::vector<RealDraw>& a, const std::vector<RealDraw>& b)
{
    // The four-iterator std::equal is false when the lengths differ, so an extra or missing draw
    // fails. Draws are compared only through same_numbers.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const RealDraw& x, const RealDraw& y) { return x.same_numbers(y); });
}

} // namespace

// Each slot builds its own Run, so every test starts from a freshly saved history.
class FileMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A file of 899..905 over a history of 1..900 overlaps on 899 and 900. Draw 900 differs,
    // giving one conflict, and 901..905 are five new draws. The total of 905 draws fits without
    // dropping any.
    void import_asks_before_replacing_stored_numbers()
    {
        Run r;
        // The browser is opened first so the test can check that an import refreshes a window that
        // is already open.
        r.menu("data_old");
        QVERIFY(r.browser());
        const QByteArray before = r.file_bytes();
        // Draws 899..905, draw 900 with other numbers.
        std::vector<RealDraw> file = real_span(899, 905);
        file[1] = changed(file[1]);

        r.fake.answers = {false};
        r.import(file);
        QCOMPARE(r.fake.open_requests.size(), size_t(1));
        QCOMPARE(r.fake.open_requests[0].title, QStringLiteral("CSVファイルの読み込み"));
        QCOMPARE(r.fake.open_requests[0].filter, QStringLiteral("CSVファイル (*.csv);;すべてのファイル (*)"));
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(r.fake.messages[0].text,
                 QStringLiteral("保存されている抽選データと数字が異なる回が1回あります。\n"
                                "（保存されている数字 → ファイルの数字、括弧内はボーナス数字）\n"
                                "第900回: %1 → %2\n\nファイルの数字で置き換えてもよろしいですか？")
                     .arg(shown(real_draws()[899]), shown(file[1])));
        // No: nothing changed.
        QCOMPARE(r.file_bytes(), before);
        // After No, the history is untouched as well as the file: it still starts at draw 1 with
        // the original numbers.
        QCOMPARE(r.session.history().first_draw, 1);
        QVERIFY(same_numbers(r.stored(), real_span(1, 900)));

        // Yes: draws 1..905, which fit, the file's numbers for draw 900.
        r.fake.messages.clear();
        r.fake.answers = {true};
        r.import(file);
        std::vector<RealDraw> expected = real_span(1, 905);
        // Index 899 is draw 900, which takes the file's numbers.
        expected[899] = file[1];
        QVERIFY(same_numbers(r.stored(), expected));
        QVERIFY(same_numbers(r.on_disk(), expected));
        QCOMPARE(r.session.history().first_draw, 1);
        QCOMPARE(r.fake.messages.size(), size_t(2));
        QCOMPARE(r.fake.messages[1].title, QStringLiteral("情報"));
        QCOMPARE(r.fake.messages[1].text, QStringLiteral("CSVファイルを読み込みました。\n"
                                                         "新しく加えた抽選データ: 5回分\n"
                                                         "数字を置き換えた抽選データ: 1回分\n"
                                                         "保存されている抽選データ: 第1回～第905回（905回分）"));
        // The open browser shows the new records at once.
        r.browser()->findChild<QScrollBar*>(QStringLiteral("Scro1"))->setValue(896);
        // With the scroll value at 896, row 4 holds draw 900 and row 9 holds draw 905, so row i
        // shows draw 896 + i.
        QCOMPARE(r.row(4), shown(file[1])); // draw 900
        QCOMPARE(r.row(9), shown(real_draws()[904]));
    }

    // A result the record keeps of a draw the history does not hold is asked about like the
    // history's own numbers, and replaced only on Yes.
    void import_asks_before_replacing_a_result_of_the_record()
    {
        Run r;
        // The record file's path is derived from the data path. It holds a result for draw 905,
        // which the history of 1..900 does not have.
        const QString record = record_file_path(r.session.data_path());
        const RealDraw kept905 = changed(real_draws()[904]);
        QVERIFY(RecordDb(record).keep_results(results_of_draws({kept905})));
        const QByteArray before = r.file_bytes();

        r.fake.answers = {false};
        r.import(real_span(899, 905));
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].text,
                 QStringLiteral("保存されている抽選データ・記録と数字が異なる回が1回あります。\n"
                                "（保存されている数字 → ファイルの数字、括弧内はボーナス数字）\n"
                                "（記録）: 抽選データになく、予想と購入の記録にある当せん番号\n"
                                "第905回（記録）: %1 → %2\n\nファイルの数字で置き換えてもよろしいですか？")
                     .arg(shown(kept905), shown(real_draws()[904])));
        QCOMPARE(r.file_bytes(), before);
        // After No, the record still holds the changed numbers for draw 905.
        QCOMPARE(RecordDb(record).result(905).value->main, kept905.main);

        r.fake.messages.clear();
        r.fake.answers = {true};
        r.import(real_span(899, 905));
        QVERIFY(same_numbers(r.on_disk(), real_span(1, 905)));
        // After Yes, the record's draw 905 takes the file's numbers, and the summary counts that
        // replacement separately.
        QCOMPARE(RecordDb(record).result(905).value->main, real_draws()[904].main);
        QVERIFY2(
            r.fake.last_text().contains(QStringLiteral("\n記録の当せん番号をファイルの数字で置き換えた回: 1回分\n")),
            qPrintable(r.fake.last_text()));
    }

    // A record that cannot be read stops the import before anything is written.
    void import_is_refused_while_the_record_is_damaged()
    {
        Run r;
        const QString record = record_file_path(r.session.data_path());
        // 8192 bytes of 'x' give a record the import cannot read.
        QVERIFY(write_bytes(record, QByteArray(8192, 'x')));
        const QByteArray before = r.file_bytes();
        r.import(real_span(899, 905));
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("警告"));
        QVERIFY2(r.fake.messages[0].informative.contains(QStringLiteral("記録ファイル")),
                 qPrintable(r.fake.messages[0].informative));
        QVERIFY2(r.fake.messages[0].informative.endsWith(QStringLiteral("抽選データも記録も変えていません。")),
                 qPrintable(r.fake.messages[0].informative));
        // Neither the data file nor the record may change when the record is unreadable. The check
        // covers both byte contents.
        QCOMPARE(r.file_bytes(), before);
        QCOMPARE(bytes_of(record), QByteArray(8192, 'x'));
        QVERIFY(same_numbers(r.stored(), real_span(1, 900)));
    }

    // What the import does with a typed amount of a tier the file says nobody won, and a 5等
    // amount that the account does not use, is said.
    void import_names_typed_amounts_where_nobody_won_and_other_fifth_prizes()
    {
        Run r;
        const QString record = record_file_path(r.session.data_path());
        // Gives draw 900 a typed prize. The file below then says tier 1 had no winners that draw.
        QVERIFY(RecordDb(record).set_prize(900, 1, 5));
        std::vector<RealDraw> file = real_span(900, 901);
        file[0].winners[1] = 0;
        file[0].prize_yen[1] = 0;
        // A 1,200 yen fifth prize differs from the 1,000 yen the account counts with, so the
        // summary names draw 901 with its amount.
        file[1].winners[5] = 150'000;
        file[1].prize_yen[5] = 1'200;
        r.fake.answers = {true};
        r.import(file);
        // Two messages are expected: the confirmation, which announces the deletion, and the
        // summary after it.
        QCOMPARE(r.fake.messages.size(), size_t(2));
        QVERIFY2(r.fake.messages[0].text.contains(QStringLiteral("（CSVファイルでは当せんがない（該当なし）等級の、"
                                                                 "入力した賞金は削除します（1回分）: 第900回）")),
                 qPrintable(r.fake.messages[0].text));
        QVERIFY2(r.fake.last_text().endsWith(QStringLiteral("\n5等の賞金が1,000円でない回があります（1回分。収支では"
                                                            "5等を1口1,000円として数えます）: 第901回（1,200円）")),
                 qPrintable(r.fake.last_text()));
        // The typed amount is gone and the tier is marked as nobody won, so draw 900 is the first
        // prize entry kept.
        const DrawPrizes p = RecordDb(record).prizes().value.at(0);
        QCOMPARE(p.draw, 900);
        QVERIFY(!p.yen[1] && p.nobody_won[1]);
    }

    void import_summary_names_unread_cells()
    {
        // Draws 901 and 902 with winners and prizes, one cell contradicting its row: the draws are
        // imported, the summary counts the draws with facts and names the cell.
        Run r;
        QVERIFY(write_bytes(r.csv, "draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1\r\n"
                                   "901,,1,2,3,4,5,6,7,1,200000000\r\n"
                                   "902,,1,2,3,4,5,8,7,0,200000000\r\n"));
        r.fake.open_names = {r.csv};
        r.menu("file_csv_import");
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QVERIFY2(r.fake.last_text().endsWith(
                     QStringLiteral("保存されている抽選データ: 第1回～第902回（902回分）\n"
                                    "当せん口数・賞金などのある回: 1回分\n"
                                    "読めなかった欄: 1欄（当せん口数・賞金などは不明のままです）\n"
                                    "3行目「prize1」: 当せん口数が0なのに賞金があります（「200000000」）。")),
                 qPrintable(r.fake.last_text()));
        QCOMPARE(r.on_disk().size(), size_t(902));
    }

    void long_conflict_lists_are_shortened()
    {
        Run r;
        // Twelve changed draws, 881..892. The question names at most ten of them, 881..890, and
        // sums up the other two.
        std::vector<RealDraw> file = real_span(881, 892);
        for (RealDraw& d : file)
            d = changed(d);
        r.fake.answers = {false};
        r.import(file);
        QCOMPARE(r.fake.messages.size(), size_t(1));
        const QString text = r.fake.messages[0].text;
        QVERIFY2(text.startsWith(QStringLiteral("保存されている抽選データと数字が異なる回が12回あります。")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\n第890回: ")) && !text.contains(QStringLiteral("第891回")),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("\nほか2回\n")), qPrintable(text));
        QVERIFY(same_numbers(r.stored(), real_span(1, 900)));
    }

    // An import that keeps the newest 900 of the joined draws says first which stored draws go.
    void import_asks_before_dropping_stored_draws_data()
    {
        // The history of 1..900 and the file's from..to are joined, and the newest 900 are kept,
        // so the first kept draw is to-899. For 150..1100, draws 1..200 go and 150..200 are in the
        // file, leaving 149 not in it. For 1000..1900 the gap 901..999 falls outside the kept
        // 1001..1900, so the import is allowed.
        QTest::addColumn<int>("from"); // the file holds real draws from..to, the history 1..900
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("dropped"); // the lines that name the dropped draws
        QTest::newRow("none of them in the file") << 901 << 1100
                                                  << QStringLiteral("削除する回: 第1回～第200回（200回分）\n"
                                                                    "削除する回のうち、このファイルにない回: 200回分");
        QTest::newRow("some of them in the file") << 150 << 1100
                                                  << QStringLiteral("削除する回: 第1回～第200回（200回分）\n"
                                                                    "削除する回のうち、このファイルにない回: 149回分");
        QTest::newRow("all of them in the file, which does not fit")
            << 1 << 2099
            << QStringLiteral("削除する回: 第1回～第900回（900回分）\n削除する回のうち、このファイルにない回: 0回分");
        QTest::newRow("a gap between the history and the file")
            << 1000 << 1900
            << QStringLiteral("削除する回: 第1回～第900回（900回分）\n削除する回のうち、このファイルにない回: 900回分");
    }
    void import_asks_before_dropping_stored_draws()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, dropped);
        Run r;
        // The browser is opened so row(0) can show whether it follows the new first draw.
        r.menu("data_old");
        const QByteArray before = r.file_bytes();

        r.fake.answers = {false};
        r.import(real_span(from, to));
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(r.fake.messages[0].text,
                 QStringLiteral("読み込むと、保存されている古い抽選データが削除されます。\n%1\n"
                                "読み込み後の抽選データ: %2（900回分）\n\nよろしいですか？")
                     .arg(dropped, QStringLiteral("第%1回～第%2回").arg(to - 899).arg(to)));
        // No: nothing written, nothing changed.
        QCOMPARE(r.file_bytes(), before);
        QCOMPARE(r.session.history().first_draw, 1);
        QVERIFY(same_numbers(r.stored(), real_span(1, 900)));
        QCOMPARE(r.row(0), shown(real_draws()[0]));

        // Yes: the newest 900 are kept, and the report after it no longer counts the dropped draws.
        r.fake.messages.clear();
        r.fake.answers = {true};
        r.import(real_span(from, to));
        QCOMPARE(r.fake.messages.size(), size_t(2));
        const int first = to - 899;
        QVERIFY(same_numbers(r.on_disk(), real_span(first, to)));
        QCOMPARE(r.session.history().first_draw, first);
        // The report after the import counts only what is kept, so it no longer mentions the
        // deleted draws.
        QVERIFY2(!r.fake.last_text().contains(QStringLiteral("削除")), qPrintable(r.fake.last_text()));
        // The first visible row follows the new first_draw once the browser refreshes.
        QCOMPARE(r.row(0), shown(real_draws()[size_t(first - 1)]));
    }

    void import_of_today_s_results()
    {
        Run r;
        // The full results file holds 2152 draws, far more than 900. Only 1253..2152 are kept, and
        // 1252 older rows are named as not read.
        r.fake.open_names = {QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv")};
        r.menu("file_csv_import");
        QCOMPARE(r.fake.messages.size(), size_t(2)); // asked first: the stored draws 1..900 go
        // 2,152 draws do not fit: the newest 900, and the file's older rows are named.
        QVERIFY2(r.fake.last_text().endsWith(
                     QStringLiteral("読み込まなかったファイルの古い抽選データ: 1252回分（第1回～第1252回）\n"
                                    "保存されている抽選データ: 第1253回～第2152回（900回分）")),
                 qPrintable(r.fake.last_text()));
        QCOMPARE(r.session.history().first_draw, 1253);
        QVERIFY(same_numbers(r.on_disk(), real_span(1253, 2152)));
    }

    void refused_imports_data()
    {
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QString>("reason");
        // Each reason starts with the file's name. The gap row's file holds only draw 903, so
        // keeping 4..903 would miss draws 901 and 902.
        QTest::newRow("bad row") << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus\n901,,1,2,3,4,5,5,7\n")
                                 << QStringLiteral("in.csv\n2行目: 本数字に同じ数字が2つあります（5）。");
        QTest::newRow("gap") << encode_draw_csv(real_span(903, 903))
                             << QStringLiteral(
                                    "in.csv\n残す900回の中に抜けている回があります（第901回～第902回、計2回）。");
        QTest::newRow("empty file") << QByteArray() << QStringLiteral("in.csv\nファイルが空です。");
    }
    void refused_imports()
    {
        QFETCH(QByteArray, csv);
        QFETCH(QString, reason);
        // Every refusal shows the same warning text and gives its reason as informative text. The
        // data file stays byte for byte the same.
        Run r;
        const QByteArray before = r.file_bytes();
        QVERIFY(write_bytes(r.csv, csv));
        r.fake.open_names = {r.csv};
        r.menu("file_csv_import");
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(r.fake.messages[0].text, QStringLiteral("CSVファイルを読み込めませんでした。"));
        QCOMPARE(r.fake.messages[0].informative, reason);
        QCOMPARE(r.file_bytes(), before);
        QVERIFY(same_numbers(r.stored(), real_span(1, 900)));
    }

    void cancelled_import_does_nothing()
    {
        Run r;
        // No file name is queued for the open dialog. The test expects one request and no message
        // at all.
        r.menu("file_csv_import");
        QCOMPARE(r.fake.open_requests.size(), size_t(1));
        QVERIFY(r.fake.messages.empty());
    }

    void export_writes_the_entered_draws()
    {
        Run r(30);
        const QString out = r.dir.filePath(QStringLiteral("out.csv"));
        r.fake.save_names = {out};
        r.menu("file_csv_export");
        QCOMPARE(r.fake.save_requests.size(), size_t(1));
        QCOMPARE(r.fake.save_requests[0].title, QStringLiteral("CSVファイルへの書き出し"));
        QCOMPARE(r.fake.save_requests[0].default_name, QStringLiteral("loto6.csv"));
        QCOMPARE(r.fake.save_requests[0].filter, QStringLiteral("CSVファイル (*.csv)"));
        QCOMPARE(r.fake.last_text(), QStringLiteral("ﾌｧｲﾙへの書き出しが終了しました。"));
        const QByteArray written = bytes_of(out);
        // The header and each row end in CR LF, and the date column is left empty.
        QVERIFY(written.startsWith("draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n1,,2,8,10,13,27,30,39\r\n"));
        QVERIFY(same_numbers(read_draw_csv(written).draws, real_span(1, 30)));

        // An existing file is replaced only after a Yes.
        r.fake.messages.clear();
        QVERIFY(write_bytes(out, "old"));
        r.fake.save_names = {out};
        // The fake save dialog still returns out, which now exists, so overwriting is asked. No
        // leaves the old bytes.
        r.fake.answers = {false};
        r.menu("file_csv_export");
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].text, QStringLiteral("out.csvに上書きしてもよろしいですか？"));
        QCOMPARE(bytes_of(out), QByteArray("old"));

        // Never over the history itself: refused before any question, and so is its import.
        r.fake.messages.clear();
        const QByteArray history = r.file_bytes();
        // Choosing the data file itself as the export target is refused with a warning, before any
        // overwrite question is asked.
        r.fake.save_names = {r.session.data_path()};
        r.menu("file_csv_export");
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(r.fake.messages[0].text,
                 QStringLiteral("抽選データのファイルには書き出せません。別のファイル名を指定してください。"));
        QCOMPARE(r.file_bytes(), history);
        r.fake.open_names = {r.session.data_path()};
        r.menu("file_csv_import");
        // Messages were not cleared after the export warning, so the import's warning is the
        // second message.
        QCOMPARE(r.fake.messages.size(), size_t(2));
        QCOMPARE(r.fake.messages[1].informative,
                 QStringLiteral("loto6.dat\n抽選データのファイルはCSVファイルとして読み込めません。"));
        QCOMPARE(r.file_bytes(), history);
    }

    void drop_asks_naming_the_draws_data()
    {
        QTest::addColumn<int>("draws");
        QTest::addColumn<QString>("question");
        QTest::addColumn<int>("first_draw");
        // Capacity is 999 records, so the last enterable draw is first_draw + 998. After dropping
        // 1..100, draw 101 gives 1099. With only 30 draws all go, first_draw becomes 31, and the
        // limit is 1029.
        QTest::newRow("the oldest 100") << 900
                                        << QStringLiteral("第1回から第100回までの抽選データを削除します。\n"
                                                          "削除すると、第1099回まで入力できるようになります。\n"
                                                          "よろしいですか？")
                                        << 101;
        QTest::newRow("fewer than 100: all of them")
            << 30
            << QStringLiteral("第1回から第30回までの抽選データを削除します。\n"
                              "削除すると、第1029回まで入力できるようになります。\n"
                              "よろしいですか？")
            << 31;
    }
    void drop_asks_naming_the_draws()
    {
        QFETCH(int, draws);
        QFETCH(QString, question);
        QFETCH(int, first_draw);
        Run r(draws);
        r.menu("data_old");
        const QByteArray before = r.file_bytes();

        r.fake.answers = {false};
        r.menu("file_drop_old");
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(r.fake.messages[0].text, question);
        QCOMPARE(r.file_bytes(), before);

        // The second trigger is taken as Yes.
        r.menu("file_drop_old"); // Yes
        QCOMPARE(r.fake.messages.size(), size_t(2));
        QCOMPARE(r.session.history().first_draw, first_draw);
        const auto kept = real_span(first_draw, draws);
        QVERIFY(same_numbers(r.stored(), kept));
        QVERIFY(same_numbers(r.on_disk(), kept));
        // For 30 draws, real_span(31, 30) is empty, so the browser shows dashes in every field.
        QCOMPARE(r.row(0), kept.empty() ? QStringLiteral("-- -- -- -- -- -- (--)") : shown(kept.front()));
    }

    void drop_of_an_empty_history_is_refused()
    {
        // With no draws the command only warns.
        Run r(0);
        r.menu("file_drop_old");
        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("警告"));
        QCOMPARE(r.fake.messages[0].text, QStringLiteral("削除する抽選データがありません。"));
    }

    void failed_writes_keep_the_old_file_and_history()
    {
        // Each command gets a fresh Run. The CSV and the queued file name matter only to the
        // import.
        for (const char* command : {"file_csv_import", "file_drop_old"}) {
            Run r;
            const QString old_path = r.session.data_path();
            const QByteArray before = r.file_bytes();
            // The data file's folder is now a file, so no file can be made in it.
            r.session.set_data_path(old_path + QStringLiteral("/loto6.dat"));
            write_bytes(r.csv, encode_draw_csv(real_span(901, 905)));
            r.fake.open_names = {r.csv};
            r.menu(command);
            QCOMPARE(r.fake.last_text(), kWriteError);
            QCOMPARE(bytes_of(old_path), before);
            QCOMPARE(r.session.history().first_draw, 1);
            // After the failed write, the history in memory is checked to be still draws 1..900.
            QVERIFY(same_numbers(r.stored(), real_span(1, 900)));
        }
    }

    void entering_the_last_record_offers_room_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("no") << false;
        QTest::newRow("yes") << true;
    }
    void entering_the_last_record_offers_room()
    {
        QFETCH(bool, yes);
        // With 998 draws and the scroll value at 990, nyu_bot_9 is the row for draw 999, the last
        // of the 999 records.
        Run r(998);
        r.menu("data_old");
        r.browser()->findChild<QScrollBar*>(QStringLiteral("Scro1"))->setValue(990);
        QTest::mouseClick(r.browser()->findChild<QPushButton*>(QStringLiteral("nyu_bot_9")), Qt::LeftButton);
        auto* dialog = r.window<EntryDialog>(object_name::kEntryDialog);
        QVERIFY(dialog);
        const RealDraw d999 = real_draws()[998];
        for (int k = 0; k < 6; ++k)
            dialog->box(k)->setText(QString::number(d999.main[k]));
        dialog->box(6)->setText(QString::number(d999.bonus));
        r.fake.answers = {yes};
        // Saving draw 999 fills every record, so the offer to drop draws 1..100 follows.
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bot3")), Qt::LeftButton);

        QCOMPARE(r.fake.messages.size(), size_t(1));
        QCOMPARE(r.fake.messages[0].title, QStringLiteral("確認"));
        QCOMPARE(r.fake.messages[0].text,
                 QStringLiteral("保存できる999回分の抽選データがすべて埋まりました。\n"
                                "第1回から第100回までの古い抽選データを削除して、第1000回から第1099回まで"
                                "入力できるようにしますか？"));
        // Yes drops 1..100 in memory and on disk, while No keeps all 999.
        const auto kept = real_span(yes ? 101 : 1, 999);
        QVERIFY(same_numbers(r.stored(), kept));
        QVERIFY(same_numbers(r.on_disk(), kept));
        QCOMPARE(r.session.history().first_draw, yes ? 101 : 1);

        // Correcting the last record asks nothing more.
        if (!yes) {
            r.fake.messages.clear();
            // Opening the same row again edits the existing draw 999. Only the correction is
            // confirmed, with no new offer of room.
            QTest::mouseClick(r.browser()->findChild<QPushButton*>(QStringLiteral("nyu_bot_9")), Qt::LeftButton);
            dialog = r.window<EntryDialog>(object_name::kEntryDialog);
            QVERIFY(dialog);
            QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("bot3")), Qt::LeftButton);
            QCOMPARE(r.fake.messages.size(), size_t(1));
            QCOMPARE(r.fake.messages[0].text, QStringLiteral("データを修正しますがよろしいですか？"));
        }
    }
};

QTEST_MAIN(FileMenuTest)
#include "test_file_menu.moc"
