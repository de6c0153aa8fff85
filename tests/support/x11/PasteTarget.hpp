#pragma once

// The qm-paste-target helper program run on a test display: another application's window
// with a text field that has the focus, reporting each paste it receives. Built only with Qt;
// available() tells whether this build has it.

#include "support/x11/SpawnedProcess.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace qm::testing {

class PasteTarget {
public:
    static bool available();

    // Starts the program on `display` and waits until its window is managed.
    // Throws std::runtime_error when it does not come up within 20 s.
    PasteTarget(const std::string& display, const std::string& title,
                const std::string& windowClass);

    std::uint32_t window() const { return window_; }
    pid_t pid() const { return process_.pid(); }

    // The text the next paste put into the field; none when no paste came within `timeout`.
    std::optional<std::string>
    nextPaste(std::chrono::milliseconds timeout = std::chrono::seconds(5));

    void stop() { process_.stop(); }

private:
    SpawnedProcess process_;
    std::uint32_t window_ = 0;
};

} // namespace qm::testing
