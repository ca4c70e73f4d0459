#include "gui/open_window.h"

#include <QEvent>
#include <QPointer>
#include <QVariant>

#include "gui/session.h"
#include "gui/window_setup.h"

namespace nemu {

namespace {

// Forgets a window as soon as it closes (the windows accept every close), so that an opening
// right after the close builds a new one instead of showing the window that is being deleted.
class ForgetOnClose final : public QObject {
public:
    ForgetOnClose(Session& session, QString name, QWidget* w)
        : QObject(w),
          session_(session),
          name_(std::move(name))
    {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Close) {
            QPointer<QWidget>& slot = session_.window_slot(name_);
            if (slot == watched)
                slot.clear();
        }
        return false;
    }

private:
    Session& session_;
    QString name_;
};

constexpr char kPreparing[] = "nemu_preparing";

} // namespace

QWidget* open_window(Session& session, const QString& name, const std::function<QWidget*()>& make,
                     WhilePredicting policy, const std::function<bool(QWidget*)>& prepare)
{
    if (policy == WhilePredicting::Refuse && session.prediction_running())
        return nullptr;
    if (QWidget* open = session.window_slot(name)) {
        if (open->property(kPreparing).toBool())
            return nullptr; // shown when it is ready
        show_in_front(open);
        return open;
    }
    QWidget* w = make();
    w->installEventFilter(new ForgetOnClose(session, name, w));
    close_on_escape(w);
    session.window_slot(name) = w;
    if (prepare) {
        const QPointer<QWidget> alive(w);
        w->setProperty(kPreparing, true);
        const bool ready = prepare(w);
        if (!alive || !ready)
            return nullptr;
        w->setProperty(kPreparing, false);
    }
    show_in_front(w);
    return w;
}

} // namespace nemu
