// The number statistics window (suzi_data).

#include "gui/stats/stats_window.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "base/format.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/session.h"
#include "gui/window_setup.h"

namespace nemu {

namespace {

// The painted background reaches one pixel past the client area on the right and at the bottom.
constexpr int kPictureWidth = 375;
constexpr int kPictureHeight = 480;

// Where things stand on the picture. The three figure boxes share the strip right of the arrow
// buttons, the mean period's the widest: its cell holds "888.88" and the count cells "255回"
// (a byte's largest count) with room to spare on either side.
const QRect kNumberBox(6, 4, 92, 52);
const QRect kPeriodBox(154, 4, 78, 52);
const QRect kCountBox(233, 4, 66, 52);
const QRect kBonusBox(300, 4, 68, 52);
constexpr int kFigureCellInset = 3; // from a figure box's sides to its cell
constexpr int kFigureCellTop = 26;
constexpr int kFigureCellHeight = 24;
const QRect kGraphArea(QPoint(12, 70), QPoint(360, 251));
const QRect kGraphFrame(QPoint(49, 80), QPoint(353, 228));
constexpr int kCentreLine = 152;
const QRect kOptionBand(QPoint(12, 257), QPoint(360, 289));
const QRect kAffinityBox(8, 304, 359, 78);
const QRect kNextBox(8, 396, 359, 78);
constexpr int kCaptionBand = 17;

const QColor kGraphRed(255, 0, 0);
const QColor kGraphYellow(255, 255, 0);
const QColor kGraphBlue(0, 0, 255);
const QColor kOptionGrey(192, 192, 192);

// The white cell of a figure box, and the label inside its frame.
QRect figure_cell(const QRect& box)
{
    return QRect(box.left() + kFigureCellInset, kFigureCellTop, box.width() - 2 * kFigureCellInset, kFigureCellHeight);
}

QRect figure_label(const QRect& box, int top)
{
    const QRect cell = figure_cell(box);
    return QRect(cell.left() + 1, top, cell.width() - 2, 20);
}

QRect ai_rect(int i, bool worst)
{
    if (i < 8)
        return QRect(88 + 35 * i, worst ? 357 : 330, 27, 19);
    return QRect(89 + 35 * (i - 8), worst ? 449 : 422, 27, 19);
}

// The axis numbers stand under the long ticks, every 50 pixels from the frame's left edge, on a
// row below the frame's bottom line.
constexpr int kAxisTickStep = 50;
constexpr int kAxisTop = 232;
constexpr int kAxisHeight = 16;
const std::array<QString, 3> kOptionTexts{QStringLiteral("基本波"), QStringLiteral("補正波"), QStringLiteral("合成波")};
constexpr std::array<int, 3> kOptionLeft{52, 156, 268};

QColor colour_of(stats::SegmentColour c)
{
    switch (c) {
    case stats::SegmentColour::Yellow:
        return kGraphYellow;
    case stats::SegmentColour::Blue:
        return kGraphBlue;
    case stats::SegmentColour::Red:
        break;
    }
    return kGraphRed;
}

// Text centred in r, narrowed horizontally when it would not fit.
void paint_fitted(QPainter& p, const QRect& r, const QString& text, const QFont& font, const QColor& color)
{
    p.save();
    p.setFont(font);
    p.setPen(color);
    const int width = QFontMetrics(font).horizontalAdvance(text);
    const int room = r.width() - 4;
    if (width > room && width > 0) {
        const double sx = static_cast<double>(room) / width;
        p.translate(r.center().x() + 0.5, r.top());
        p.scale(sx, 1.0);
        p.drawText(QRectF(-width / 2.0 - 1, 0, width + 2, r.height()), Qt::AlignCenter, text);
    } else {
        p.drawText(r, Qt::AlignCenter, text);
    }
    p.restore();
}

// A sunken box whose caption fills a band across its top.
void paint_box(QPainter& p, const QRect& r, const QString& caption)
{
    paint_panel(p, r);
    const QRect band(r.left() + 1, r.top() + 1, r.width() - 2, kCaptionBand - 1);
    p.fillRect(band, palette::kAccent);
    paint_fitted(p, band, caption, pgothic_font(9, true), Qt::white);
}

// A box with two rows of eight cells, 優良数 above 不良数.
void paint_rows_box(QPainter& p, const QRect& box, const QString& caption, int first)
{
    paint_box(p, box, caption);
    const QFont row_font = pgothic_font(9, true);
    for (int worst = 0; worst < 2; ++worst) {
        const QRect cell0 = ai_rect(first, worst != 0);
        paint_caption(p, QRect(box.left() + 6, cell0.top(), cell0.left() - box.left() - 12, cell0.height()),
                      worst ? QStringLiteral("不良数") : QStringLiteral("優良数"), row_font,
                      worst ? QColor(0x1F, 0x3A, 0xA0) : QColor(0xB0, 0x20, 0x20));
        for (int i = first; i < first + 8; ++i)
            paint_cell(p, ai_rect(i, worst != 0).adjusted(-1, -1, 1, 1));
    }
}

} // namespace

// The window's picture, with the graph drawn over it.
class StatsCanvas : public QWidget {
public:
    StatsCanvas(StatsWindow* window)
        : QWidget(window),
          window_(window)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette::kBackground);
        paint_top_strip(p);
        paint_graph_area(p);
        p.fillRect(kOptionBand, kOptionGrey);
        paint_rows_box(p, kAffinityBox, QStringLiteral("相性分析"), 0);
        paint_rows_box(p, kNextBox, QStringLiteral("次回出現数字"), 8);
        paint_segments(p);
    }

private:
    void paint_top_strip(QPainter& p)
    {
        paint_box(p, kNumberBox, QStringLiteral("数字"));
        paint_box(p, kPeriodBox, QStringLiteral("平均周期"));
        paint_box(p, kCountBox, QStringLiteral("出現回数"));
        paint_box(p, kBonusBox, QStringLiteral("ボーナス出現回数"));
        paint_cell(p, QRect(12, 27, 77, 24));
        paint_cell(p, figure_cell(kPeriodBox));
        paint_cell(p, figure_cell(kCountBox));
        paint_cell(p, figure_cell(kBonusBox));
    }

    void paint_graph_area(QPainter& p)
    {
        p.fillRect(kGraphArea, Qt::black);
        p.setPen(QPen(Qt::white, 1));
        p.drawRect(kGraphFrame.adjusted(0, 0, -1, -1)); // a stroked QRect covers one pixel more
        p.drawLine(kGraphFrame.left(), kCentreLine, kGraphFrame.right(), kCentreLine);
        for (int x = kGraphFrame.left(); x <= kGraphFrame.right(); x += 5) {
            const bool long_tick = (x - kGraphFrame.left()) % 50 == 0;
            p.drawLine(x, long_tick ? 215 : 224, x, 227);
        }
        const QFont f = pgothic_font(9, true);
        const int w = kGraphFrame.left() - kGraphArea.left();
        paint_caption(p, QRect(kGraphArea.left(), kGraphFrame.top(), w, 16), QStringLiteral("高い"), f, kGraphRed);
        paint_caption(p, QRect(kGraphArea.left(), kCentreLine - 8, w, 16), QStringLiteral("確率"), f, Qt::white);
        paint_caption(p, QRect(kGraphArea.left(), kGraphFrame.bottom() - 15, w, 16), QStringLiteral("低い"), f,
                      kGraphBlue.lighter(150));
    }

    void paint_segments(QPainter& p)
    {
        p.save();
        p.setClipRect(kGraphArea);
        QPen pen(window_->graph_colour(), 2);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.drawLines(window_->graph_lines());
        p.restore();
    }

    StatsWindow* window_;
};

StatsWindow::StatsWindow(Session& session, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      session_(session)
{
    setup_fixed_window(this, object_name::kStatsWindow, QStringLiteral("数字ﾃﾞｰﾀ"), QSize(kClientWidth, kClientHeight));

    canvas_ = new StatsCanvas(this);
    canvas_->setGeometry(0, 0, kPictureWidth, kPictureHeight);

    auto button = [&](const QString& name, const QString& text, const QRect& g) {
        auto* b = new QPushButton(text, canvas_);
        b->setObjectName(name);
        b->setGeometry(g);
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    bot_up_ = button(QStringLiteral("bot_up"), QStringLiteral("▲"), QRect(104, 8, 44, 23));
    bot_down_ = button(QStringLiteral("bot_down"), QStringLiteral("▼"), QRect(104, 32, 44, 23));
    connect(bot_up_, &QPushButton::clicked, this, &StatsWindow::step_up);
    connect(bot_down_, &QPushButton::clicked, this, &StatsWindow::step_down);
    bot_up_->installEventFilter(this);
    bot_down_->installEventFilter(this);

    lab_number_ = value_label(canvas_, QStringLiteral("lab_number"), QRect(12, 28, 77, 21), pgothic_font(15.75, true));
    // 13.5 points: at 14.25 the widest figures would need more width than the strip has.
    const QFont figure_font = pgothic_font(13.5, true);
    lab_hz_ = value_label(canvas_, QStringLiteral("lab_hz"), figure_label(kPeriodBox, 28), figure_font);
    lab_gen_ = value_label(canvas_, QStringLiteral("lab_gen"), figure_label(kCountBox, 27), figure_font);
    lab_bgen_ = value_label(canvas_, QStringLiteral("lab_bgen"), figure_label(kBonusBox, 27), figure_font);

    const QColor axis_colour = QApplication::palette().color(QPalette::HighlightedText);
    for (int i = 0; i < stats::kAxisLabels; ++i) {
        const int tick = kGraphFrame.left() + kAxisTickStep * i;
        lab_gura_[i] =
            value_label(canvas_, QStringLiteral("lab_gura_%1").arg(i), QRect(tick - 17, kAxisTop, 34, kAxisHeight),
                        pgothic_font(8.25), QString(), axis_colour);
        lab_gura_[i]->setAlignment(Qt::AlignCenter);
    }

    for (int k = 0; k < 3; ++k) {
        auto* o = new QRadioButton(kOptionTexts[k], canvas_);
        o->setObjectName(QStringLiteral("Option%1").arg(k + 1));
        o->setGeometry(kOptionLeft[k], 264, 90, 18);
        o->setFont(pgothic_font(9));
        o->setAutoFillBackground(true);
        QPalette pal = o->palette();
        pal.setColor(QPalette::Window, kOptionGrey);
        pal.setColor(QPalette::WindowText, Qt::black);
        o->setPalette(pal);
        connect(o, &QRadioButton::clicked, this, [this, k] { choose_wave(k + 1); });
        o->installEventFilter(this); // Left and Right move among the options, Up and Down step
        options_[k] = o;
    }
    options_[0]->setChecked(true);

    const QFont cell_font = gothic_font(12, true);
    for (int i = 0; i < 16; ++i) {
        lab_ai_[i] = value_label(canvas_, QStringLiteral("lab_ai_%1").arg(i), ai_rect(i, false), cell_font);
        lab_aif_[i] = value_label(canvas_, QStringLiteral("lab_aif_%1").arg(i), ai_rect(i, true), cell_font);
    }

    // The history may change in the middle of a command (a draw goes into the tables before the
    // file is written): the window catches up once the command is over.
    connect(&session_, &Session::historyChanged, this, &StatsWindow::follow_history);
    connect(&session_, &Session::predictionFinished, this, &StatsWindow::refresh_if_stale, Qt::QueuedConnection);

    center_on_screen(this);
}

bool StatsWindow::load()
{
    shown_wave_kind_ = stats::kBasicWave;
    shown_number_ = 1;
    options_[0]->setChecked(true);
    if (!analyse())
        return false;

    show_rankings();
    show_axis();
    draw_graph();
    show_figures(false);
    lab_bgen_->setText(stats::format_times(bonus_count_[shown_number_]));
    return true;
}

bool StatsWindow::analyse()
{
    // The analyses wait with the event loop running, and the window may go meanwhile (the main
    // window closing takes it along): after them nothing of it is touched unless it still exists.
    const QPointer<StatsWindow> self(this);
    analysing_ = true;
    do {
        stale_ = false;
        stats::run_opening_analyses(session_.engine(), session_.history(), session_.progress());
        if (!self)
            return false;
    } while (stale_ && !session_.prediction_running());
    analysing_ = false;
    bonus_count_ = stats::count_bonuses(session_.history());
    return true;
}

void StatsWindow::follow_history()
{
    stale_ = true;
    QTimer::singleShot(0, this, &StatsWindow::refresh_if_stale);
}

void StatsWindow::refresh_if_stale()
{
    // A prediction run uses the engine's tables until it finishes; the window follows then.
    if (!stale_ || analysing_ || session_.prediction_running())
        return;
    if (!analyse())
        return;
    draw_graph();
    show_figures(true);
    show_rankings();
    show_axis();
}

bool StatsWindow::handle_key(const QKeyEvent* e)
{
    if (e->modifiers() & ~Qt::KeypadModifier)
        return false;
    switch (e->key()) {
    case Qt::Key_Up:
        step_up();
        return true;
    case Qt::Key_Down:
        step_down();
        return true;
    default:
        return false;
    }
}

void StatsWindow::keyPressEvent(QKeyEvent* e)
{
    if (handle_key(e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

bool StatsWindow::eventFilter(QObject* watched, QEvent* e)
{
    // The buttons would move the focus with the arrow keys (the option buttons would change the
    // wave); Up and Down step the number wherever the focus is.
    if (e->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(e);
        if (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)
            return handle_key(key);
    }
    return QWidget::eventFilter(watched, e);
}

QList<QLine> StatsWindow::graph_lines() const
{
    QList<QLine> lines;
    lines.reserve(static_cast<qsizetype>(segments_.size()));
    for (const stats::Segment& s : segments_)
        lines.append(QLine(s.x1, s.y1, s.x2, s.y2));
    return lines;
}

QColor StatsWindow::graph_colour() const
{
    return colour_of(colour_);
}

void StatsWindow::step_up()
{
    shown_number_ = std::min(shown_number_ + 1, kNumbers);
    draw_graph();
    show_figures(true);
    show_rankings();
    show_axis();
}

void StatsWindow::step_down()
{
    shown_number_ = std::max(shown_number_ - 1, 1);
    draw_graph();
    show_figures(true);
    show_rankings();
    show_axis();
}

void StatsWindow::choose_wave(int kind)
{
    shown_wave_kind_ = kind;
    if (kind >= 1 && kind <= 3 && !options_[kind - 1]->isChecked())
        options_[kind - 1]->setChecked(true);
    draw_graph();
    show_interval_and_bonus();
    show_axis();
}

void StatsWindow::draw_graph()
{
    segments_ = stats::wave_segments(session_.engine(), session_.history().draw_count, shown_wave_kind_, shown_number_);
    colour_ = stats::segment_colour(shown_wave_kind_);
    canvas_->update(kGraphArea);
}

void StatsWindow::show_axis()
{
    // The axis names real draws: the latest entered one, then every tenth after it.
    const DrawHistory& h = session_.history();
    const auto labels = stats::axis_labels(h.real_draw(h.draw_count));
    for (int i = 0; i < stats::kAxisLabels; ++i) {
        QLabel* l = lab_gura_[i];
        l->setText(QString::number(labels[i]));
        // Centred under its tick, a pixel of room on either side. The last tick is close to the
        // edge of the black area: that number moves left as far as it must to keep two black
        // columns beside it, most of all with four digits (a history of more than 939 draws).
        const int width = l->fontMetrics().horizontalAdvance(l->text()) + 2;
        const int tick = kGraphFrame.left() + kAxisTickStep * i;
        const int left = std::min(tick - width / 2, kGraphArea.right() - 1 - width);
        l->setGeometry(left, kAxisTop, width, kAxisHeight);
    }
}

void StatsWindow::show_figures(bool with_bonus)
{
    const stats::NumberFigures f = stats::number_figures(session_.engine(), bonus_count_, shown_number_);
    lab_number_->setText(f.number);
    lab_hz_->setText(f.mean_interval);
    lab_gen_->setText(f.interval_count);
    if (with_bonus)
        lab_bgen_->setText(f.bonus_count);
}

void StatsWindow::show_interval_and_bonus()
{
    const stats::NumberFigures f = stats::number_figures(session_.engine(), bonus_count_, shown_number_);
    lab_gen_->setText(f.interval_count);
    lab_bgen_->setText(f.bonus_count);
}

void StatsWindow::show_rankings()
{
    affinity_ranking_ = stats::affinity_ranking(session_.engine(), shown_number_);
    next_draw_ranking_ = stats::next_draw_ranking(session_.engine(), shown_number_);
    const stats::CompanionRows rows = stats::companion_rows(affinity_ranking_, next_draw_ranking_);
    for (int i = 0; i < stats::kRowCells; ++i) {
        lab_ai_[i]->setText(format_00(rows.affinity_best[i]));
        lab_aif_[i]->setText(format_00(rows.affinity_worst[i]));
        lab_ai_[i + 8]->setText(format_00(rows.next_best[i]));
        lab_aif_[i + 8]->setText(format_00(rows.next_worst[i]));
    }
}

void open_number_stats_window(Session& session, QWidget* parent)
{
    // A window that is already open is brought forward, as it is, without a new load.
    open_window(
        session, object_name::kStatsWindow, [&] { return new StatsWindow(session, parent); }, WhilePredicting::Open,
        [](QWidget* w) { return static_cast<StatsWindow*>(w)->load(); });
}

} // namespace nemu
