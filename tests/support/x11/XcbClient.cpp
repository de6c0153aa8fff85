/*
 * Wraps an xcb connection with blocking helpers. atom(), cardinals() and sync() wait for a reply,
 * which also sends whatever was queued; setText() only queues its request, so callers follow it
 * with such a call. waitUntil() does the polling for effects that other clients bring about.
 */
#include "support/x11/XcbClient.hpp"

#include <cstdlib>
#include <memory>
#include <thread>

namespace qm::testing {
namespace {

struct FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

} // namespace

XcbClient::XcbClient(const std::string& display)
    : connection_(xcb_connect(display.c_str(), nullptr)) {
    // xcb_connect() returns an object even on failure; it is released here because a throwing
    // constructor never reaches the destructor.
    if (xcb_connection_has_error(connection_) != 0) {
        xcb_disconnect(connection_);
        throw std::runtime_error("cannot connect to X display " + display);
    }
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    root_ = screen_->root;
}

XcbClient::~XcbClient() {
    xcb_disconnect(connection_);
}

xcb_atom_t XcbClient::atom(std::string_view name) const {
    const std::unique_ptr<xcb_intern_atom_reply_t, FreeDeleter> reply(xcb_intern_atom_reply(
        connection_,
        xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr));
    if (!reply) {
        throw std::runtime_error("cannot intern atom " + std::string(name));
    }
    return reply->atom;
}

std::vector<std::uint32_t> XcbClient::cardinals(xcb_window_t window, xcb_atom_t property) const {
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
        nullptr));
    // An unset property is answered with format 0, and a text property has format 8; both give an
    // empty list.
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    const auto count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4U;
    return {values, values + count};
}

void XcbClient::setText(xcb_window_t window, xcb_atom_t property, xcb_atom_t type,
                        std::string_view bytes) const {
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, property, type, 8,
                        static_cast<std::uint32_t>(bytes.size()), bytes.data());
}

// The server handles a connection's requests in order, so this reply proves the earlier ones are
// done; the focus itself is of no interest.
void XcbClient::sync() const {
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XcbClient::waitUntil(const std::function<bool()>& condition, std::string_view what,
                          std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition is tested before the clock, so it is tried at least once even with a zero
    // timeout.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            throw std::runtime_error("timed out waiting until " + std::string(what));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace qm::testing
