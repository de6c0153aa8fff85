#pragma once

// Owns the CLIPBOARD selection of a display and hands out one text, as a copying application
// would, so a test without Qt can paste into another window. A thread of its own answers the
// requests (TARGETS, UTF8_STRING, STRING, TEXT, text/plain;charset=utf-8) until the owner goes
// or loses the selection.

#include "support/x11/XcbClient.hpp"

#include <atomic>
#include <string>
#include <thread>

namespace qm::testing {

class ClipboardOwner {
public:
    // Takes the selection; throws std::runtime_error when the server does not grant it.
    ClipboardOwner(const std::string& display, std::string text);
    ~ClipboardOwner();
    ClipboardOwner(const ClipboardOwner&) = delete;
    ClipboardOwner& operator=(const ClipboardOwner&) = delete;

    // How many requests for the text were answered so far.
    int servedRequests() const { return served_.load(); }

private:
    void serve();
    void answer(const xcb_selection_request_event_t& request);

    XcbClient client_;
    std::string text_;
    xcb_window_t owner_ = XCB_NONE;
    xcb_atom_t clipboard_ = XCB_NONE;
    xcb_atom_t targets_ = XCB_NONE;
    xcb_atom_t utf8_ = XCB_NONE;
    xcb_atom_t textTarget_ = XCB_NONE;
    xcb_atom_t plainUtf8_ = XCB_NONE;
    xcb_atom_t stop_ = XCB_NONE;
    std::atomic<int> served_{0};
    std::thread server_;
};

} // namespace qm::testing
