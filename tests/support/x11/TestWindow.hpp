#pragma once

// A top-level window that a test creates on its display, as another application would: a
// title, a WM_CLASS, and _NET_WM_PID. It lives on a connection of its own and is destroyed
// with the object. Every change waits until the window manager has carried it out.

#include "support/x11/XcbClient.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::testing {

struct TestWindowSpec {
    std::string title{};           // set as _NET_WM_NAME (UTF-8) and WM_NAME
    std::string applicationName{}; // WM_CLASS class
    std::string instanceName{};    // WM_CLASS instance
    // _NET_WM_PID; none leaves it unset, so the server's XRes client id (this process) is the
    // only source of the pid.
    std::optional<std::int64_t> pid{};
    // False: no _NET_WM_NAME; `title` is written as WM_NAME of type STRING, i.e. Latin-1
    // bytes (pass them as such).
    bool utf8Title = true;
    bool mapped = true; // false: created but not mapped
    // _NET_WM_WINDOW_TYPE atoms by name, in order of preference; none leaves it unset.
    std::vector<std::string> windowTypes{};
};

class TestWindow {
public:
    // Creates the window; when spec.mapped, maps it and waits until it is managed (listed in
    // _NET_CLIENT_LIST) and viewable. Throws std::runtime_error on a timeout.
    TestWindow(const std::string& display, const TestWindowSpec& spec);
    ~TestWindow();
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    std::uint32_t id() const { return window_; }

    void map();      // and wait until managed and viewable
    void unmap();    // withdraw it (ICCCM), and wait until it has left _NET_CLIENT_LIST
    void minimize(); // iconify it (WM_CHANGE_STATE), and wait for _NET_WM_STATE_HIDDEN
    void setTitle(const std::string& title); // _NET_WM_NAME and WM_NAME, synced
    // Destroys the window and waits until it has left _NET_CLIENT_LIST. Idempotent.
    void close();

    bool isManaged() const;

private:
    XcbClient client_;
    xcb_window_t window_ = XCB_NONE;
    bool destroyed_ = false;
};

} // namespace qm::testing
