#pragma once

// Deciding from the windows on screen whether one of them is a meeting in progress: each window
// is scored from its application, its title (a meeting web host, a meeting phrase, an elapsed
// time) and whether its application is frontmost; the best one scoring 0.75 or more wins.

#include "platform/desktop/Desktop.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::voice {

struct MeetingDetection {
    std::string appName;
    std::string windowTitle;
    double confidence = 0; // at most 0.98
    std::vector<std::string> reasons;
    std::optional<std::int32_t> processID;
    // The X window it was seen in (0 when not known): what a user's stop is held against,
    // since a meeting window's title may change every second.
    std::uint32_t windowID = 0;

    bool operator==(const MeetingDetection&) const = default;
};

// One on-screen window as the scoring sees it, its owning application already found.
struct MeetingWindow {
    std::int32_t processID = 0;
    std::uint32_t windowID = 0;
    std::string title;            // as the window list gives it
    std::string applicationName;  // the application's name, else its identifier, else "Unknown"
    std::string bundleIdentifier; // empty when the application has none
    bool applicationIsFrontmost = false;
};

// The windows of the desktop in window-list order. A window without a known owner process, with
// a process id out of range, or without a title, is left out. The application name is the
// window's class (WM_CLASS), the identifier its instance name; the frontmost application is
// the one owning the active window.
std::vector<MeetingWindow> meetingWindows(const std::vector<desktop::WindowInfo>& windows,
                                          const std::optional<desktop::WindowInfo>& active);

// The detection one window gives, if any. `appNames` are the caller's meeting application
// names, in any letter case.
std::optional<MeetingDetection> scoreMeetingWindow(const MeetingWindow& window,
                                                   const std::vector<std::string>& appNames);

// The best detection over the windows: highest confidence, the earlier window on a tie.
std::optional<MeetingDetection> detectMeeting(const std::vector<MeetingWindow>& windows,
                                              const std::vector<std::string>& appNames);

// Whether `phrase` occurs in `text` as whole words: a phrase edge that is a letter, digit or
// underscore must not touch another such character. Both texts are UTF-8.
bool containsWholeWords(std::string_view text, std::string_view phrase);

} // namespace qm::voice
