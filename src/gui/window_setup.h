#pragma once
// What every window of the program shares when it is set up.

#include <QSize>
#include <QString>
#include <QWidget>

namespace nemu {

// A window with a fixed single border and no minimise or maximise button.
inline constexpr Qt::WindowFlags kFixedWindowFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                                                     Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;

// Moves the window to the centre of the screen.
void center_on_screen(QWidget* w);

// Name, title, fixed client size; the window is discarded when it closes.
void setup_fixed_window(QWidget* w, const QString& name, const QString& title, const QSize& client_size);

// Shows the window above the others and gives it the focus.
void show_in_front(QWidget* w);

// Brings an open, visible window to the front; false when there is none to bring.
bool bring_to_front(QWidget* w);

// Escape closes the window as its close button does. Only the key that no control of the window
// has taken closes it: an open list or an editor that cancels with Escape keeps it. open_window
// gives this to every window it opens.
void close_on_escape(QWidget* w);

} // namespace nemu
