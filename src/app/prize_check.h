#pragma once
// The text of the prize check (当選確認): the combinations of the last prediction against the
// draw they were made for. No windows here; the main window shows the text.

#include <QString>

#include "engine/engine.h"
#include "predict/backtest_score.h"

namespace nemu {

// Which of the 120 combinations win what in the draw: the drawn numbers, the combinations per
// tier on one line ("当選した組み合せ: 1等 0通り・2等 1通り・…"), then each winning combination
// by page and position ("組み合せ2 の 14番目: 4等").
// `draw_number` is the real number of the draw; `target_seen` adds the line that the prediction
// was made with this draw in its history.
QString prize_check_text(const ComboTable& table, const DrawOutcome& draw, int draw_number, bool target_seen);

// Before the predicted draw is entered.
QString prize_check_not_entered(int draw_number);

} // namespace nemu
