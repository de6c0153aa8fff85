/*
 * Checks that sendPasteKeys types Control+V into the focused window, first as raw key events and
 * then as a real paste. KeyRecorder is an X client whose window records presses and releases; the
 * first test compares the four strokes with the expected order and modifiers. The second puts a
 * text on the clipboard, finds the target's window in the session's list, activates it and reads
 * back what was pasted. In both, activate must succeed before the keys are sent, because they go
 * to whichever window has the focus.
 */
#include "platform/desktop/Desktop.hpp"
#include "support/x11/ClipboardOwner.hpp"
#include "support/x11/PasteTarget.hpp"
#include "support/x11/XcbClient.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <poll.h>

namespace qm::desktop {
namespace {

// Generous, for a loaded machine; a passing test never waits this long.
constexpr std::chrono::seconds patience{10};

using testing::XcbClient;
using testing::XvfbDisplay;

// xcb allocates events with malloc, so they have to be released with free; the default deleter of
// unique_ptr would call delete.
struct FreeDeleter {
    void operator()(void* pointer) const noexcept { std::free(pointer); }
};

// state holds the modifiers as they were just before the event, as X11 defines it. So pressing
// Control carries 0, while releasing it still carries the Control mask.
struct KeyStroke {
    bool press;
    xcb_keycode_t keycode;
    std::uint16_t state;
    bool operator==(const KeyStroke&) const = default;
};

// A managed window that records the key events it receives.
class KeyRecorder {
public:
    // Returns only once the window manager lists the window, so a test can activate it straight
    // away.
    explicit KeyRecorder(const std::string& display)
        : client_(display) {
        window_ = xcb_generate_id(client_.connection());
        // Selecting the key events at creation leaves no moment in which the window exists but
        // would miss a stroke.
        const std::uint32_t mask[] = {XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE};
        xcb_create_window(client_.connection(), XCB_COPY_FROM_PARENT, window_, client_.root(), 0, 0,
                          200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, client_.screen().root_visual,
                          XCB_CW_EVENT_MASK, mask);
        client_.setText(window_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, "Key recorder");
        xcb_map_window(client_.connection(), window_);
        client_.sync();
        const xcb_atom_t clientList = client_.atom("_NET_CLIENT_LIST");
        // Mapping only sends a request, and the window manager adopts the window in its own time.
        // Its entry in _NET_CLIENT_LIST on the root window shows that this has happened.
        XcbClient::waitUntil(
            [&] {
                const auto clients = client_.cardinals(client_.root(), clientList);
                return std::ranges::find(clients, window_) != clients.end();
            },
            "the key recorder is managed");
    }

    std::uint32_t window() const { return window_; }

    // Collects strokes until the wanted number is there or nothing arrives for 3 s. It can
    // therefore return fewer, and callers must check the size before indexing. The 3 s apply to
    // each wait, not to the whole call.
    std::vector<KeyStroke> strokes(std::size_t wanted) {
        std::vector<KeyStroke> seen;
        const int fd = xcb_get_file_descriptor(client_.connection());
        while (seen.size() < wanted) {
            // The queue is tried before poll, because xcb may already have read events into
            // memory, and then the descriptor stays quiet although strokes are waiting.
            std::unique_ptr<xcb_generic_event_t, FreeDeleter> event(
                xcb_poll_for_event(client_.connection()));
            if (!event) {
                pollfd readable{fd, POLLIN, 0};
                if (::poll(&readable, 1, 3000) != 1) {
                    break;
                }
                continue;
            }
            // The top bit marks events made with SendEvent. Masking it lets a key press count
            // whether it arrives as 2 or as 0x82.
            const auto type = event->response_type & 0x7FU;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                // Presses and releases share one layout in xcb, so a single cast serves both.
                // Events of other types are dropped.
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
                seen.push_back({type == XCB_KEY_PRESS, key->detail, key->state});
            }
        }
        return seen;
    }

private:
    XcbClient client_;
    xcb_window_t window_ = XCB_NONE;
};

TEST(PasteKeys, ControlVIsPressedAndReleasedInOrderAtTheFocusedWindow) {
    const XvfbDisplay display;
    KeyRecorder recorder(display.name());
    DesktopSession session(display.name());
    ASSERT_TRUE(session.canSynthesizeInput());
    ASSERT_TRUE(session.activate(recorder.window(), patience));
    session.sendPasteKeys();
    const std::vector<KeyStroke> strokes = recorder.strokes(4);
    ASSERT_EQ(strokes.size(), 4U);
    // Keycodes depend on the keyboard mapping, so they are read from the first two strokes. The
    // comparison then demands that the same two keys are released, V first and Control last, with
    // Control held throughout the V stroke.
    const xcb_keycode_t control = strokes[0].keycode;
    const xcb_keycode_t letterV = strokes[1].keycode;
    EXPECT_NE(control, letterV);
    EXPECT_EQ(strokes, (std::vector<KeyStroke>{{true, control, 0},
                                               {true, letterV, XCB_MOD_MASK_CONTROL},
                                               {false, letterV, XCB_MOD_MASK_CONTROL},
                                               {false, control, XCB_MOD_MASK_CONTROL}}));
}

// The whole autofill path as a user sees it: the secret is on the clipboard, the other
// application's window is brought to the front, and the paste keys put exactly the secret
// into its focused field.
TEST(PasteKeys, PasteReachesAnotherApplicationsFieldWithExactlyTheClipboardText) {
    // The target is a separate helper program that is not part of each build; without it the test
    // is skipped, not failed.
    if (!testing::PasteTarget::available()) {
        GTEST_SKIP() << "qm-paste-target needs the Qt build";
    }
    const XvfbDisplay display;
    testing::PasteTarget target(display.name(), "Sign in - Target", "PasteTarget");
    // The space, the quotes and the two-byte "ä" (C3 A4) would reveal any quoting or change of
    // encoding on the way to the field.
    const std::string secret = "c0rrect horse \"battery\" st\xC3\xA4ple";
    const testing::ClipboardOwner clipboard(display.name(), secret);
    DesktopSession session(display.name());

    const std::vector<WindowInfo> windows = session.onScreenWindows();
    // Searches by the window member alone. The assertion after it must stay fatal, since the
    // iterator is dereferenced next.
    const auto listed = std::ranges::find(windows, target.window(), &WindowInfo::window);
    ASSERT_NE(listed, windows.end());
    EXPECT_EQ(listed->pid, target.pid());
    EXPECT_EQ(listed->title, "Sign in - Target");
    EXPECT_EQ(listed->applicationName, "PasteTarget");

    ASSERT_TRUE(session.activate(target.window(), patience));
    session.sendPasteKeys();
    EXPECT_EQ(target.nextPaste(), secret);
    // A second paste must give the same text, which shows that the first neither used up the
    // clipboard nor took the focus from the field.
    session.sendPasteKeys();
    EXPECT_EQ(target.nextPaste(), secret);
}

} // namespace
} // namespace qm::desktop
