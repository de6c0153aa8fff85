/*
 * Drives one X window through a window manager over a connection of its own. Each method writes
 * requests, makes a round trip with sync(), and, where the window manager has to act, polls what
 * it publishes: the client list on the root or the state on the window. map(), and with it the
 * constructor of a mapped window, therefore needs an EWMH window manager on the display, or
 * waitUntil() throws. Properties are set before the first map, so the manager finds them when it
 * takes the window over.
 */
#include "support/x11/TestWindow.hpp"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace qm::testing {
namespace {

// IconicState from ICCCM, the state that a WM_CHANGE_STATE message asks for.
constexpr std::uint32_t iconicState = 3;

// Viewable means that the window and all its ancestors are mapped, so a frame that is not mapped
// yet counts as not ready. A failed request gives a null reply, read here as false; xcb allocates
// replies with malloc, hence std::free.
bool isViewable(const XcbClient& client, xcb_window_t window) {
    const std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> attributes(
        xcb_get_window_attributes_reply(
            client.connection(), xcb_get_window_attributes(client.connection(), window), nullptr),
        &std::free);
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

} // namespace

TestWindow::TestWindow(const std::string& display, const TestWindowSpec& spec)
    : client_(display) {
    xcb_connection_t* const connection = client_.connection();
    window_ = xcb_generate_id(connection);
    const std::uint32_t values[] = {client_.screen().white_pixel};
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window_, client_.root(), 0, 0, 320, 200, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, client_.screen().root_visual,
                      XCB_CW_BACK_PIXEL, values);
    // WM_CLASS is two strings, each ended by a null byte: instance "a" and class "B" give the four
    // bytes a, 0, B, 0. The nulls are added as characters because a string literal would end at
    // its first one.
    const std::string wmClass = spec.instanceName + '\0' + spec.applicationName + '\0';
    client_.setText(window_, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, wmClass);
    if (spec.utf8Title) {
        setTitle(spec.title);
    } else {
        client_.setText(window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, spec.title);
    }
    if (spec.pid) {
        // A property of format 32 is read as 32-bit items, so the 64-bit value is narrowed into a
        // variable of that size first.
        const auto pid = static_cast<std::uint32_t>(*spec.pid);
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_, client_.atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
    }
    if (!spec.windowTypes.empty()) {
        std::vector<xcb_atom_t> types;
        for (const auto& type : spec.windowTypes) {
            types.push_back(client_.atom(type));
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window_,
                            client_.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(types.size()), types.data());
    }
    // Needed for the unmapped case too: no map() follows there, yet the window must exist on the
    // server when the constructor returns.
    client_.sync();
    if (spec.mapped) {
        map();
    }
}

TestWindow::~TestWindow() {
    // close() can throw when its wait times out, and an exception leaving a destructor would end
    // the whole test program.
    try {
        close();
    } catch (const std::exception&) {
        // A window manager that stopped early leaves nothing to wait for.
    }
}

// The list holds the ids of client windows, not of the frames around them, so window_ can be
// compared directly.
bool TestWindow::isManaged() const {
    const std::vector<std::uint32_t> clients =
        client_.cardinals(client_.root(), client_.atom("_NET_CLIENT_LIST"));
    return std::ranges::find(clients, window_) != clients.end();
}

void TestWindow::map() {
    xcb_map_window(client_.connection(), window_);
    client_.sync();
    XcbClient::waitUntil([&] { return isManaged() && isViewable(client_, window_); },
                         "the test window is managed and viewable");
}

// An iconified window may already be unmapped, and unmapping it again produces no event. The
// synthetic event tells the window manager of the withdrawal in that case as well.
void TestWindow::unmap() {
    xcb_unmap_window(client_.connection(), window_);
    // ICCCM withdrawal: a synthetic UnmapNotify to the root as well.
    xcb_unmap_notify_event_t notify{};
    notify.response_type = XCB_UNMAP_NOTIFY;
    notify.event = client_.root();
    notify.window = window_;
    client_.sendEvent(client_.root(),
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                      notify);
    client_.sync();
    XcbClient::waitUntil([&] { return !isManaged(); }, "the test window is withdrawn");
}

// Unmapping would withdraw the window, so iconifying is asked for by a message to the root. The
// event mask there selects the window manager, which holds the substructure redirect.
void TestWindow::minimize() {
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window_;
    message.type = client_.atom("WM_CHANGE_STATE");
    message.data.data32[0] = iconicState;
    client_.sendEvent(client_.root(),
                      XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                      message);
    client_.sync();
    const xcb_atom_t state = client_.atom("_NET_WM_STATE");
    const xcb_atom_t hidden = client_.atom("_NET_WM_STATE_HIDDEN");
    XcbClient::waitUntil(
        [&] {
            const std::vector<std::uint32_t> states = client_.cardinals(window_, state);
            return std::ranges::find(states, hidden) != states.end();
        },
        "the test window is minimized");
}

// Both properties change together, so a reader of either one sees the new title. On a window
// created with utf8Title false, this adds _NET_WM_NAME and turns WM_NAME into UTF8_STRING.
void TestWindow::setTitle(const std::string& title) {
    client_.setText(window_, client_.atom("_NET_WM_NAME"), client_.atom("UTF8_STRING"), title);
    client_.setText(window_, XCB_ATOM_WM_NAME, client_.atom("UTF8_STRING"), title);
    client_.sync();
}

void TestWindow::close() {
    if (destroyed_) {
        return;
    }
    // Set before the wait: if that throws, the destructor's call returns at once instead of
    // destroying the id again and waiting a second time.
    destroyed_ = true;
    xcb_destroy_window(client_.connection(), window_);
    client_.sync();
    XcbClient::waitUntil([&] { return !isManaged(); }, "the test window is gone");
}

} // namespace qm::testing
