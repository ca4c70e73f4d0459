#pragma once
// The display pictures used throughout the program.

#include <QString>

namespace nemu {

// "00": at least two digits with a leading zero ("07", "43").
inline QString format_00(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
// "000": at least three digits with leading zeros ("045", "999").
inline QString format_000(int v) { return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0')); }
// "第045回"
inline QString draw_caption(int draw) { return QStringLiteral("第") + format_000(draw) + QStringLiteral("回"); }

} // namespace nemu
