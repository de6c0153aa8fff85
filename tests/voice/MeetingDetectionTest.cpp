/*
 * Checks how a desktop window becomes a detected meeting and when that detection may start a
 * capture. Desktop windows are first filtered and turned into `MeetingWindow` values; each is
 * scored by its app, its title and whether it is in front, and the best one that scores high
 * enough wins. The gate then answers poll by poll and remembers window ids between calls, so the
 * order of calls within its tests matters.
 */
#include "voice/MeetingDetection.hpp"

#include "voice/MeetingAutoStartGate.hpp"

#include <gtest/gtest.h>

namespace qm::voice {
namespace {

// Entries match without regard to case and as part of a longer name: "zoom" fits "Zoom", and
// "Marc's Notes" fits "Arc". Apps accepted below though absent here, such as "skypeforlinux", come
// from the scorer's own terms.
const std::vector<std::string> meetingApps{
    "Zoom",  "Microsoft Teams", "Teams", "Google Chrome", "Safari",  "Arc",         "Firefox",
    "Webex", "FaceTime",        "Slack", "Discord",       "Whereby", "RingCentral", "GoToMeeting"};

MeetingWindow window(std::string app, std::string title, bool frontmost = false,
                     std::int32_t pid = 100) {
    return {.processID = pid,
            .title = std::move(title),
            .applicationName = std::move(app),
            .bundleIdentifier = {},
            .applicationIsFrontmost = frontmost};
}

// A window and the score it should get; an empty `confidence` means the window must be rejected,
// not that it scores zero.
struct Scored {
    MeetingWindow window;
    std::optional<double> confidence; // none: no detection
};

TEST(MeetingScoring, ScoresTheRulesOfEachWindow) {
    // The expected numbers fit a sum: 0.25 for a meeting app, 0.75 for a meeting host in the
    // title, 0.65 for a phrase, 0.2 for an elapsed time and 0.1 for being in front, capped at
    // 0.98. "Zoom Meeting" in zoom is 0.25 + 0.65 = 0.9, while a sum of 0.55 is too little. A
    // phrase does not count without a meeting app or host beside it.
    const Scored cases[] = {
        {window("Zoom", "Zoom Meeting"), 0.9},
        {window("zoom", "Zoom Meeting"), 0.9}, // the X11 window class
        {window("Google-chrome", "Video call - Chat"), 0.9},
        {window("teams-for-linux", "Meeting in progress"), 0.9},
        {window("skypeforlinux", "Call in progress"), 0.9},
        {window("Notes", "zoom.us/j/123"), 0.75},
        {window("Notes", "meet.google.com/abc-defg-hij"), 0.98}, // the host is also a phrase
        {window("firefox", "Meet - abc-defg-hij \xe2\x80\x94 Mozilla Firefox"), 0.9},
        {window("Google-chrome", "Standup - meet.google.com - Google Meet"), 0.98},
        // Chromium and Edge, by their X11 classes.
        {window("chromium", "Video call"), 0.9},
        {window("Chromium", "Standup - Google Meet"), 0.9},
        {window("Microsoft-edge", "Meeting now | Microsoft Teams"), 0.9},
        {window("zoom", "Zoom 12:34", true), std::nullopt},    // 0.25 + 0.2 + 0.1
        {window("Notes", "Zoom Meeting 12:34"), std::nullopt}, // not a meeting app, no host
        {window("Microsoft Teams", "Chat | Microsoft Teams"), std::nullopt},
        {window("Microsoft Teams", "Calendar"), std::nullopt},
        {window("Microsoft Teams", "Chats in a call"), 0.9},
        {window("Marc's Notes", "video call"), 0.9}, // "arc" is contained in the name
        {window("zoom", "   "), std::nullopt},
        {window("zoom", ""), std::nullopt},
        {window("zoom", "Meeting 1:02:03 mute", true), 0.98},
        {window("zoom", "Room 123:45 mute"), 0.9}, // no clock: no boundary before "23"
        // Phrases match whole words only.
        {window("slack", "Representing the team"), std::nullopt},
        {window("slack", "Commute plans"), std::nullopt},
        {window("slack", "Presenting: roadmap"), 0.9},
        {window("slack", "Mute_button"), std::nullopt},
        {window("slack", "(mute)"), 0.9},
        {window("slack", "cameras"), std::nullopt},
        {window("slack", "camera\xc3\xa9"), std::nullopt},
    };
    for (const auto& c : cases) {
        const auto detection = scoreMeetingWindow(c.window, meetingApps);
        // A mismatch ends the test here, which keeps the dereference of `c.confidence` below
        // valid: past this line both sides have a value or neither has.
        ASSERT_EQ(detection.has_value(), c.confidence.has_value()) << c.window.title;
        if (detection) {
            EXPECT_DOUBLE_EQ(detection->confidence, *c.confidence) << c.window.title;
        }
    }
}

TEST(MeetingScoring, NamesItsReasonsInRuleOrder) {
    const auto detection = scoreMeetingWindow(window("Zoom", "Zoom Meeting"), meetingApps);
    ASSERT_TRUE(detection);
    EXPECT_EQ(*detection, (MeetingDetection{
                              .appName = "Zoom",
                              .windowTitle = "Zoom Meeting",
                              .confidence = 0.9,
                              .reasons = {"Window belongs to a meeting-capable app: Zoom",
                                          "Window title contains zoom meeting"},
                              .processID = 100,
                          }));
    // All five rules apply at once, which fixes the order of the reasons: app, host, phrase, time,
    // active window. The app is quoted as the window spells it, "zoom", not as the list does.
    const auto all =
        scoreMeetingWindow(window("zoom", "zoom.us Zoom Meeting 10:00", true), meetingApps);
    ASSERT_TRUE(all);
    EXPECT_EQ(all->reasons,
              (std::vector<std::string>{"Window belongs to a meeting-capable app: zoom",
                                        "Window title contains meeting URL zoom.us",
                                        "Window title contains zoom meeting",
                                        "Window title contains meeting-like elapsed time",
                                        "Meeting window is currently active"}));
    // 0.25 + 0.75 + 0.65 + 0.2 + 0.1 would be 1.95, so this is the cap.
    EXPECT_EQ(all->confidence, 0.98);
}

TEST(MeetingScoring, AnEmptyAppListLeavesOnlyTheKnownTerms) {
    // "Acme Call" fits none of the known terms, so its phrase has nothing to stand on; one list
    // entry, even in another case, is enough.
    EXPECT_FALSE(scoreMeetingWindow(window("Acme Call", "video call"), {}));
    EXPECT_TRUE(scoreMeetingWindow(window("Acme Call", "video call"), {"acme"}));
    EXPECT_TRUE(scoreMeetingWindow(window("Skype", "video call"), {}));
    EXPECT_TRUE(scoreMeetingWindow(window("Google-chrome", "video call"), {}));
    MeetingWindow byIdentifier = window("Unknown", "video call");
    // The name "Unknown" fits nothing, so the match has to come from the identifier.
    byIdentifier.bundleIdentifier = "us.zoom.xos";
    EXPECT_TRUE(scoreMeetingWindow(byIdentifier, {}));
}

TEST(MeetingScoring, TheBestWindowWinsAndTiesKeepWindowOrder) {
    // "Settings" has just the app's 0.25 and is no detection, the next two get 0.9 each, and the
    // last reaches 0.98 through its elapsed time. It wins from the last place, so position does
    // not outweigh score.
    const std::vector<MeetingWindow> windows{window("zoom", "Settings", false, 1),
                                             window("zoom", "Zoom Meeting", false, 2),
                                             window("firefox", "Video call", false, 3),
                                             window("teams", "Call in progress 1:00", false, 4)};
    const auto best = detectMeeting(windows, meetingApps);
    ASSERT_TRUE(best);
    EXPECT_EQ(best->processID, 4);
    // Both score 0.9 and the earlier one stays, so a later window must score strictly higher to
    // replace it.
    const auto tie = detectMeeting({windows[1], windows[2]}, meetingApps);
    ASSERT_TRUE(tie);
    EXPECT_EQ(tie->processID, 2);
    EXPECT_FALSE(detectMeeting({windows[0]}, meetingApps));
    EXPECT_FALSE(detectMeeting({}, meetingApps));
}

TEST(MeetingScoring, DesktopWindowsBecomeScoredWindows) {
    // Three of the six are dropped: window 1 has process id 0, window 2 has no title, and window 6
    // has a process id beyond 32 bits, which would become 0 if cut down. Windows 3, 4 and 5
    // remain, in that order.
    const std::vector<desktop::WindowInfo> windows{
        {.window = 1,
         .pid = 0,
         .title = "Zoom Meeting",
         .applicationName = "zoom",
         .instanceName = "zoom"},
        {.window = 2, .pid = 7, .title = "", .applicationName = "zoom", .instanceName = "zoom"},
        {.window = 3,
         .pid = 8,
         .title = "Zoom Meeting",
         .applicationName = "zoom",
         .instanceName = "zoom"},
        {.window = 4, .pid = 9, .title = "x", .applicationName = "", .instanceName = ""},
        {.window = 5, .pid = 8, .title = "y", .applicationName = "", .instanceName = "inst"},
        {.window = 6, .pid = 1ll << 40, .title = "z", .applicationName = "a", .instanceName = "b"},
    };
    const auto scored = meetingWindows(windows, windows[2]);
    ASSERT_EQ(scored.size(), 3u);
    EXPECT_EQ(scored[0].processID, 8);
    EXPECT_EQ(scored[0].windowID, 3u);
    EXPECT_EQ(scored[0].applicationName, "zoom");
    EXPECT_TRUE(scored[0].applicationIsFrontmost);
    // The name falls back from application name to instance name to "Unknown"; window 4 has
    // neither of the first two.
    EXPECT_EQ(scored[1].applicationName, "Unknown");
    EXPECT_FALSE(scored[1].applicationIsFrontmost);
    EXPECT_EQ(scored[2].applicationName, "inst");
    EXPECT_TRUE(scored[2].applicationIsFrontmost); // the same process as the active window
    EXPECT_FALSE(meetingWindows(windows, std::nullopt)[0].applicationIsFrontmost);
}

// Process id and confidence stay fixed, so the gate can tell these detections apart by window id
// and title alone.
MeetingDetection detected(std::uint32_t window, std::string title) {
    return {.appName = "zoom",
            .windowTitle = std::move(title),
            .confidence = 0.9,
            .reasons = {},
            .processID = 5,
            .windowID = window};
}

using Windows = std::optional<std::vector<std::uint32_t>>;

TEST(MeetingAutoStartGate, AStoppedAutoCaptureHoldsItsWindowUntilTheWindowIsGone) {
    MeetingAutoStartGate gate;
    const Windows both{{11, 12}};
    // With the last argument false, a detected meeting does not start; the same window does on the
    // next poll, where it is true.
    EXPECT_FALSE(gate.onPoll(detected(11, "Zoom Meeting 00:01"), both, false));
    EXPECT_TRUE(gate.onPoll(detected(11, "Zoom Meeting 00:02"), both, true));
    gate.userStoppedAutoStartedCapture();
    // The same window, its title ticking, no longer detected for a while, the desktop
    // unreadable once: still held.
    EXPECT_FALSE(gate.onPoll(detected(11, "Zoom Meeting 00:03"), both, true));
    // A lost detection is not a closed window, as 11 is still in `both`. The unreadable desktop in
    // the next poll gives no list at all, and must not be taken for an empty one, which would end
    // the hold.
    EXPECT_FALSE(gate.onPoll(std::nullopt, both, true));
    EXPECT_FALSE(gate.onPoll(std::nullopt, std::nullopt, true));
    EXPECT_FALSE(gate.onPoll(detected(11, "Zoom Meeting 00:06"), both, true));
    EXPECT_TRUE(gate.onPoll(detected(12, "Zoom Meeting"), both, true)) << "another window starts";
    // Holds add up: 12 joins 11 instead of replacing it.
    gate.userStoppedAutoStartedCapture();
    EXPECT_FALSE(gate.onPoll(detected(11, "Zoom Meeting 00:07"), both, true))
        << "the first stop still holds";
    // This list was read and lacks 11, so that hold ends, although the poll detected nothing.
    EXPECT_FALSE(gate.onPoll(std::nullopt, Windows{{12}}, true));
    EXPECT_TRUE(gate.onPoll(detected(11, "Zoom Meeting"), both, true))
        << "a window id seen again after it went";
}

TEST(MeetingAutoStartGate, AHandStartedCaptureHoldsNothingBack) {
    MeetingAutoStartGate gate;
    const auto meeting = detected(11, "Zoom Meeting");
    const Windows windows{{11}};
    EXPECT_TRUE(gate.onPoll(meeting, windows, true));
    // Makes the gate forget the window it started for, so the stop that follows has none to hold.
    // Without this call, window 11 would be held back as in the test above.
    gate.userStartedCapture();
    gate.userStoppedAutoStartedCapture();
    EXPECT_TRUE(gate.onPoll(meeting, windows, true));
}

} // namespace
} // namespace qm::voice
