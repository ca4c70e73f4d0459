#pragma once
// Helpers shared by the engine tests.

#include <QList>

#include "engine/engine.h"
#include "support/recording_progress.h"

namespace nemu::testing {

// recent_draws as the prediction run fills it for the draw after the history: row i holds
// draw draw_count - i (main numbers, then the bonus); rows without a draw stay 0.
inline void set_recent_from_history(EngineTables& t, const DrawHistory& h)
{
    for (int i = 0; i < 5; ++i) {
        const int d = h.draw_count - i;
        for (int s = 0; s < 7; ++s)
            t.recent_draws[i][s] = d >= 1 ? h.draw_numbers[d][s + 1] : 0;
    }
}

// Row k of rank_table as a ranking in which numbers[i] holds position ranks[i]; the
// other numbers fill the remaining positions in increasing order. Scores are left 0.
inline void set_rank_row(EngineTables& t, int k, const QList<int>& numbers, const QList<int>& ranks)
{
    auto& row = t.rank_table[k];
    row[1].fill(0);
    row[2].fill(0);
    std::array<bool, 44> used{};
    for (int i = 0; i < numbers.size(); ++i) {
        row[2][ranks[i]] = static_cast<int16_t>(numbers[i]);
        used[numbers[i]] = true;
    }
    int n = 1;
    for (int p = 1; p <= kNumbers; ++p) {
        if (row[2][p] != 0)
            continue;
        while (used[n])
            ++n;
        row[2][p] = static_cast<int16_t>(n);
        used[n] = true;
    }
}

// A full ranking: position p holds order[p - 1].
inline void set_rank_row(EngineTables& t, int k, const std::vector<int>& order)
{
    for (int p = 1; p <= kNumbers; ++p) {
        t.rank_table[k][1][p] = 0;
        t.rank_table[k][2][p] = static_cast<int16_t>(order[p - 1]);
    }
}

inline std::vector<int> row_numbers(const EngineTables& t, int k)
{
    std::vector<int> out;
    for (int p = 1; p <= kNumbers; ++p)
        out.push_back(t.rank_table[k][2][p]);
    return out;
}

inline int position_of(const EngineTables& t, int k, int number)
{
    for (int p = 1; p <= kNumbers; ++p)
        if (t.rank_table[k][2][p] == number)
            return p;
    return 0;
}

inline std::vector<int> descending_numbers()
{
    std::vector<int> out;
    for (int n = kNumbers; n >= 1; --n)
        out.push_back(n);
    return out;
}

} // namespace nemu::testing
