#include <algorithm>
#include <bit>
#include <cassert>
#include <span>

#include "engine/engine.h"
#include "engine/engine_detail.h"

namespace nemu {

namespace {

using PairTable = std::array<std::array<int32_t, kNumbers + 1>, kNumbers + 1>;

// The draws that hold each pair x < y (both drawn, each as a main number or the bonus),
// ascending, in one flat list: pair (x, y) owns count[x][y] entries from start[x][y] on.
struct PairDraws {
    PairTable count{};
    PairTable start{};
    std::vector<int16_t> draws;

    std::span<const int16_t> of(int x, int y) const
    {
        return {draws.data() + start[x][y], static_cast<size_t>(count[x][y])};
    }
};

PairDraws find_pair_draws(std::span<const detail::DrawNumbers> draws)
{
    PairDraws p;
    for (const detail::DrawNumbers& draw : draws)
        for (const int a : detail::bits_of(draw.drawn))
            for (const int b : detail::bits_of(draw.drawn & detail::numbers_above(a)))
                ++p.count[a][b];
    int32_t pairs_total = 0;
    for (int x = 1; x <= kNumbers; ++x) {
        for (int y = x + 1; y <= kNumbers; ++y) {
            p.start[x][y] = pairs_total;
            pairs_total += p.count[x][y];
        }
    }
    p.draws.resize(static_cast<size_t>(pairs_total));
    auto next = p.start;
    for (size_t d = 0; d < draws.size(); ++d)
        for (const int a : detail::bits_of(draws[d].drawn))
            for (const int b : detail::bits_of(draws[d].drawn & detail::numbers_above(a)))
                p.draws[static_cast<size_t>(next[a][b]++)] = static_cast<int16_t>(d);
    return p;
}

// One row of pair_follow_counts and pair_follow_permille, written in full (to-number 0 included,
// as 0): what the draws d + lag hold over the draws d of one pair, counted batch by batch.
void write_pair_row(std::span<const int16_t> draws, int lag, std::span<const detail::PackedLanes> follow_on,
                    detail::PerMilleTables& tables, std::array<int32_t, kNumbers + 1>& counts,
                    std::array<int32_t, kNumbers + 1>& shares)
{
    std::array<int32_t, detail::kCountedLanes> row;
    const int32_t total = detail::count_follow_ons(draws, lag, follow_on, row);
    std::copy(row.begin(), row.end(), counts.begin());
    if (total == 0) { // a pair never followed at this lag has shares of 0
        shares.fill(0);
        return;
    }
    shares[0] = 0;
    detail::per_mille_row(row, total, *std::max_element(row.begin(), row.end()), &tables, shares);
}

// The same row from the lanes summed over one batch, read straight into the row: every count
// lies within a byte and the row's total comes with the sum. False, with nothing written, for a
// total that the per-mille tables do not serve (0 or beyond kLargestTotal).
bool write_summed_row(const detail::PackedLanes& sum, detail::PerMilleTables& tables,
                      std::array<int32_t, kNumbers + 1>& counts, std::array<int32_t, kNumbers + 1>& shares)
{
    const int32_t total = detail::lanes_total(sum);
    if (total <= 0 || total > detail::PerMilleTables::kLargestTotal)
        return false;
    // Each count is at most the total and, within one batch, at most 254. Lane 0 holds 0, whose
    // share is 0.
    const int32_t* table = tables.table(total, std::min<int32_t>(total, 254));
    detail::write_counted_lanes(sum, table, counts.data(), shares.data());
    return true;
}

// The five rows of one pair, lags 1..5. In the common case, a pair drawn in at most one batch of
// draws on a little-endian machine, its draws are walked three times: lags 1 and 2, 3 and 4, 5.
void write_pair_rows(EngineTables& t, int x, int y, std::span<const int16_t> draws,
                     std::span<const detail::PackedLanes> follow_on, detail::PerMilleTables& tables)
{
    if (std::endian::native != std::endian::little || draws.size() > detail::kDrawsPerBatch) {
        for (int j = 0; j < 5; ++j)
            write_pair_row(draws, j + 1, follow_on, tables, t.pair_follow_counts[j][x][y],
                           t.pair_follow_permille[j][x][y]);
        return;
    }
    const auto first = detail::sum_follow_ons_twice(draws, 1, follow_on);
    const auto second = detail::sum_follow_ons_twice(draws, 3, follow_on);
    const detail::PackedLanes fifth = detail::sum_follow_ons(draws, 5, follow_on);
    const std::array<const detail::PackedLanes*, 5> sums{&first[0], &first[1], &second[0], &second[1], &fifth};
    for (int j = 0; j < 5; ++j) {
        auto& counts = t.pair_follow_counts[j][x][y];
        auto& shares = t.pair_follow_permille[j][x][y];
        if (!write_summed_row(*sums[j], tables, counts, shares))
            write_pair_row(draws, j + 1, follow_on, tables, counts, shares);
    }
}

// pair_follow_counts and pair_follow_permille of every pair x < y at lags 1..5.
void fill_pair_follow_tables(EngineTables& t, const PairDraws& pairs, std::span<const detail::PackedLanes> follow_on,
                             Progress& progress)
{
    // Pairs followed the same number of times share their per-mille tables.
    detail::PerMilleTables per_mille_tables;
    for (int x = 1; x <= kNumbers - 1; ++x) {
        progress.set_bar(x + 1);

        // Every row of a pair x < y is rewritten in full on every call, which clears what the
        // previous call left. Rows with x >= y are never written by anything and keep their
        // initial 0.
        for (int y = x + 1; y <= kNumbers; ++y)
            write_pair_rows(t, x, y, pairs.of(x, y), follow_on, per_mille_tables);
    }
}

// The rows that the scores read, lags 1..levels: per lag, the pairs of different numbers among
// the seven of that recent draw. Each pair's draws are found from the draws of its lower number.
void fill_scored_pair_rows(EngineTables& t, std::span<const detail::DrawNumbers> draws, int levels,
                           std::span<const detail::PackedLanes> follow_on)
{
    const auto valid = [](int n) { return n >= 1 && n <= kNumbers; };
    uint64_t numbers = 0;
    for (int j = 0; j < levels; ++j)
        numbers |= detail::numbers_in(t.recent_draws[j]);
    const auto appearances = detail::make_appearances(draws, numbers);

    detail::PerMilleTables per_mille_tables;
    std::vector<int16_t> pair_draws;
    for (int j = 0; j < levels; ++j) {
        const auto& row = t.recent_draws[j];
        for (int s = 0; s < 6; ++s) {
            for (int u = s + 1; u < 7; ++u) {
                if (row[s] == row[u] || !valid(row[s]) || !valid(row[u]))
                    continue;
                const int x = std::min(row[s], row[u]);
                const int y = std::max(row[s], row[u]);
                pair_draws.clear();
                for (const int16_t d : appearances[x])
                    if (draws[static_cast<size_t>(d)].holds(y))
                        pair_draws.push_back(d);
                write_pair_row(pair_draws, j + 1, follow_on, per_mille_tables, t.pair_follow_counts[j][x][y],
                               t.pair_follow_permille[j][x][y]);
            }
        }
    }
}

} // namespace

void run_2dw_analysis(EngineTables& t, const DrawHistory& h, int16_t level, Progress& progress, TableScope scope)
{
    progress.set_status("二次元Ｗ解析を実行中...");
    progress.set_bar(0);
    progress.wait(50);

    for (int n = 1; n <= kNumbers; ++n)
        t.score_2dw[n] = 0;

    // Callers pass 1..5 (the prediction run 3..5) and numbers 0..43 in recent_draws. A pair of
    // equal numbers or one holding 0 adds nothing.
    assert(level >= 1 && level <= 5);
    const int levels = std::clamp<int>(level, 1, 5);

    const auto draws = detail::kept_draw_numbers(t.kept_draws, h);

    // What each draw adds to the counts of a pair it follows: how often each to-number is among
    // its main numbers and its bonus, as packed lanes. A follow-on bonus of 0 would only feed
    // to-number 0, which nothing reads, so it is not counted at all; draws past draw_count (or
    // past 999) add nothing.
    const auto follow_on = detail::kept_follow_on_lanes(t.kept_draws, h);
    if (scope == TableScope::All)
        fill_pair_follow_tables(t, find_pair_draws(draws), follow_on, progress);
    else
        fill_scored_pair_rows(t, draws, levels, follow_on);

    for (int lag = 1; lag <= levels; ++lag) {
        const auto& row = t.recent_draws[lag - 1];
        for (int s = 0; s < 6; ++s) {
            for (int u = s + 1; u < 7; ++u) {
                const int a = row[s];
                const int b = row[u];
                assert(a >= 0 && a <= kNumbers && b >= 0 && b <= kNumbers);
                if (a == b || a < 1 || b < 1 || a > kNumbers || b > kNumbers)
                    continue;
                const auto& shares = t.pair_follow_permille[lag - 1][std::min(a, b)][std::max(a, b)];
                for (int n = 1; n <= kNumbers; ++n)
                    t.score_2dw[n] += shares[n];
            }
        }
    }
}

} // namespace nemu
