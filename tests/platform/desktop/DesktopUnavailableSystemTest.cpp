/*
 * Checks that a DesktopSession which cannot connect, or loses its connection, throws
 * DesktopUnavailable with the matching reason. The first tests set DISPLAY and WAYLAND_DISPLAY
 * through ScopedVariable guards and open a session that reads them, so the guards must exist
 * before the session is constructed. One test sets both variables with a running X server and
 * expects the session to work. The last stops the server under an open session and tries its calls
 * one by one.
 */
#include "platform/desktop/Desktop.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/x11/XvfbDisplay.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <poll.h>
#include <string>

namespace qm::desktop {
namespace {

using testing::ScopedVariable;

// nullopt stands for a variable that is unset, "" for one that is set but empty. The cases expect
// both to count as no display.
struct Environment {
    std::optional<std::string> display;
    std::optional<std::string> waylandDisplay;
};

// Opens a session under the given environment and returns why it failed, or nullopt when it
// opened. The message is checked here as well, so each case in the table also proves that its
// error carries some text.
std::optional<UnavailableReason> reasonFor(const Environment& environment) {
    const ScopedVariable display("DISPLAY", environment.display);
    const ScopedVariable wayland("WAYLAND_DISPLAY", environment.waylandDisplay);
    try {
        // The default constructor takes the display name from the environment, which is why both
        // guards stand before it.
        const DesktopSession session;
        return std::nullopt;
    } catch (const DesktopUnavailable& unavailable) {
        EXPECT_FALSE(std::string(unavailable.what()).empty());
        return unavailable.reason();
    }
}

TEST(DesktopUnavailable, TellsWhyThereIsNoDesktopFromTheEnvironment) {
    struct Case {
        Environment environment;
        // Expected from isPureWaylandSession, which goes by the variables alone: with
        // DISPLAY=":65000" it is false although no server answers there.
        bool pureWayland;
        UnavailableReason reason;
    };
    // ":65000" is a display no server here listens on: -displayfd servers count up from 0.
    const Case cases[] = {
        {{std::nullopt, std::nullopt}, false, UnavailableReason::NoDisplay},
        {{"", ""}, false, UnavailableReason::NoDisplay},
        {{std::nullopt, "wayland-0"}, true, UnavailableReason::PureWayland},
        {{"", "wayland-1"}, true, UnavailableReason::PureWayland},
        {{":65000", "wayland-0"}, false, UnavailableReason::ConnectionFailed},
        {{":65000", std::nullopt}, false, UnavailableReason::ConnectionFailed},
        {{"not a display name", std::nullopt}, false, UnavailableReason::ConnectionFailed},
    };
    for (const Case& c : cases) {
        // "(unset)" keeps an unset variable apart from an empty one in the failure trace, where
        // the empty one prints as nothing.
        SCOPED_TRACE(c.environment.display.value_or("(unset)") + " / " +
                     c.environment.waylandDisplay.value_or("(unset)"));
        {
            // The inner block ends these two guards before reasonFor sets the same variables with
            // its own.
            const ScopedVariable display("DISPLAY", c.environment.display);
            const ScopedVariable wayland("WAYLAND_DISPLAY", c.environment.waylandDisplay);
            EXPECT_EQ(isPureWaylandSession(), c.pureWayland);
        }
        EXPECT_EQ(reasonFor(c.environment), c.reason);
    }
}

TEST(DesktopUnavailable, TheWaylandTextSaysWhyWindowsCannotBeSeen) {
    const ScopedVariable display("DISPLAY", std::nullopt);
    const ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
    try {
        const DesktopSession session;
        // Without this line a session that opened by mistake would leave the try block quietly and
        // the test would pass.
        FAIL() << "a pure Wayland session has no X11 desktop";
    } catch (const DesktopUnavailable& unavailable) {
        EXPECT_NE(std::string(unavailable.what()).find("Wayland"), std::string::npos);
    }
}

TEST(DesktopUnavailable, TheDisplayFromTheEnvironmentIsUsedWhenItIsSet) {
    const testing::XvfbDisplay xvfb;
    const ScopedVariable display("DISPLAY", xvfb.name());
    const ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0"); // XWayland: X11 still works
    DesktopSession session;
    EXPECT_EQ(session.displayName(), xvfb.name());
    // The server runs but no client has opened a window, so a working session lists nothing.
    EXPECT_TRUE(session.onScreenWindows().empty());
}

TEST(DesktopUnavailable, ALostConnectionIsReportedByEveryCall) {
    testing::XvfbDisplay xvfb;
    DesktopSession session(xvfb.name());
    // Watching starts while the server is still up, so that the session has a descriptor to poll
    // after the loss.
    session.watchActiveWindow();
    xvfb.stop();
    // Returns nullopt when the call comes back normally, so a call that hides the lost connection
    // fails the comparison instead of slipping through. An exception of another type escapes and
    // fails the test.
    const auto reasonOf = [](auto&& call) -> std::optional<UnavailableReason> {
        try {
            call();
        } catch (const DesktopUnavailable& unavailable) {
            return unavailable.reason();
        }
        return std::nullopt;
    };
    EXPECT_EQ(reasonOf([&] { (void)session.onScreenWindows(); }),
              UnavailableReason::ConnectionLost);
    EXPECT_EQ(reasonOf([&] { (void)session.activeWindow(); }), UnavailableReason::ConnectionLost);
    // No window with id 1 was created here. The lost connection has to be reported, not a plain
    // false for a window that cannot be found.
    EXPECT_EQ(reasonOf([&] { (void)session.activate(1); }), UnavailableReason::ConnectionLost);
    EXPECT_EQ(reasonOf([&] { session.sendPasteKeys(); }), UnavailableReason::ConnectionLost);
    // poll reports a hang-up even though only POLLIN is asked for, so the result is 1 whether the
    // descriptor has data or is closed at the other end.
    pollfd hangUp{session.fileDescriptor(), POLLIN, 0};
    EXPECT_EQ(::poll(&hangUp, 1, 2000), 1); // a watcher learns of it through its descriptor
    EXPECT_EQ(reasonOf([&] { (void)session.takeActiveWindowChanges(); }),
              UnavailableReason::ConnectionLost);
}

} // namespace
} // namespace qm::desktop
