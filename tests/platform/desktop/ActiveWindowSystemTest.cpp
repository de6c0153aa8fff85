#include "platform/desktop/Desktop.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <poll.h>

namespace qm::desktop {
namespace {

// Generous, for a loaded machine; a passing test never waits this long.
constexpr std::chrono::seconds patience{10};

using testing::TestWindow;
using testing::XvfbDisplay;

// Only the count from poll is tested, so a hang-up counts as readable too. An error return of -1
// reads as "not readable".
bool readable(int fd, std::chrono::milliseconds timeout) {
    pollfd waiting{fd, POLLIN, 0};
    return ::poll(&waiting, 1, static_cast<int>(timeout.count())) == 1;
}

// Waits on the descriptor as a QSocketNotifier would, and collects the changes it signals.
std::vector<WindowInfo> changesWithin(DesktopSession& session, std::chrono::milliseconds timeout,
                                      std::size_t wanted) {
    // Stops as soon as the wanted number is reached or the time is up. A batch is appended whole,
    // so the result can be longer than wanted, and the callers' exact size checks catch a change
    // reported twice in one batch.
    std::vector<WindowInfo> changes;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // Waiting in slices of 50 ms brings the loop back to the deadline check even when the
    // descriptor stays quiet. When no change comes, the call lasts the full timeout.
    while (changes.size() < wanted && std::chrono::steady_clock::now() < deadline) {
        if (readable(session.fileDescriptor(), std::chrono::milliseconds(50))) {
            for (WindowInfo& change : session.takeActiveWindowChanges()) {
                changes.push_back(std::move(change));
            }
        }
    }
    return changes;
}

// The display must stay the first member: both windows need its name when they are built, and
// members are destroyed in reverse order, so the windows go before the display does.
struct ActiveWindow : ::testing::Test {
    XvfbDisplay display;
    TestWindow editor{display.name(),
                      {.title = "notes.txt - Editor",
                       .applicationName = "Editor",
                       .instanceName = "editor",
                       .pid = 1234}};
    TestWindow browser{display.name(),
                       {.title = "Inbox - Browser",
                        .applicationName = "Browser",
                        .instanceName = "browser",
                        .pid = 5678}};
};

TEST_F(ActiveWindow, ActivationMakesTheWindowActiveAndReadsItBack) {
    DesktopSession session(display.name());
    ASSERT_TRUE(session.activate(editor.id(), patience));
    EXPECT_EQ(session.activeWindow(),
              (WindowInfo{editor.id(), 1234, "notes.txt - Editor", "Editor", "editor"}));
    ASSERT_TRUE(session.activate(browser.id(), patience));
    EXPECT_EQ(session.activeWindow()->window, browser.id());
    EXPECT_TRUE(session.canSynthesizeInput());
}

TEST_F(ActiveWindow, ActivatingAMinimizedWindowBringsItBackOnScreen) {
    DesktopSession session(display.name());
    editor.minimize();
    // With the editor minimized only the browser is left in the list. After the activation both
    // are listed, with the editor first because the list runs from front to back.
    ASSERT_EQ(session.onScreenWindows().size(), 1U);
    ASSERT_TRUE(session.activate(editor.id(), patience));
    const std::vector<WindowInfo> windows = session.onScreenWindows();
    ASSERT_EQ(windows.size(), 2U);
    EXPECT_EQ(windows.front().window, editor.id());
}

TEST_F(ActiveWindow, ActivatingAWindowThatIsGoneReportsFailureInsteadOfWaitingForever) {
    DesktopSession session(display.name());
    // The id is kept before close(), as the rest of the test needs it when the window no longer
    // exists.
    const std::uint32_t gone = editor.id();
    editor.close();
    // activate gets 300 ms, while the check allows 3 s. The gap absorbs a slow machine but still
    // catches a call that ignores its timeout.
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(session.activate(gone, std::chrono::milliseconds(300)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // After the editor closes, either nothing or the browser may be active. value_or turns the
    // empty case into a default WindowInfo, so the one check covers both.
    EXPECT_NE(session.activeWindow().value_or(WindowInfo{}).window, gone);
}

TEST_F(ActiveWindow, ChangesMadeByAnotherClientWakeTheDescriptorInOrder) {
    DesktopSession watcher(display.name());
    // Until watchActiveWindow is called there is no descriptor to wait on, and -1 says so.
    EXPECT_EQ(watcher.fileDescriptor(), -1);
    EXPECT_TRUE(watcher.takeActiveWindowChanges().empty()); // not watching yet
    // This session is a temporary that ends with the statement, so the browser is already active
    // before the watch starts and the activation cannot show up later as a change.
    ASSERT_TRUE(DesktopSession(display.name()).activate(browser.id(), patience));
    watcher.watchActiveWindow();
    ASSERT_GE(watcher.fileDescriptor(), 0);
    EXPECT_TRUE(watcher.takeActiveWindowChanges().empty()); // the window active at the start

    // The switches come from a separate connection, so the watcher can learn of them only through
    // the X server.
    DesktopSession switcher(display.name());
    ASSERT_TRUE(switcher.activate(editor.id(), patience));
    // Waiting for the first change before causing the second keeps them apart; otherwise both
    // could arrive in one batch and the size check of 1 would fail.
    std::vector<WindowInfo> changes = changesWithin(watcher, std::chrono::seconds(5), 1);
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0],
              (WindowInfo{editor.id(), 1234, "notes.txt - Editor", "Editor", "editor"}));

    ASSERT_TRUE(switcher.activate(browser.id(), patience));
    changes = changesWithin(watcher, std::chrono::seconds(5), 1);
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0].window, browser.id());
    EXPECT_EQ(changes[0].pid, 5678);

    // Nothing changed since: the descriptor stays quiet and nothing is reported twice.
    EXPECT_FALSE(readable(watcher.fileDescriptor(), std::chrono::milliseconds(200)));
    EXPECT_TRUE(watcher.takeActiveWindowChanges().empty());
}

// The session's own calls read the socket; the change they pulled in must still wake the
// descriptor, or a QSocketNotifier would sleep through it.
TEST_F(ActiveWindow, ChangesSeenByTheSessionsOwnCallsStillWakeTheDescriptor) {
    DesktopSession session(display.name());
    ASSERT_TRUE(session.activate(browser.id(), patience)); // settled before watching
    session.watchActiveWindow();
    ASSERT_TRUE(session.activate(editor.id(), patience));
    (void)session.onScreenWindows();
    // activate and onScreenWindows may already have read the event off the socket, so the
    // descriptor has to be readable even when the socket itself holds nothing more.
    ASSERT_TRUE(readable(session.fileDescriptor(), std::chrono::milliseconds(2000)));
    const std::vector<WindowInfo> changes = session.takeActiveWindowChanges();
    // Only the last change is fixed here: the test asks for at least one and that the newest names
    // the editor.
    ASSERT_FALSE(changes.empty());
    EXPECT_EQ(changes.back().window, editor.id());
    // Taking the changes must also clear the wake-up, or a notifier on this descriptor would keep
    // firing with nothing to deliver.
    EXPECT_FALSE(readable(session.fileDescriptor(), std::chrono::milliseconds(200)));
}

TEST_F(ActiveWindow, NoActiveWindowIsNotAChangeAndTheNextActiveWindowIsReported) {
    // With the browser gone, closing the editor later leaves no other window that could become
    // active in its place.
    browser.close();
    DesktopSession session(display.name());
    ASSERT_TRUE(session.activate(editor.id(), patience));
    session.watchActiveWindow();
    editor.close(); // the last window: nothing is active afterwards
    // No change is expected, so this waits the full 500 ms. An entry standing for "no window"
    // would fail the check.
    EXPECT_TRUE(changesWithin(session, std::chrono::milliseconds(500), 1).empty());
    EXPECT_EQ(session.activeWindow(), std::nullopt);

    const TestWindow next(display.name(), {.title = "Next", .applicationName = "Next"});
    ASSERT_TRUE(session.activate(next.id(), patience));
    const std::vector<WindowInfo> changes = changesWithin(session, std::chrono::seconds(5), 1);
    // Exactly one change: the time without an active window adds no entry of its own before the
    // new window's.
    ASSERT_EQ(changes.size(), 1U);
    EXPECT_EQ(changes[0].window, next.id());
}

TEST_F(ActiveWindow, SaysWhetherTheActiveWindowIsAnApplicationsOwnByItsType) {
    DesktopSession session(display.name());
    struct Case {
        std::vector<std::string> types;
        bool applicationWindow;
    };
    // The first type of the standard set decides; none, or only another desktop's own, is normal.
    const std::vector<Case> cases = {
        {{}, true},
        {{"_NET_WM_WINDOW_TYPE_NORMAL"}, true},
        {{"_NET_WM_WINDOW_TYPE_DIALOG"}, true},
        {{"_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_NET_WM_WINDOW_TYPE_NORMAL"}, true},
        {{"_NET_WM_WINDOW_TYPE_DESKTOP"}, false},
        {{"_NET_WM_WINDOW_TYPE_UTILITY", "_NET_WM_WINDOW_TYPE_NORMAL"}, false},
        {{"_NET_WM_WINDOW_TYPE_SPLASH"}, false},
    };
    std::vector<std::unique_ptr<TestWindow>> windows;
    for (const auto& typed : cases) {
        windows.push_back(std::make_unique<TestWindow>(
            display.name(), testing::TestWindowSpec{.title = "Typed", .windowTypes = typed.types}));
        ASSERT_TRUE(session.activate(windows.back()->id(), patience));
        const auto active = session.activeWindow();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->applicationWindow, typed.applicationWindow)
            << (typed.types.empty() ? "no type" : typed.types.front());
    }
}

} // namespace
} // namespace qm::desktop
