#include "gui/wait.h"

#include <chrono>

#include <QEventLoop>
#include <QTimer>

namespace nemu {

void wait_with_events(int milliseconds)
{
    if (milliseconds <= 0)
        return;
    using clock = std::chrono::steady_clock;
    const auto end = clock::now() + std::chrono::milliseconds(milliseconds);
    // A nested event loop sleeps until an event or the timer arrives instead of spinning.
    // The steady clock does not wrap, so the wait is never cut short or stretched.
    while (clock::now() < end) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - clock::now()).count();
        QEventLoop loop;
        bool timed_out = false;
        QTimer::singleShot(static_cast<int>(left > 0 ? left : 0), Qt::PreciseTimer, &loop, [&] {
            timed_out = true;
            loop.quit();
        });
        loop.exec();
        // Only the application's exit ends this loop otherwise (and while the program is ending
        // every new loop returns at once): the program is quitting, so the wait is over.
        if (!timed_out)
            return;
    }
}

} // namespace nemu
