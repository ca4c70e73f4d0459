/*
 * Sets up the program's windows: name, title, fixed size and deletion on close, centring on the
 * primary screen, showing in front with focus, and closing on a bare Escape through an event
 * filter that the window itself owns.
 */
#include "gui/window_setup.h"

#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace nemu {

namespace {

// Watches the window itself, so it sees a key only after the focused control has left it.
class CloseOnEscape final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(e);
        // Escape held with Shift, Ctrl or Alt is left to the window; only the keypad flag is
        // ignored.
        if (key->key() != Qt::Key_Escape || (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        key->accept();
        static_cast<QWidget*>(watched)->close();
        return true;
    }
};

} // namespace

void center_on_screen(QWidget* w)
{
    if (const QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

void setup_fixed_window(QWidget* w, const QString& name, const QString& title, const QSize& client_size)
{
    w->setObjectName(name);
    w->setWindowTitle(title);
    // Closing the window also deletes it.
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setFixedSize(client_size);
}

void show_in_front(QWidget* w)
{
    w->show();
    w->raise();
    w->activateWindow();
}

bool bring_to_front(QWidget* w)
{
    // Null or hidden reports false, so the caller builds a new window.
    if (!w || !w->isVisible())
        return false;
    show_in_front(w);
    return true;
}

void close_on_escape(QWidget* w)
{
    // Parented to the window, the filter is deleted with it.
    w->installEventFilter(new CloseOnEscape(w));
}

} // namespace nemu
