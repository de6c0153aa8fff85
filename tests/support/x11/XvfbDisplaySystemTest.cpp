/*
 * Tries the X11 test helpers on real Xvfb servers. Each test starts a display of its own and
 * connects to it by name with a separate XcbClient, which looks at the server from outside the
 * helper. The display is declared before the windows, owners and clients that use it, so it is
 * destroyed after them.
 */
#include "support/x11/ClipboardOwner.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace qm::testing {
namespace {

struct FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

// Whether a connection made earlier still reaches its server. (Connecting anew by name would
// not tell: a parallel test may already have a new server on the freed display number.)
bool stillConnected(const XcbClient& client) {
    // The error flag tells only what xcb has already met on the socket, so something must be
    // exchanged with the server before it is read.
    client.sync();
    return xcb_connection_has_error(client.connection()) == 0;
}

TEST(XvfbDisplay, TwoDisplaysAtOnceEachWithItsWindowManagerAndGoneAfterStop) {
    XvfbDisplay first;
    XvfbDisplay second;
    EXPECT_NE(first.name(), second.name());
    for (const XvfbDisplay* display : {&first, &second}) {
        const XcbClient client(display->name());
        EXPECT_FALSE(
            client.cardinals(client.root(), client.atom("_NET_SUPPORTING_WM_CHECK")).empty());
    }
    // Both connections are made while both servers run, as stillConnected can judge only an
    // existing connection. The second one shows that stop() leaves the other display alone.
    const XcbClient firstClient(first.name());
    const XcbClient secondClient(second.name());
    first.stop();
    EXPECT_FALSE(stillConnected(firstClient));
    EXPECT_TRUE(stillConnected(secondClient));
}

TEST(XvfbDisplay, BareServerHasNoWindowManager) {
    XvfbDisplay display({.windowManager = false});
    const XcbClient client(display.name());
    EXPECT_TRUE(client.cardinals(client.root(), client.atom("_NET_SUPPORTING_WM_CHECK")).empty());
}

TEST(TestWindow, IsManagedWhileMappedAndLeavesTheClientListWhenWithdrawnOrClosed) {
    XvfbDisplay display;
    TestWindow window(
        display.name(),
        {.title = "Notes", .applicationName = "Notes", .instanceName = "notes", .pid = 4242});
    const XcbClient client(display.name());
    EXPECT_TRUE(window.isManaged());
    EXPECT_EQ(client.cardinals(window.id(), client.atom("_NET_WM_PID")),
              std::vector<std::uint32_t>{4242});
    window.unmap();
    EXPECT_FALSE(window.isManaged());
    window.map();
    EXPECT_TRUE(window.isManaged());
    window.minimize();
    window.close();
    EXPECT_FALSE(window.isManaged());
}

// Another client converts CLIPBOARD to UTF8_STRING and reads the owner's text back.
TEST(ClipboardOwner, HandsItsTextToARequestingClient) {
    XvfbDisplay display({.windowManager = false});
    const ClipboardOwner owner(display.name(), "s3cret value");
    const XcbClient reader(display.name());
    xcb_connection_t* const connection = reader.connection();
    const xcb_window_t window = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, window, reader.root(), 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t property = reader.atom("QM_PASTED");
    // The conversion is asynchronous: the owner writes the text into the property on this window
    // and then sends SelectionNotify. It has to do so while this thread blocks in
    // xcb_wait_for_event.
    xcb_convert_selection(connection, window, reader.atom("CLIPBOARD"), reader.atom("UTF8_STRING"),
                          property, XCB_CURRENT_TIME);
    xcb_flush(connection);
    for (;;) {
        const std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(
            xcb_wait_for_event(connection));
        // Null means the connection broke; without this check the loop would not end.
        ASSERT_TRUE(event);
        // The top bit marks an event sent by another client, as this one is: 0x9F & 0x7F = 31,
        // SelectionNotify.
        if ((event->response_type & 0x7FU) == XCB_SELECTION_NOTIFY) {
            // An owner that refuses names no property (0) in its answer.
            ASSERT_EQ(reinterpret_cast<xcb_selection_notify_event_t*>(event.get())->property,
                      property);
            break;
        }
    }
    // The length counts 32-bit units, so 1024 allows 4096 bytes. The value has no terminating
    // null, hence the explicit length below.
    const std::unique_ptr<xcb_get_property_reply_t, FreeDeleter> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, 1, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
        nullptr));
    ASSERT_TRUE(reply);
    EXPECT_EQ(std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
                          static_cast<std::size_t>(xcb_get_property_value_length(reply.get()))),
              "s3cret value");
    EXPECT_EQ(owner.servedRequests(), 1);
}

} // namespace
} // namespace qm::testing
