#include <QtTest>

#include <random>
#include <type_traits>

#include "engine/engine.h"
#include "support/fixtures.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

// FNV-1a over the bytes of a value, least significant first, so that the sum does not depend
// on the machine's byte order.
class Checksum {
public:
    void add(int64_t v, int bytes)
    {
        for (int i = 0; i < bytes; ++i) {
            hash_ ^= (static_cast<uint64_t>(v) >> (8 * i)) & 0xFF;
            hash_ *= 0x100000001B3ull;
        }
    }
    template <class T, size_t N>
    void add(const std::array<T, N>& values)
    {
        for (const T& v : values) {
            if constexpr (std::is_arithmetic_v<T>)
                add(static_cast<int64_t>(v), sizeof(T));
            else
                add(v);
        }
    }
    uint64_t value() const { return hash_; }

private:
    uint64_t hash_ = 0xCBF29CE484222325ull;
};

// Damaged records as the data file admits them: any number of flags (some of them 2), bonus
// values above 43 or equal to a main number, and 0.
DrawHistory damaged_history()
{
    std::mt19937 random(1);
    DrawHistory h;
    for (int d = 1; d <= kMaxDraws; ++d) {
        const unsigned mains = random() % 11;
        for (unsigned i = 0; i < mains; ++i)
            h.draw_flags[d][1 + random() % 43] = 1;
        const unsigned kind = random() % 10;
        h.draw_flags[d][kBonusColumn] = static_cast<uint8_t>(kind < 6   ? 1 + random() % 43
                                                             : kind < 8 ? 44 + random() % 200
                                                                        : 0);
        if (kind == 9)
            h.draw_flags[d][1 + random() % 43] = 2;
    }
    h.draw_count = kMaxDraws;
    return h;
}

// The same draw 999 times: every pair in every draw, counts far beyond a byte.
DrawHistory repeated_history()
{
    DrawHistory h;
    for (int d = 1; d <= kMaxDraws; ++d)
        set_draw(h, d, {1, 2, 3, 4, 5, 6}, 7);
    h.draw_count = find_draw_count(h);
    rebuild_draw_numbers(h);
    return h;
}

// Every table that the two-dimensional, W and branch prediction analyses and the affinity matrix
// write, and their scores at two levels, after one call of each on fresh tables.
uint64_t tables_sum(const DrawHistory& h)
{
    auto t = make_engine_tables();
    for (int i = 0; i < 5; ++i)
        for (int s = 0; s < 7; ++s) {
            const int d = h.draw_count - i;
            const int n = d >= 1 ? h.draw_numbers[d][s + 1] : 0;
            t->recent_draws[i][s] = static_cast<int16_t>(n >= 1 && n <= kNumbers ? n : 1 + (7 * i + s) % 43);
        }
    SilentProgress quiet;
    Checksum sum;
    run_2d_analysis(*t, h, 2, quiet);
    sum.add(t->score_2d);
    run_2d_analysis(*t, h, 5, quiet);
    sum.add(t->score_2d);
    run_2dw_analysis(*t, h, 3, quiet);
    sum.add(t->score_2dw);
    run_2dw_analysis(*t, h, 5, quiet);
    sum.add(t->score_2dw);
    run_branch_analysis(*t, h, quiet);
    sum.add(t->score_branch);
    build_affinity(*t, h);

    sum.add(t->follow_counts);
    sum.add(t->transition_permille);
    sum.add(t->pair_follow_counts);
    sum.add(t->pair_follow_permille);
    sum.add(t->sorted_draws);
    sum.add(t->step_change_1);
    sum.add(t->step_count_1);
    sum.add(t->step_change_2);
    sum.add(t->step_count_2);
    sum.add(t->pair_counts);
    sum.add(t->affinity);
    return sum.value();
}

} // namespace

// The counting analyses and the affinity matrix pinned bit for bit: every count, share and score
// they leave. Their tests compare with reference counts on chosen histories; these sums hold
// whole tables of real and damaged histories, so that no change of how the counting is done can
// alter a single entry unnoticed.
class PinnedTablesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tables_are_pinned_data()
    {
        QTest::addColumn<int>("history");
        QTest::addColumn<quint64>("checksum");
        QTest::newRow("30 draws") << 30 << Q_UINT64_C(0xAF366FA4A62B54A0);
        QTest::newRow("999 draws") << 999 << Q_UINT64_C(0x6AD6613109E92733);
        QTest::newRow("damaged records") << -1 << Q_UINT64_C(0xCCFA665DC3550D99);
        QTest::newRow("one draw repeated") << -2 << Q_UINT64_C(0xBD95542A419CBFB7);
    }
    void tables_are_pinned()
    {
        QFETCH(int, history);
        QFETCH(quint64, checksum);
        const DrawHistory h = history == -1   ? damaged_history()
                              : history == -2 ? repeated_history()
                                              : real_history(history);
        QCOMPARE(tables_sum(h), checksum);
    }
};

QTEST_APPLESS_MAIN(PinnedTablesTest)
#include "test_pinned_tables.moc"
