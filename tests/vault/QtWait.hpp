#pragma once

// Waiting in a Qt test: runs the event loop (so timers fire and the clipboard answers other
// clients) until the condition holds or the time is up.

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace qm::vault::testing {

using namespace std::chrono_literals;

template <class Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 5s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

} // namespace qm::vault::testing
