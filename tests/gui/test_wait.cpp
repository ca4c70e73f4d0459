// Waiting with the event loop running: events are handled during the wait only, and a wait
// returns at once when the program quits.

#include <functional>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>

#include "gui/wait.h"

using namespace nemu;

class WaitTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void wait_with_events_handles_events_only_when_waiting();
    void wait_with_events_returns_when_the_program_quits();
};

void WaitTest::wait_with_events_handles_events_only_when_waiting()
{
    bool fired = false;
    QTimer::singleShot(0, [&] { fired = true; });
    wait_with_events(0);
    wait_with_events(-5);
    QVERIFY(!fired);

    // Events keep being handled during the wait, not only those waiting when it starts: each
    // link of the chain is posted by the one before. The wait leaves ample time for three links
    // on a busy machine.
    int links = 0;
    std::function<void()> link = [&] {
        if (++links < 3)
            QTimer::singleShot(0, link);
    };
    QTimer::singleShot(0, link);
    QElapsedTimer t;
    t.start();
    wait_with_events(1000);
    const qint64 elapsed = t.elapsed();
    QVERIFY(fired);
    QVERIFY(elapsed >= 1000);
    QVERIFY2(elapsed < 30000, qPrintable(QString::number(elapsed)));
    QCOMPARE(links, 3);
}

void WaitTest::wait_with_events_returns_when_the_program_quits()
{
    // The main window's close box quits while a long wait runs inside the event loop: the wait
    // returns at once, and so does a wait that starts while the program is ending.
    QElapsedTimer t;
    qint64 first = -1;
    qint64 second = -1;
    QTimer::singleShot(0, [&] {
        t.start();
        wait_with_events(10000);
        first = t.elapsed();
        wait_with_events(10000);
        second = t.elapsed();
    });
    QTimer::singleShot(100, [] { QCoreApplication::quit(); });
    QTimer guard; // a wait that never returns must still end the test
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    const int code = QCoreApplication::exec();
    QCOMPARE(code, 0);
    QVERIFY2(first >= 0 && first < 5000, qPrintable(QString::number(first)));
    QVERIFY2(second >= 0 && second < 5000, qPrintable(QString::number(second)));

    // Once the program has ended, a wait waits again.
    t.start();
    wait_with_events(50);
    QVERIFY(t.elapsed() >= 50);
}

QTEST_MAIN(WaitTest)
#include "test_wait.moc"
