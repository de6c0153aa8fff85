#pragma once

// ICU regular expressions over UTF-8 text, with a time limit and a stop token.
//
// A Regex is compiled once and is immutable; any number of threads may search with the same
// Regex at once (each search uses a matcher of its own).

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qm::text {

class RegexError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The pattern does not compile; what() names ICU's error and the offset.
class RegexSyntaxError : public RegexError {
public:
    using RegexError::RegexError;
};

// The search ran past its time limit. Callers that must not stall treat it as "no match".
class RegexTimedOut : public RegexError {
public:
    RegexTimedOut()
        : RegexError("regular expression search timed out") {}
};

// The search's stop token was set while it ran.
class RegexStopped : public RegexError {
public:
    RegexStopped()
        : RegexError("regular expression search was stopped") {}
};

// How long one search (one call) may take, and a token that ends it early.
struct SearchLimits {
    std::optional<std::chrono::milliseconds> timeLimit;
    std::stop_token stop;
};

// One capture group of a match: byte offsets into the searched UTF-8 text and the bytes there.
struct Capture {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::string text;

    bool operator==(const Capture&) const = default;
};

// groups[0] is the whole match; groups[n] is capture group n, absent when it took no part.
struct Match {
    std::vector<std::optional<Capture>> groups;

    const Capture& whole() const { return *groups.front(); }
    bool operator==(const Match&) const = default;
};

class Regex {
public:
    // ICU syntax: \s, \w, \b and inline flags such as (?i) mean what they mean in ICU.
    // Throws RegexSyntaxError.
    explicit Regex(std::string_view pattern);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    Regex(const Regex&) = delete;
    Regex& operator=(const Regex&) = delete;

    // The searches read `text` as UTF-8; an ill-formed sequence reads as U+FFFD, offsets stay
    // byte offsets into `text`. Each throws RegexTimedOut or RegexStopped per `limits`, and
    // RegexError when ICU gives up for another reason (its backtracking stack is exhausted).
    bool matches(std::string_view text, const SearchLimits& limits = {}) const;
    std::optional<Match> firstMatch(std::string_view text, const SearchLimits& limits = {}) const;
    // Non-overlapping matches from left to right; an empty match moves the search one
    // character on.
    std::vector<Match> allMatches(std::string_view text, const SearchLimits& limits = {}) const;
    // The matches of allMatches, handed over one at a time; `visit` returns false to stop.
    void forEachMatch(std::string_view text, const std::function<bool(const Match&)>& visit,
                      const SearchLimits& limits = {}) const;

    std::size_t groupCount() const;

private:
    struct Compiled;
    std::unique_ptr<const Compiled> compiled_;
};

} // namespace qm::text
