#pragma once

// A private X display for a test: an Xvfb on a free display number (chosen by the server
// itself through -displayfd, so parallel tests never collide), no TCP listener, and an EWMH
// window manager (openbox with a private configuration and XDG folders) that has announced
// itself through _NET_SUPPORTING_WM_CHECK before the constructor returns. Both are stopped
// with their process groups when the display goes. Logs are kept in the private folder.

#include "support/git/TempFolder.hpp"
#include "support/x11/SpawnedProcess.hpp"

#include <memory>
#include <stdexcept>
#include <string>

namespace qm::testing {

class XvfbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct XvfbOptions {
    bool windowManager = true; // false: a bare server, for tests that need no manager
};

class XvfbDisplay {
public:
    // Throws XvfbError when the server or the window manager does not come up within 20 s.
    explicit XvfbDisplay(XvfbOptions options = {});
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // E.g. ":12"; what DISPLAY should be set to.
    const std::string& name() const { return name_; }
    const std::filesystem::path& folder() const { return folder_.path(); }

    // The server, then the window manager, are ended now instead of at destruction, e.g. to
    // see how a client behaves when its display goes away.
    void stop();

private:
    void startWindowManager();

    TempFolder folder_;
    std::string name_;
    std::unique_ptr<SpawnedProcess> server_;
    std::unique_ptr<SpawnedProcess> windowManager_;
};

} // namespace qm::testing
