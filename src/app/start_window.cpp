/*
 * Shows a frameless splash window and runs the start-up sequence from the first tick of a 1 ms
 * timer, so that the work runs from the event loop rather than in the constructor. run_startup
 * loads the draw history. On a damaged file it warns and hands nullptr to the finished callback;
 * otherwise it creates and shows the main window, closes the splash and hands that window over.
 */
#include "app/start_window.h"

#include <QDir>
#include <QPainter>

#include "app/main_window.h"
#include "base/config.h"
#include "base/messages.h"
#include "gui/dialogs.h"
#include "gui/painting.h"
#include "gui/session.h"
#include "gui/wait.h"
#include "gui/window_setup.h"
#include "history/draw_file.h"

namespace nemu {

StartWindow::StartWindow(Session& session, std::function<void(MainWindow*)> finished)
    : QWidget(nullptr, Qt::SplashScreen | Qt::FramelessWindowHint),
      session_(session),
      finished_(std::move(finished))
{
    setObjectName(QStringLiteral("start"));
    // The caption rectangles in paintEvent are laid out for this size: x 14 to 406 leaves 14 px on
    // each side of the 420 px width.
    setFixedSize(420, 219);
    center_on_screen(this);
    timer1_.setInterval(1);
    connect(&timer1_, &QTimer::timeout, this, &StartWindow::run_startup);
    timer1_.start();
}

void StartWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paint_logo(p, rect(), 34);
    p.setPen(QColor(0x9F, 0xC0, 0xE8));
    // The -1 shrink keeps the border's right and bottom edges inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    paint_caption(p, QRect(14, 118, 392, 24), QStringLiteral("LOTO6 予想ソフト"), pgothic_font(13, true), Qt::white,
                  Qt::AlignRight | Qt::AlignVCenter);
    paint_caption(p, QRect(14, 190, 392, 20), QStringLiteral("Version ") + QString::fromLatin1(config::kVersion),
                  pgothic_font(9), QColor(0xDD, 0xE8, 0xF6), Qt::AlignRight | Qt::AlignVCenter);
}

void StartWindow::run_startup()
{
    // The load's wait lets the timer tick again; the sequence runs only once.
    timer1_.stop();
    if (started_)
        return;
    started_ = true;

    // The session starts with no prediction made.
    const LoadResult result = session_.load_history(wait_with_events);
    if (result == LoadResult::Damaged) {
        // The splash is hidden first, so the warning does not appear with the splash still on
        // screen.
        hide();
        // The path tells a user whose file is simply missing where it is expected.
        show_warning(nullptr, message::damaged_file(), QDir::toNativeSeparators(session_.data_path()));
        finished_(nullptr);
        return;
    }
    // Created with no parent; the only handle to it goes to finished_.
    auto* main = new MainWindow(session_);
    main->show();
    close();
    finished_(main);
}

} // namespace nemu
