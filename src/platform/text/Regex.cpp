/*
 * Searches UTF-8 text with a compiled ICU pattern, under an optional time limit and stop token.
 * Regex keeps the compiled pattern, and each search call builds a Search that yields matches one
 * at a time through next() and current(). While it works, ICU calls back into the Search's Watch,
 * which breaks the search off at a limit, and check() turns the resulting status into an
 * exception. One deadline covers a whole call, not each match.
 */
#include "platform/text/Regex.hpp"

#include <unicode/regex.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <cstdint>
#include <limits>

namespace qm::text {

struct Regex::Compiled {
    std::unique_ptr<icu::RegexPattern> pattern;
    std::size_t groupCount = 0;
};

namespace {

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};
using UTextPtr = std::unique_ptr<UText, UTextCloser>;

// Shared by ICU's two callbacks: the match engine calls one every few thousand steps, the
// find loop calls the other at each new start position.
struct Watch {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    std::stop_token stop;
    // Mutable because ICU hands the context back to the callbacks as a pointer to const.
    mutable bool timedOut = false;
    mutable bool stopped = false;
    mutable std::uint32_t calls = 0;

    // A false return makes ICU abandon the search. The stop token is read on every call. calls
    // counts find-progress calls only, since the || skips the increment on a match tick; with a
    // deadline set, those read the clock on the 1024th call, the 2048th and so on.
    bool keepGoing(bool checkClockNow) const {
        if (stop.stop_requested()) {
            stopped = true;
            return false;
        }
        // The clock is read on every engine tick but only now and then on find progress,
        // which fires once per character.
        if (deadline && (checkClockNow || (++calls & 0x3FFu) == 0) &&
            std::chrono::steady_clock::now() >= *deadline) {
            timedOut = true;
            return false;
        }
        return true;
    }
};

UBool onMatchTick(const void* context, int32_t) {
    return static_cast<const Watch*>(context)->keepGoing(true) ? 1 : 0;
}

UBool onFindProgress(const void* context, int64_t) {
    return static_cast<const Watch*>(context)->keepGoing(false) ? 1 : 0;
}

std::string icuErrorText(UErrorCode status) {
    return u_errorName(status);
}

// One search over one text: a fresh matcher, so a Regex is shareable across threads.
class Search {
public:
    Search(const icu::RegexPattern& pattern, std::string_view text, const SearchLimits& limits)
        : text_(text) {
        watch_.stop = limits.stop;
        if (limits.timeLimit) {
            watch_.deadline = std::chrono::steady_clock::now() + *limits.timeLimit;
        }
        UErrorCode status = U_ZERO_ERROR;
        // data() of an empty view may be null, so an empty text is opened on a pointer that is
        // not.
        static constexpr char empty[] = "";
        // The UText reads the caller's bytes in place without copying them, so the text must
        // outlive the Search.
        input_.reset(utext_openUTF8(nullptr, text.empty() ? empty : text.data(),
                                    static_cast<int64_t>(text.size()), &status));
        check(status);
        matcher_.reset(pattern.matcher(status));
        check(status);
        matcher_->reset(input_.get());
        // With no deadline and a token that can never be stopped, no callback is installed and the
        // search runs to its end.
        if (watch_.deadline || watch_.stop.stop_possible()) {
            // ICU keeps this pointer to watch_, so a Search must stay where it was built.
            matcher_->setMatchCallback(onMatchTick, &watch_, status);
            matcher_->setFindProgressCallback(onFindProgress, &watch_, status);
            // The engine only ticks while a time limit is set; the callback does the timing.
            matcher_->setTimeLimit(std::numeric_limits<int32_t>::max(), status);
            check(status);
        }
    }

    bool next() {
        UErrorCode status = U_ZERO_ERROR;
        const bool found = matcher_->find(status) != 0;
        check(status);
        return found;
    }

    // Valid only after next() returned true. Offsets are byte positions, as a UTF-8 UText reports
    // native indexes: (a)|(b) on "éb" gives group 0 as 2 to 3, group 1 absent and group 2 as 2 to
    // 3 with the text "b".
    Match current() const {
        Match match;
        const int32_t count = matcher_->groupCount();
        match.groups.reserve(static_cast<std::size_t>(count) + 1);
        for (int32_t group = 0; group <= count; ++group) {
            UErrorCode status = U_ZERO_ERROR;
            const int64_t begin = matcher_->start64(group, status);
            const int64_t end = matcher_->end64(group, status);
            check(status);
            // ICU gives -1 for a group that took no part in the match. A group that matched
            // nothing has end equal to begin and stays a Capture with empty text.
            if (begin < 0 || end < begin) {
                match.groups.emplace_back(std::nullopt);
                continue;
            }
            const auto from = static_cast<std::size_t>(begin);
            const auto to = static_cast<std::size_t>(end);
            match.groups.emplace_back(
                Capture{from, to, std::string(text_.substr(from, to - from))});
        }
        return match;
    }

private:
    // ICU has one status for a search ended by a callback, so the flags in watch_ tell a time-out
    // from a stop. This comes before the U_FAILURE test, which is true for that status as well.
    void check(UErrorCode status) const {
        if (watch_.stopped || status == U_REGEX_STOPPED_BY_CALLER) {
            if (watch_.timedOut) {
                throw RegexTimedOut();
            }
            throw RegexStopped();
        }
        if (status == U_REGEX_TIME_OUT) {
            throw RegexTimedOut();
        }
        if (U_FAILURE(status)) {
            throw RegexError("regular expression search failed: " + icuErrorText(status));
        }
    }

    std::string_view text_;
    Watch watch_;
    UTextPtr input_;
    // Declared after watch_ and input_, so it is destroyed before the things it refers to.
    std::unique_ptr<icu::RegexMatcher> matcher_;
};

} // namespace

Regex::Regex(std::string_view pattern) {
    const auto source = icu::UnicodeString::fromUTF8(
        icu::StringPiece(pattern.data(), static_cast<int32_t>(pattern.size())));
    UParseError where{};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(source, 0, where, status));
    if (U_FAILURE(status) || !compiled) {
        throw RegexSyntaxError("invalid regular expression (" + icuErrorText(status) +
                               " at offset " + std::to_string(where.offset) + ")");
    }
    // The group count comes from a matcher, so one is made just to read it. (a)(b) gives 2; the
    // whole match is not counted.
    const std::unique_ptr<icu::RegexMatcher> probe(compiled->matcher(status));
    if (U_FAILURE(status) || !probe) {
        throw RegexSyntaxError("invalid regular expression (" + icuErrorText(status) + ")");
    }
    const auto groups = static_cast<std::size_t>(probe->groupCount());
    compiled_ = std::make_unique<const Compiled>(Compiled{std::move(compiled), groups});
}

// Defined where Compiled is complete, as deleting it requires. A moved-from Regex holds no pattern
// and may only be assigned to or destroyed.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

bool Regex::matches(std::string_view text, const SearchLimits& limits) const {
    Search search(*compiled_->pattern, text, limits);
    // A hit anywhere is enough: the pattern b matches "abc".
    return search.next();
}

std::optional<Match> Regex::firstMatch(std::string_view text, const SearchLimits& limits) const {
    Search search(*compiled_->pattern, text, limits);
    if (!search.next()) {
        return std::nullopt;
    }
    return search.current();
}

std::vector<Match> Regex::allMatches(std::string_view text, const SearchLimits& limits) const {
    Search search(*compiled_->pattern, text, limits);
    std::vector<Match> found;
    // ICU steps forward by itself after an empty match, so the loop ends. If a limit is hit, the
    // exception discards the matches found so far.
    while (search.next()) {
        found.push_back(search.current());
    }
    return found;
}

void Regex::forEachMatch(std::string_view text, const std::function<bool(const Match&)>& visit,
                         const SearchLimits& limits) const {
    Search search(*compiled_->pattern, text, limits);
    while (search.next()) {
        // The time spent in visit counts against the deadline, which was fixed when the Search was
        // built. A false return ends the call before the next match is looked for.
        if (!visit(search.current())) {
            return;
        }
    }
}

std::size_t Regex::groupCount() const {
    return compiled_->groupCount;
}

} // namespace qm::text
