#pragma once

// A small xcb connection for the fixtures themselves: atoms, properties of 32-bit values,
// and waiting for a condition the window manager brings about.

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

class XcbClient {
public:
    // Throws std::runtime_error when the display cannot be reached.
    explicit XcbClient(const std::string& display);
    ~XcbClient();
    XcbClient(const XcbClient&) = delete;
    XcbClient& operator=(const XcbClient&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return root_; }
    const xcb_screen_t& screen() const { return *screen_; }

    xcb_atom_t atom(std::string_view name) const;
    // The property's 32-bit values (WINDOW, ATOM, CARDINAL); empty when unset.
    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property) const;
    void setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                 std::string_view bytes) const;
    // Sends `event` (any xcb event struct) to `destination`; the protocol always carries 32
    // bytes, so shorter structs are padded here instead of being read past their end.
    template <typename Event>
    void sendEvent(xcb_window_t destination, std::uint32_t eventMask, const Event& event) const {
        static_assert(sizeof(Event) <= 32);
        std::array<char, 32> bytes{};
        std::memcpy(bytes.data(), &event, sizeof(Event));
        xcb_send_event(connection_, 0, destination, eventMask, bytes.data());
    }
    // Round trip: every request sent so far has been handled by the server.
    void sync() const;

    // Polls `condition` every 10 ms until it holds; throws std::runtime_error naming `what`
    // after `timeout`.
    static void waitUntil(const std::function<bool()>& condition, std::string_view what,
                          std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
};

} // namespace qm::testing
