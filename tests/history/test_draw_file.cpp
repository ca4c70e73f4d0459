// The draw data file: loading, its damage rules, saving and the derived number lists.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "history/draw_file.h"
#include "support/fixtures.h"

using namespace nemu;
using nemu::testing::history_of;
using nemu::testing::real_history;

namespace {

// An empty record, 48 bytes: 43 '0' flags, a space, bonus "00", then CR LF. Every record in the
// file has this layout, so record r starts at byte (r - 1) * 48 and its bonus digits sit at
// offsets 44 and 45.
QByteArray empty_record()
{
    return QByteArray(43, '0') + " 00\r\n";
}

// Main numbers must be 1 to 43, since number n sets flag n - 1. For example, {1..6} with bonus 7
// gives six '1's, 37 '0's, then " 07\r\n".
QByteArray record_of(const std::array<int, 6>& main, int bonus)
{
    QByteArray flags(43, '0');
    for (int n : main)
        flags[n - 1] = '1';
    return flags + ' ' + QByteArray::number(bonus).rightJustified(2, '0') + "\r\n";
}

// A file of 999 records: the given ones first, then empty records.
QByteArray file_of(const QList<QByteArray>& records)
{
    QByteArray out;
    for (const QByteArray& r : records)
        out += r;
    // Pads with empty records up to kMaxDraws, giving the 999-record size a whole file has.
    for (qsizetype i = records.size(); i < kMaxDraws; ++i)
        out += empty_record();
    return out;
}

bool write(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    // True only when the file opened and every byte was written.
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

} // namespace

class DrawFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void damaged_files_data();
    void damaged_files();
    void draw_count_rules_data();
    void draw_count_rules();
    void load_waits_only_on_success();
    void save_then_load_round_trip();
    void first_draw_line_data();
    void first_draw_line();
    void first_draw_round_trip();
    void failed_save_keeps_previous_file();
    void rebuild_numbers();
    void odd_flag_counts_stay_in_table();

private:
    // One temporary folder shared by the tests; each test writes its own file name inside it.
    QTemporaryDir dir_;
};

void DrawFileTest::damaged_files_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("loaded_draws"); // records before the damaged one that reach draw_flags
    QTest::addColumn<bool>("damaged_flags_loaded");

    const QByteArray d1 = record_of({1, 2, 3, 4, 5, 6}, 7);
    const QByteArray d2 = record_of({8, 9, 10, 11, 12, 13}, 14);
    const QByteArray good = file_of({d1, d2});

    QByteArray two_in_flags = file_of({d1, d2, record_of({1, 2, 3, 4, 5, 6}, 9)});
    // Record 3 starts at 96, and +5 is number 6's flag. A '2' there damages record 3, so only
    // records 1 and 2 load.
    two_in_flags[2 * 48 + 5] = '2';
    QTest::newRow("flag 2 in record 3") << two_in_flags << 2 << false;

    QByteArray below_zero = good;
    // Offset 58 is record 2's flag for number 11. '/' is the byte just below '0'.
    below_zero[48 + 10] = '/';
    QTest::newRow("flag below '0' in record 2") << below_zero << 1 << false;

    QByteArray bad_bonus = file_of({d1, d2, record_of({20, 21, 22, 23, 24, 25}, 9)});
    // Offset 141 is record 3's second bonus digit. The row expects record 3's flags stored but its
    // bonus not.
    bad_bonus[2 * 48 + 45] = '\\'; // 0x5C, just above the accepted range
    QTest::newRow("bonus byte 0x5C in record 3, flags stored") << bad_bonus << 2 << true;

    QByteArray big_bonus = file_of({d1, record_of({20, 21, 22, 23, 24, 25}, 9)});
    // Both digits of record 2's bonus set to '4'. The flags are still stored, like the 0x5C case.
    big_bonus[48 + 44] = '4';
    big_bonus[48 + 45] = '4'; // bonus 44: no number
    QTest::newRow("bonus 44 in record 2") << big_bonus << 1 << true;

    QByteArray bracket_bonus = file_of({d1, record_of({20, 21, 22, 23, 24, 25}, 9)});
    // Both bonus digits of record 2 are '['. The flags are expected stored and the bonus column
    // left as it was.
    bracket_bonus[48 + 44] = '[';
    bracket_bonus[48 + 45] = '[';
    QTest::newRow("bonus [[ (307) in record 2") << bracket_bonus << 1 << true;

    // Dropping the last 48 bytes leaves 998 whole records, so record 999 is the damaged one and
    // keeps its old flags.
    QTest::newRow("short file") << good.left(good.size() - 48) << kMaxDraws - 1 << false;
    // All 999 records load, so the damaged index is 1000 and the per-record checks below are
    // skipped.
    QTest::newRow("last line end missing") << good.left(good.size() - 2) << kMaxDraws << false;
    QTest::newRow("empty file") << QByteArray() << 0 << false;

    QByteArray lf_only;
    for (int i = 0; i < kMaxDraws; ++i)
        lf_only += QByteArray(43, '0') + " 00\n";
    // Each LF-only record is 47 bytes. The 999 extra LFs bring the total to 999 * 48, the size of
    // a whole file, so only the line ends are wrong. Record 1's flags are expected stored and
    // record 2 onward kept.
    lf_only += QByteArray(kMaxDraws, '\n');
    QTest::newRow("LF line ends") << lf_only << 1 << false;
}

void DrawFileTest::damaged_files()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, loaded_draws);
    QFETCH(bool, damaged_flags_loaded);

    const QString path = dir_.filePath(QStringLiteral("damaged.dat"));
    QVERIFY(write(path, bytes));

    // Start from a history whose every record differs from the file, to see what was replaced.
    DrawHistory h = real_history(999);
    const DrawHistory before = h;
    int waited = 0;
    QCOMPARE(load_draw_file(h, path, [&](int ms) { waited += ms; }), LoadResult::Damaged);
    // The wait callback is never called on a damaged load.
    QCOMPARE(waited, 0);
    // A damaged load leaves draw_count as it was.
    QCOMPARE(h.draw_count, before.draw_count);

    for (int d = 1; d <= loaded_draws; ++d)
        for (int c = 1; c <= 43; ++c)
            QCOMPARE(h.draw_flags[d][c], uint8_t(bytes[(d - 1) * 48 + c - 1] - '0'));
    const int damaged = loaded_draws + 1;
    if (damaged <= kMaxDraws) {
        for (int c = 1; c <= 43; ++c) {
            const uint8_t expected =
                damaged_flags_loaded ? uint8_t(bytes[(damaged - 1) * 48 + c - 1] - '0') : before.draw_flags[damaged][c];
            QCOMPARE(h.draw_flags[damaged][c], expected);
        }
        // The damaged record's bonus column is never replaced, even when its flags were stored.
        QCOMPARE(h.draw_flags[damaged][kBonusColumn], before.draw_flags[damaged][kBonusColumn]);
        for (int d = damaged + 1; d <= kMaxDraws; ++d)
            QCOMPARE(h.draw_flags[d], before.draw_flags[d]);
    }
}

void DrawFileTest::draw_count_rules_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("draw_count");

    // draw_count is the run of filled records starting at record 1. It stops at the first empty
    // record.
    const QByteArray d = record_of({1, 2, 3, 4, 5, 6}, 43);
    QTest::newRow("no draws") << file_of({}) << 0;
    QTest::newRow("three draws") << file_of({d, d, d}) << 3;
    // Record 4 is filled, but the empty record 3 ends the count at 2.
    QTest::newRow("gap after draw 2, draw 4 filled") << file_of({d, d, empty_record(), d}) << 2;
    QList<QByteArray> all;
    for (int i = 0; i < kMaxDraws; ++i)
        all << d;
    QTest::newRow("all 999 filled") << file_of(all) << 999;
    // Bytes after record 999 that are not a FIRST_DRAW line are ignored.
    QTest::newRow("bytes after record 999 ignored") << file_of({d}) + "garbage" << 1;
}

void DrawFileTest::draw_count_rules()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, draw_count);
    const QString path = dir_.filePath(QStringLiteral("count.dat"));
    QVERIFY(write(path, bytes));
    DrawHistory h;
    QCOMPARE(load_draw_file(h, path), LoadResult::Loaded);
    QCOMPARE(int(h.draw_count), draw_count);
    // Record 1 of each file carries bonus 43 unless the file has no draws, where record 1 is empty
    // with bonus 00.
    QCOMPARE(int(h.draw_flags[1][kBonusColumn]), draw_count > 0 ? 43 : 0);
    rebuild_draw_numbers(h);
    // After the rebuild, every record past draw_count reads -1 in slot 1.
    for (int d = draw_count + 1; d <= kMaxDraws; ++d)
        QCOMPARE(h.draw_numbers[d][1], int16_t(-1));
}

void DrawFileTest::load_waits_only_on_success()
{
    const QString path = dir_.filePath(QStringLiteral("wait.dat"));
    QVERIFY(write(path, file_of({})));
    DrawHistory h;
    QList<int> waits;
    QCOMPARE(load_draw_file(h, path, [&](int ms) { waits << ms; }), LoadResult::Loaded);
    // A successful load calls the wait callback once, with 1500 ms.
    QCOMPARE(waits, QList<int>{1500});
    // A missing file counts as Damaged and adds no wait.
    QCOMPARE(load_draw_file(h, dir_.filePath(QStringLiteral("missing.dat")), [&](int ms) { waits << ms; }),
             LoadResult::Damaged);
    QCOMPARE(waits.size(), 1);
}

void DrawFileTest::save_then_load_round_trip()
{
    const DrawHistory original = real_history(900);
    const QString path = dir_.filePath(QStringLiteral("round.dat"));
    QVERIFY(save_draw_file(original, path));

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Saving always writes all 999 records of 48 bytes, even for a 900-draw history.
    QCOMPARE(bytes.size(), qsizetype(999 * 48));
    QCOMPARE(bytes.left(48), QByteArray("0100000101001000000000000010010000000000000 39\r\n"));
    // Offset 900 * 48 is record 901, the first one past the history, written empty.
    QCOMPARE(bytes.mid(900 * 48, 48), empty_record());

    // The file shipped with the program is exactly this history.
    QFile shipped(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6.dat"));
    QVERIFY(shipped.open(QIODevice::ReadOnly));
    QCOMPARE(shipped.readAll(), bytes);

    DrawHistory loaded;
    QCOMPARE(load_draw_file(loaded, path), LoadResult::Loaded);
    QCOMPARE(loaded.draw_flags, original.draw_flags);
    // draw_count comes back as 900, the filled run, not the 999 records in the file.
    QCOMPARE(loaded.draw_count, int16_t(900));
}

// The line after record 999 that names the real number of record 1.
void DrawFileTest::first_draw_line_data()
{
    QTest::addColumn<QByteArray>("after");
    // A valid line is FIRST_DRAW, one space, a number from 1 to 1000000 with no sign or leading
    // zero, then CR LF and nothing more. The "largest" row shows kMaxFirstDraw is that upper
    // limit.
    QTest::addColumn<int>("first_draw"); // 0: the file is damaged
    QTest::newRow("nothing: draw 1") << QByteArray() << 1;
    QTest::newRow("other bytes: ignored, draw 1") << QByteArray("\x1a") << 1;
    QTest::newRow("1200") << QByteArray("FIRST_DRAW 1200\r\n") << 1200;
    QTest::newRow("largest") << QByteArray("FIRST_DRAW 1000000\r\n") << kMaxFirstDraw;
    QTest::newRow("no line end") << QByteArray("FIRST_DRAW 1200") << 0;
    QTest::newRow("LF only") << QByteArray("FIRST_DRAW 1200\n") << 0;
    QTest::newRow("no number") << QByteArray("FIRST_DRAW \r\n") << 0;
    QTest::newRow("no space") << QByteArray("FIRST_DRAW1200\r\n") << 0;
    QTest::newRow("two spaces") << QByteArray("FIRST_DRAW  1200\r\n") << 0;
    QTest::newRow("zero") << QByteArray("FIRST_DRAW 0\r\n") << 0;
    QTest::newRow("leading zero") << QByteArray("FIRST_DRAW 01200\r\n") << 0;
    QTest::newRow("sign") << QByteArray("FIRST_DRAW -5\r\n") << 0;
    QTest::newRow("letters") << QByteArray("FIRST_DRAW 12a0\r\n") << 0;
    QTest::newRow("too large") << QByteArray("FIRST_DRAW 1000001\r\n") << 0;
    QTest::newRow("more after the line") << QByteArray("FIRST_DRAW 1200\r\nx") << 0;
}

void DrawFileTest::first_draw_line()
{
    QFETCH(QByteArray, after);
    QFETCH(int, first_draw);
    const QString path = dir_.filePath(QStringLiteral("first.dat"));
    QVERIFY(write(path, file_of({record_of({1, 2, 3, 4, 5, 6}, 7)}) + after));
    DrawHistory h;
    // Preset to 77 so a damaged load can be seen to leave first_draw untouched.
    h.first_draw = 77;
    const LoadResult result = load_draw_file(h, path);
    if (first_draw == 0) {
        QCOMPARE(result, LoadResult::Damaged);
        QCOMPARE(h.first_draw, 77); // as it was, like draw_count
        // On damage, draw_count keeps the fresh history's value of 0 even though record 1 is
        // filled.
        QCOMPARE(h.draw_count, int16_t(0));
    } else {
        QCOMPARE(result, LoadResult::Loaded);
        QCOMPARE(h.first_draw, first_draw);
        QCOMPARE(h.draw_count, int16_t(1));
    }
}

void DrawFileTest::first_draw_round_trip()
{
    DrawHistory h = real_history(900);
    const QByteArray from_draw_1 = encode_draw_file(h);
    // With first_draw 1, no FIRST_DRAW line is written.
    QCOMPARE(from_draw_1.size(), qsizetype(999 * 48)); // files of draw 1 stay as they always were

    h.first_draw = 1200;
    const QByteArray bytes = encode_draw_file(h);
    QCOMPARE(bytes, from_draw_1 + "FIRST_DRAW 1200\r\n");
    const QString path = dir_.filePath(QStringLiteral("from1200.dat"));
    QVERIFY(save_draw_file(h, path));
    DrawHistory loaded;
    QCOMPARE(load_draw_file(loaded, path), LoadResult::Loaded);
    QCOMPARE(loaded.first_draw, 1200);
    QCOMPARE(loaded.draw_flags, h.draw_flags);
    // Real draw numbers are first_draw + record - 1, so record 900 is draw 2099. record_of
    // reverses this: 2100 - 1200 + 1 gives 901.
    QCOMPARE(loaded.real_draw(900), 2099);
    QCOMPARE(loaded.record_of(2100), 901);
}

void DrawFileTest::failed_save_keeps_previous_file()
{
    // A folder of its own, so the file count at the end sees only this test's files.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("loto6.dat"));
    const DrawHistory old_history = real_history(10);
    QVERIFY(save_draw_file(old_history, path));

    // The new file cannot be created: its folder is a regular file.
    QVERIFY(write(dir.filePath(QStringLiteral("not_a_dir")), "x"));
    QVERIFY(!save_draw_file(real_history(20), dir.filePath(QStringLiteral("not_a_dir/loto6.dat"))));
    // The file itself is a directory: nothing can replace it.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("dir.dat")));
    // QDir::Files does not count dir.dat, so the expected two files are loto6.dat and not_a_dir.
    QVERIFY(!save_draw_file(real_history(20), dir.filePath(QStringLiteral("dir.dat"))));

    DrawHistory h;
    QCOMPARE(load_draw_file(h, path), LoadResult::Loaded);
    // Both failed saves left the earlier file as it was.
    QCOMPARE(h.draw_flags, old_history.draw_flags);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::NoDotAndDotDot).size(), 2); // no temporary left
}

void DrawFileTest::rebuild_numbers()
{
    // history_of fills the numbers. Slot 0 is 0, slots 1 to 6 hold the main numbers sorted
    // ascending, and slot 7 holds the bonus, so {43, 7, 1, 20, 9, 33} comes back as 1, 7, 9, 20,
    // 33, 43.
    DrawHistory h = history_of({{{43, 7, 1, 20, 9, 33}, 12}, {{2, 3, 4, 5, 6, 8}, 1}});
    QCOMPARE(h.draw_count, int16_t(2));
    QCOMPARE(h.draw_numbers[1], (std::array<int16_t, 8>{0, 1, 7, 9, 20, 33, 43, 12}));
    QCOMPARE(h.draw_numbers[2], (std::array<int16_t, 8>{0, 2, 3, 4, 5, 6, 8, 1}));
    for (int d = 3; d <= kMaxDraws; ++d)
        QCOMPARE(h.draw_numbers[d][7], int16_t(-1));
}

void DrawFileTest::odd_flag_counts_stay_in_table()
{
    // Damaged records with seven and with four flags: the lists never run past slot 6,
    // and missing numbers read as not entered.
    DrawHistory h;
    for (int n : {1, 2, 3, 4, 5, 6, 7})
        h.draw_flags[1][n] = 1;
    h.draw_flags[1][kBonusColumn] = 9;
    for (int n : {10, 11, 12, 13})
        h.draw_flags[2][n] = 1;
    h.draw_flags[2][kBonusColumn] = 20;
    // The table was set by hand, so draw_count has to be found before the numbers can be rebuilt.
    h.draw_count = find_draw_count(h);
    rebuild_draw_numbers(h);
    QCOMPARE(h.draw_numbers[1], (std::array<int16_t, 8>{0, 1, 2, 3, 4, 5, 6, 9}));
    // The seventh flag, number 7, is dropped. Four flags leave slots 5 and 6 at -1, while the
    // bonus still lands in slot 7.
    QCOMPARE(h.draw_numbers[2], (std::array<int16_t, 8>{0, 10, 11, 12, 13, -1, -1, 20}));
}

// The tests need no application object.
QTEST_APPLESS_MAIN(DrawFileTest)
#include "test_draw_file.moc"
