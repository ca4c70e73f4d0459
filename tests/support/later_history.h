#pragma once
// Histories that start at a later real draw, from the project's results CSV, and draws to
// set against them.

#include <algorithm>
#include <vector>

#include <QString>

#include "engine/draw_history.h"
#include "history/draw_csv.h"

namespace nemu::testing {

// The real results of draws first..last as records 1.., with first_draw = first and draw_numbers
// rebuilt; first > last gives an empty history that starts at `first`.
inline DrawHistory later_history(int first, int last)
{
    const CsvReadResult csv = read_draw_csv_file(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
    std::vector<RealDraw> kept;
    for (const RealDraw& d : csv.draws)
        if (d.draw >= first && d.draw <= last)
            kept.push_back(d);
    DrawHistory h;
    fill_history(h, kept);
    h.first_draw = first;
    rebuild_draw_numbers(h);
    return h;
}

// Draw d with other numbers: its smallest main number replaced by the smallest number it lacks.
inline RealDraw changed(RealDraw d)
{
    for (int n = 1; n <= kNumbers; ++n)
        if (n != d.bonus && std::find(d.main.begin(), d.main.end(), n) == d.main.end()) {
            d.main[0] = n;
            break;
        }
    std::sort(d.main.begin(), d.main.end());
    return d;
}

} // namespace nemu::testing
