#pragma once

// A QCoreApplication for a test process and a wait that runs its events meanwhile.

#include <QCoreApplication>
#include <QElapsedTimer>

#include <chrono>
#include <thread>

namespace qm::testing {

inline QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "qm-test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    return app;
}

// Runs events until `done()` holds or `timeout` passes; returns whether it held.
template <class Condition>
bool runEventsUntil(Condition done, std::chrono::milliseconds timeout) {
    application();
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout.count()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

inline void runEventsFor(std::chrono::milliseconds duration) {
    runEventsUntil([] { return false; }, duration);
}

} // namespace qm::testing
