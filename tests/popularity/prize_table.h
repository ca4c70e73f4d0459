/*
 * Parses the shipped prize table into DrawFacts with standard streams only: read_prize_table skips
 * the header, splits each later line on commas and reads fixed columns, cell turns blank counts
 * and amounts into no value, and shipped_prizes points the reader at the copy in the source tree.
 */
#pragma once
// Reads the shipped winners and prizes (data/loto6-prizes.csv) for the model's tests, without the
// program's CSV reader: the model's library knows nothing of files.

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "popularity/draw_facts.h"

namespace nemu::test {

inline std::optional<int64_t> cell(const std::string& s)
{
    // A blank cell is no value, not zero.
    if (s.empty())
        return std::nullopt;
    return std::stoll(s);
}

inline std::vector<DrawFacts> read_prize_table(const std::string& path)
{
    std::ifstream in(path);
    std::vector<DrawFacts> out;
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, ',');)
            f.push_back(c);
        if (f.size() < 21)
            continue;
        DrawFacts d;
        d.draw = std::stoi(f[0]);
        for (int i = 0; i < kPick; ++i)
            d.numbers[static_cast<size_t>(i)] = std::stoi(f[static_cast<size_t>(2 + i)]);
        d.bonus = std::stoi(f[8]);
        for (int t = 1; t <= kTiers; ++t) {
            // Tier t sits in columns 7 + 2t and 8 + 2t: tier 1 in columns 9 and 10, tier 2 in 11
            // and 12.
            d.units[t] = cell(f[static_cast<size_t>(7 + 2 * t)]);
            d.prize_yen[t] = cell(f[static_cast<size_t>(8 + 2 * t)]);
        }
        d.carryover_yen = cell(f[19]);
        d.sales_yen = cell(f[20]);
        out.push_back(d);
    }
    return out;
}

inline std::vector<DrawFacts> shipped_prizes()
{
    return read_prize_table(NEMU_SOURCE_DIR "/data/loto6-prizes.csv");
}

} // namespace nemu::test
