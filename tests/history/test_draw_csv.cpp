// Results CSV files: reading both layouts and encodings, the refusals with their line numbers,
// the export, and how the draws of a file join the history.

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>

#include "history/draw_csv.h"
#include "history/own_files.h"
#include "support/fixtures.h"

using namespace nemu;
using nemu::testing::real_history;

// QTest::addColumn needs a registered metatype, so std::vector<RealDraw> can only be a data column
// of the plans_imports tests after this declaration.
Q_DECLARE_METATYPE(std::vector<nemu::RealDraw>)

namespace {

// NEMU_SOURCE_DIR is glued to each literal at compile time. kData is the shipped data folder and
// kFixtures holds the test CSV files.
const QString kData = QStringLiteral(NEMU_SOURCE_DIR "/data");
const QString kFixtures = QStringLiteral(NEMU_SOURCE_DIR "/tests/history/fixtures");

// Builds code page 932 bytes from readable text through the windows-31j codec, so the cp932 test
// rows can be written as plain strings.
QByteArray cp932(const QString& text)
{
    QStringEncoder enc("windows-31j");
    return enc.encode(text);
}

// Takes the literal's bytes as they stand and stops at the first NUL, which is why the UTF-16 row
// builds its QByteArray with an explicit length instead.
QByteArray utf8(const char* text)
{
    return QByteArray(text);
}

// "2098: 1 6 15 18 19 42 + 24 (2026/04/30)" for each draw, joined by " | ".
QString summary(const std::vector<RealDraw>& draws)
{
    QStringList out;
    for (const RealDraw& d : draws) {
        QString s = QStringLiteral("%1:").arg(d.draw);
        for (int n : d.main)
            s += QStringLiteral(" %1").arg(n);
        s += QStringLiteral(" + %1").arg(d.bonus);
        // Draws made from a history carry no date, so their summary ends at the bonus number.
        if (!d.date.isEmpty())
            s += QStringLiteral(" (%1)").arg(d.date);
        out << s;
    }
    return out.join(QStringLiteral(" | "));
}

// Draw d with numbers that depend on d and on `variant`.
RealDraw draw_of(int d, int variant = 0)
{
    RealDraw r;
    r.draw = d;
    // Example: d = 12, variant 0 gives 84 % 37 = 10, so the main numbers are 11..16 and the bonus
    // is 17, as in the export test. Variant 1 shifts base by 3 modulo 37, so it always differs
    // from variant 0 and yields a conflicting draw.
    const int base = (d * 7 + variant * 3) % 37; // 0..36: base + 1 .. base + 6 stay within 1..42
    for (int i = 0; i < 6; ++i)
        r.main[i] = base + 1 + i;
    r.bonus = base + 7;
    return r;
}

// Inclusive on both ends; first > last gives an empty vector.
std::vector<RealDraw> span(int first, int last, int variant = 0)
{
    std::vector<RealDraw> v;
    for (int d = first; d <= last; ++d)
        v.push_back(draw_of(d, variant));
    return v;
}

// The stable sort keeps the left operand's entry first when both sides hold the same draw. In "a
// draw given twice by the file", span(4, 4) + span(4, 4, 1) therefore offers variant 0 before
// variant 1.
std::vector<RealDraw> operator+(std::vector<RealDraw> a, const std::vector<RealDraw>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    std::stable_sort(a.begin(), a.end(), [](const RealDraw& x, const RealDraw& y) { return x.draw < y.draw; });
    return a;
}

// Keeps the order of plan.conflicts, so comparing with the expected list also checks that order.
std::vector<int> draw_numbers_of(const std::vector<DrawConflict>& conflicts)
{
    std::vector<int> v;
    for (const DrawConflict& c : conflicts)
        v.push_back(c.draw);
    return v;
}

const char* kHeader = "draw,date,n1,n2,n3,n4,n5,n6,bonus\n";

// The facts of each draw, "units/yen" for 1等..5等, then the carry-over and the sales, "?" where
// unknown: "2/45513600 0/? ... c0 s?"; draws joined by " | ".
QString facts_text(const std::vector<RealDraw>& draws)
{
    // Indices 1..5 are the tiers; index 0 of winners and prize_yen is not printed. An empty
    // optional prints "?".
    const auto text = [](const std::optional<qint64>& v) { return v ? QString::number(*v) : QStringLiteral("?"); };
    QStringList out;
    for (const RealDraw& d : draws) {
        QStringList tiers;
        for (int tier = 1; tier <= 5; ++tier)
            tiers << text(d.winners[tier]) + u'/' + text(d.prize_yen[tier]);
        out << tiers.join(u' ') + QStringLiteral(" c") + text(d.carryover_yen) + QStringLiteral(" s") +
                   text(d.sales_yen);
    }
    return out.join(QStringLiteral(" | "));
}

} // namespace

class DrawCsvTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void reads_good_files_data();
    void reads_good_files();
    void refuses_bad_files_data();
    void refuses_bad_files();
    void reads_winners_and_prizes_data();
    void reads_winners_and_prizes();
    void reads_files_from_disk();
    void export_bytes_and_round_trip();
    void plans_imports_data();
    void plans_imports();
    void plans_imports_against_the_record_data();
    void plans_imports_against_the_record();
    void history_conversions();
    void real_results_make_the_shipped_history();
};

// Every row must read to the same draws. Most expect "two", showing that layout, encoding, line
// ends and quoting change nothing in the result.
void DrawCsvTest::reads_good_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("draws");

    const QString two = QStringLiteral("1: 2 8 10 13 27 30 + 39 (2000-10-05) | 2: 1 9 16 20 21 43 + 5 (2000-10-12)");
    QTest::newRow("own layout, LF") << utf8("draw,date,n1,n2,n3,n4,n5,n6,bonus\n"
                                            "1,2000-10-05,2,8,10,13,27,30,39\n"
                                            "2,2000-10-12,1,9,16,20,21,43,5\n")
                                    << two;
    QTest::newRow("BOM, CR LF") << utf8("\xEF\xBB\xBF"
                                        "draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n"
                                        "1,2000-10-05,2,8,10,13,27,30,39\r\n"
                                        "2,2000-10-12,1,9,16,20,21,43,5\r\n")
                                << two;
    // The header's trailing comma adds an empty column. The spaces-only last line without a line
    // end counts as blank, not as a row cut short.
    QTest::newRow("empty fields after the header's columns, a blank last line without line end")
        << utf8("draw,date,n1,n2,n3,n4,n5,n6,bonus,\n"
                "1,2000-10-05,2,8,10,13,27,30,39\n"
                "2,2000-10-12,1,9,16,20,21,43,5,, \n"
                "  ")
        << two;
    // A lone CR ends the header line. A row of only commas and a line of spaces count as empty and
    // are skipped.
    QTest::newRow("mixed line ends, blank lines, empty rows, trailing empty lines")
        << utf8("\r\n"
                "draw,date,n1,n2,n3,n4,n5,n6,bonus\r"
                "1,2000-10-05,2,8,10,13,27,30,39\n"
                "\r\n"
                ",,,,,,,,\r\n"
                "   \n"
                "2,2000-10-12,1,9,16,20,21,43,5\r\n"
                "\r\n\n")
        << two;
    // Columns are matched by name, ignoring case and surrounding spaces; a tab-padded draw number
    // is trimmed. Main numbers and rows come out sorted: 43,21,20,16,9,1 becomes 1 9 16 20 21 43,
    // and draw 2 follows draw 1.
    QTest::newRow("columns in another order, header case and spaces, unsorted numbers and rows")
        << utf8(" Bonus , N6,n5,n4,n3,n2,n1, DATE ,Draw\n"
                "5,43,21,20,16,9,1,2000-10-12,\t2\t\n"
                "39,30,27,13,10,8,2,2000-10-05,1\n")
        << two;
    // Spaces outside quotes and a leading zero are accepted ("02" reads as 2). The date keeps its
    // comma, its undoubled quotes and its embedded line end.
    QTest::newRow("quoting: quoted numbers, doubled quotes, commas and a line end in quotes")
        << utf8("\"draw\",\"date\",n1,n2,n3,n4,n5,n6,bonus\n"
                "\"1\",\"木曜, \"\"初回\"\"\",  \"02\" ,8,10,13,27,30,39\n"
                "2,\"2000-10-12\n(木)\",1,9,16,20,21,43,\"5\"\n")
        << QStringLiteral("1: 2 8 10 13 27 30 + 39 (木曜, \"初回\") | 2: 1 9 16 20 21 43 + 5 (2000-10-12\n(木))");
    // The repeat of draw 2 has the same numbers in another order and an empty date. It is dropped,
    // and the date from the first row stands.
    QTest::newRow("same draw twice with the same numbers is kept once with its first date")
        << utf8("draw,date,n1,n2,n3,n4,n5,n6,bonus\n"
                "2,2000-10-12,1,9,16,20,21,43,5\n"
                "1,2000-10-05,2,8,10,13,27,30,39\n"
                "2,,43,21,20,16,9,1,5\n")
        << two;
    // Both 第2 and 第1回 read as draw numbers. The 1等 columns are taken up without disturbing the
    // numbers, and slash dates are kept verbatim.
    QTest::newRow("Japanese layout, UTF-8, further columns, 第n回")
        << utf8("開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,1等口数,1等賞金\n"
                "第2,2000/10/12,1,9,16,20,21,43,5,0,\"0円\"\n"
                "第1回,2000/10/05,2,8,10,13,27,30,39,1,\"1,234円\"\n")
        << QStringLiteral("1: 2 8 10 13 27 30 + 39 (2000/10/05) | 2: 1 9 16 20 21 43 + 5 (2000/10/12)");
    // Full-width letters and digits in the header and the fields are read as their ASCII forms.
    // Era dates stay as text, and the 備考 column is ignored.
    QTest::newRow("Japanese layout, code page 932, full-width header and digits, no date format")
        << cp932(QStringLiteral(
               "ＢＯＮＵＳ数字,第６数字,第５数字,第４数字,第３数字,第２数字,第１数字,日付,開催回,備考\r\n"
               "５,43,21,20,16,9,１,平成12年10月12日,第２回,～①\r\n"
               "39,30,27,13,10,8,2,平成12年10月5日,第1回,\r\n"))
        << QStringLiteral("1: 2 8 10 13 27 30 + 39 (平成12年10月5日) | 2: 1 9 16 20 21 43 + 5 (平成12年10月12日)");
}

void DrawCsvTest::reads_good_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, draws);
    const CsvReadResult r = read_draw_csv(bytes);
    QCOMPARE(r.error(), QString());
    QVERIFY(r.ok());
    QCOMPARE(r.line, 0);
    QCOMPARE(summary(r.draws), draws);
}

void DrawCsvTest::refuses_bad_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("error");

    const auto own = [](const char* rows) { return QByteArray(kHeader) + "1,x,2,8,10,13,27,30,39\n" + rows; };

    // The whole file.
    QTest::newRow("empty") << QByteArray() << 0 << QStringLiteral("ファイルが空です。");
    QTest::newRow("only a BOM and blank lines")
        << utf8("\xEF\xBB\xBF\r\n \r\n") << 0 << QStringLiteral("ファイルが空です。");
    QTest::newRow("header only") << QByteArray(kHeader) << 0 << QStringLiteral("当せん番号の行がありません。");
    // Replacing every comma with NUL keeps the header's length but makes it binary.
    QTest::newRow("NUL bytes") << QByteArray(kHeader).replace(',', '\0') << 0
                               << QStringLiteral("テキストファイルではありません。");
    QTest::newRow("neither UTF-8 nor cp932") << QByteArray(kHeader) + "1,\xFF\xFE\x81\n"
                                             << 0 << QStringLiteral("テキストファイルではありません。");
    QTest::newRow("control character") << own("2,\x01,1,9,16,20,21,43,5\n") << 0
                                       << QStringLiteral("テキストファイルではありません。");
    // Ten bytes: FF FE followed by "draw" with a NUL after each letter. The explicit length keeps
    // the NULs that utf8() would cut off.
    QTest::newRow("UTF-16") << QByteArray("\xFF\xFE"
                                          "d\0r\0a\0w\0",
                                          10)
                            << 0
                            << QStringLiteral("UTF-16のファイルは読めません。UTF-8かShift-JISで保存してください。");
    // One byte over the limit is refused for its size before its all-blank content could be found
    // empty.
    QTest::newRow("too big") << QByteArray(kMaxCsvBytes + 1, ' ') << 0
                             << QStringLiteral("ファイルが大きすぎます（16MiBまでです）。");

    // The header.
    const QString wrong_header =
        QStringLiteral("見出しが正しくありません。「draw,date,n1,n2,n3,n4,n5,n6,bonus」"
                       "または「開催回,日付,第1数字,…,第6数字,BONUS数字」の見出しが必要です。");
    QTest::newRow("no header") << utf8("1,2000-10-05,2,8,10,13,27,30,39\n") << 1
                               << QStringLiteral("1行目: ") + wrong_header;
    QTest::newRow("header after blank lines") << utf8("\n\nfoo,bar\n") << 3 << QStringLiteral("3行目: ") + wrong_header;
    QTest::newRow("Japanese header lacks a column")
        << utf8("開催回,日付,第1数字,第2数字,第4数字,第5数字,第6数字,BONUS数字\n") << 1
        << QStringLiteral("1行目: 見出しに「第3数字」の列がありません。");
    QTest::newRow("own header lacks the date")
        << utf8("draw,n1,n2,n3,n4,n5,n6,bonus\n") << 1 << QStringLiteral("1行目: 見出しに「date」の列がありません。");
    // draw and 開催回 name the same column, so the header holds it twice.
    QTest::newRow("column named twice") << utf8("draw,date,n1,n2,n3,n4,n5,n6,bonus,開催回\n") << 1
                                        << QStringLiteral("1行目: 見出しに「開催回」の列が2つあります。");
    // Fact columns alone are refused, with an extra sentence saying they need the winning numbers.
    QTest::newRow("winners without numbers")
        << utf8("開催回,日付,1等口数,1等賞金\n第7回,x,1,\"200,000,000円\"\n") << 1
        << QStringLiteral("1行目: 見出しに「第1数字」の列がありません。"
                          "当せん口数や賞金は、当せん番号と一緒でなければ読み込めません。");
    // winners1 and 1等口数 are two names for one column.
    QTest::newRow("fact column named twice") << utf8("draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,1等口数\n") << 1
                                             << QStringLiteral("1行目: 見出しに「1等口数」の列が2つあります。");
    // A row with facts but blank numbers fails on the numbers; its facts are not read on their
    // own.
    QTest::newRow("a row of winners without its numbers")
        << utf8("draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1\n7,x,,,,,,,,1,200000000\n") << 2
        << QStringLiteral("2行目: 本数字が空欄です。");

    // Rows.
    QTest::newRow("row shorter than the header")
        << own("2,x,1,9,16\n") << 3 << QStringLiteral("3行目: 列が足りません（見出しは9列ですが5列です）。");
    // The earlier row's empty 備考 field is a field all the same. The later row ends after 第6数字, one
    // field short of ten.
    QTest::newRow("Japanese row shorter than its columns")
        << utf8("日付,開催回,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,備考,BONUS数字\n"
                "x,1,2,8,10,13,27,30,,39\n"
                "x,2,1,9,16,20,21,43,\n")
        << 3 << QStringLiteral("3行目: 列が足りません（見出しは10列ですが9列です）。");
    // Rows that would be read shifted: one field too many or too few before the last column.
    QTest::newRow("seven numbers") << own("2,x,1,9,16,20,21,43,5,7\n") << 3
                                   << QStringLiteral("3行目: 列が多すぎます（見出しは9列ですが10列です）。");
    // An unquoted comma splits the date, so the row has ten fields and is refused rather than read
    // shifted.
    QTest::newRow("unquoted comma in the date")
        << own("2,2000/10,12,1,9,16,20,21,43,5\n") << 3
        << QStringLiteral("3行目: 列が多すぎます（見出しは9列ですが10列です）。");
    // A missing field before the 1等口数 column is caught by the count (9 of 10), where it would
    // otherwise read 5 as the bonus and 2 as the units.
    QTest::newRow("a field missing before further columns")
        << utf8("開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,1等口数\n"
                "1,x,2,8,10,13,27,30,39,0\n"
                "2,x,1,9,16,20,21,5,2\n")
        << 3 << QStringLiteral("3行目: 列が足りません（見出しは10列ですが9列です）。");
    // A file cut inside its last field cannot be told from a whole one.
    QTest::newRow("no line end after the last row")
        << own("2,x,1,9,16,20,21,43,1") << 3 << QStringLiteral("3行目: 行が途中で終わっています。");
    // A row cut off with neither its fields nor a line end is reported as ended early, not as
    // short of columns.
    QTest::newRow("cut inside the last row")
        << own("2,x,1,9,16") << 3 << QStringLiteral("3行目: 行が途中で終わっています。");
    QTest::newRow("header without line end")
        << QByteArray(kHeader).chopped(1) << 1 << QStringLiteral("1行目: 行が途中で終わっています。");
    // An open quote runs to the end of the file and is reported at the line where the row began.
    QTest::newRow("unterminated quote at the end")
        << own("2,\"x,1,9,16,20,21,43,5\n") << 3 << QStringLiteral("3行目: 引用符（\"）が閉じられていません。");
    QTest::newRow("quote inside a field")
        << own("2,a\"b,1,9,16,20,21,43,5\n") << 3 << QStringLiteral("3行目: 引用符（\"）の位置が正しくありません。");
    QTest::newRow("text after a closing quote")
        << own("2,\"a\"b,1,9,16,20,21,43,5\n") << 3 << QStringLiteral("3行目: 引用符（\"）の位置が正しくありません。");
    QTest::newRow("line numbers go on after a line end in quotes")
        << own("2,\"a\r\nb\nc\",1,9,16,20,21,43,5\n3,x,1,2,3,4,5,6,0\n") << 6
        << QStringLiteral("6行目: ボーナス数字が1から43の範囲にありません（「0」）。");
    QTest::newRow("line numbers with CR line ends")
        << QByteArray(kHeader).replace('\n', '\r') + "\r\r1,x,0,1,2,3,4,5,6\r" << 4
        << QStringLiteral("4行目: 本数字が1から43の範囲にありません（「0」）。");
    QTest::newRow("draw number text") << own("abc,x,1,9,16,20,21,43,5\n") << 3
                                      << QStringLiteral("3行目: 開催回が数字ではありません（「abc」）。");
    // 第n回 is accepted only with digits for n.
    QTest::newRow("draw number 第x回") << own("第二回,x,1,9,16,20,21,43,5\n") << 3
                                       << QStringLiteral("3行目: 開催回が数字ではありません（「第二回」）。");
    QTest::newRow("draw number 0") << own("0,x,1,9,16,20,21,43,5\n") << 3
                                   << QStringLiteral("3行目: 開催回が1から999999の範囲にありません（「0」）。");
    // A number beyond int range still gets the range message, showing the text as written.
    QTest::newRow("draw number huge") << own("123456789012,x,1,9,16,20,21,43,5\n") << 3
                                      << QStringLiteral(
                                             "3行目: 開催回が1から999999の範囲にありません（「123456789012」）。");
    // A field of only spaces counts as blank.
    QTest::newRow("draw number empty") << own(" ,x,1,9,16,20,21,43,5\n") << 3
                                       << QStringLiteral("3行目: 開催回が空欄です。");
    QTest::newRow("main number text") << own("2,x,1,9,1.5,20,21,43,5\n") << 3
                                      << QStringLiteral("3行目: 本数字が数字ではありません（「1.5」）。");
    QTest::newRow("main number empty") << own("2,x,1,9,,20,21,43,5\n") << 3
                                       << QStringLiteral("3行目: 本数字が空欄です。");
    QTest::newRow("main number 44") << own("2,x,1,9,16,20,21,44,5\n") << 3
                                    << QStringLiteral("3行目: 本数字が1から43の範囲にありません（「44」）。");
    QTest::newRow("main number negative") << own("2,x,1,9,16,-20,21,43,5\n") << 3
                                          << QStringLiteral("3行目: 本数字が1から43の範囲にありません（「-20」）。");
    // Both 9 and 09 read as 9, and the message names the parsed number.
    QTest::newRow("main number twice") << own("2,x,1,9,16,20,09,43,5\n") << 3
                                       << QStringLiteral("3行目: 本数字に同じ数字が2つあります（9）。");
    QTest::newRow("bonus text") << own("2,x,1,9,16,20,21,43,b\n") << 3
                                << QStringLiteral("3行目: ボーナス数字が数字ではありません（「b」）。");
    QTest::newRow("bonus 44") << own("2,x,1,9,16,20,21,43,44\n") << 3
                              << QStringLiteral("3行目: ボーナス数字が1から43の範囲にありません（「44」）。");
    QTest::newRow("bonus among the main numbers")
        << own("2,x,1,9,16,20,21,43,16\n") << 3
        << QStringLiteral("3行目: ボーナス数字が本数字と重なっています（16）。");
    QTest::newRow("draw twice with other numbers") << own("2,x,1,9,16,20,21,43,5\n\n1,x,2,8,10,13,27,30,38\n") << 5
                                                   << QStringLiteral("5行目: 第1回が2行目にもあり、数字が異なります。");
    // A draw given twice must say the same of its facts: neither row wins silently.
    const QByteArray facts_header = "draw,date,n1,n2,n3,n4,n5,n6,bonus,winners3,prize1\n";
    QTest::newRow("draw twice with other facts")
        << facts_header + "905,x,1,2,3,4,5,6,7,1,999999999\n905,x,1,2,3,4,5,6,7,2,999999999\n"
        << 3 << QStringLiteral("3行目: 第905回が2行目にもあり、「winners3」が異なります（2行目は1、この行は2）。");
    // An empty fact against a known one is a difference too; the empty side is shown as 不明.
    QTest::newRow("draw twice, a fact left empty in the second row")
        << facts_header + "905,x,1,2,3,4,5,6,7,1,999999999\n905,x,1,2,3,4,5,6,7,1,\n"
        << 3
        << QStringLiteral("3行目: 第905回が2行目にもあり、「prize1」が異なります（2行目は999999999、この行は不明）。");
    // Field text in messages is cut to 20 characters plus an ellipsis.
    QTest::newRow("long field cut short in the message")
        << own("2,x,1,9,16,20,21,43,abcdefghijklmnopqrstuvwxyz\n") << 3
        << QStringLiteral("3行目: ボーナス数字が数字ではありません（「abcdefghijklmnopqrst…」）。");
    QTest::newRow("first fault wins") << own("2,x,1,9,16,20,21,43,44\n3,x,1,2\n") << 3
                                      << QStringLiteral("3行目: ボーナス数字が1から43の範囲にありません（「44」）。");
}

// A refused file keeps no draws, even when earlier rows were valid.
void DrawCsvTest::refuses_bad_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, line);
    QFETCH(QString, error);
    const CsvReadResult r = read_draw_csv(bytes);
    QCOMPARE(r.error(), error);
    QCOMPARE(r.line, line);
    QVERIFY(!r.ok());
    QVERIFY(r.draws.empty());
}

// Each row gives the expected facts_text and the messages for cells that could not be read; the
// draw itself is still read.
void DrawCsvTest::reads_winners_and_prizes_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("facts");
    QTest::addColumn<QStringList>("unread");

    const QByteArray own_header = "draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1,winners2,prize2,winners3,prize3,"
                                  "winners4,prize4,winners5,prize5,carryover,sales,sources\n";
    const auto own = [&](const char* facts) { return own_header + "7,x,1,2,3,4,5,6,7," + facts + "\n"; };
    const QString jp_header =
        QStringLiteral("開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,1等口数,1等賞金,2等口数,"
                       "2等賞金,3等口数,3等賞金,4等口数,4等賞金,5等口数,5等賞金,キャリーオーバー,販売実績額\r\n");
    const auto jp = [&](const QString& facts) { return cp932(jp_header + "第7回,x,1,2,3,4,5,6,7," + facts + "\r\n"); };
    const QString row = QStringLiteral("2/45513600 2/40961900 262/375200 12413/6900 174452/1000 c0 s1183183200");
    // The carry-over and sales default to unknown; rows that know them pass their own tail.
    const auto unknown_but = [](const QString& tiers, const QString& rest = QStringLiteral("c? s?")) {
        return tiers + u' ' + rest;
    };

    QTest::newRow("own layout, every fact, further columns ignored")
        << own("2,45513600,2,40961900,262,375200,12413,6900,174452,1000,0,1183183200,A+B+C") << row << QStringList{};
    // A 1等 of 0 winners and 0 yen is accepted as 0/0, while empty cells stay unknown.
    QTest::newRow("own layout, empty cells are unknown")
        << own("0,0,,,262,,,,174452,1000,,,") << unknown_but(QStringLiteral("0/0 ?/? 262/? ?/? 174452/1000"))
        << QStringList{};
    QTest::newRow("own layout, a prize column alone")
        << QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus,prize4\n7,x,1,2,3,4,5,6,7,9800\n")
        << unknown_but(QStringLiteral("?/? ?/? ?/? ?/9800 ?/?")) << QStringList{};
    // The units 口 and 円, quoted thousands separators, and full-width digits and commas in the
    // sales all read as the plain numbers of row.
    QTest::newRow("Japanese layout, amounts in 円 and 口, full-width digits")
        << jp(QStringLiteral("2口,\"45,513,600円\",２,\"40,961,900円\",262,\"375,200円\",\"12,413\",6900円,"
                             "174452,\"1,000円\",0円,\"１，１８３，１８３，２００円\""))
        << row << QStringList{};
    // 該当なし in a units cell reads as 0 winners with the prize unknown. In a prize cell beside an
    // empty units cell (tier 2) it also gives 0 winners. As the carry-over it reads as 0.
    QTest::newRow("Japanese layout, 該当なし: no winners, no amount")
        << jp(QStringLiteral("該当なし,該当なし,,該当なし,0,0円,,,,,該当なし,"))
        << unknown_but(QStringLiteral("0/? 0/? 0/0 ?/? ?/?"), QStringLiteral("c0 s?")) << QStringList{};
    QTest::newRow("Japanese prize columns without units")
        << cp932(
               QStringLiteral("開催回,日付,第1数字,第2数字,第3数字,第4数字,第5数字,第6数字,BONUS数字,１等賞金,2等賞金\n"
                              "第7回,x,1,2,3,4,5,6,7,\"200,000,000円\",該当なし\n"))
        << unknown_but(QStringLiteral("?/200000000 0/? ?/? ?/? ?/?")) << QStringList{};

    // Cells that cannot be read are left unknown and named; the rest of the row is read.
    QTest::newRow("negative units") << own("2,45513600,2,40961900,-262,375200,12413,6900,174452,1000,0,1183183200,")
                                    << QString(row).replace(QStringLiteral("262/"), QStringLiteral("?/"))
                                    << QStringList{QStringLiteral("2行目「winners3」: 負の数です（「-262」）。")};
    // Unreadable cells are reported in column order, and only the bad cell is lost: the tiers'
    // winners stay known. "40,96,1900円" is refused for its misplaced separators.
    QTest::newRow("amounts that are no numbers")
        << jp(QStringLiteral("2,1.5円,2,\"40,96,1900円\",262,不明,12413,6900,174452,1000,-,約12億円"))
        << unknown_but(QStringLiteral("2/? 2/? 262/? 12413/6900 174452/1000"))
        << QStringList{QStringLiteral("2行目「1等賞金」: 数字ではありません（「1.5円」）。"),
                       QStringLiteral("2行目「2等賞金」: 数字ではありません（「40,96,1900円」）。"),
                       QStringLiteral("2行目「3等賞金」: 数字ではありません（「不明」）。"),
                       QStringLiteral("2行目「キャリーオーバー」: 数字ではありません（「-」）。"),
                       QStringLiteral("2行目「販売実績額」: 数字ではありません（「約12億円」）。")};
    // The sales value exceeds what a qint64 can hold.
    QTest::newRow("amount too large") << own(",,,,,,,,,,,12345678901234567890,")
                                      << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?"))
                                      << QStringList{QStringLiteral(
                                             "2行目「sales」: 大きすぎます（「12345678901234567890」）。")};
    // A prize beside 0 winners discards both cells of the tier, not only the prize.
    QTest::newRow("a prize with no winners leaves the tier unknown")
        << own("0,200000000,,,,,,,,,,,") << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?"))
        << QStringList{QStringLiteral("2行目「prize1」: 当せん口数が0なのに賞金があります（「200000000」）。")};
    QTest::newRow("winners and 該当なし as the prize")
        << jp(QStringLiteral(",,3,該当なし,,,,,,,,")) << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?"))
        << QStringList{QStringLiteral("2行目「2等賞金」: 当せん口数があるのに「該当なし」です（3口）。")};
    // Both the 1等 and 5等 unit counts become unknown while their prizes stay, yet only one message,
    // on winners1, is given.
    QTest::newRow("more 1等 units than 5等")
        << own("900,1000,,,,,,,12,1000,,,") << unknown_but(QStringLiteral("?/1000 ?/? ?/? ?/? ?/1000"))
        << QStringList{
               QStringLiteral("2行目「winners1」: 1等の口数が5等の口数（12口）より多くなっています（「900」）。")};
    QTest::newRow("該当なし as the sales")
        << jp(QStringLiteral(",,,,,,,,,,,該当なし")) << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?"))
        << QStringList{QStringLiteral("2行目「販売実績額」: 数字ではありません（「該当なし」）。")};
    // A 0-yen prize with winners in tiers 1 to 4 leaves that tier unknown on both sides.
    QTest::newRow("a 1等-4等 prize of 0 yen with winners")
        << own("2,45513600,2,40961900,262,375200,12413,0,174452,1000,0,1183183200,")
        << QString(row).replace(QStringLiteral("12413/6900"), QStringLiteral("?/?"))
        << QStringList{QStringLiteral("2行目「prize4」: 当せん口数があるのに賞金が0円です（12413口）。")};
    QTest::newRow("a 1等 prize of 0 yen without its winners")
        << jp(QStringLiteral(",0円,,,,,,,,,,")) << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?"))
        << QStringList{QStringLiteral("2行目「1等賞金」: 当せん口数が不明なのに賞金が0円です（「0円」）。")};
    QTest::newRow("a 1等 prize of 0 yen beside unreadable winners")
        << own("x,0,,,,,,,,,,,") << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?"))
        << QStringList{QStringLiteral("2行目「winners1」: 数字ではありません（「x」）。"),
                       QStringLiteral("2行目「prize1」: 当せん口数が不明なのに賞金が0円です（「0」）。")};
    // Only 5等 accepts a 0-yen prize with winners.
    QTest::newRow("a 5等 prize of 0 yen is read as it stands")
        << own(",,,,,,,,174452,0,,,") << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? 174452/0")) << QStringList{};
    // The same facts written differently (2口, a quoted amount with commas) are a match, so the
    // repeat adds nothing and raises no conflict.
    QTest::newRow("a draw given twice with the same facts is read once")
        << own_header + "7,x,1,2,3,4,5,6,7,2,45513600,,,,,,,,,,,\n7,y,1,2,3,4,5,6,7,2口,\"45,513,600\",,,,,,,,,,,\n"
        << unknown_but(QStringLiteral("2/45513600 ?/? ?/? ?/? ?/?")) << QStringList{};
    // The repeat's unreadable x in winners1 gives neither a message nor a fact conflict.
    QTest::newRow("a repeated draw's cells are not read")
        << own_header + "7,x,1,2,3,4,5,6,7,,,,,,,,,,,,,\n7,x,1,2,3,4,5,6,7,x,,,,,,,,,,,,\n"
        << unknown_but(QStringLiteral("?/? ?/? ?/? ?/? ?/?")) << QStringList{};
}

void DrawCsvTest::reads_winners_and_prizes()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, facts);
    QFETCH(QStringList, unread);
    const CsvReadResult r = read_draw_csv(bytes);
    QCOMPARE(r.error(), QString());
    QCOMPARE(facts_text(r.draws), facts);
    QStringList messages;
    for (const UnreadCell& c : r.unread)
        messages << c.message();
    QCOMPARE(messages, unread);
    // Each row here holds one draw, so draws_with_facts is 1 when any digit shows in the facts and
    // 0 when all are unknown.
    QCOMPARE(r.draws_with_facts(), int(facts.contains(QRegularExpression(QStringLiteral("\\d")))));

    // The export keeps every fact that was read, and reads back without unread cells.
    const CsvReadResult back = read_draw_csv(encode_draw_csv(r.draws));
    QCOMPARE(back.draws, r.draws);
    QVERIFY(back.unread.empty());
}

void DrawCsvTest::reads_files_from_disk()
{
    // A Japanese result file: code page 932, newest draw first, prize columns with quoted amounts.
    const CsvReadResult jp = read_draw_csv_file(kFixtures + QStringLiteral("/results_cp932.csv"));
    QCOMPARE(jp.error(), QString());
    QCOMPARE(summary(jp.draws), QStringLiteral("2097: 3 20 24 27 34 42 + 37 (2026/04/27) | "
                                               "2098: 1 6 15 18 19 42 + 24 (2026/04/30) | "
                                               "2099: 19 21 34 36 39 42 + 43 (2026/05/04)"));

    // The shipped results hold draws 1 to 2152 with no gap, in order.
    const CsvReadResult real = read_draw_csv_file(kData + QStringLiteral("/loto6-results.csv"));
    QVERIFY(real.ok());
    QCOMPARE(real.draws.size(), size_t(2152));
    for (size_t i = 0; i < real.draws.size(); ++i)
        QCOMPARE(real.draws[i].draw, int(i + 1));
    QCOMPARE(summary({real.draws.back()}), QStringLiteral("2152: 7 8 12 20 28 41 + 23 (2026-11-05)"));

    // The shipped facts: every cell readable, the same draws, sales known up to draw 1197.
    const CsvReadResult facts = read_draw_csv_file(kData + QStringLiteral("/loto6-prizes.csv"));
    QVERIFY(facts.ok());
    QVERIFY(facts.unread.empty());
    QCOMPARE(facts.draws.size(), real.draws.size());
    // Every one of the 2152 draws carries at least one fact.
    QCOMPARE(facts.draws_with_facts(), int(real.draws.size()));
    for (size_t i = 0; i < facts.draws.size(); ++i)
        QVERIFY(facts.draws[i].same_numbers(real.draws[i]) && facts.draws[i].date == real.draws[i].date);
    // Index 145 is draw 146.
    QCOMPARE(facts_text({facts.draws[145]}),
             QStringLiteral("21/13944100 31/8501300 2362/133800 46090/6000 495006/1000 c0 s3659103200"));
    // Indices 1196 and 1197 are draws 1197 and 1198.
    QVERIFY(facts.draws[1196].sales_yen && !facts.draws[1197].sales_yen);
    QCOMPARE(read_draw_csv(encode_draw_csv(facts.draws)).draws, facts.draws);

    // A missing file is refused with the open error rather than as empty.
    const CsvReadResult missing = read_draw_csv_file(kFixtures + QStringLiteral("/no_such_file.csv"));
    QVERIFY(!missing.ok());
    QCOMPARE(missing.error(), QStringLiteral("ファイルを開けません。"));
}

void DrawCsvTest::export_bytes_and_round_trip()
{
    RealDraw dated = draw_of(12);
    dated.date = QStringLiteral("5月4日, \"祝\"");
    const QByteArray bytes = encode_draw_csv({draw_of(11), dated});
    // The export always writes CR LF line ends and no BOM, an empty field for a missing date, and
    // the date quoted with its quotes doubled.
    QCOMPARE(bytes, QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus\r\n"
                               "11,,4,5,6,7,8,9,10\r\n"
                               "12,\"5\xE6\x9C\x88"
                               "4\xE6\x97\xA5, \"\"\xE7\xA5\x9D\"\"\",11,12,13,14,15,16,17\r\n"));

    // Facts add their columns to every row, an empty cell where unknown.
    RealDraw with_facts = draw_of(13);
    // Only winners[1..5] are exported; the first element sits at index 0 and is not written.
    with_facts.winners = {std::nullopt, 0, 4, 200, 10000, 150000};
    with_facts.prize_yen[2] = 15'000'000;
    with_facts.prize_yen[5] = 1'000;
    with_facts.carryover_yen = 0;
    // Once any draw has facts, every row gets the fact columns, draw 11 with all of them empty. No
    // sources column is written.
    QCOMPARE(encode_draw_csv({draw_of(11), with_facts}),
             QByteArray("draw,date,n1,n2,n3,n4,n5,n6,bonus,winners1,prize1,winners2,prize2,winners3,prize3,"
                        "winners4,prize4,winners5,prize5,carryover,sales\r\n"
                        "11,,4,5,6,7,8,9,10,,,,,,,,,,,,\r\n"
                        "13,,18,19,20,21,22,23,24,0,,4,15000000,200,,10000,,150000,1000,0,\r\n"));

    // The export of the shipped history, through a file, reads back as the same draws.
    QTemporaryDir dir;
    // Numbers the 900 records as draws 1200 to 2099.
    const std::vector<RealDraw> history = draws_from_history(real_history(900), 1200);
    const QString path = dir.filePath(QStringLiteral("export.csv"));
    const QString data_path = dir.filePath(QStringLiteral("loto6.dat"));
    QVERIFY(write_chosen_file(path, encode_draw_csv(history), data_path).ok());
    const CsvReadResult back = read_draw_csv_file(path);
    QVERIFY(back.ok());
    QCOMPARE(back.draws, history);

    // Dates and draws in any order come back sorted and unchanged.
    const CsvReadResult real = read_draw_csv_file(kData + QStringLiteral("/loto6-results.csv"));
    std::vector<RealDraw> reversed(real.draws.rbegin(), real.draws.rend());
    // Writing the rows newest first changes nothing: reading them back sorts them into the
    // original order.
    QCOMPARE(read_draw_csv(encode_draw_csv(reversed)).draws, real.draws);
    QCOMPARE(read_draw_csv(encode_draw_csv({dated})).draws, std::vector<RealDraw>{dated});

    // A file that cannot be written leaves nothing behind.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.csv")));
    QVERIFY(!write_chosen_file(dir.filePath(QStringLiteral("dir.csv")), encode_draw_csv(history), data_path).ok());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
}

// kept is the expected history when the plan succeeds; on an error it is empty. missing holds the
// listed draws and missing_count their total.
void DrawCsvTest::plans_imports_data()
{
    QTest::addColumn<std::vector<RealDraw>>("stored");
    QTest::addColumn<std::vector<RealDraw>>("from_file");
    QTest::addColumn<int>("keep");
    QTest::addColumn<bool>("overwrite");
    QTest::addColumn<QString>("error");
    QTest::addColumn<std::vector<RealDraw>>("kept"); // when planned
    QTest::addColumn<std::vector<int>>("conflicts");
    QTest::addColumn<std::vector<int>>("missing");
    QTest::addColumn<int>("missing_count");
    QTest::addColumn<int>("added");
    QTest::addColumn<int>("replaced");

    using V = std::vector<RealDraw>;
    using I = std::vector<int>;
    const V none;

    // On an empty history the keep count cuts the file to its newest 5 draws.
    QTest::newRow("empty history, newest of the file kept")
        << none << span(1, 10) << 5 << false << QString() << span(6, 10) << I{} << I{} << 0 << 5 << 0;
    // added counts only draws 6 to 8, which the history lacked; the overlap 4 and 5 matches and is
    // neither added nor replaced.
    QTest::newRow("file overlaps with the same numbers")
        << span(1, 5) << span(4, 8) << 900 << false << QString() << span(1, 8) << I{} << I{} << 0 << 3 << 0;
    QTest::newRow("file already held") << span(1, 5) << span(2, 3) << 900 << false << QString() << span(1, 5) << I{}
                                       << I{} << 0 << 0 << 0;
    // keep 4 over draws 1 to 12 leaves 9 to 12, so only draw 9 of the file is added.
    QTest::newRow("older file draws fall out")
        << span(10, 12) << span(1, 9) << 4 << false << QString() << span(9, 12) << I{} << I{} << 0 << 1 << 0;
    // The file's first reading of draw 4 (variant 0) is the one kept; the second is dropped
    // without a conflict.
    QTest::newRow("a draw given twice by the file: its first numbers stand")
        << span(1, 3) << span(4, 4) + span(4, 4, 1) << 900 << false << QString() << span(1, 4) << I{} << I{} << 0 << 1
        << 0;
    QTest::newRow("keep 1") << span(1, 5) << span(6, 6) << 1 << false << QString() << span(6, 6) << I{} << I{} << 0 << 1
                            << 0;
    // Of 2099 draws the newest 999 are 1101 to 2099, all from the file, so added is 999.
    QTest::newRow("keep 999 of more") << span(1, 900) << span(901, 2099) << 999 << false << QString()
                                      << span(1101, 2099) << I{} << I{} << 0 << 999 << 0;

    // A refused plan keeps nothing and adds nothing, but still lists its conflicts.
    QTest::newRow("conflict refused") << span(1, 5) << span(5, 5, 1) + span(6, 7) << 900 << false
                                      << QStringLiteral("ファイルと履歴とで数字が異なる回があります（第5回）。") << none
                                      << I{5} << I{} << 0 << 0 << 0;
    // With overwrite, draws 4 and 5 take the file's numbers (replaced 2) and 6 and 7 are added.
    QTest::newRow("conflict overwritten") << span(1, 5) << span(4, 5, 1) + span(6, 7) << 900 << true << QString()
                                          << span(1, 3) + span(4, 5, 1) + span(6, 7) << I{4, 5} << I{} << 0 << 2 << 2;
    // The message names the first five conflicts, then ほか and the total.
    QTest::newRow("many conflicts listed short")
        << span(1, 8) << span(1, 8, 1) << 900 << false
        << QStringLiteral(
               "ファイルと履歴とで数字が異なる回があります（第1回、第2回、第3回、第4回、第5回ほか、計8回）。")
        << none << I{1, 2, 3, 4, 5, 6, 7, 8} << I{} << 0 << 0 << 0;
    // Draw 1 would fall outside the newest 3, yet its conflict still refuses the plan.
    QTest::newRow("conflict outside the kept draws still refused")
        << span(1, 5) << span(1, 1, 1) + span(6, 10) << 3 << false
        << QStringLiteral("ファイルと履歴とで数字が異なる回があります（第1回）。") << none << I{1} << I{} << 0 << 0
        << 0;

    // The kept draws 1 to 5 plus 8 and 9 make 7, with 6 and 7 missing between them.
    QTest::newRow("gap refused") << span(1, 5) << span(8, 9) << 900 << false
                                 << QStringLiteral("残す7回の中に抜けている回があります（第6回～第7回、計2回）。")
                                 << none << I{} << I{6, 7} << 2 << 0 << 0;
    QTest::newRow("one missing draw") << span(1, 5) << span(7, 9) << 900 << false
                                      << QStringLiteral("残す8回の中に抜けている回があります（第6回）。") << none << I{}
                                      << I{6} << 1 << 0 << 0;
    // Kept: 4 stored, 22 and 1 from the file, 27 in all. Missing: 2, 4, 6, 8 and 31 to 49, 23 in
    // all. The missing list stops at 10 entries while missing_count keeps the total.
    QTest::newRow("many gaps listed short")
        << V{draw_of(1), draw_of(3), draw_of(5), draw_of(7)} << span(9, 30) + span(50, 50) << 900 << false
        << QStringLiteral("残す27回の中に抜けている回があります（第2回、第4回、第6回ほか、計23回）。") << none << I{}
        << I{2, 4, 6, 8, 31, 32, 33, 34, 35, 36} << 23 << 0 << 0;
    // keep 5 leaves 8 to 12, so the gap at 6 and 7 falls outside the kept draws.
    QTest::newRow("gap before the kept draws is harmless")
        << span(1, 5) << span(8, 12) << 5 << false << QString() << span(8, 12) << I{} << I{} << 0 << 5 << 0;
    // Overwriting draw 5 still leaves draw 6 missing. The plan fails, so replaced stays 0 although
    // the conflict is listed.
    QTest::newRow("gap refused after overwriting")
        << span(1, 5) << span(5, 5, 1) + span(7, 7) << 900 << true
        << QStringLiteral("残す6回の中に抜けている回があります（第6回）。") << none << I{5} << I{6} << 1 << 0 << 0;

    // The default: everything when it fits, so that an export imported again is the history.
    QTest::newRow("what fits: 999 draws into an empty history")
        << none << span(1, 999) << kKeepWhatFits << false << QString() << span(1, 999) << I{} << I{} << 0 << 999 << 0;
    // Importing the history's own draws adds nothing.
    QTest::newRow("what fits: 999 draws onto themselves")
        << span(1101, 2099) << span(1101, 2099) << kKeepWhatFits << false << QString() << span(1101, 2099) << I{} << I{}
        << 0 << 0 << 0;
    // 1000 draws are more than fit, so only the newest 900 remain: 101 to 1000.
    QTest::newRow("what fits: more than 999 keep the newest 900")
        << span(1, 900) << span(901, 1000) << kKeepWhatFits << false << QString() << span(101, 1000) << I{} << I{} << 0
        << 100 << 0;
    // 901 draws fit in count, but the run from 1 to 909 has a gap. The newest 900 are kept, which
    // leaves draw 1 and the gap behind without a missing-draw error.
    QTest::newRow("what fits: draws with a gap keep the newest 900")
        << none << span(1, 1) + span(10, 909) << kKeepWhatFits << false << QString() << span(10, 909) << I{} << I{} << 0
        << 900 << 0;

    // keep must lie in 1 to 999; 0 and 1000 are both refused before anything is planned.
    QTest::newRow("keep 0") << span(1, 5) << span(6, 6) << 0 << false
                            << QStringLiteral("残す回数は1から999の範囲で指定してください。") << none << I{} << I{} << 0
                            << 0 << 0;
    QTest::newRow("keep 1000") << span(1, 5) << span(6, 6) << 1000 << false
                               << QStringLiteral("残す回数は1から999の範囲で指定してください。") << none << I{} << I{}
                               << 0 << 0 << 0;
}

void DrawCsvTest::plans_imports()
{
    QFETCH(std::vector<RealDraw>, stored);
    QFETCH(std::vector<RealDraw>, from_file);
    QFETCH(int, keep);
    QFETCH(bool, overwrite);
    QFETCH(QString, error);
    QFETCH(std::vector<RealDraw>, kept);
    QFETCH(std::vector<int>, conflicts);
    QFETCH(std::vector<int>, missing);
    QFETCH(int, missing_count);
    QFETCH(int, added);
    QFETCH(int, replaced);

    const ImportPlan plan = plan_import(stored, from_file, keep, overwrite);
    QCOMPARE(plan.error(), error);
    QCOMPARE(plan.ok(), error.isEmpty());
    QCOMPARE(summary(plan.kept), summary(kept));
    // first_draw is 1 when nothing is kept.
    QCOMPARE(plan.first_draw, kept.empty() ? 1 : kept.front().draw);
    QCOMPARE(draw_numbers_of(plan.conflicts), conflicts);
    for (const DrawConflict& c : plan.conflicts) {
        // In every row a stored conflict is variant 0 and the file's draw variant 1, so both sides
        // can be rebuilt from the draw number.
        QCOMPARE(c.stored, draw_of(c.draw));
        QCOMPARE(c.from_file, draw_of(c.draw, 1));
    }
    QCOMPARE(plan.missing, missing);
    QCOMPARE(plan.missing_count, missing_count);
    QCOMPARE(plan.added, added);
    QCOMPARE(plan.replaced, replaced);
}

// The record's results of draws the history does not hold are stored draws too: a file that
// gives one of them with other numbers is a conflict, kept or not; they never join the history.
void DrawCsvTest::plans_imports_against_the_record_data()
{
    // The history is fixed at draws 11 to 15 in the run below. kept is the expected history with
    // overwrite on.
    QTest::addColumn<std::vector<RealDraw>>("recorded");
    QTest::addColumn<std::vector<RealDraw>>("from_file");
    QTest::addColumn<int>("keep");
    QTest::addColumn<std::vector<int>>("conflicts"); // the recorded ones
    QTest::addColumn<std::vector<RealDraw>>("kept"); // with overwrite

    using V = std::vector<RealDraw>;
    using I = std::vector<int>;
    // The history holds draws 11..15 throughout.
    QTest::newRow("an older result, left out of the history")
        << span(1, 15) << span(3, 3, 1) + span(16, 16) << 6 << I{3} << span(11, 16);
    // Draws 9 and 10 conflict with the record, yet with overwrite they join the history just below
    // draw 11.
    QTest::newRow("an older result the file joins to the history")
        << span(1, 15) << span(9, 10, 1) << 7 << I{9, 10} << span(9, 10, 1) + span(11, 15);
    // The record's draw 20 is beyond the history, yet the file's different draw 20 still conflicts
    // with it.
    QTest::newRow("a newer result") << span(20, 20) << span(16, 20, 1) << 900 << I{20}
                                    << span(11, 15) + span(16, 20, 1);
    QTest::newRow("the same numbers") << span(1, 15) << span(1, 16) << 6 << I{} << span(11, 16);
    // A record that disagrees with the history on draws it holds is not consulted there: the
    // file's draw 12 matches the history, so there is no conflict.
    QTest::newRow("a draw the history holds: its numbers are the history's")
        << span(11, 15, 1) << span(12, 12) + span(16, 16) << 6 << I{} << span(11, 16);
    // Without a record, draw 3 raises no conflict and falls out under keep 5.
    QTest::newRow("no record") << V{} << span(3, 3, 1) << 5 << I{} << span(11, 15);
}

void DrawCsvTest::plans_imports_against_the_record()
{
    QFETCH(std::vector<RealDraw>, recorded);
    QFETCH(std::vector<RealDraw>, from_file);
    QFETCH(int, keep);
    QFETCH(std::vector<int>, conflicts);
    QFETCH(std::vector<RealDraw>, kept);
    const std::vector<RealDraw> stored = span(11, 15);

    // Each row is planned twice: without overwrite it must fail exactly when record conflicts
    // exist, and with overwrite it must succeed.
    const ImportPlan refused = plan_import(stored, from_file, keep, false, recorded);
    QCOMPARE(refused.ok(), conflicts.empty());
    QCOMPARE(draw_numbers_of(refused.conflicts), conflicts);
    for (const DrawConflict& c : refused.conflicts) {
        QVERIFY(c.recorded);
        QCOMPARE(c.stored, draw_of(c.draw));
        QCOMPARE(c.from_file, draw_of(c.draw, 1));
    }
    if (!conflicts.empty())
        QVERIFY2(refused.error().startsWith(QStringLiteral("ファイルと履歴・記録とで数字が異なる回があります")),
                 qPrintable(refused.error()));

    const ImportPlan overwritten = plan_import(stored, from_file, keep, true, recorded);
    QVERIFY2(overwritten.ok(), qPrintable(overwritten.error()));
    QCOMPARE(summary(overwritten.kept), summary(kept));
    // Overwriting counts record conflicts in replaced_results; no history draw is replaced.
    QCOMPARE(overwritten.replaced_results, int(conflicts.size()));
    QCOMPARE(overwritten.replaced, 0);
}

void DrawCsvTest::history_conversions()
{
    // Records 1..draw_count become draws first_draw..; the real results agree with them.
    const DrawHistory shipped = real_history(900);
    // The history holds no dates, so the real results have theirs cleared before being compared.
    const std::vector<RealDraw> draws = draws_from_history(shipped, 1);
    std::vector<RealDraw> results = read_draw_csv_file(kData + QStringLiteral("/loto6-results.csv")).draws;
    results.resize(900);
    for (RealDraw& d : results)
        d.date.clear();
    QCOMPARE(draws, results);
    // With first_draw 1200 the first record is labelled 1200 but carries draw 1's numbers (2 8 10
    // 13 27 30 + 39).
    QCOMPARE(summary(draws_from_history(shipped, 1200)).left(30), QStringLiteral("1200: 2 8 10 13 27 30 + 39 | 1"));
    QVERIFY(draws_from_history(DrawHistory{}, 5).empty());

    // A full history filled with fewer draws: the later records are emptied.
    DrawHistory h = real_history(999);
    // Filling a full history with 5 draws sets draw_count to 5 and clears the flags of records 6
    // to kMaxDraws, columns 1 to kBonusColumn.
    fill_history(h, span(40, 44));
    QCOMPARE(h.draw_count, int16_t(5));
    QCOMPARE(draws_from_history(h, 40), span(40, 44));
    for (int r = 6; r <= kMaxDraws; ++r)
        for (int c = 1; c <= kBonusColumn; ++c)
            QCOMPARE(h.draw_flags[r][c], uint8_t(0));

    fill_history(h, {});
    QCOMPARE(h.draw_count, int16_t(0));
}

void DrawCsvTest::real_results_make_the_shipped_history()
{
    // Today's results brought into the shipped history (draws 1..900): no conflicts, and the
    // newest 900 draws make the new history.
    DrawHistory h;
    QCOMPARE(load_draw_file(h, kData + QStringLiteral("/loto6.dat")), LoadResult::Loaded);
    const CsvReadResult file = read_draw_csv_file(kData + QStringLiteral("/loto6-results.csv"));
    QVERIFY(file.ok());

    // With the two-argument call, the 2152 results over the shipped draws 1 to 900 keep the newest
    // 900. First draw: 2152 - 900 + 1 = 1253. All 900 kept draws are new, so added is 900.
    const ImportPlan plan = plan_import(draws_from_history(h, 1), file.draws);
    QCOMPARE(plan.error(), QString());
    QVERIFY(plan.conflicts.empty());
    QCOMPARE(plan.first_draw, 1253);
    QCOMPARE(plan.kept.size(), size_t(900));
    QCOMPARE(plan.kept.front().draw, 1253);
    QCOMPARE(plan.kept.back().draw, 2152);
    QCOMPARE(plan.added, 900);

    fill_history(h, plan.kept);
    QCOMPARE(h.draw_count, int16_t(900));
    // draw_numbers must be rebuilt after fill_history. Record 900 holds a leading 0, the six main
    // numbers and then the bonus of draw 2152.
    rebuild_draw_numbers(h);
    QCOMPARE(h.draw_numbers[900], (std::array<int16_t, 8>{0, 7, 8, 12, 20, 28, 41, 23}));
    QCOMPARE(draws_from_history(h, plan.first_draw).back().draw, 2152);
}

// Runs without creating any application object.
QTEST_APPLESS_MAIN(DrawCsvTest)
#include "test_draw_csv.moc"
