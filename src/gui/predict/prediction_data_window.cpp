// The prediction data view (yosou_data): the switches of the last prediction and, per analysis,
// its fifteen best and fifteen worst ranked numbers. Filled once when it opens.

#include <array>

#include <QLabel>
#include <QPainter>

#include "base/format.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/predict/predict_windows.h"
#include "gui/session.h"
#include "gui/window_setup.h"
#include "predict/prediction_run.h"

namespace nemu {

namespace {

// The window has a fixed size, and every rectangle below is laid out inside it in pixels.
constexpr int kWidth = 620;
constexpr int kHeight = 413;

// Three header panels sit in one row with 8 px gaps: 8+170+8 = 186, 186+248+8 = 442, and 442+170 =
// 612 leaves an 8 px margin to the width of 620.
const QRect kDrawPanel(8, 8, 170, 62);
const QRect kEnginePanel(186, 8, 248, 62);
const QRect kModePanel(442, 8, 170, 62);

// Blocks in the settings window's order AG1..AG4.
const std::array<QString, 4> kBlockNames{QStringLiteral("二次元解析"), QStringLiteral("周期解析"),
                                         QStringLiteral("二次元Ｗ解析"), QStringLiteral("分岐予測解析")};

// Blocks are 80 px high at an 84 px pitch, so block 3 runs from 328 to 408, inside the 413 px
// height.
QRect block_rect(int b) // 0..3
{
    return QRect(8, 76 + b * 84, 604, 80);
}

// Each row holds 15 cells of 32 px at a 35 px pitch, starting 72 px into the block so the row
// caption fits. Cell 14 of any block ends at 8+72+490+32 = 602, inside the block's right edge at
// 612. The good row sits 22 px below the block's top and the bad row 50 px below.
QRect cell_rect(int b, int i, bool good) // i 0..14
{
    const QRect r = block_rect(b);
    return QRect(r.left() + 72 + i * 35, r.top() + (good ? 22 : 50), 32, 24);
}

// The four switch labels sit 59 px apart inside the engine panel; switch 3 ends at 186+8+177+54 =
// 425, short of the panel's edge at 434.
QRect switch_rect(int j)
{
    return QRect(kEnginePanel.left() + 8 + j * 59, kEnginePanel.top() + 34, 54, 24);
}

class PredictionDataWindow final : public QWidget {
public:
    PredictionDataWindow(Session& session, QWidget* parent);

protected:
    void paintEvent(QPaintEvent*) override;
};

PredictionDataWindow::PredictionDataWindow(Session& session, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags)
{
    setup_fixed_window(this, object_name::kPredictionDataWindow, QStringLiteral("予想データ"), QSize(kWidth, kHeight));

    // The labels of the last prediction as the main window shows them.
    const Session::Prediction& last = session.prediction();
    // Captions are filled only for a made prediction that does not come from a record; otherwise
    // every label shows dashes.
    const bool made = session.prediction_state() == Session::PredictionState::Made && !last.from_record;
    const QString none = QStringLiteral("---");
    value_label(this, QStringLiteral("lab_yosoukai"), kDrawPanel.adjusted(6, 22, -6, -6), pgothic_font(14, true),
                made ? draw_caption(last.target_draw_number()) : QStringLiteral("第---回"));
    value_label(this, QStringLiteral("lab_kumiawase"), kModePanel.adjusted(6, 22, -6, -6), pgothic_font(14, true),
                made ? mode_caption(last.mode) : none);
    for (int j = 0; j < 4; ++j)
        value_label(this, QStringLiteral("lab_sw_%1").arg(j), switch_rect(j), pgothic_font(14, true),
                    made ? switch_caption(last.switches[j]) : none);

    // Each block reads column 2 of the rank row that kPanelRankRow gives for it.
    const RankTable& ranks = session.engine().rank_table;
    const QFont number_font = gothic_font(12, true);
    // A zero entry shows as "--" rather than "00".
    auto number_text = [](int n) { return n == 0 ? QStringLiteral("--") : format_00(n); };
    for (int b = 0; b < 4; ++b) {
        const auto& numbers = ranks[kPanelRankRow[b]][2];
        // Best numbers run forward from index 1 and worst numbers run backward from index 43. For
        // example, i = 0 shows entries 1 and 43, and i = 14 shows entries 15 and 29.
        for (int i = 0; i < 15; ++i) {
            // Cell names are numbered 0..59 across all four blocks, so they stay unique.
            const int e = 15 * b + i;
            value_label(this, QStringLiteral("lab_ag_y1_%1").arg(e), cell_rect(b, i, true), number_font,
                        number_text(numbers[i + 1]));
            value_label(this, QStringLiteral("lab_ag_f1_%1").arg(e), cell_rect(b, i, false), number_font,
                        number_text(numbers[43 - i]));
        }
    }

    // A new run discards the view: it never outlives the prediction it shows.
    connect(&session, &Session::predictionStarted, this, &QWidget::close);
    center_on_screen(this);
}

// Only the frames, captions and empty cells are painted here; the number labels built in the
// constructor are child widgets drawn over them.
void PredictionDataWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::kBackground);
    paint_panel(p, kDrawPanel, QStringLiteral("予想回"));
    paint_panel(p, kEnginePanel, QStringLiteral("予想エンジン設定"));
    paint_panel(p, kModePanel, QStringLiteral("組み合せ設定"));
    for (int j = 0; j < 4; ++j) {
        const QRect s = switch_rect(j);
        paint_caption(p, QRect(s.left(), kEnginePanel.top() + 19, s.width(), 14), QStringLiteral("AG%1").arg(j + 1),
                      pgothic_font(9, true));
    }
    const QFont head = pgothic_font(9, true);
    const QFont row_caption = pgothic_font(10, true);
    for (int b = 0; b < 4; ++b) {
        const QRect r = block_rect(b);
        paint_panel(p, r, QStringLiteral("%1 (AG%2)").arg(kBlockNames[b]).arg(b + 1));
        // The title's width is measured so that the "数字評価" caption starts 20 px past the end of
        // the title, whatever its length.
        const int band =
            QFontMetrics(head).horizontalAdvance(QStringLiteral("%1 (AG%2)").arg(kBlockNames[b]).arg(b + 1));
        paint_caption(p, QRect(r.left() + band + 20, r.top() + 1, 160, 16), QStringLiteral("－数字評価－"), head,
                      palette::kCaption, Qt::AlignLeft | Qt::AlignVCenter);
        paint_caption(p, QRect(r.left() + 8, cell_rect(b, 0, true).top(), 58, 24), QStringLiteral("優良数"),
                      row_caption, palette::kAccent);
        paint_caption(p, QRect(r.left() + 8, cell_rect(b, 0, false).top(), 58, 24), QStringLiteral("不良数"),
                      row_caption, QColor(0xA8, 0x3A, 0x2F));
        for (int i = 0; i < 15; ++i) {
            paint_cell(p, cell_rect(b, i, true));
            paint_cell(p, cell_rect(b, i, false));
        }
    }
}

} // namespace

// The window is not opened while a prediction runs.
void open_prediction_data_window(Session& session, QWidget* parent)
{
    // While a prediction runs its rankings are incomplete; the view opens once the run is over.
    open_window(
        session, object_name::kPredictionDataWindow, [&] { return new PredictionDataWindow(session, parent); },
        WhilePredicting::Refuse);
}

} // namespace nemu
