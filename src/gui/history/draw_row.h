#pragma once
// The columns of one draw as the browser's rows and the entry dialog's row show it: the draw
// number between 第 and 回, six main numbers and the bonus, under the captions 抽選回, 本数字 and
// ボーナス数字. Both windows share them so that a draw looks the same in either.

#include <QRect>

class QPainter;

namespace nemu::draw_row {

constexpr int kFrameLeft = 6;
constexpr int kHeaderHeight = 20;
constexpr int kCellWidth = 28;
constexpr int kBonusColumnRight = 356;

// The draw number (lab_kai) in a row whose frame starts at `top` and is `height` high.
QRect kai_rect(int top, int height);
// Value k (0..5 main numbers, 6 the bonus) in the same row; cells are `cell_height` high.
QRect number_rect(int k, int top, int height, int cell_height);

// The caption band at `top`, from the left frame to `right`.
void paint_header(QPainter& p, int top, int right);
// One framed row with 第 and 回 around the draw number; with `cells`, also the seven white cells.
void paint_row(QPainter& p, int top, int height, int right, bool cells, int cell_height);

} // namespace nemu::draw_row
