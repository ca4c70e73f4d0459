// The draw history tables: real draw numbers of the records and making room at the end.

#include <QtTest>

#include "engine/draw_history.h"
#include "support/fixtures.h"

using namespace nemu;
using nemu::testing::real_history;

class DrawHistoryTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dropping_the_oldest_draws_data();
    void dropping_the_oldest_draws();
    void refused_drops_change_nothing();
};

void DrawHistoryTest::dropping_the_oldest_draws_data()
{
    QTest::addColumn<int>("draws");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("k");
    QTest::newRow("full history, 100") << 999 << 1 << 100;
    QTest::newRow("from 1200, 100") << 900 << 1200 << 100;
    // 50 draws entered but 100 dropped: the count stops at 0 while first_draw still moves by the
    // full 100, to 101.
    QTest::newRow("more than are entered") << 50 << 1 << 100;
    QTest::newRow("all 999") << 999 << 1 << 999;
    QTest::newRow("one") << 30 << 5 << 1;
}

void DrawHistoryTest::dropping_the_oldest_draws()
{
    QFETCH(int, draws);
    QFETCH(int, first);
    QFETCH(int, k);
    DrawHistory h = real_history(draws);
    h.first_draw = first;
    const DrawHistory before = h;
    QVERIFY(drop_oldest_draws(h, k));

    // first_draw moves by k: from 1200, dropping 100 gives 1300.
    QCOMPARE(h.first_draw, first + k);
    QCOMPARE(int(h.draw_count), std::max(0, draws - k));
    // Each remaining draw keeps its real number and its numbers.
    for (int r = 1; r <= kMaxDraws; ++r) {
        // The old record that held the same real draw number; a value above kMaxDraws means the
        // slot was freed at the end and must be all zero.
        const int old_record = before.record_of(h.real_draw(r));
        if (old_record <= kMaxDraws)
            QCOMPARE(h.draw_flags[r], before.draw_flags[old_record]);
        else
            QCOMPARE(h.draw_flags[r], (std::array<uint8_t, 45>{}));
    }
    // The number lists follow.
    for (int r = 1; r <= h.draw_count; ++r)
        QCOMPARE(h.draw_numbers[r], before.draw_numbers[r + k]);
    // Slots freed at the end carry -1 as their first number.
    for (int r = h.draw_count + 1; r <= kMaxDraws; ++r)
        QCOMPARE(h.draw_numbers[r][1], int16_t(-1));
}

void DrawHistoryTest::refused_drops_change_nothing()
{
    DrawHistory h = real_history(300);
    const DrawHistory before = h;
    // Zero, negative and oversized counts are refused.
    for (int k : {0, -1, 1000})
        QVERIFY(!drop_oldest_draws(h, k));
    h.first_draw = kMaxFirstDraw - 10;
    // kMaxFirstDraw - 10 + 11 would put first_draw one past kMaxFirstDraw, so this drop is refused
    // too.
    QVERIFY(!drop_oldest_draws(h, 11));
    // Refused calls leave the flags and the count as they were.
    QVERIFY(h.draw_flags == before.draw_flags);
    QCOMPARE(h.draw_count, before.draw_count);
}

QTEST_MAIN(DrawHistoryTest)
#include "test_draw_history.moc"
