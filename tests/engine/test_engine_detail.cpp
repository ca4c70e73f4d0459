#include <QtTest>

#include <algorithm>
#include <bit>
#include <memory>
#include <random>
#include <vector>

#include "engine/engine_detail.h"

using namespace nemu;

// The engine's arithmetic shortcuts give exactly what the plain computations give.
class EngineDetailTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every count and total the per-mille tables serve, against the double division.
    void per_mille_tables_match_the_division()
    {
        detail::PerMilleTables tables;
        for (int32_t total = 1; total <= detail::PerMilleTables::kLargestTotal; ++total) {
            // Grown in two steps, as rows with larger counts come along.
            tables.table(total, 7);
            const int32_t* table = tables.table(total, detail::PerMilleTables::kLargestCount);
            for (int32_t c = 0; c <= detail::PerMilleTables::kLargestCount; ++c)
                if (table[c] != detail::per_mille(c, total))
                    QFAIL(qPrintable(QString("%1 of %2: %3, expected %4")
                                         .arg(c)
                                         .arg(total)
                                         .arg(table[c])
                                         .arg(detail::per_mille(c, total))));
        }
    }

    void per_mille_row_matches_the_division_data()
    {
        QTest::addColumn<int>("largest");
        QTest::addColumn<bool>("shared");
        QTest::newRow("small counts, own table") << 20 << false;
        QTest::newRow("small counts, shared tables") << 20 << true;
        QTest::newRow("counts beyond the tables") << 2000 << true;
    }
    void per_mille_row_matches_the_division()
    {
        QFETCH(int, largest);
        QFETCH(bool, shared);
        std::mt19937 random(5);
        detail::PerMilleTables tables;
        for (int row = 0; row < 2000; ++row) {
            std::array<int32_t, 48> counts{};
            int32_t total = 0;
            for (int z = 1; z <= kNumbers; ++z) {
                counts[z] = static_cast<int32_t>(random() % (static_cast<unsigned>(largest) + 1));
                total += counts[z];
            }
            if (total == 0)
                continue;
            std::array<int32_t, 44> shares{};
            shares[0] = -7;
            detail::per_mille_row(counts, total, largest, shared ? &tables : nullptr, shares);
            QCOMPARE(shares[0], -7);
            for (int z = 1; z <= kNumbers; ++z)
                QCOMPARE(shares[z], detail::per_mille(counts[z], total));
        }
    }

    // Halves of a ten-thousandth in both directions, phase-like values, values around the limit
    // of the shortcut.
    void fixed_from_double_matches_fixed()
    {
        // 4.7e14 and -4.7e14 lie beyond the shortcut's range but inside the fixed-point range.
        std::vector<double> values{0.0,      -0.0,     0.00005, 0.00015, 0.00025, 1.23445, 1.23455, 6.2831854820251465,
                                   -0.00005, -1.23455, 4.5e14,  4.7e14,  -4.7e14};
        for (int64_t k = 0; k < 2000; ++k) {
            values.push_back((static_cast<double>(k) + 0.5) / 10000.0);
            values.push_back(static_cast<double>(static_cast<float>(k * 0.0031415927)));
        }
        std::mt19937_64 random(9);
        std::uniform_real_distribution<double> any(-10.0, 1000.0);
        for (int i = 0; i < 100000; ++i)
            values.push_back(any(random));
        for (const double v : values) {
            if (detail::fixed_from_double(v).raw != Fixed::from_double(v).raw)
                QFAIL(qPrintable(QString::number(v, 'g', 17)));
        }
    }

    // The masks against the history's own tests, on records with any flags and bonus values, and
    // on records whose flags are all 0 or 1 (every other record), as well-formed files hold them.
    void draw_numbers_match_the_flags()
    {
        std::mt19937 random(3);
        DrawHistory h;
        for (int d = 1; d <= 300; ++d) {
            for (int n = 0; n <= kNumbers; ++n)
                h.draw_flags[d][n] = static_cast<uint8_t>(d % 2 == 0          ? random() % 7 == 0
                                                          : random() % 4 == 0 ? random() % 3
                                                                              : (random() % 5 == 0 ? 255 : 0));
            h.draw_flags[d][kBonusColumn] = static_cast<uint8_t>(random() % 60);
        }
        h.draw_count = 300;
        const auto draws = detail::make_draw_numbers(h);
        QCOMPARE(int(draws.size()), 306);
        for (int d = 0; d < 306; ++d) {
            const detail::DrawNumbers& draw = draws[d];
            QCOMPARE(draw.bonus, (d >= 1 && h.bonus(d) <= kNumbers) ? h.bonus(d) : 0);
            for (int n = 0; n < 64; ++n) {
                const bool valid = n >= 1 && n <= kNumbers;
                QCOMPARE(bool((draw.main >> n) & 1u), valid && h.main_flag(d, n) == 1);
                QCOMPARE(draw.holds(n), valid && h.drawn(d, n));
            }
        }
        std::vector<int> listed;
        for (const int n : detail::bits_of(draws[1].drawn))
            listed.push_back(n);
        QVERIFY(std::is_sorted(listed.begin(), listed.end()));
        QCOMPARE(int(listed.size()), std::popcount(draws[1].drawn));
    }

    // What is kept for a history that grows by a draw, or slides by one (a backtest's next
    // target), or changes otherwise, equals what a fresh start makes of it: masks and lanes.
    void kept_draws_follow_a_growing_and_sliding_history()
    {
        std::mt19937 random(5);
        std::vector<std::array<uint8_t, kBonusColumn + 1>> records(1000);
        for (auto& r : records) {
            r.fill(0);
            for (int k = 0; k < 6; ++k)
                r[1 + random() % kNumbers] = 1;
            r[kBonusColumn] = static_cast<uint8_t>(1 + random() % kNumbers);
        }
        // Records first .. first + count - 1 as history records 1..count.
        const auto history = [&records](int first, int count) {
            auto h = std::make_unique<DrawHistory>();
            for (int r = 1; r <= count; ++r)
                h->draw_flags[r] = records[static_cast<size_t>(first + r - 1)];
            h->draw_count = static_cast<int16_t>(count);
            return h;
        };
        auto kept = std::make_unique<detail::KeptDraws>();
        struct Step {
            int first, count;
        };
        // Grows from 0 to 3, slides, changes, grows to 998, slides, shrinks, grows over what a longer
        // history left.
        const std::vector<Step> steps{{0, 0},   {0, 1},   {0, 2},   {0, 3},   {1, 3},    {2, 3},
                                      {50, 3},  {50, 4},  {5, 200}, {5, 201}, {6, 201},  {7, 201},
                                      {0, 998}, {1, 998}, {1, 997}, {2, 997}, {10, 100}, {10, 101}};
        for (const Step& step : steps) {
            const auto h = history(step.first, step.count);
            if (step.count % 2 == 0) // the lanes made before the step, or only after it
                detail::kept_follow_on_lanes(*kept, *h);
            const auto draws = detail::kept_draw_numbers(*kept, *h);
            const auto lanes = detail::kept_follow_on_lanes(*kept, *h);
            const auto fresh = detail::make_draw_numbers(*h);
            std::vector<detail::PackedLanes> fresh_lanes(fresh.size());
            detail::fill_follow_on_lanes(fresh, fresh_lanes.data());
            const QByteArray where = QByteArray::number(step.first) + "+" + QByteArray::number(step.count);
            QVERIFY2(draws.size() == fresh.size() && lanes.size() == fresh.size(), where);
            for (size_t d = 0; d < fresh.size(); ++d)
                QVERIFY2(draws[d].main == fresh[d].main && draws[d].bonus == fresh[d].bonus &&
                             draws[d].drawn == fresh[d].drawn && lanes[d] == fresh_lanes[d],
                         where + " draw " + QByteArray::number(static_cast<int>(d)));
        }
    }
};

QTEST_APPLESS_MAIN(EngineDetailTest)
#include "test_engine_detail.moc"
