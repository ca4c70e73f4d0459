#include "gui/history/history_browser.h"

#include <algorithm>

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include "base/format.h"
#include "gui/dialogs.h"
#include "gui/history/draw_row.h"
#include "gui/history/entry_dialog.h"
#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/painting.h"
#include "gui/session.h"
#include "gui/window_setup.h"

namespace nemu {

namespace {

constexpr int kWidth = 449;
constexpr int kHeight = 480;
constexpr int kScrollWidth = 17;
constexpr int kFrameRight = kWidth - kScrollWidth - 5;

// Ten rows, evenly spaced under the caption band.
constexpr int kHeaderTop = 6;
constexpr int kFirstRowTop = kHeaderTop + draw_row::kHeaderHeight + 4;
constexpr int kRowPitch = 45;
constexpr int kRowHeight = 41;
constexpr int kCellHeight = 27;
constexpr int kButtonWidth = 64;
constexpr int kButtonHeight = 27;

int row_top(int i)
{
    return kFirstRowTop + i * kRowPitch;
}

QString number_text(int v)
{
    return v == -1 ? QStringLiteral("--") : format_00(v);
}

} // namespace

HistoryBrowser::HistoryBrowser(Session& session, QWidget* parent)
    : QWidget(parent, kFixedWindowFlags),
      session_(session)
{
    setup_fixed_window(this, object_name::kHistoryBrowser, QStringLiteral("抽選データ"), QSize(kWidth, kHeight));

    const QFont kai_font = gothic_font(11, true);
    const QFont number_font = gothic_font(11, true);
    const QFont button_font = pgothic_font(9);
    for (int i = 0; i < kRows; ++i) {
        const int top = row_top(i);
        lab_kai_[i] =
            value_label(this, QStringLiteral("lab_kai_%1").arg(i), draw_row::kai_rect(top, kRowHeight), kai_font);
        for (int k = 0; k < 6; ++k)
            lab_h_[i][k] = value_label(this, QStringLiteral("lab_h%1_%2").arg(k + 1).arg(i),
                                       draw_row::number_rect(k, top, kRowHeight, kCellHeight), number_font);
        lab_b_[i] = value_label(this, QStringLiteral("lab_b_%1").arg(i),
                                draw_row::number_rect(6, top, kRowHeight, kCellHeight), number_font);
        auto* b = new QPushButton(QStringLiteral("入力/修正"), this);
        b->setObjectName(QStringLiteral("nyu_bot_%1").arg(i));
        b->setFont(button_font);
        b->setGeometry(kFrameRight - 6 - kButtonWidth, top + (kRowHeight - kButtonHeight) / 2, kButtonWidth,
                       kButtonHeight);
        connect(b, &QPushButton::clicked, this, [this, i] { enter_row(i); });
        b->installEventFilter(this);
        nyu_bot_[i] = b;
    }

    scro1_ = new QScrollBar(Qt::Vertical, this);
    scro1_->setObjectName(QStringLiteral("Scro1"));
    scro1_->setGeometry(kWidth - kScrollWidth, 0, kScrollWidth, kHeight);
    scro1_->setRange(1, kLastTopDraw);
    scro1_->setSingleStep(1);
    scro1_->setPageStep(10);
    // The rows follow the scroll box while it is dragged as well as on every change of value.
    connect(scro1_, &QScrollBar::sliderMoved, this, &HistoryBrowser::scroll_to);
    connect(scro1_, &QScrollBar::valueChanged, this, &HistoryBrowser::scroll_to);

    // Opening starts afresh: every draw's numbers from the flags, and draw 1 at the top.
    rebuild_draw_numbers(session_.history());
    top_draw_ = 1;
    {
        const QSignalBlocker quiet(scro1_);
        scro1_->setValue(1);
    }
    show_rows();

    // A saved draw shows at once; a prediction run hides the browser until it is opened again.
    connect(&session_, &Session::historyChanged, this, &HistoryBrowser::show_rows);
    connect(&session_, &Session::predictionStarted, this, &QWidget::hide);
    center_on_screen(this);
}

void HistoryBrowser::show_rows()
{
    const auto& numbers = session_.history().draw_numbers;
    for (int i = 0; i < kRows; ++i) {
        const int d = top_draw_ + i;
        lab_kai_[i]->setText(format_000(session_.history().real_draw(d)));
        const bool entered = d >= 1 && d <= kMaxDraws && numbers[d][1] != -1;
        for (int k = 0; k < 6; ++k)
            lab_h_[i][k]->setText(entered ? number_text(numbers[d][k + 1]) : QStringLiteral("--"));
        lab_b_[i]->setText(entered ? number_text(numbers[d][7]) : QStringLiteral("--"));
    }
}

void HistoryBrowser::scroll_to(int top_draw)
{
    top_draw_ = top_draw;
    show_rows();
}

void HistoryBrowser::enter_row(int row)
{
    const int d = top_draw_ + row;
    // The history stays contiguous: a draw is entered only after the one before it.
    if (d != 1 && session_.history().draw_numbers[d - 1][1] == -1) {
        show_info(this, QStringLiteral("前回までの抽選データが入力されてません。"));
        return;
    }
    open_entry_dialog(session_, d, parentWidget());
}

void HistoryBrowser::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette::kBackground);
    draw_row::paint_header(p, kHeaderTop, kFrameRight);
    for (int i = 0; i < kRows; ++i)
        draw_row::paint_row(p, row_top(i), kRowHeight, kFrameRight, true, kCellHeight);
}

void HistoryBrowser::wheelEvent(QWheelEvent* e)
{
    // The wheel over the rows scrolls as it does over the scroll bar: a few draws per notch.
    wheel_rest_ += e->angleDelta().y();
    const int notches = wheel_rest_ / QWheelEvent::DefaultDeltasPerStep;
    wheel_rest_ -= notches * QWheelEvent::DefaultDeltasPerStep;
    if (notches != 0)
        scro1_->setValue(scro1_->value() - notches * QApplication::wheelScrollLines());
    e->accept();
}

bool HistoryBrowser::scroll_by_key(const QKeyEvent* e)
{
    // The arrows scroll by one draw, the page keys by ten, Home to draw 1 and End to the page
    // that ends at the last entered draw.
    if (e->modifiers() & ~Qt::KeypadModifier)
        return false;
    const int top = scro1_->value();
    switch (e->key()) {
    case Qt::Key_Up:
        scro1_->setValue(top - 1);
        return true;
    case Qt::Key_Down:
        scro1_->setValue(top + 1);
        return true;
    case Qt::Key_PageUp:
        scro1_->setValue(top - kRows);
        return true;
    case Qt::Key_PageDown:
        scro1_->setValue(top + kRows);
        return true;
    case Qt::Key_Home:
        scro1_->setValue(1);
        return true;
    case Qt::Key_End:
        scro1_->setValue(std::max(1, session_.history().draw_count - (kRows - 1)));
        return true;
    default:
        return false;
    }
}

void HistoryBrowser::keyPressEvent(QKeyEvent* e)
{
    if (scroll_by_key(e))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

bool HistoryBrowser::eventFilter(QObject* watched, QEvent* e)
{
    // A row button would move the focus with the arrow keys; here they scroll instead.
    if (e->type() == QEvent::KeyPress && scroll_by_key(static_cast<QKeyEvent*>(e)))
        return true;
    return QWidget::eventFilter(watched, e);
}

void open_history_browser(Session& session, QWidget* parent)
{
    // A browser that is still there, open or hidden by a prediction run, comes back as it was.
    open_window(session, object_name::kHistoryBrowser, [&] { return new HistoryBrowser(session, parent); });
}

} // namespace nemu
