#pragma once
// One way to open a secondary window: open it once, bring it to the front when it is already
// open (or hidden by a prediction run), close it on Escape, and forget it when it closes.

#include <functional>

#include <QString>
#include <QWidget>

namespace nemu {

class Session;

enum class WhilePredicting {
    Open, // the window opens whatever runs
    Refuse, // nothing happens while a prediction runs (its results are not complete)
};

// Shows the window registered as `name` in the session, or, when there is none, the one that
// `make` builds (a window that deletes itself when it closes). A new window is registered at
// once; `prepare`, when given, then fills it before it is shown (it may wait with the event loop
// running: an opening meanwhile finds the window and leaves it to be shown) and returns false
// when the window went away meanwhile. Returns the window shown, or nullptr.
QWidget* open_window(Session& session, const QString& name, const std::function<QWidget*()>& make,
                     WhilePredicting policy = WhilePredicting::Open, const std::function<bool(QWidget*)>& prepare = {});

} // namespace nemu
