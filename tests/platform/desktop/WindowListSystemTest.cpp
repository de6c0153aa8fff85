/*
 * Checks which windows onScreenWindows lists, in what order and with what details. Each test
 * starts its own Xvfb display, so the windows it creates are the only test windows there, and
 * exact list sizes can be compared. Windows are created first and the session is opened
 * afterwards; the tests that then change a window read the list again through the same session,
 * which must show the new state. The last test runs without a window manager and expects empty
 * answers, not an error.
 */
#include "platform/desktop/Desktop.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <unistd.h>

namespace qm::desktop {
namespace {

// Generous, for a loaded machine; a passing test never waits this long.
constexpr std::chrono::seconds patience{10};

using testing::TestWindow;
using testing::XvfbDisplay;

// Builds the entry a listing should contain. Only the id comes from the window; the other values
// are spelled out by the caller, so an error in TestWindow's own data cannot hide one in the
// listing.
WindowInfo expected(const TestWindow& window, std::int64_t pid, std::string title,
                    std::string applicationName, std::string instanceName) {
    return {window.id(), pid, std::move(title), std::move(applicationName),
            std::move(instanceName)};
}

TEST(WindowList, ListsManagedWindowsFrontMostFirstWithPidTitleAndClass) {
    const XvfbDisplay display;
    const TestWindow calendar(display.name(), {.title = "Calendar",
                                               .applicationName = "Thunderbird",
                                               .instanceName = "Mail",
                                               .pid = 3003});
    const TestWindow browser(display.name(),
                             {.title = "Meet - abc-defg-hij \xE2\x80\x94 Mozilla Firefox",
                              .applicationName = "firefox",
                              .instanceName = "Navigator",
                              .pid = 2002});
    const TestWindow zoom(
        display.name(),
        {.title = "Zoom Meeting", .applicationName = "zoom", .instanceName = "zoom", .pid = 1001});
    DesktopSession session(display.name());
    // Openbox raises each new window, so the last one mapped is in front.
    const std::vector<WindowInfo> windows = session.onScreenWindows();
    // Written in the reverse of the creation order: zoom was mapped last and stands in front,
    // calendar was mapped first and stands at the back.
    const std::vector<WindowInfo> wanted{
        expected(zoom, 1001, "Zoom Meeting", "zoom", "zoom"),
        expected(browser, 2002, "Meet - abc-defg-hij \xE2\x80\x94 Mozilla Firefox", "firefox",
                 "Navigator"),
        expected(calendar, 3003, "Calendar", "Thunderbird", "Mail"),
    };
    EXPECT_EQ(windows, wanted);

    ASSERT_TRUE(session.activate(calendar.id(), patience));
    // The earlier vector is a snapshot, so the list is read again to see the new stacking.
    const std::vector<WindowInfo> raised = session.onScreenWindows();
    // Has to be fatal, because front() on an empty vector is undefined.
    ASSERT_EQ(raised.size(), 3U);
    EXPECT_EQ(raised.front().window, calendar.id());
}

TEST(WindowList, LeavesOutUnmappedWithdrawnMinimizedAndClosedWindows) {
    const XvfbDisplay display;
    const TestWindow shown(display.name(), {.title = "Shown", .applicationName = "shown"});
    // Each of the four windows besides "Shown" is missing for a different reason: this one was
    // never mapped, and the others are unmapped, minimized or closed below.
    const TestWindow neverMapped(
        display.name(), {.title = "Never mapped", .applicationName = "hidden", .mapped = false});
    TestWindow withdrawn(display.name(), {.title = "Withdrawn", .applicationName = "gone"});
    TestWindow minimized(display.name(), {.title = "Minimized", .applicationName = "small"});
    TestWindow closed(display.name(), {.title = "Closed", .applicationName = "closed"});
    // These changes come before the session is opened, so its first listing has to work from the
    // present state of the display and not from events it has watched.
    withdrawn.unmap();
    minimized.minimize();
    closed.close();

    DesktopSession session(display.name());
    const std::vector<WindowInfo> windows = session.onScreenWindows();
    ASSERT_EQ(windows.size(), 1U);
    EXPECT_EQ(windows.front().window, shown.id());

    // Mapping the minimized window again restores it, and the same session must now count two:
    // "Shown" and this one.
    minimized.map();
    EXPECT_EQ(session.onScreenWindows().size(), 2U);
}

TEST(WindowList, PidComesFromTheServerWhenTheWindowDoesNotSayAndTitlesFromWmName) {
    const XvfbDisplay display;
    // No _NET_WM_PID: the server knows the pid of the connection, which is this process.
    const TestWindow latin1(display.name(), {.title = "Caf\xE9 call",
                                             .applicationName = "Legacy",
                                             .instanceName = "legacy",
                                             .utf8Title = false});
    // Has a pid but neither title nor instance name. Both must come back as empty strings, and the
    // window must still be listed.
    const TestWindow untitled(display.name(), {.applicationName = "Untitled", .pid = 77});
    DesktopSession session(display.name());
    const std::vector<WindowInfo> windows = session.onScreenWindows();
    ASSERT_EQ(windows.size(), 2U);
    // The untitled window was mapped last, so it comes first in the list.
    EXPECT_EQ(windows[0], (WindowInfo{untitled.id(), 77, "", "Untitled", ""}));
    // The title was stored as Latin-1, with a single E9 byte for "é", and must arrive as the UTF-8
    // pair C3 A9.
    EXPECT_EQ(windows[1],
              (WindowInfo{latin1.id(), ::getpid(), "Caf\xC3\xA9 call", "Legacy", "legacy"}));
}

TEST(WindowList, ATitleChangeIsSeenAtTheNextRead) {
    const XvfbDisplay display;
    TestWindow window(display.name(), {.title = "Zoom", .applicationName = "zoom", .pid = 5});
    DesktopSession session(display.name());
    // at() throws when the list is empty, so a missing window shows up as a test failure instead
    // of undefined behaviour.
    ASSERT_EQ(session.onScreenWindows().at(0).title, "Zoom");
    // The title changes after the session has already read it once; a title kept from the first
    // read would fail the next check.
    window.setTitle("Zoom Meeting 12:34");
    EXPECT_EQ(session.onScreenWindows().at(0).title, "Zoom Meeting 12:34");
}

TEST(WindowList, EmptyWithoutAWindowManager) {
    const XvfbDisplay display({.windowManager = false});
    const testing::TestWindow unmanaged(display.name(), {.title = "Alone", .mapped = false});
    DesktopSession session(display.name());
    // Without a window manager the session still opens. It reports no windows and no active window
    // instead of throwing.
    EXPECT_TRUE(session.onScreenWindows().empty());
    EXPECT_EQ(session.activeWindow(), std::nullopt);
}

} // namespace
} // namespace qm::desktop
