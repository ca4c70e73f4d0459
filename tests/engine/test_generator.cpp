/*
 * Tests generate_combinations on tables that prepared_tables fills with a scrambled total ranking,
 * the affinity of 300 real draws and the bounds a and b. Each test reads the 120 results back
 * through combos_of. combinations_respect_bounds inverts the ranking into a rank per number and
 * uses best_companions, which rebuilds a number's 30 strongest partners from the affinity matrix,
 * to explain every combination. In mode 0 every other member must have rank at most b. Modes 1 and
 * 5 also require a rank below b and a place among the first number's best companions, and mode -1
 * must give what mode 1 gives. Two fresh table sets give the same first generation, while a
 * repeated call on the same tables moves on.
 */
#include <algorithm>
#include <set>

#include <QtTest>

#include "engine/engine.h"
#include "engine_support.h"
#include "support/fixtures.h"

using namespace nemu;
using namespace nemu::testing;

namespace {

using Combo = std::array<int, 6>;

// A scrambled total ranking (position p holds ranking[p - 1]) and the affinity of 300 draws.
std::unique_ptr<EngineTables> prepared_tables(int a, int b)
{
    auto t = make_engine_tables();
    std::vector<int> ranking(kNumbers);
    // Since 19 and 43 share no factor, p = 1..43 receive each of 1..43 once: p = 1 gives 20, p = 2
    // gives 39, p = 43 gives 1.
    for (int p = 1; p <= kNumbers; ++p)
        ranking[p - 1] = (p * 19) % 43 + 1;
    set_rank_row(*t, 5, ranking);
    build_affinity(*t, real_history(300));
    t->combo_bounds = {static_cast<int16_t>(a), static_cast<int16_t>(b)};
    return t;
}

std::vector<Combo> combos_of(const EngineTables& t)
{
    std::vector<Combo> out;
    for (int c = 1; c <= 120; ++c) {
        Combo combo;
        for (int s = 1; s <= 6; ++s)
            combo[s - 1] = t.generated_combos[c][s];
        out.push_back(combo);
    }
    return out;
}

// The 30 numbers with the highest affinity with f, the higher number first among equal values.
std::set<int> best_companions(const EngineTables& t, int f)
{
    std::vector<int> others;
    for (int x = 1; x <= kNumbers; ++x)
        if (x != f)
            others.push_back(x);
    // Equal affinities fall back to the higher number, so the order is total and the cut at 30 is
    // fixed.
    std::stable_sort(others.begin(), others.end(), [&](int x, int y) {
        if (t.affinity[f][x] != t.affinity[f][y])
            return t.affinity[f][x] > t.affinity[f][y];
        return x > y;
    });
    return {others.begin(), others.begin() + 30};
}

} // namespace

class GeneratorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void combinations_respect_bounds_data();
    void combinations_respect_bounds();
    void companion_list_is_sorted_by_affinity();
    void same_start_gives_same_first_generation();
    void negative_mode_is_affinity_mode();
};

void GeneratorTest::combinations_respect_bounds_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");

    QTest::newRow("normal A7 B29") << 0 << 7 << 29;
    QTest::newRow("normal A15 B37") << 0 << 15 << 37;
    QTest::newRow("normal A11 B33") << 0 << 11 << 33;
    QTest::newRow("affinity A7 B29") << 1 << 7 << 29;
    QTest::newRow("affinity A15 B37") << 1 << 15 << 37;
    QTest::newRow("affinity A11 B33 mode 5") << 5 << 11 << 33;
}

void GeneratorTest::combinations_respect_bounds()
{
    QFETCH(int, mode);
    QFETCH(int, a);
    QFETCH(int, b);

    auto t = prepared_tables(a, b);
    generate_combinations(*t, static_cast<int16_t>(mode));

    // Inverts the ranking row: rank[n] is the position p at which rank_table[5][2] holds n.
    std::array<int, 44> rank{};
    for (int p = 1; p <= kNumbers; ++p)
        rank[t->rank_table[5][2][p]] = p;

    const std::vector<Combo> combos = combos_of(*t);
    // Building a set drops duplicates, so a size of 120 means all combinations differ.
    QCOMPARE(std::set<Combo>(combos.begin(), combos.end()).size(), size_t(120));
    for (const Combo& c : combos) {
        for (int s = 0; s < 6; ++s) {
            QVERIFY(c[s] >= 1 && c[s] <= kNumbers);
            if (s > 0)
                QVERIFY(c[s - 1] < c[s]);
        }
        // Some number of the first-number pool is the combination's first number, and the
        // others satisfy the mode's bound with respect to it.
        bool explained = false;
        // Sorting hides which member was picked first, so every member within rank a is tried as
        // the first number.
        for (int f : c) {
            if (rank[f] > a)
                continue;
            bool ok = true;
            // The companion set is only built for the affinity modes; mode 0 leaves it empty.
            const std::set<int> companions = mode != 0 ? best_companions(*t, f) : std::set<int>{};
            for (int x : c) {
                if (x == f)
                    continue;
                // Affinity modes bound strictly below b and also require x among f's 30 best
                // companions, while mode 0 allows rank b itself.
                if (mode == 0)
                    ok = ok && rank[x] <= b;
                else
                    ok = ok && rank[x] < b && companions.count(x) == 1;
            }
            explained = explained || ok;
        }
        QVERIFY2(explained,
                 qPrintable(QString("%1 %2 %3 %4 %5 %6").arg(c[0]).arg(c[1]).arg(c[2]).arg(c[3]).arg(c[4]).arg(c[5])));
    }

    // Page p, slot c mirrors combination 30 * (p - 1) + c: page 2, slot 1 is the 31st.
    for (int page = 1; page <= 4; ++page)
        for (int c = 1; c <= 30; ++c)
            for (int s = 1; s <= 6; ++s)
                QCOMPARE(int(t->combo_table[page][c][s]), combos[30 * (page - 1) + c - 1][s - 1]);
}

void GeneratorTest::companion_list_is_sorted_by_affinity()
{
    auto t = prepared_tables(7, 29);
    generate_combinations(*t, 1);

    // The list belongs to the last combination's first number: the one number missing from it.
    std::set<int> listed;
    for (int p = 1; p <= 42; ++p) {
        QVERIFY(t->companion_list[p].number != 0);
        listed.insert(t->companion_list[p].number);
    }
    // 42 entries and an empty 43rd: every number except the first number itself.
    QCOMPARE(int(t->companion_list[43].number), 0);
    QCOMPARE(listed.size(), size_t(42));
    // The smallest number absent from the list is that first number.
    int f = 1;
    while (listed.count(f))
        ++f;
    for (int p = 1; p <= 42; ++p) {
        const int x = t->companion_list[p].number;
        QCOMPARE(int(t->companion_list[p].value), t->affinity[f][x]);
        if (p > 1) {
            const auto& prev = t->companion_list[p - 1];
            // Descending by affinity, with the higher number first on ties, which is the same
            // order best_companions uses.
            QVERIFY(prev.value > t->companion_list[p].value ||
                    (prev.value == t->companion_list[p].value && prev.number > x));
        }
    }
}

void GeneratorTest::same_start_gives_same_first_generation()
{
    for (int mode : {0, 1}) {
        auto first = prepared_tables(11, 33);
        auto second = prepared_tables(11, 33);
        generate_combinations(*first, static_cast<int16_t>(mode));
        generate_combinations(*second, static_cast<int16_t>(mode));
        QCOMPARE(combos_of(*first), combos_of(*second));

        // Continuing the sequence must give a different set of 120.
        const auto previous = combos_of(*first);
        generate_combinations(*first, static_cast<int16_t>(mode)); // the sequence continues
        QVERIFY(combos_of(*first) != previous);
    }
}

void GeneratorTest::negative_mode_is_affinity_mode()
{
    auto normal = prepared_tables(7, 29);
    auto positive = prepared_tables(7, 29);
    auto negative = prepared_tables(7, 29);
    generate_combinations(*normal, 0);
    generate_combinations(*positive, 1);
    generate_combinations(*negative, -1);
    QCOMPARE(combos_of(*negative), combos_of(*positive));
    QVERIFY(combos_of(*negative) != combos_of(*normal));
}

QTEST_APPLESS_MAIN(GeneratorTest)
#include "test_generator.moc"
