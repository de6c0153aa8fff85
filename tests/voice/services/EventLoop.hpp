#pragma once

// A QCoreApplication for a test process and a wait that runs its events meanwhile.

#include "support/qt/CoreTestApplication.hpp"
#include "support/qt/EventLoopWait.hpp"

#include <QCoreApplication>

#include <chrono>

namespace qm::testing {

inline QCoreApplication& application() {
    return coreApplication();
}

// Runs events until `done()` holds or `timeout` passes; returns whether it held.
template <class Condition>
bool runEventsUntil(Condition done, std::chrono::milliseconds timeout) {
    application();
    return runEventLoopUntil(done, timeout, {.pause = std::chrono::milliseconds(2)});
}

inline void runEventsFor(std::chrono::milliseconds duration) {
    runEventsUntil([] { return false; }, duration);
}

} // namespace qm::testing
