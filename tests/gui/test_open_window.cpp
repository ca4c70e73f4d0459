// Opening secondary windows: one window per name, brought to the front when open, forgotten when
// it closes, refused during a prediction run when asked, and a window that goes away while it is
// being prepared.

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include "gui/object_names.h"
#include "gui/open_window.h"
#include "gui/session.h"
#include "gui/wait.h"

using namespace nemu;

namespace {

const QString kName = QString(object_name::kStatsWindow);

// A window that deletes itself when it closes, as every secondary window does.
QWidget* make_window(int* made)
{
    ++*made;
    auto* w = new QWidget;
    w->setAttribute(Qt::WA_DeleteOnClose);
    return w;
}

} // namespace

class OpenWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void one_window_per_name_until_it_closes();
    void refused_while_a_prediction_runs();
    void a_window_closed_while_it_is_prepared();
    void a_second_opening_while_preparing_waits_for_the_first();
};

void OpenWindowTest::one_window_per_name_until_it_closes()
{
    Session session(QString{});
    int made = 0;
    const auto make = [&] { return make_window(&made); };

    QPointer<QWidget> first = open_window(session, kName, make);
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QCOMPARE(session.window(kName), first.data());

    // Hidden (as a prediction run hides windows) or open: the same window comes back to the front.
    first->hide();
    QCOMPARE(open_window(session, kName, make), first.data());
    QVERIFY(first->isVisible());
    QCOMPARE(made, 1);

    // Another name is another window.
    QWidget* other = open_window(session, QString(object_name::kPredictionDataWindow), make);
    QVERIFY(other && other != first);
    QCOMPARE(made, 2);

    // Closed: forgotten at once, so the next opening builds a new one even before the old one
    // is deleted.
    first->close();
    QCOMPARE(session.window(kName), nullptr);
    QWidget* second = open_window(session, kName, make);
    QVERIFY(second);
    QCOMPARE(made, 3);
    QTRY_VERIFY_WITH_TIMEOUT(first.isNull(), 10000);
    QCOMPARE(session.window(kName), second);
    second->close();
    other->close();
}

void OpenWindowTest::refused_while_a_prediction_runs()
{
    Session session(QString{});
    int made = 0;
    const auto make = [&] { return make_window(&made); };
    session.set_prediction_running(true);
    QCOMPARE(open_window(session, kName, make, WhilePredicting::Refuse), nullptr);
    QCOMPARE(made, 0);
    QWidget* w = open_window(session, kName, make, WhilePredicting::Open);
    QVERIFY(w);
    QCOMPARE(made, 1);
    // An open window is still not shown again while refused.
    QCOMPARE(open_window(session, kName, make, WhilePredicting::Refuse), nullptr);
    session.set_prediction_running(false);
    QCOMPARE(open_window(session, kName, make, WhilePredicting::Refuse), w);
    w->close();
}

void OpenWindowTest::a_window_closed_while_it_is_prepared()
{
    Session session(QString{});
    int made = 0;
    const auto make = [&] { return make_window(&made); };
    QPointer<QWidget> prepared;
    const auto close_while_preparing = [&](QWidget* w) {
        prepared = w;
        w->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return true;
    };
    QCOMPARE(open_window(session, kName, make, WhilePredicting::Open, close_while_preparing), nullptr);
    QVERIFY(prepared.isNull());
    QCOMPARE(session.window(kName), nullptr);

    // A preparation that gives up leaves no window shown.
    QWidget* refused = nullptr;
    QCOMPARE(open_window(session, kName, make, WhilePredicting::Open,
                         [&](QWidget* w) {
                             refused = w;
                             return false;
                         }),
             nullptr);
    QVERIFY(refused && !refused->isVisible());
    refused->close();
}

void OpenWindowTest::a_second_opening_while_preparing_waits_for_the_first()
{
    // The preparation waits with the event loop running; an opening during it finds the window
    // and leaves it to be shown by the first.
    Session session(QString{});
    int made = 0;
    const auto make = [&] { return make_window(&made); };
    QWidget* during = reinterpret_cast<QWidget*>(1);
    QTimer::singleShot(0, [&] { during = open_window(session, kName, make); });
    QWidget* w = open_window(session, kName, make, WhilePredicting::Open, [](QWidget*) {
        wait_with_events(50);
        return true;
    });
    QVERIFY(w && w->isVisible());
    QCOMPARE(during, nullptr);
    QCOMPARE(made, 1);
    w->close();
}

QTEST_MAIN(OpenWindowTest)
#include "test_open_window.moc"
