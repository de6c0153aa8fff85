#pragma once

// A private X display for one test: an Xvfb server on a display number it picks itself
// (-displayfd), with no TCP listener, stopped and reaped when the object goes.

#include <string>
#include <sys/types.h>

namespace qm::testing {

class XvfbDisplay {
public:
    // Starts Xvfb with one screen of the given size; throws std::runtime_error when it does not
    // come up within ten seconds.
    explicit XvfbDisplay(int width = 1400, int height = 900);
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // ":N", for DISPLAY.
    const std::string& name() const { return name_; }

private:
    pid_t pid_ = -1;
    std::string name_;
};

} // namespace qm::testing
