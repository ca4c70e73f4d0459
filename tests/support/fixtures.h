#pragma once
// Small histories for tests: from the project's results CSV or from literal draws.

#include <array>
#include <initializer_list>
#include <string>

#include <QFile>
#include <QString>
#include <QStringList>

#include "engine/draw_history.h"

namespace nemu::testing {

struct Draw {
    std::array<int, 6> main;
    int bonus;
};

// A history made of the given draws, numbered from 1, with draw_numbers rebuilt.
inline DrawHistory history_of(std::initializer_list<Draw> draws)
{
    DrawHistory h;
    int d = 0;
    for (const Draw& dr : draws)
        set_draw(h, ++d, dr.main, dr.bonus);
    h.draw_count = find_draw_count(h);
    rebuild_draw_numbers(h);
    return h;
}

// The history lengths that every analysis must come through: empty, one draw, fewer draws than
// the analyses look back, a short history and a full one.
inline constexpr std::array<int, 5> kHistoryLengths{0, 1, 6, 30, 999};

// The real results of draws 1..last from data/loto6-results.csv, with draw_numbers rebuilt.
inline DrawHistory real_history(int last)
{
    DrawHistory h;
    QFile f(QStringLiteral(NEMU_SOURCE_DIR "/data/loto6-results.csv"));
    if (!f.open(QIODevice::ReadOnly))
        return h;
    f.readLine(); // header
    while (!f.atEnd()) {
        const QStringList c = QString::fromLatin1(f.readLine()).trimmed().split(',');
        if (c.size() < 9)
            continue;
        const int d = c[0].toInt();
        if (d < 1 || d > last || d > kMaxDraws)
            continue;
        std::array<int, 6> main{};
        for (int i = 0; i < 6; ++i)
            main[i] = c[2 + i].toInt();
        set_draw(h, d, main, c[8].toInt());
    }
    h.draw_count = find_draw_count(h);
    rebuild_draw_numbers(h);
    return h;
}

// The real history of `draws` draws; the empty history for 0.
inline DrawHistory history_of_length(int draws)
{
    return draws == 0 ? DrawHistory{} : real_history(draws);
}

} // namespace nemu::testing
