// The results page readers, the choice of the next page and the merge, on pages built here.

#include <QtTest>

#include "history/draw_file.h"
#include "update/page_readers.h"

using namespace nemu;

namespace {

struct Entry {
    QString number; // the characters after "第"
    std::array<int, 6> main;
    int bonus;
};

// Each page starts as a whole response, status line and header block included, because the readers
// are handed the full response and not just the page body.
const QString kOk = QStringLiteral("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>\r\n");
// The two "第" that every monthly page carries before its first draw.
const QString kMonthHeading = QStringLiteral("<p>抽せん回：第998回～第999回</p>\r\n");

// The bold marker for a cell. With "m", odd cells get the upper-case marker, so cell 0 gets "<b>"
// and cell 1 gets "<B>". The closing "</b>" is always lower case.
QString tag(int cell, const QString& cases)
{
    // cases: "l" all lower, "U" all upper, "m" alternating.
    const bool upper = cases == QLatin1String("U") || (cases == QLatin1String("m") && cell % 2 == 1);
    return upper ? QStringLiteral("<B>") : QStringLiteral("<b>");
}

// Zero-padded to two digits: 7 gives "07" and 43 gives "43". The fixture never passes a value
// above 99, which would print wider.
QString two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// One draw of a monthly page: the draw number and fourteen bold cells, main numbers in cells
// 2..4 and 11..13, the bonus in cell 5; the other cells hold numbers that must not be taken.
QString month_entry(const Entry& e, const QString& cases = QStringLiteral("l"), int cells = 14)
{
    // The filler cells hold plausible two-digit numbers, and the last cell holds "99". A reader
    // that took the wrong cells would store these instead of the draw and fail the comparison,
    // rather than finding nothing. The first cell is a date.
    QStringList values{QStringLiteral("2015/09/03"),
                       two(e.main[0]),
                       two(e.main[1]),
                       two(e.main[2]),
                       two(e.bonus),
                       QStringLiteral("01"),
                       QStringLiteral("02"),
                       QStringLiteral("03"),
                       QStringLiteral("04"),
                       QStringLiteral("05"),
                       two(e.main[3]),
                       two(e.main[4]),
                       two(e.main[5]),
                       QStringLiteral("99")};
    // The draw number comes before the row of cells, after "第". That prefix is what the reader
    // looks for, so `number` can carry any text the fault rows need.
    QString s = QStringLiteral("<tr><td>第") + e.number + QStringLiteral("回</td></tr>\r\n<tr>");
    // A `cells` value below 14 cuts the entry short, for the rows where the page ends inside a
    // draw (9 and 6 are used). Values above 14 would index past `values`.
    for (int c = 0; c < cells; ++c)
        s += QStringLiteral("<td>") + tag(c, cases) + values[c] + QStringLiteral("</b></td>");
    return s + QStringLiteral("</tr>\r\n");
}

// Every entry on the page uses the same marker case, so one page tests one spelling of the marker.
QString month_page(const QList<Entry>& entries, const QString& cases = QStringLiteral("l"))
{
    QString s = kOk + kMonthHeading;
    for (const Entry& e : entries)
        s += month_entry(e, cases);
    return s + QStringLiteral("</body></html>\r\n");
}

// One draw of a block page: the "H" cell, then six main numbers and the bonus.
QString block_entry(const std::array<int, 6>& main, int bonus, bool upper = false)
{
    // A block page draw gets one marker case for all seven of its cells. block_page alternates the
    // case between draws.
    const QString b = upper ? QStringLiteral("<B>") : QStringLiteral("<b>");
    // A date cell comes before the numbers, so a block reader must skip one bold cell before the
    // six main numbers.
    QString s = QStringLiteral("<tr><td>") + b + QStringLiteral("H27.09.03</b></td>");
    for (int v : main)
        s += QStringLiteral("<td>") + b + two(v) + QStringLiteral("</b></td>");
    return s + QStringLiteral("<td>") + b + two(bonus) + QStringLiteral("</b></td></tr>\r\n");
}

// A draw made from its number, different for every draw.
std::array<int, 6> main_of(int d)
{
    // The six values are 7 apart modulo 43. The offsets are 0, 7, ..., 35, all below 43, so the
    // values are distinct and lie in 1..43. For example, d = 1 gives 2, 9, 16, 23, 30, 37.
    std::array<int, 6> m{};
    for (int i = 0; i < 6; ++i)
        m[i] = 1 + (d + 7 * i) % 43;
    // Sorting is needed once the sequence wraps. d = 10 gives 11, 18, 25, 32, 39 and then 3, which
    // sorts to 3, 11, 18, 25, 32, 39.
    std::sort(m.begin(), m.end());
    return m;
}
int bonus_of(int d)
{
    // Offset 3 is not among the main offsets 0, 7, 14, 21, 28 and 35 modulo 43, so the bonus stays
    // apart from the main numbers. For example, d = 1 gives 5.
    return 1 + (d + 3) % 43; // never one of main_of(d)
}

QString block_page(int first, int count, bool mixed = false)
{
    // The heading carries one "第", with the block's first draw number.
    QString s = kOk + QStringLiteral("<h1>第%1回～</h1><table>\r\n").arg(first);
    for (int i = 0; i < count; ++i)
        s += block_entry(main_of(first + i), bonus_of(first + i), mixed && i % 2 == 1);
    return s + QStringLiteral("</table></body></html>\r\n");
}

// The eight-slot form that DownloadedDraws::numbers holds. Slot 0 is zero, slots 1..6 hold the
// main numbers in the order given (not sorted), and slot 7 holds the bonus.
std::array<int16_t, 8> row(const std::array<int, 6>& main, int bonus)
{
    return {0,
            int16_t(main[0]),
            int16_t(main[1]),
            int16_t(main[2]),
            int16_t(main[3]),
            int16_t(main[4]),
            int16_t(main[5]),
            int16_t(bonus)};
}

// The draws marked as read, in order.
QList<int> read_draws(const DownloadedDraws& dl)
{
    // The scan covers 0..kMaxDownloadedDraw inclusive, so the list comes out in ascending order
    // whatever order the page gave.
    QList<int> out;
    for (int d = 0; d <= kMaxDownloadedDraw; ++d)
        if (dl.read.test(d))
            out << d;
    return out;
}

} // namespace

class PageReadersTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows expect 1 only when "200" begins at one of the first 30 characters (index 0..29). In
    // the 302 and 404 rows, "200" first appears at index 48 and index 40, so those responses are
    // refused.
    void status_test_data()
    {
        QTest::addColumn<QString>("response");
        QTest::addColumn<int>("expected");
        QTest::newRow("HTTP/1.1 200 OK") << QStringLiteral("HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<html>") << 1;
        QTest::newRow("HTTP/1.0 200") << QStringLiteral("HTTP/1.0 200 Document follows\r\n") << 1;
        QTest::newRow("302 with 200 further on")
            << QStringLiteral("HTTP/1.1 302 Found\r\nLocation: http://h/miniloto/200/index.html\r\n\r\n") << 0;
        QTest::newRow("404 with 200 in its length")
            << QStringLiteral("HTTP/1.1 404 Not Found\r\nContent-Length: 200\r\n\r\n") << 0;
        // 29 spaces put "200" at index 29, the last place accepted. The next row moves it to index
        // 30.
        QTest::newRow("200 starting at character 30") << QString(29, u' ') + QStringLiteral("200") << 1;
        QTest::newRow("200 starting at character 31") << QString(30, u' ') + QStringLiteral("200") << 0;
        QTest::newRow("empty response") << QString() << 0;
    }
    void status_test()
    {
        QFETCH(QString, response);
        QFETCH(int, expected);
        QCOMPARE(check_http_status(response), expected);
    }

    // The body length a response announces. Anything odd about the header block counts as no
    // announcement, so that such a response is read as it is.
    void body_length_data()
    {
        // starts_at is the byte offset just past the empty line that ends the header block. In
        // "announced" it is 17 + 25 + 22 + 2 = 66: the status line, the type line, the length line
        // and the empty line.
        QTest::addColumn<QByteArray>("response");
        QTest::addColumn<qsizetype>("starts_at"); // -1: nothing announced
        QTest::addColumn<qint64>("length");
        const QByteArray status = "HTTP/1.1 200 OK\r\n";
        const QByteArray type = "Content-Type: text/html\r\n";
        QTest::newRow("announced") << status + type + "Content-Length: 1234\r\n\r\n<html>" << qsizetype(66)
                                   << qint64(1234);
        // Both the name's case and tabs or spaces around the value are tolerated. The length line
        // here is 22 bytes, so the body still starts at 66.
        QTest::newRow("name in another case, tabs around the value")
            << status + "content-LENGTH:\t 7 \t\r\n" + type + "\r\n"
            << qsizetype(66) << qint64(7);
        // Bare LF line ends also work: 16 + 18 + 1 gives 35.
        QTest::newRow("line ends without CR")
            << QByteArray("HTTP/1.0 200 OK\nContent-Length: 0\n\nbody") << qsizetype(35) << qint64(0);
        // A repeated length with the same value is accepted; 17 + 19 + 19 + 2 gives 57.
        QTest::newRow("same length twice") << status + "Content-Length: 5\r\nContent-Length: 5\r\n\r\n"
                                           << qsizetype(57) << qint64(5);
        QTest::newRow("not announced") << status + type + "\r\n<html>" << qsizetype(-1) << qint64(0);
        // The blank line comes before the length line, so "Content-Length" lies in the body and
        // does not count.
        QTest::newRow("only in the body") << status + type + "\r\nContent-Length: 10\r\n" << qsizetype(-1) << qint64(0);
        QTest::newRow("header block not ended") << status + "Content-Length: 10\r\n" << qsizetype(-1) << qint64(0);
        QTest::newRow("empty response") << QByteArray() << qsizetype(-1) << qint64(0);
        QTest::newRow("no status line") << QByteArray("Content-Length: 10\r\n\r\n") << qsizetype(-1) << qint64(0);
        // Two different lengths are refused, unlike the same length twice.
        QTest::newRow("two different lengths") << status + "Content-Length: 5\r\nContent-Length: 6\r\n\r\n"
                                               << qsizetype(-1) << qint64(0);
        QTest::newRow("negative") << status + "Content-Length: -5\r\n\r\n" << qsizetype(-1) << qint64(0);
        QTest::newRow("plus sign") << status + "Content-Length: +5\r\n\r\n" << qsizetype(-1) << qint64(0);
        QTest::newRow("hexadecimal") << status + "Content-Length: 0x10\r\n\r\n" << qsizetype(-1) << qint64(0);
        QTest::newRow("two numbers") << status + "Content-Length: 5 6\r\n\r\n" << qsizetype(-1) << qint64(0);
        QTest::newRow("no value") << status + "Content-Length:\r\n\r\n" << qsizetype(-1) << qint64(0);
        // Twenty digits exceed the qint64 range, so the value is refused rather than taken after
        // overflowing.
        QTest::newRow("too many digits") << status + "Content-Length: 99999999999999999999\r\n\r\n"
                                         << qsizetype(-1) << qint64(0);
        QTest::newRow("space before the colon") << status + "Content-Length : 5\r\n\r\n" << qsizetype(-1) << qint64(0);
        // A value carried on a continuation line is not joined to the header name.
        QTest::newRow("folded onto the next line") << status + "Content-Length:\r\n 5\r\n\r\n"
                                                   << qsizetype(-1) << qint64(0);
        // One malformed line in the header block voids the length announced before it.
        QTest::newRow("line without a colon") << status + "Content-Length: 5\r\nbroken\r\n\r\n"
                                              << qsizetype(-1) << qint64(0);
    }
    void body_length()
    {
        QFETCH(QByteArray, response);
        QFETCH(qsizetype, starts_at);
        QFETCH(qint64, length);
        // The optional is empty exactly when the row's starts_at is -1. Only then are its fields
        // left unchecked.
        const std::optional<AnnouncedBody> body = nemu::announced_body(response);
        QCOMPARE(body.has_value(), starts_at >= 0);
        if (body) {
            QCOMPARE(body->starts_at, starts_at);
            QCOMPARE(body->length, length);
        }
    }

    // Per these rows, cell_value reads at most two ASCII digits and allows one leading space. It
    // gives 0 when no digit comes, so "123" gives 12 and "  4" gives 0.
    void cell_values_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");
        QTest::newRow("07") << QStringLiteral("07</b>") << 7;
        QTest::newRow("7<") << QStringLiteral("7</b>") << 7;
        QTest::newRow("<a") << QStringLiteral("<a href") << 0;
        QTest::newRow("leading space") << QStringLiteral(" 9</b>") << 9;
        QTest::newRow("two spaces") << QStringLiteral("  4") << 0;
        QTest::newRow("only two characters") << QStringLiteral("123") << 12;
        QTest::newRow("full-width digits") << QStringLiteral("１２") << 0;
        QTest::newRow("end of the text") << QStringLiteral("4") << 4;
        QTest::newRow("nothing left") << QString() << 0;
    }
    void cell_values()
    {
        QFETCH(QString, text);
        QFETCH(int, expected);
        // The cell text starts three characters past the marker that find_bold_cell finds at index
        // 2; three is the length of "<b>".
        const QString page = QStringLiteral("xx<b>") + text;
        QCOMPARE(cell_value(page, find_bold_cell(page, 0) + 3), expected);
    }

    void month_page_cells_data()
    {
        QTest::addColumn<QString>("cases");
        QTest::newRow("<b>") << QStringLiteral("l");
        QTest::newRow("<B>") << QStringLiteral("U");
        QTest::newRow("<b> and <B> mixed") << QStringLiteral("m");
    }
    // Draw 452: cells 2..5 hold 04, 11, 23, 30 and cells 11..13 hold 35, 38, 41.
    void month_page_cells()
    {
        QFETCH(QString, cases);
        DownloadedDraws dl;
        // A second draw follows, so the test checks that reading goes on past the first draw's
        // fourteen cells.
        const QString page = month_page(
            {{QStringLiteral("452"), {4, 11, 23, 35, 38, 41}, 30}, {QStringLiteral("453"), {1, 2, 3, 4, 5, 6}, 7}},
            cases);
        QCOMPARE(read_month_draws(page, dl), PageReading::Read);
        QCOMPARE(read_draws(dl), (QList<int>{452, 453}));
        // month_entry scatters the main numbers over two cell groups. The reader must gather them
        // back into slots 1..6 in page order, with the bonus in slot 7.
        QCOMPARE(dl.numbers[452], row({4, 11, 23, 35, 38, 41}, 30));
        QCOMPARE(dl.numbers[453], row({1, 2, 3, 4, 5, 6}, 7));
    }

    void month_page_faults_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("expected"); // PageReading
        // The draws expected to be marked read. The test also checks that every other draw's
        // numbers stay all zero.
        QTest::addColumn<QList<int>>("stored");
        const Entry a{QStringLiteral("100"), {1, 2, 3, 4, 5, 6}, 7};
        const Entry b{QStringLiteral("101"), {8, 9, 10, 11, 12, 13}, 14};
        // A month with no draws is read successfully, with nothing stored.
        QTest::newRow("no draw after the heading")
            << QString(kOk + kMonthHeading) << int(PageReading::Read) << QList<int>{};
        // With fewer than two "第", there are no draws to read; this is not a fault.
        QTest::newRow("fewer than two 第")
            << QStringLiteral("HTTP/1.1 200 OK\r\n第101回<b>01") << int(PageReading::Read) << QList<int>{};
        // An unreadable number stops the reading. Draw 100, before it, is kept, while draw 101,
        // after it, is never reached.
        QTest::newRow("draw number not a number")
            << QString(kOk + kMonthHeading + month_entry(a) +
                       month_entry({QStringLiteral("？？？"), {1, 2, 3, 4, 5, 6}, 7}) + month_entry(b))
            << int(PageReading::Unreadable) << QList<int>{100};
        QTest::newRow("draw number with a sign")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral("-12"), {1, 2, 3, 4, 5, 6}, 7}))
            << int(PageReading::Unreadable) << QList<int>{};
        // Draw 101 stops after 9 of its 14 cells. This gives Cut rather than Unreadable, with draw
        // 100 still stored.
        QTest::newRow("page ends inside a draw")
            << QString(kOk + kMonthHeading + month_entry(a) + month_entry(b, QStringLiteral("l"), 9))
            << int(PageReading::Cut) << QList<int>{100};
        // A "第" at the very end, with no number after it, counts as unreadable.
        QTest::newRow("page ends after 第") << QString(kOk + kMonthHeading + month_entry(a) + QStringLiteral("第"))
                                            << int(PageReading::Unreadable) << QList<int>{100};
        // Draws past 999 are read under their full number: "第1000" is not draw 100.
        QTest::newRow("four-digit draw numbers")
            << QString(kOk + QStringLiteral("<p>抽せん回：第2098回～第2099回</p>\r\n") +
                       month_entry({QStringLiteral("2099"), {1, 2, 3, 4, 5, 6}, 7}) +
                       month_entry({QStringLiteral("1000"), {1, 2, 3, 4, 5, 6}, 7}) + month_entry(b))
            << int(PageReading::Read) << QList<int>{101, 1000, 2099};
        // One leading space is allowed before a four-digit number too.
        QTest::newRow("four digits after spaces")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral(" 2100"), {1, 2, 3, 4, 5, 6}, 7}))
            << int(PageReading::Read) << QList<int>{2100};
        // Draw 10000 is the highest draw number stored.
        QTest::newRow("the last draw kept")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral("10000"), {1, 2, 3, 4, 5, 6}, 7}))
            << int(PageReading::Read) << QList<int>{10000};
        // Numbers above kMaxDownloadedDraw, including one too long for any integer, are skipped
        // without a fault. Reading then goes on to draw 101.
        QTest::newRow("numbers past the draws kept")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral("10001"), {1, 2, 3, 4, 5, 6}, 7}) +
                       month_entry({QStringLiteral("99999999999999999999"), {1, 2, 3, 4, 5, 6}, 7}) + month_entry(b))
            << int(PageReading::Read) << QList<int>{101};
        QTest::newRow("a letter among four digits")
            << QString(kOk + kMonthHeading + month_entry(b) +
                       month_entry({QStringLiteral("20O9"), {1, 2, 3, 4, 5, 6}, 7}))
            << int(PageReading::Unreadable) << QList<int>{101};
        // Full-width digits are not digits to the reader, so this draw number counts as
        // unreadable.
        QTest::newRow("four full-width digits")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral("２０９９"), {1, 2, 3, 4, 5, 6}, 7}))
            << int(PageReading::Unreadable) << QList<int>{};
        // Draw 0 is read without a fault but never marked, even though read_draws scans from 0.
        QTest::newRow("draw 0") << QString(kOk + kMonthHeading +
                                           month_entry({QStringLiteral("000"), {1, 2, 3, 4, 5, 6}, 7}))
                                << int(PageReading::Read) << QList<int>{};
        QTest::newRow("spaces around the number")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral(" 45"), {1, 2, 3, 4, 5, 6}, 7}))
            << int(PageReading::Read) << QList<int>{45};
        // The rejected draws show the rules for a complete draw. Each number must be in 1..43, the
        // six main numbers must be distinct, and the bonus must be non-zero and differ from them.
        // A rejected draw does not stop reading, so draw 101 is still stored.
        QTest::newRow("incomplete draws are not kept")
            << QString(kOk + kMonthHeading + month_entry({QStringLiteral("200"), {0, 2, 3, 4, 5, 6}, 7}) +
                       month_entry({QStringLiteral("201"), {1, 2, 3, 4, 5, 5}, 7}) +
                       month_entry({QStringLiteral("202"), {1, 2, 3, 4, 5, 6}, 6}) +
                       month_entry({QStringLiteral("203"), {1, 2, 3, 4, 5, 44}, 7}) +
                       month_entry({QStringLiteral("204"), {1, 2, 3, 4, 5, 6}, 0}) + month_entry(b))
            << int(PageReading::Read) << QList<int>{101};
    }
    void month_page_faults()
    {
        QFETCH(QString, page);
        QFETCH(int, expected);
        QFETCH(QList<int>, stored);
        DownloadedDraws dl;
        // The PageReading result is compared as an int because the column holds ints.
        QCOMPARE(int(read_month_draws(page, dl)), expected);
        QCOMPARE(read_draws(dl), stored);
        // A draw that was refused or never reached must leave no partial numbers behind.
        for (int d = 0; d <= kMaxDownloadedDraw; ++d)
            if (!stored.contains(d) && dl.numbers[d] != std::array<int16_t, 8>{})
                QFAIL(qPrintable(QStringLiteral("draw %1 holds numbers").arg(d)));
    }

    // A later reading that is not complete leaves an earlier complete one alone.
    void incomplete_reading_keeps_earlier_one()
    {
        // The block entry holds a 0, so it is incomplete. Stored draw 300 must keep its slots and
        // its read mark.
        DownloadedDraws dl;
        read_month_draws(month_page({{QStringLiteral("300"), {1, 2, 3, 4, 5, 6}, 7}}), dl);
        read_block_draws(kOk + block_entry({1, 2, 3, 4, 5, 0}, 7), 300, dl);
        QVERIFY(dl.read.test(300));
        QCOMPARE(dl.numbers[300], row({1, 2, 3, 4, 5, 6}, 7));
    }

    void block_pages_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("markers");
        QTest::addColumn<bool>("mixed");
        QTest::addColumn<int>("last_stored");
        // `markers` is the count of draws on the page. Rows with 60 draws show that only
        // first..first+49 are taken. "a short page" stops where the page does, at 999.
        QTest::newRow("51 to 100") << 51 << 50 << false << 100;
        QTest::newRow("mixed case markers") << 51 << 50 << true << 100;
        QTest::newRow("a short page") << 951 << 49 << false << 999;
        QTest::newRow("951 to 1000") << 951 << 50 << false << 1000;
        QTest::newRow("1001 to 1050") << 1001 << 50 << false << 1050;
        QTest::newRow("a short last page past 2000") << 2051 << 49 << false << 2099;
        QTest::newRow("more than fifty markers") << 51 << 60 << false << 100;
        QTest::newRow("more than fifty markers past 999") << 2001 << 60 << false << 2050;
    }
    void block_pages()
    {
        QFETCH(int, first);
        QFETCH(int, markers);
        QFETCH(bool, mixed);
        QFETCH(int, last_stored);
        DownloadedDraws dl;
        UpdatePages pages;
        // failed_pages starts at 2 to show that a successfully read block page leaves the count
        // alone.
        pages.failed_pages = 2;
        pages.block_first_draw = first;
        read_block_page(pages, block_page(first, markers, mixed), dl);
        QList<int> expected;
        for (int d = first; d <= last_stored; ++d)
            expected << d;
        QCOMPARE(read_draws(dl), expected);
        for (int d : expected)
            QCOMPARE(dl.numbers[d], row(main_of(d), bonus_of(d)));
        QCOMPARE(pages.failed_pages, 2);
        QCOMPARE(pages.block_first_draw, first + 50);
        // The next block's path is first + 50 padded to four digits. For first = 51 that is
        // "miniloto/loto60101.html".
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/loto6%1.html").arg(first + 50, 4, 10, QLatin1Char('0')));
    }

    void block_page_cut_and_failed()
    {
        DownloadedDraws dl;
        UpdatePages pages;
        pages.failed_pages = 2;
        pages.block_first_draw = 101;
        // The third draw ends after three of its seven cells.
        QString page = block_page(101, 2);
        // Removing the page end leaves the partial fourth row (date and three numbers) as the last
        // thing on the page.
        page.chop(QStringLiteral("</table></body></html>\r\n").size());
        page += QStringLiteral("<tr><td><b>H27.09.03</b><td><b>01</b><td><b>02</b><td><b>03</b>");
        read_block_page(pages, page, dl);
        QCOMPARE(read_draws(dl), (QList<int>{101, 102}));
        // A block page that ends inside a draw keeps the draws before the cut and still moves on
        // to the next block.
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/loto60151.html")); // the next block follows

        // The 404 status wins over a well-formed body. No draw is read from it, failed_pages goes
        // from 2 to 3, and the path stays.
        read_block_page(pages, QStringLiteral("HTTP/1.1 404 Not Found\r\n\r\n") + block_page(151, 50), dl);
        QCOMPARE(pages.failed_pages, 3);
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/loto60151.html"));
        QCOMPARE(read_draws(dl), (QList<int>{101, 102}));
    }

    // Block page 9951 is the last whose number the page name's four digits can give.
    void last_block_page_ends_the_walk()
    {
        DownloadedDraws dl;
        UpdatePages pages;
        pages.failed_pages = 2;
        pages.block_first_draw = 9951;
        pages.page_path = block_page_path(9951);
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/loto69951.html"));
        read_block_page(pages, block_page(9951, 60), dl);
        // Sixty draws are offered, but only 9951..10000 are stored.
        QCOMPARE(read_draws(dl).size(), 50);
        QCOMPARE(read_draws(dl).last(), kMaxDownloadedDraw);
        // Instead of moving on, the page is counted as failed, since 10001 needs five digits in
        // the page name.
        QCOMPARE(pages.failed_pages, 3);
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/loto69951.html"));
    }

    void first_page_of_a_date()
    {
        // The two digits after "h" are the year minus 1988, followed by the two-digit month: 2009
        // gives 21, 2026 gives 38 and 2000 gives 12.
        QCOMPARE(first_pages(2009, 5).page_path, QStringLiteral("miniloto/lt6-h2105.html"));
        QCOMPARE(first_pages(2026, 12).page_path, QStringLiteral("miniloto/lt6-h3812.html"));
        QCOMPARE(first_pages(2000, 1).page_path, QStringLiteral("miniloto/lt6-h1201.html"));
    }

    // January is followed by December of the year before; the second failed page ends the walk.
    void monthly_walk()
    {
        DownloadedDraws dl;
        UpdatePages pages = first_pages(2009, 2);
        QStringList paths{pages.page_path};
        QList<int> bars;
        const QString ok = month_page({});
        const QString missing = QStringLiteral("HTTP/1.1 404 Not Found\r\n\r\n");
        // Fifteen responses, with a 404 third and last. The first 404 still moves the walk back
        // one month.
        for (const QString& response : {ok, ok, missing, ok, ok, ok, ok, ok, ok, ok, ok, ok, ok, ok, missing}) {
            read_month_page(pages, response, dl);
            paths << pages.page_path;
            bars << pages.month_progress;
        }
        QCOMPARE(paths.mid(0, 5),
                 (QStringList{QStringLiteral("miniloto/lt6-h2102.html"), QStringLiteral("miniloto/lt6-h2101.html"),
                              QStringLiteral("miniloto/lt6-h2012.html"), QStringLiteral("miniloto/lt6-h2011.html"),
                              QStringLiteral("miniloto/lt6-h2010.html")}));
        // The second failure switches the walk to the block pages, starting at draw 1.
        QCOMPARE(paths.last(), QStringLiteral("miniloto/loto60001.html"));
        QCOMPARE(pages.failed_pages, 2);
        // month_progress rises by one per monthly page answered and stays at 12 from the twelfth
        // page on.
        QCOMPARE(bars, (QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 12, 12, 12}));
    }

    // An unreadable monthly page is asked for again, and counts as failed after the last attempt.
    void unreadable_month_page_is_retried_data()
    {
        QTest::addColumn<QString>("page");
        // Both rows make the month unreadable or cut: a space inside the draw number, or an entry
        // of only 6 cells.
        QTest::newRow("draw number not a number") << month_page({{QStringLiteral("1 2"), {1, 2, 3, 4, 5, 6}, 7}});
        QTest::newRow("cut inside a draw") << QString(
            kOk + kMonthHeading + month_entry({QStringLiteral("452"), {1, 2, 3, 4, 5, 6}, 7}, QStringLiteral("l"), 6));
    }
    void unreadable_month_page_is_retried()
    {
        QFETCH(QString, page);
        DownloadedDraws dl;
        UpdatePages pages = first_pages(2015, 9);
        // Each attempt but the last keeps the same page (2015 gives era year 27) and counts no
        // failure.
        for (int attempt = 1; attempt < kMonthReadAttempts; ++attempt) {
            read_month_page(pages, page, dl);
            QCOMPARE(pages.page_path, QStringLiteral("miniloto/lt6-h2709.html"));
            QCOMPARE(pages.failed_pages, 0);
        }
        read_month_page(pages, page, dl);
        QCOMPARE(pages.failed_pages, 1);
        // After the final attempt, the walk moves back to the previous month and counts one failed
        // page.
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/lt6-h2708.html"));
        QCOMPARE(pages.month_progress, kMonthReadAttempts);
        // The next page has its own attempts.
        read_month_page(pages, page, dl);
        // A single read of the next month does not move on, so its attempts start again from one.
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/lt6-h2708.html"));
        QCOMPARE(pages.failed_pages, 1);
    }

    // A server that answers every page ends the monthly walk where no month can be named.
    void monthly_walk_ends_at_era_year_zero()
    {
        DownloadedDraws dl;
        UpdatePages pages;
        pages.page_year = 0; // twelve years before 2000
        pages.page_month = 2;
        // From era year 0, February, the walk steps back to January, "h0001".
        read_month_page(pages, month_page({}), dl);
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/lt6-h0001.html"));
        read_month_page(pages, month_page({}), dl);
        // No month before "h0001" can be named, so failed_pages reaches 2 without any failed
        // response, and the walk passes to the block pages.
        QCOMPARE(pages.failed_pages, 2);
        QCOMPARE(pages.page_path, QStringLiteral("miniloto/loto60001.html"));
    }

    void merge_takes_only_complete_draws_read()
    {
        DrawHistory h;
        set_draw(h, 1, {1, 2, 3, 4, 5, 6}, 7);
        set_draw(h, 2, {11, 12, 13, 14, 15, 16}, 17);
        set_draw(h, 3, {21, 22, 23, 24, 25, 26}, 27);
        const DrawHistory before = h;

        DownloadedDraws dl;
        // The numbers are unsorted, yet the draw is complete. It is stored in the order given, as
        // the expected history shows.
        dl.numbers[1] = row({43, 8, 9, 10, 1, 2}, 3); // read in full: replaces draw 1
        dl.read.set(1);
        dl.numbers[2] = row({1, 2, 3, 4, 5, 6}, 7); // never read: draw 2 stays
        // The bonus repeats main number 6, so a read mark alone does not let a draw through.
        dl.numbers[3] = row({1, 2, 3, 4, 5, 6}, 6); // marked but not a draw: draw 3 stays
        dl.read.set(3);
        dl.numbers[5] = row({30, 31, 32, 33, 34, 35}, 36);
        dl.read.set(5);

        // The returned count is the draws written: 1 and 5. Draw 5 extends the history past its
        // three records.
        QCOMPARE(merge_downloaded_draws(dl, h), 2);
        DrawHistory expected = before;
        set_draw(expected, 1, {43, 8, 9, 10, 1, 2}, 3);
        set_draw(expected, 5, {30, 31, 32, 33, 34, 35}, 36);
        // Comparing the encoded files checks every record, including those the merge must not
        // touch.
        QCOMPARE(encode_draw_file(h), encode_draw_file(expected));
        // Every read draw fits within record 999, so no room is asked for.
        QCOMPARE(room_needed(dl, h).count, 0);
    }

    // Each draw read goes to record draw - first_draw + 1; draws before the start are left out,
    // draws past record 999 are left out and named, with the room that would take them.
    void merge_maps_real_draws_to_records_data()
    {
        QTest::addColumn<int>("first_draw");
        QTest::addColumn<QList<int>>("read"); // draws read in full
        QTest::addColumn<QList<int>>("written"); // the draws that reach a record
        // In past_end, drop is the excess beyond record 999 rounded up to a whole hundred. From
        // draw 1200, draw 2350 falls in record 1151, which is 152 over, so the drop is 200.
        QTest::addColumn<QList<int>>("past_end"); // count, first, last, drop
        QTest::newRow("from draw 1") << 1 << QList<int>{1, 2, 500, 999} << QList<int>{1, 2, 500, 999}
                                     << QList<int>{0, 0, 0, 0};
        QTest::newRow("from draw 1, past 999")
            << 1 << QList<int>{998, 999, 1000, 1050} << QList<int>{998, 999} << QList<int>{2, 1000, 1050, 100};
        QTest::newRow("from draw 1, every real draw")
            << 1 << QList<int>{1, 999, 1000, 2099} << QList<int>{1, 999} << QList<int>{2, 1000, 2099, 1100};
        QTest::newRow("from draw 1200") << 1200 << QList<int>{1, 1199, 1200, 1201, 2000, 2198}
                                        << QList<int>{1200, 1201, 2000, 2198} << QList<int>{0, 0, 0, 0};
        QTest::newRow("from draw 1200, one past record 999")
            << 1200 << QList<int>{1200, 2198, 2199} << QList<int>{1200, 2198} << QList<int>{1, 2199, 2199, 100};
        QTest::newRow("from draw 1200, 152 past record 999")
            << 1200 << QList<int>{1100, 2100, 2200, 2350} << QList<int>{2100} << QList<int>{2, 2200, 2350, 200};
        // Draw 10000 from start 9500 lands in record 501, well inside the file. Draw 9499 lies
        // before the start.
        QTest::newRow("from draw 9500, up to the last draw kept")
            << 9500 << QList<int>{9499, 9500, kMaxDownloadedDraw} << QList<int>{9500, kMaxDownloadedDraw}
            << QList<int>{0, 0, 0, 0};
    }
    void merge_maps_real_draws_to_records()
    {
        QFETCH(int, first_draw);
        QFETCH(QList<int>, read);
        QFETCH(QList<int>, written);
        QFETCH(QList<int>, past_end);
        DownloadedDraws dl;
        for (int d : read) {
            dl.numbers[d] = row(main_of(d), bonus_of(d));
            dl.read.set(d);
        }
        // The history holds its own numbers in records 1..3 and 997..999.
        DrawHistory h;
        h.first_draw = first_draw;
        // Records 1..3 and 997..999 hold filler, so the comparison shows both which records were
        // overwritten and which were left alone.
        for (int r : {1, 2, 3, 997, 998, 999})
            set_draw(h, r, {1, 2, 3, 4, 5, 6}, 7);

        DrawHistory merged = h;
        QCOMPARE(merge_downloaded_draws(dl, merged), int(written.size()));
        DrawHistory expected = h;
        // For example, from start 1200, draw 2198 goes to record 2198 - 1200 + 1 = 999, the last
        // record.
        for (int d : written)
            set_draw(expected, d - first_draw + 1, main_of(d), bonus_of(d));
        QCOMPARE(encode_draw_file(merged), encode_draw_file(expected));

        // The room is measured on the history before the merge. The merge never shifts records, so
        // the answer is the same.
        const RoomNeeded room = room_needed(dl, h);
        QCOMPARE((QList<int>{room.count, room.first, room.last, room.drop}), past_end);
        QCOMPARE(room.first_draw, first_draw);
        if (room.drop == 0)
            return;
        // With the room made, every draw read past the start fits, each in its record.
        QVERIFY(make_room(merged, room.drop));
        // make_room moves the start on by the drop, so each draw's record shrinks by `drop`.
        QCOMPARE(merged.first_draw, first_draw + room.drop);
        merge_downloaded_draws(dl, merged);
        QCOMPARE(room_needed(dl, merged).count, 0);
        for (int d : read) {
            // record_of gives less than 1 for draws before the start. Those stay out of the file.
            const int r = merged.record_of(d);
            if (r < 1)
                continue;
            QVERIFY(r <= kMaxDraws);
            // The bonus column of the record holds the bonus itself, which identifies which draw
            // landed there.
            QCOMPARE(merged.draw_flags[r][kBonusColumn], uint8_t(bonus_of(d)));
        }
        // The last draw lands within the final kRoomStep records, so the drop is no larger than
        // needed.
        QVERIFY(merged.record_of(room.last) > kMaxDraws - kRoomStep);
    }

    void make_room_of_any_size()
    {
        DrawHistory h = DrawHistory{};
        h.first_draw = 1101;
        // Every one of the 999 records is filled, starting at draw 1101.
        for (int r = 1; r <= kMaxDraws; ++r)
            set_draw(h, r, main_of(r), bonus_of(r));
        DrawHistory shifted = h;
        QVERIFY(make_room(shifted, 100));
        QCOMPARE(shifted.first_draw, 1201);
        // Dropping 100 of 999 records leaves 899. Record 1 now holds what record 101 held, and
        // record 900 onward is empty.
        QCOMPARE(shifted.draw_count, int16_t(899));
        QCOMPARE(shifted.draw_flags[1], h.draw_flags[101]);
        QCOMPARE(shifted.draw_flags[900][kBonusColumn], uint8_t(0));

        // More than a whole history: nothing is left, and the start moves on by the whole count.
        shifted = h;
        QVERIFY(make_room(shifted, 1100));
        // Dropping 1100 from 999 records empties the history, yet the start moves by the full
        // 1100: 1101 + 1100 = 2201.
        QCOMPARE(shifted.first_draw, 2201);
        QCOMPARE(shifted.draw_count, int16_t(0));
        // Only the leading kMaxDraws * kRecordSize bytes of the shifted file are compared against
        // the whole empty encoding.
        QCOMPARE(encode_draw_file(shifted).left(kMaxDraws * kRecordSize), encode_draw_file(DrawHistory{}));

        // Refused, with nothing changed.
        shifted = h;
        // A drop of 0 is refused.
        QVERIFY(!make_room(shifted, 0));
        h.first_draw = kMaxFirstDraw - 99;
        shifted = h;
        // A start of kMaxFirstDraw - 99 plus 100 would reach kMaxFirstDraw + 1, one past the
        // allowed start, so this drop is refused.
        QVERIFY(!make_room(shifted, 100));
        // A refused drop leaves the history exactly as it was.
        QCOMPARE(encode_draw_file(shifted), encode_draw_file(h));
    }
};

// The readers need no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(PageReadersTest)
#include "test_page_readers.moc"
