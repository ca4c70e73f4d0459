#pragma once
// The display pictures used throughout the program.

#include <QLocale>
#include <QString>

namespace nemu {

// "00": at least two digits with a leading zero ("07", "43").
inline QString format_00(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}
// "000": at least three digits with leading zeros ("045", "999").
inline QString format_000(int v)
{
    return QStringLiteral("%1").arg(v, 3, 10, QLatin1Char('0'));
}
// "第045回"
inline QString draw_caption(int draw)
{
    return QStringLiteral("第") + format_000(draw) + QStringLiteral("回");
}

// "1,200": a count or an amount with thousands separators.
inline QString grouped(qint64 v)
{
    return QLocale(QLocale::English).toString(v);
}

// What a prediction's labels read: an analysis "ON" or "OFF", the combination mode.
inline QString switch_caption(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}
inline QString mode_caption(int mode)
{
    return mode != 0 ? QStringLiteral("相性分析") : QStringLiteral("ノーマル");
}

} // namespace nemu
