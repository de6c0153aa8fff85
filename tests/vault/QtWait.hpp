#pragma once

// Waiting in a Qt test: runs the event loop (so timers fire and the clipboard answers other
// clients) until the condition holds or the time is up.

#include "support/qt/EventLoopWait.hpp"

#include <chrono>

namespace qm::vault::testing {

using namespace std::chrono_literals;

template <class Predicate>
bool waitUntil(Predicate predicate, std::chrono::milliseconds timeout = 5s) {
    return qm::testing::runEventLoopUntil(predicate, timeout, {.pause = 5ms});
}

} // namespace qm::vault::testing
