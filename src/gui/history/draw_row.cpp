/*
 * Fixes the pixel layout of one draw row and paints the caption band and row frame. kai_rect and
 * number_rect give the rectangles where callers place their own label and boxes, while
 * paint_header and paint_row draw the background behind them from the same constants, so the two
 * always line up.
 */
#include "gui/history/draw_row.h"

#include <QPainter>

#include "gui/painting.h"

namespace nemu::draw_row {

namespace {
// Horizontal places, from the left of the window.
constexpr int kDaiLeft = 12; // 第
constexpr int kKaiLeft = 30; // the draw number
constexpr int kKaiWidth = 36;
constexpr int kKaiRight = kKaiLeft + kKaiWidth; // 回
constexpr int kMarkWidth = 18;
constexpr int kMainLeft = 92;
constexpr int kCellStep = 30;
// The last main cell ends at 92 + 5 × 30 + 28 = 270, so the bonus column starts at 276 and is 356
// − 276 = 80 wide.
constexpr int kMainRight = kMainLeft + 5 * kCellStep + kCellWidth;
constexpr int kBonusLeft = kMainRight + 6;

QRect bonus_column(int top, int height)
{
    return QRect(kBonusLeft, top, kBonusColumnRight - kBonusLeft, height);
}
} // namespace

QRect kai_rect(int top, int height)
{
    return QRect(kKaiLeft, top, kKaiWidth, height);
}

QRect number_rect(int k, int top, int height, int cell_height)
{
    // Centres the cell vertically: with height 38 and cell height 26, y is top + 6.
    const int y = top + (height - cell_height) / 2;
    // Indices 0..5 are main numbers; any larger k is placed in the bonus column, e.g. at x = 276 +
    // (80 − 28) / 2 = 302.
    if (k < 6)
        return QRect(kMainLeft + k * kCellStep, y, kCellWidth, cell_height);
    const QRect b = bonus_column(top, height);
    return QRect(b.left() + (b.width() - kCellWidth) / 2, y, kCellWidth, cell_height);
}

void paint_header(QPainter& p, int top, int right)
{
    const QRect band(kFrameLeft, top, right - kFrameLeft, kHeaderHeight);
    p.fillRect(band, palette::kAccent);
    const QFont f = pgothic_font(9, true);
    auto caption = [&](int left, int r, const QString& text) {
        paint_caption(p, QRect(left, top, r - left, kHeaderHeight), text, f, Qt::white);
    };
    // The 抽選回 caption spans from 第 to the end of the 回 mark, x 12 to 66 + 18 = 84.
    caption(kDaiLeft, kKaiRight + kMarkWidth, QStringLiteral("抽選回"));
    caption(kMainLeft, kMainRight, QStringLiteral("本数字"));
    caption(kBonusLeft, kBonusColumnRight, QStringLiteral("ボーナス数字"));
}

void paint_row(QPainter& p, int top, int height, int right, bool cells, int cell_height)
{
    paint_panel(p, QRect(kFrameLeft, top, right - kFrameLeft, height));
    const QFont f = pgothic_font(11, true);
    paint_caption(p, QRect(kDaiLeft, top, kMarkWidth, height), QStringLiteral("第"), f);
    paint_caption(p, QRect(kKaiRight, top, kMarkWidth, height), QStringLiteral("回"), f);
    // A thin rule between the main numbers and the bonus.
    p.save();
    p.setPen(palette::kFrameDark);
    // The rule falls in the gap between the main cells and the bonus column: (270 + 276) / 2 + 1 =
    // 274.
    const int x = (kMainRight + kBonusLeft) / 2 + 1;
    p.drawLine(x, top + 6, x, top + height - 7);
    p.restore();
    // Callers that place their own widgets over the cells pass false, so no white cells are
    // painted underneath.
    if (cells)
        for (int k = 0; k <= 6; ++k)
            paint_cell(p, number_rect(k, top, height, cell_height));
}

} // namespace nemu::draw_row
