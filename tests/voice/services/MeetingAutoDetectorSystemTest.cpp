/*
 * Runs the meeting detector against real windows on a virtual X display, and once in an
 * environment without X. A window source hands the detector a snapshot of the open windows and the
 * active one at each poll, and the detector reports a match through its callback, its current
 * detection and its status text. Polls happen only while the test runs the event loop, so
 * expectations about a change wait for it instead of reading it at once.
 */
#include "support/git/ScopedVariable.hpp"
#include "support/x11/TestWindow.hpp"
#include "support/x11/XvfbDisplay.hpp"
#include "voice/services/EventLoop.hpp"
#include "voice/services/MeetingAutoDetector.hpp"

#include <gtest/gtest.h>

namespace qm::voice {
namespace {

using namespace std::chrono_literals;
using testing::runEventsUntil;
using testing::TestWindow;

// Passed to start() as the applications to look for. The first test reports the application "zoom"
// against the entry "Zoom", so letter case does not have to agree.
const std::vector<std::string> meetingApps{
    "Zoom",  "Microsoft Teams", "Teams", "Google Chrome", "Safari",  "Arc",         "Firefox",
    "Webex", "FaceTime",        "Slack", "Discord",       "Whereby", "RingCentral", "GoToMeeting"};

// The session is opened once and held by a shared pointer inside the closure, so it lives as long
// as any copy of the source and is not reopened at each poll.
MeetingAutoDetector::WindowSource sourceFor(const std::string& display) {
    auto session = std::make_shared<desktop::DesktopSession>(display);
    return [session] {
        return DesktopSnapshot{session->onScreenWindows(), session->activeWindow()};
    };
}

TEST(MeetingAutoDetector, FindsTheMeetingAmongRealWindowsAndLetsItGo) {
    testing::application();
    const testing::XvfbDisplay display;
    auto meeting = std::make_unique<TestWindow>(display.name(),
                                                testing::TestWindowSpec{.title = "Zoom Meeting",
                                                                        .applicationName = "zoom",
                                                                        .instanceName = "zoom",
                                                                        .pid = 4101});
    // A decoy: Firefox is a listed application, but "presenting" and "team" occur only inside an
    // ordinary title, which must not count as a meeting.
    const TestWindow browser(display.name(), {.title = "Representing the team - Mozilla Firefox",
                                              .applicationName = "firefox",
                                              .instanceName = "Navigator",
                                              .pid = 4102});
    // Another listed application with a harmless title: "Commute" contains "mute" and there is a
    // clock time, yet neither may trigger a detection.
    const TestWindow notes(display.name(), {.title = "Commute 10:30 - Slack",
                                            .applicationName = "Slack",
                                            .instanceName = "slack",
                                            .pid = 4103});
    // The reverse case: the title begins like a real meeting, but the application is not in the
    // list.
    const TestWindow editor(display.name(), {.title = "Zoom Meeting notes.txt",
                                             .applicationName = "Gedit",
                                             .instanceName = "gedit",
                                             .pid = 4104});

    MeetingAutoDetector detector(sourceFor(display.name()), 200ms);
    std::vector<MeetingDetection> handed;
    detector.start(meetingApps, [&](const MeetingDetection& found) { handed.push_back(found); });
    EXPECT_EQ(detector.status(), "Watching");
    // Three deliveries need at least three polls, so this also shows that a meeting that stays
    // open is handed over again and not just once.
    ASSERT_TRUE(runEventsUntil([&] { return handed.size() >= 3; }, 10s)) << detector.status();
    ASSERT_TRUE(detector.currentDetection());
    const auto& found = *detector.currentDetection();
    EXPECT_EQ(found.appName, "zoom");
    EXPECT_EQ(found.windowTitle, "Zoom Meeting");
    EXPECT_EQ(found.processID, 4101);
    EXPECT_DOUBLE_EQ(found.confidence, 0.9) << "another window is the active one";
    EXPECT_EQ(detector.status(), "Detected zoom");
    for (const auto& each : handed) {
        EXPECT_EQ(each, found) << "handed over at every poll";
    }

    meeting->close();
    // The detection is dropped by a later poll, not by the closing itself, hence the wait.
    EXPECT_TRUE(runEventsUntil([&] { return !detector.currentDetection(); }, 10s));
    EXPECT_EQ(detector.status(), "No meeting detected");
    detector.stop();
    EXPECT_EQ(detector.status(), "Idle");
    const auto count = handed.size();
    // 600 ms spans three poll intervals of 200 ms, so a timer left running after stop() would have
    // had time to call back.
    testing::runEventsFor(600ms);
    EXPECT_EQ(handed.size(), count);
}

TEST(MeetingAutoDetector, UnderPureWaylandTheStatusSaysWindowsCannotBeSeen) {
    testing::application();
    // Both variables have to be in place before desktopWindowSource() is called below. With
    // DISPLAY unset there is no X server to ask for windows, while WAYLAND_DISPLAY marks the
    // session as Wayland.
    const testing::ScopedVariable wayland("WAYLAND_DISPLAY", "wayland-0");
    const testing::ScopedVariable x11("DISPLAY", std::nullopt);
    MeetingAutoDetector detector(desktopWindowSource(), 200ms);
    int handed = 0;
    detector.start(meetingApps, [&](const MeetingDetection&) { ++handed; });
    // start() leaves the status at "Watching", so any other text means the detector has since
    // tried to read the windows.
    EXPECT_TRUE(runEventsUntil([&] { return detector.status() != "Watching"; }, 5s));
    EXPECT_NE(detector.status().find("Wayland"), std::string::npos) << detector.status();
    EXPECT_FALSE(detector.currentDetection());
    EXPECT_EQ(handed, 0);
    detector.stop();
    EXPECT_EQ(detector.status(), "Idle");
}

} // namespace
} // namespace qm::voice
