#include "gui/window_setup.h"

#include <QGuiApplication>
#include <QScreen>

namespace nemu {

void center_on_screen(QWidget* w)
{
    if (const QScreen* s = QGuiApplication::primaryScreen())
        w->move(s->availableGeometry().center() - w->rect().center());
}

void setup_fixed_window(QWidget* w, const QString& name, const QString& title, const QSize& client_size)
{
    w->setObjectName(name);
    w->setWindowTitle(title);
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
    if (!w || !w->isVisible())
        return false;
    show_in_front(w);
    return true;
}

} // namespace nemu
