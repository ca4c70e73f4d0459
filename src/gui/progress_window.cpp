/*
 * Draws the engine's small progress window and adapts it to the Progress interface that the
 * analyses report to. ProgressWindow builds a fixed 301×117 frameless, always-on-top widget over a
 * painted blue gradient. It holds a bold title label, a status label and a bar. GuiProgress
 * creates that window hidden the first time a status, a bar value or show() needs it, and keeps it
 * in a QPointer. Once close() has the window delete itself, the pointer becomes null and the next
 * update builds a new window.
 */
#include "gui/progress_window.h"

#include <QLabel>
#include <QPainter>
#include <QProgressBar>

#include "gui/painting.h"
#include "gui/wait.h"
#include "gui/window_setup.h"

namespace nemu {

ProgressWindow::ProgressWindow()
    // Borderless, kept off the taskbar, and above every other window while it exists.
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("paba"));
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(301, 117);
    const QColor grey(0xD4, 0xD0, 0xC8);
    // Every label gets the same setup: centred text on an opaque grey background, so the gradient
    // that paintEvent draws does not show through behind the text.
    auto grey_label = [&](const QString& name, const QString& text, const QRect& g, const QFont& f) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        l->setGeometry(g);
        l->setFont(f);
        l->setAlignment(Qt::AlignCenter);
        l->setAutoFillBackground(true);
        QPalette pal = l->palette();
        pal.setColor(QPalette::Window, grey);
        pal.setColor(QPalette::WindowText, QColor(0x20, 0x20, 0x20));
        l->setPalette(pal);
        return l;
    };
    label1_ = grey_label(QStringLiteral("Label1"), QStringLiteral("Nemuralto予想エンジン"), QRect(16, 14, 269, 22),
                         pgothic_font(10, true));
    lab_main_ =
        grey_label(QStringLiteral("lab_main"), QStringLiteral("準備中..."), QRect(16, 44, 269, 22), pgothic_font(10));
    proba_ = new QProgressBar(this);
    proba_->setObjectName(QStringLiteral("proba"));
    proba_->setGeometry(16, 78, 269, 20);
    proba_->setRange(0, 43);
    proba_->setValue(0);
    proba_->setTextVisible(false);
    center_on_screen(this);
}

void ProgressWindow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, QColor(0x3D, 0x7A, 0xC6));
    g.setColorAt(1, QColor(0x12, 0x2B, 0x55));
    p.fillRect(rect(), g);
    p.setPen(QColor(0x9F, 0xC0, 0xE8));
    // With a one-pixel pen, drawRect reaches one pixel past the rectangle's right and bottom
    // edges. The outer frame is therefore shrunk by one to stay inside the widget, and the second
    // frame sits four pixels further in.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.drawRect(rect().adjusted(4, 4, -5, -5));
}

ProgressWindow* GuiProgress::ensure()
{
    if (!window_)
        window_ = new ProgressWindow; // created hidden
    return window_;
}

void GuiProgress::set_status(const std::string& text_utf8)
{
    ensure()->lab_main()->setText(QString::fromStdString(text_utf8));
}

void GuiProgress::set_bar(int value)
{
    ensure()->proba()->setValue(value);
}

void GuiProgress::wait(int milliseconds)
{
    // Handing the wait to wait_with_events lets the GUI keep handling events while an analysis
    // pauses.
    wait_with_events(milliseconds);
}

void GuiProgress::show()
{
    ProgressWindow* w = ensure();
    w->show();
    // raise() brings an existing window back in front as well as showing a new one.
    w->raise();
}

void GuiProgress::close()
{
    if (window_) {
        // The window gives up its topmost state before it goes.
        window_->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        window_->close(); // deletes on close
    }
}

} // namespace nemu
