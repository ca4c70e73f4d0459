#pragma once

class QWidget;

namespace nemu {

class Session;

// 予想結果の保存 (Ctrl+S): saves the last prediction's combinations as a text report.
void save_prediction_report(Session& session, QWidget* parent);

} // namespace nemu
