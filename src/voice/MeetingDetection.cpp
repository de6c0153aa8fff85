#include "voice/MeetingDetection.hpp"

#include "platform/text/Regex.hpp"
#include "platform/text/Unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>
#include <limits>
#include <string_view>

namespace qm::voice {
namespace {

using namespace std::string_view_literals;

constexpr std::array meetingAppTerms{
    "zoom"sv,
    "teams"sv,
    "microsoft teams"sv,
    "google chrome"sv,
    "safari"sv,
    "arc"sv,
    "firefox"sv,
    "webex"sv,
    "facetime"sv,
    "slack"sv,
    "discord"sv,
    "whereby"sv,
    "ringcentral"sv,
    "gotomeeting"sv,
    "skype"sv,
    // The X11 window classes of the browsers whose class contains none of the terms above:
    // Chrome ("Google-chrome"), Chromium ("chromium", "Chromium") and Edge ("microsoft-edge").
    // The other applications' classes ("zoom", "firefox", "Slack", "discord", "skypeforlinux",
    // "teams-for-linux") already contain a term above.
    "google-chrome"sv,
    "chromium"sv,
    "microsoft-edge"sv,
};

// Matched as whole words, which is why "unmute" needs its own entry beside "mute". The first entry
// found in table order is the one named in the reasons, so longer phrases such as "microsoft teams
// meeting" stand before "teams meeting".
constexpr std::array meetingTitleTerms{
    "zoom meeting"sv,
    "google meet"sv,
    "meet.google"sv,
    "meet - "sv,
    "microsoft teams meeting"sv,
    "teams meeting"sv,
    "meeting now"sv,
    "in a call"sv,
    "call in progress"sv,
    "meeting in progress"sv,
    "webex meeting"sv,
    "whereby meeting"sv,
    "facetime call"sv,
    "video call"sv,
    "ringcentral meeting"sv,
    "waiting room"sv,
    "join audio"sv,
    "leave meeting"sv,
    "mute"sv,
    "unmute"sv,
    "camera"sv,
    "presenting"sv,
    "screen sharing"sv,
    "participants"sv,
    "people in this call"sv,
};

// Looked for anywhere in the title, without word boundaries. One of these is enough for a
// detection with an application that is not recognised.
constexpr std::array meetingURLTerms{
    "meet.google.com"sv, "zoom.us"sv,         "teams.microsoft.com"sv, "webex.com"sv,
    "whereby.com"sv,     "ringcentral.com"sv, "gotomeeting.com"sv,
};

// Titles of ordinary pages in the same applications. They veto a window only as the whole title or
// directly before " |", so "mute" or "camera" elsewhere in such a title cannot rescue it.
constexpr std::array nonMeetingTitleTerms{
    "chat"sv,          "activity"sv,  "calendar"sv, "files"sv,       "teams and channels"sv,
    "settings"sv,      "calls"sv,     "contacts"sv, "new message"sv, "search"sv,
    "home"sv,          "mail"sv,      "inbox"sv,    "channel"sv,     "thread"sv,
    "notifications"sv, "downloads"sv, "history"sv,  "extensions"sv,  "preferences"sv,
};

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

bool isWordCharacter(UChar32 c) {
    // ICU's \w: alphabetic, marks, decimal digits, connector punctuation.
    if (c < 0) {
        return false;
    }
    return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) ||
           (U_GET_GC_MASK(c) & (U_GC_M_MASK | U_GC_ND_MASK | U_GC_PC_MASK)) != 0;
}

// Bytes of the form 10xxxxxx continue a UTF-8 sequence and never begin one, which lets the helpers
// below find where a character starts and ends.
bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

// The code point whose UTF-8 bytes are `bytes` (at most one sequence); negative when none.
UChar32 decodeOne(std::string_view bytes) {
    if (bytes.empty()) {
        return U_SENTINEL;
    }
    // An ill-formed sequence decodes to U+FFFD, which is not a word character, so broken bytes act
    // as a word boundary.
    const auto text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(bytes.data(), static_cast<int32_t>(bytes.size())));
    return text.isEmpty() ? U_SENTINEL : text.char32At(0);
}

// Steps back over continuation bytes to the lead byte, at most four bytes because no UTF-8
// sequence is longer. At position 0 the slice is empty and the result is negative.
UChar32 codePointBefore(std::string_view text, std::size_t at) {
    std::size_t begin = at;
    while (begin > 0 && at - begin < 4) {
        --begin;
        if (!isContinuationByte(text[begin])) {
            break;
        }
    }
    return decodeOne(text.substr(begin, at - begin));
}

UChar32 codePointAt(std::string_view text, std::size_t at) {
    if (at >= text.size()) {
        return U_SENTINEL;
    }
    std::size_t end = at + 1;
    while (end < text.size() && end - at < 4 && isContinuationByte(text[end])) {
        ++end;
    }
    return decodeOne(text.substr(at, end - at));
}

const text::Regex& clockPattern() {
    // Compiled on the first call and then shared. It accepts "5:07", "12:34" and "1:02:03", but
    // not "12:345", where the closing word boundary fails. A time of day such as "10:30" matches
    // too, so a clock adds only a little to the score.
    static const text::Regex pattern(R"((?i)\b\d{1,2}:\d{2}(?::\d{2})?\b)");
    return pattern;
}

} // namespace

bool containsWholeWords(std::string_view text, std::string_view phrase) {
    if (phrase.empty() || text.size() > static_cast<std::size_t>(INT32_MAX)) {
        return false;
    }
    // Only a phrase edge that is itself a word character needs a boundary. "meet - " ends in a
    // space, so it matches "meet - standup" although a letter follows.
    const bool wordAtStart = isWordCharacter(codePointAt(phrase, 0));
    const bool wordAtEnd = isWordCharacter(codePointBefore(phrase, phrase.size()));
    // A rejected occurrence does not end the search, which resumes one byte further on. In
    // "commute, mute" the first "mute" at 3 has "m" before it and fails; the one at 9 follows a
    // space and ends the text, so it matches.
    for (auto at = text.find(phrase); at != std::string_view::npos;
         at = text.find(phrase, at + 1)) {
        const UChar32 before = codePointBefore(text, at);
        const UChar32 after = codePointAt(text, at + phrase.size());
        const bool startsWord = !wordAtStart || before == U_SENTINEL || !isWordCharacter(before);
        const bool endsWord = !wordAtEnd || after == U_SENTINEL || !isWordCharacter(after);
        if (startsWord && endsWord) {
            return true;
        }
    }
    return false;
}

std::vector<MeetingWindow> meetingWindows(const std::vector<desktop::WindowInfo>& windows,
                                          const std::optional<desktop::WindowInfo>& active) {
    const std::int64_t frontmostPid = active ? active->pid : 0;
    std::vector<MeetingWindow> result;
    result.reserve(windows.size());
    for (const auto& window : windows) {
        if (window.pid <= 0 || window.pid > std::numeric_limits<std::int32_t>::max() ||
            window.title.empty()) {
            continue;
        }
        std::string name = !window.applicationName.empty() ? window.applicationName
                           : !window.instanceName.empty()  ? window.instanceName
                                                           : std::string("Unknown");
        result.push_back({
            .processID = static_cast<std::int32_t>(window.pid),
            .windowID = window.window,
            .title = window.title,
            .applicationName = std::move(name),
            .bundleIdentifier = window.instanceName,
            .applicationIsFrontmost = frontmostPid != 0 && window.pid == frontmostPid,
        });
    }
    return result;
}

std::optional<MeetingDetection> scoreMeetingWindow(const MeetingWindow& window,
                                                   const std::vector<std::string>& appNames) {
    if (text::trimmed(window.title).empty()) {
        return std::nullopt;
    }
    const std::string lowerTitle = text::lowercased(window.title);
    const std::string lowerName = text::lowercased(window.applicationName);
    const std::string lowerBundle = text::lowercased(window.bundleIdentifier);
    const auto namesApplication = [&](std::string_view term) {
        return contains(lowerName, term) || contains(lowerBundle, term);
    };

    const bool listed = std::any_of(appNames.begin(), appNames.end(), [&](const std::string& name) {
        return namesApplication(text::lowercased(name));
    });
    const bool known =
        std::any_of(meetingAppTerms.begin(), meetingAppTerms.end(), namesApplication);
    const auto url =
        std::find_if(meetingURLTerms.begin(), meetingURLTerms.end(),
                     [&](std::string_view term) { return contains(lowerTitle, term); });
    const bool hasURL = url != meetingURLTerms.end();
    if (!listed && !known && !hasURL) {
        return std::nullopt;
    }
    for (const auto term : nonMeetingTitleTerms) {
        if (lowerTitle == term ||
            (lowerTitle.starts_with(term) &&
             std::string_view(lowerTitle).substr(term.size()).starts_with(" |"))) {
            return std::nullopt;
        }
    }

    double score = 0;
    std::vector<std::string> reasons;
    if (listed || known) {
        score += 0.25;
        reasons.push_back("Window belongs to a meeting-capable app: " + window.applicationName);
    }
    if (hasURL) {
        score += 0.75;
        reasons.push_back("Window title contains meeting URL " + std::string(*url));
    }
    // Phrases count as whole words only: "mute" must not fire on "commute", nor "presenting"
    // on "representing", since a false match can start recording with no meeting.
    const auto phrase =
        std::find_if(meetingTitleTerms.begin(), meetingTitleTerms.end(),
                     [&](std::string_view term) { return containsWholeWords(lowerTitle, term); });
    if (phrase != meetingTitleTerms.end()) {
        score += 0.65;
        reasons.push_back("Window title contains " + std::string(*phrase));
    }
    bool clock = false;
    try {
        clock = clockPattern().matches(lowerTitle);
    } catch (const text::RegexError&) {
        clock = false;
    }
    if (clock) {
        score += 0.2;
        reasons.push_back("Window title contains meeting-like elapsed time");
    }
    if (window.applicationIsFrontmost) {
        score += 0.1;
        reasons.push_back("Meeting window is currently active");
    }
    if (score < 0.75) {
        return std::nullopt;
    }
    return MeetingDetection{
        .appName = window.applicationName,
        .windowTitle = window.title,
        .confidence = std::min(score, 0.98),
        .reasons = std::move(reasons),
        .processID = window.processID,
        .windowID = window.windowID,
    };
}

std::optional<MeetingDetection> detectMeeting(const std::vector<MeetingWindow>& windows,
                                              const std::vector<std::string>& appNames) {
    // The cap on confidence makes ties likely among strong windows: raw scores of 1.0 and 1.65
    // both arrive here as 0.98, and window order decides.
    std::optional<MeetingDetection> best;
    for (const auto& window : windows) {
        auto detection = scoreMeetingWindow(window, appNames);
        // Strictly higher only: on a tie the earlier window stays, as a stable sort keeps it.
        if (detection && (!best || detection->confidence > best->confidence)) {
            best = std::move(detection);
        }
    }
    return best;
}

} // namespace qm::voice
