#pragma once

// Waiting in a Qt test: runs the event loop (timers fire, replies arrive) until a condition
// holds or the time is up.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <chrono>

namespace qm::testing {

struct EventLoopWaitOptions {
    // Outside a running event loop, deleteLater() waits for this; widget tests that wait for a
    // window to go turn it on.
    bool runDeferredDeletes = false;
    // A short rest between rounds, so a busy wait leaves the peers in other processes a core.
    std::chrono::milliseconds pause{1};
};

// Runs events until `done()` holds or `timeout` passes; returns whether it held.
template <class Condition>
bool runEventLoopUntil(Condition&& done, std::chrono::milliseconds timeout,
                       EventLoopWaitOptions options = {}) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (options.runDeferredDeletes) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        if (options.pause.count() > 0) {
            QThread::msleep(static_cast<unsigned long>(options.pause.count()));
        }
    }
    return true;
}

inline void runEventLoopFor(std::chrono::milliseconds time, EventLoopWaitOptions options = {}) {
    runEventLoopUntil([] { return false; }, time, options);
}

} // namespace qm::testing
