// The formatter's pipeline for ASCII text, one pass per step, with the regular expressions'
// exact meaning: \s is [\t\n\v\f\r ], \w is [A-Za-z0-9_], \b lies between a word and a non-word
// character (the text's ends count as non-word), (?i) is ASCII case folding, and each
// replacement finds its matches left to right without overlap in the text as that step got it.

#include "voice/TranscriptFormattingPaths.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

namespace qm::voice::detail {
namespace {

using namespace std::string_view_literals;

bool isSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool isWord(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isMark(char c) {
    return c == ',' || c == '.' || c == ';' || c == ':' || c == '?' || c == '!';
}

// Whether `phrase` (lower case) is at `at`, ignoring ASCII letter case.
bool startsWithAt(std::string_view text, std::size_t at, std::string_view phrase) {
    if (text.size() - at < phrase.size()) {
        return false;
    }
    for (std::size_t index = 0; index < phrase.size(); ++index) {
        if (lower(text[at + index]) != phrase[index]) {
            return false;
        }
    }
    return true;
}

bool wordBefore(std::string_view text, std::size_t at) {
    return at > 0 && isWord(text[at - 1]);
}
bool wordAt(std::string_view text, std::size_t at) {
    return at < text.size() && isWord(text[at]);
}

// The end of `phrase` matched at `at` and followed by a boundary, if it is there. Every phrase
// here ends with a letter, so the boundary needs a non-word character (or the end) after it.
std::size_t phraseEnd(std::string_view text, std::size_t at, std::string_view phrase) {
    if (!startsWithAt(text, at, phrase) || wordAt(text, at + phrase.size())) {
        return 0;
    }
    return at + phrase.size();
}

// A letter repeated once or more after `head`, then a boundary ("um+", "uh+").
std::size_t repeatedEnd(std::string_view text, std::size_t at, char head, char repeated) {
    if (at >= text.size() || lower(text[at]) != head) {
        return 0;
    }
    std::size_t end = at + 1;
    while (end < text.size() && lower(text[end]) == repeated) {
        ++end;
    }
    if (end == at + 1 || wordAt(text, end)) {
        return 0;
    }
    return end;
}

// Replaces every match, left to right without overlap; `match` gives the end of a match that
// starts at a position (0: none there) and may only look at the text given to this step.
template <class Match>
std::string replaceMatches(std::string_view text, std::string_view replacement, Match match) {
    std::string result;
    result.reserve(text.size() + 16);
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = match(at);
        if (end == 0) {
            ++at;
            continue;
        }
        result.append(text.substr(copied, at - copied));
        result.append(replacement);
        copied = at = end;
    }
    result.append(text.substr(copied));
    return result;
}

// A filler match: the word, a comma if one follows, then any whitespace.
std::size_t afterFiller(std::string_view text, std::size_t end) {
    if (end < text.size() && text[end] == ',') {
        ++end;
    }
    while (end < text.size() && isSpace(text[end])) {
        ++end;
    }
    return end;
}

std::string removeFillers(std::string_view text) {
    const std::string first = replaceMatches(text, "", [&](std::size_t at) -> std::size_t {
        const char c = lower(text[at]);
        if ((c != 'u' && c != 'e' && c != 'a' && c != 'y' && c != 's' && c != 'k') ||
            wordBefore(text, at)) {
            return 0;
        }
        std::size_t end = repeatedEnd(text, at, 'u', 'm');
        if (end == 0) {
            end = repeatedEnd(text, at, 'u', 'h');
        }
        for (const auto phrase : {"erm"sv, "ah"sv, "you know"sv, "sort of"sv, "kind of"sv}) {
            if (end == 0) {
                end = phraseEnd(text, at, phrase);
            }
        }
        return end == 0 ? 0 : afterFiller(text, end);
    });
    const std::string_view once = first;
    return replaceMatches(once, "", [&](std::size_t at) -> std::size_t {
        const char c = lower(once[at]);
        if ((c != 'i' && c != 'h' && c != 'b') || wordBefore(once, at)) {
            return 0;
        }
        for (const auto phrase : {"i mean"sv, "honestly"sv, "basically"sv}) {
            if (const std::size_t end = phraseEnd(once, at, phrase)) {
                return afterFiller(once, end);
            }
        }
        return 0;
    });
}

// The nine spoken marks in one pass: their phrases start and end with letters and never
// overlap, and a replaced phrase becomes a mark, so no replacement makes or spoils a match of
// another phrase; one pass in phrase order gives what nine passes give.
std::string convertSpokenPunctuation(std::string_view text) {
    struct Spoken {
        std::string_view phrase;
        std::string_view mark;
    };
    static constexpr std::array<Spoken, 10> spoken{{
        {"new paragraph", "\n\n"},
        {"new line", "\n"},
        {"comma", ","},
        {"period", "."},
        {"full stop", "."},
        {"question mark", "?"},
        {"exclamation mark", "!"},
        {"exclamation point", "!"},
        {"colon", ":"},
        {"semicolon", ";"},
    }};
    std::string result;
    result.reserve(text.size());
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = lower(text[at]);
        if ((c != 'n' && c != 'c' && c != 'p' && c != 'f' && c != 'q' && c != 'e' && c != 's') ||
            wordBefore(text, at)) {
            continue;
        }
        for (const auto& [phrase, mark] : spoken) {
            if (phrase.front() != c) {
                continue;
            }
            if (const std::size_t end = phraseEnd(text, at, phrase)) {
                result.append(text.substr(copied, at - copied));
                result.append(mark);
                copied = end;
                at = end - 1;
                break;
            }
        }
    }
    result.append(text.substr(copied));
    return result;
}

// "(?:^|\s)(?:<phrases>)\s+": one whitespace character before (or the text's start), a phrase,
// then all the whitespace after it, which must be there.
template <std::size_t count>
std::size_t markerEnd(std::string_view text, std::size_t at,
                      const std::array<std::string_view, count>& phrases) {
    const auto phraseAt = [&](std::size_t start) -> std::size_t {
        for (const auto phrase : phrases) {
            if (!startsWithAt(text, start, phrase)) {
                continue;
            }
            std::size_t end = start + phrase.size();
            if (end >= text.size() || !isSpace(text[end])) {
                continue; // a later phrase may still fit
            }
            while (end < text.size() && isSpace(text[end])) {
                ++end;
            }
            return end;
        }
        return 0;
    };
    if (at == 0) {
        if (const std::size_t end = phraseAt(0)) {
            return end;
        }
    }
    if (!isSpace(text[at]) || at + 1 >= text.size()) {
        return 0;
    }
    const char next = lower(text[at + 1]);
    const bool possible =
        std::any_of(phrases.begin(), phrases.end(),
                    [next](std::string_view phrase) { return phrase[0] == next; });
    return possible ? phraseAt(at + 1) : 0;
}

std::string convertListMarkers(std::string_view text) {
    static constexpr std::array<std::string_view, 4> bullets{"bullet point", "bullet", "new bullet",
                                                             "next bullet"};
    std::string result =
        replaceMatches(text, "\n- ", [&](std::size_t at) { return markerEnd(text, at, bullets); });
    static constexpr std::array<std::array<std::string_view, 2>, 5> numbers{{
        {"number one", "item one"},
        {"number two", "item two"},
        {"number three", "item three"},
        {"number four", "item four"},
        {"number five", "item five"},
    }};
    static constexpr std::array<std::string_view, 5> replacements{"\n1. ", "\n2. ", "\n3. ",
                                                                  "\n4. ", "\n5. "};
    for (std::size_t index = 0; index < numbers.size(); ++index) {
        const std::string_view current = result;
        // Most texts have no "number"/"item" at all: skip the pass then.
        bool possible = false;
        for (std::size_t at = 0; at < current.size() && !possible; ++at) {
            const char c = lower(current[at]);
            possible = (c == 'n' || c == 'i') && (at == 0 || isSpace(current[at - 1])) &&
                       (startsWithAt(current, at, "number ") || startsWithAt(current, at, "item "));
        }
        if (!possible) {
            continue;
        }
        result = replaceMatches(current, replacements[index], [&](std::size_t at) {
            return markerEnd(current, at, numbers[index]);
        });
    }
    return result;
}

std::string_view trimmed(std::string_view text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isSpace(text[begin])) {
        ++begin;
    }
    while (end > begin && isSpace(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

bool startsAQuestion(std::string_view line) {
    static constexpr std::array questionWords{"who"sv,  "what"sv, "when"sv,  "where"sv, "why"sv,
                                              "how"sv,  "can"sv,  "could"sv, "would"sv, "should"sv,
                                              "is"sv,   "are"sv,  "do"sv,    "does"sv,  "did"sv,
                                              "will"sv, "have"sv, "has"sv};
    std::size_t end = 0;
    while (end < line.size() && isWord(line[end])) {
        ++end;
    }
    const std::string_view first = line.substr(0, end);
    return std::any_of(questionWords.begin(), questionWords.end(), [&](std::string_view word) {
        return word.size() == first.size() && startsWithAt(first, 0, word);
    });
}

std::string addQuestionMarks(std::string_view text) {
    std::string result;
    result.reserve(text.size() + text.size() / 16 + 2);
    std::size_t start = 0;
    while (true) {
        const std::size_t newline = text.find('\n', start);
        const std::size_t end = newline == std::string_view::npos ? text.size() : newline;
        const std::string_view line = text.substr(start, end - start);
        const std::string_view content = trimmed(line);
        if (content.empty() || content.back() == '.' || content.back() == '!' ||
            content.back() == '?') {
            result.append(line);
        } else {
            result.append(content);
            result.push_back(startsAQuestion(content) ? '?' : '.');
        }
        if (newline == std::string_view::npos) {
            return result;
        }
        result.push_back('\n');
        start = newline + 1;
    }
}

// The first position at or after `at` whose character `stop` accepts, else the end.
template <class Stop>
std::size_t nextWhere(std::string_view text, std::size_t at, Stop stop) {
    while (at < text.size() && !stop(text[at])) {
        ++at;
    }
    return at;
}

std::string normalizeSpacing(std::string_view text) {
    const auto blank = [](char c) {
        return c == ' ' || c == '\t';
    };
    // Runs of spaces and tabs become one space.
    std::string spaced;
    spaced.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t run = nextWhere(text, at, blank);
        spaced.append(text.substr(at, run - at));
        if (run == text.size()) {
            break;
        }
        spaced.push_back(' ');
        at = nextWhere(text, run, [&](char c) { return !blank(c); });
    }
    // Whitespace (newlines too) before a mark goes.
    const std::string_view single = spaced;
    std::string tight;
    tight.reserve(single.size());
    for (std::size_t at = 0; at < single.size();) {
        const std::size_t run = nextWhere(single, at, isSpace);
        tight.append(single.substr(at, run - at));
        if (run == single.size()) {
            break;
        }
        const std::size_t end = nextWhere(single, run, [](char c) { return !isSpace(c); });
        if (end == single.size() || !isMark(single[end])) {
            tight.append(single.substr(run, end - run));
        }
        at = end;
    }
    // A space after a mark followed by anything but whitespace; the pair is consumed whole.
    const std::string_view marked = tight;
    std::string opened;
    opened.reserve(marked.size() + marked.size() / 8);
    for (std::size_t at = 0; at < marked.size();) {
        const std::size_t mark = nextWhere(marked, at, isMark);
        if (mark + 1 >= marked.size()) {
            opened.append(marked.substr(at));
            break;
        }
        opened.append(marked.substr(at, mark + 1 - at));
        if (!isSpace(marked[mark + 1])) {
            opened.push_back(' ');
            opened.push_back(marked[mark + 1]);
            at = mark + 2;
        } else {
            at = mark + 1;
        }
    }
    // Three or more newlines in a row become two.
    const std::string_view lines = opened;
    std::string result;
    result.reserve(lines.size());
    for (std::size_t at = 0; at < lines.size();) {
        const std::size_t newline = lines.find('\n', at);
        if (newline == std::string_view::npos) {
            result.append(lines.substr(at));
            break;
        }
        result.append(lines.substr(at, newline - at));
        const std::size_t end = nextWhere(lines, newline, [](char c) { return c != '\n'; });
        result.append(std::min<std::size_t>(end - newline, 2), '\n');
        at = end;
    }
    return std::string(trimmed(result));
}

// CR LF is one character, neither a letter nor a newline; every other ASCII byte is one.
std::string sentenceCase(std::string_view text) {
    std::string result(text);
    bool capitalizeNext = true;
    for (std::size_t at = 0; at < result.size(); ++at) {
        const char c = result[at];
        if (c == '\r' && at + 1 < result.size() && result[at + 1] == '\n') {
            ++at;
            continue;
        }
        if (capitalizeNext && isLetter(c)) {
            result[at] = c >= 'a' ? static_cast<char>(c - 'a' + 'A') : c;
            capitalizeNext = false;
        }
        if (c == '.' || c == '!' || c == '?' || c == '\n') {
            capitalizeNext = true;
        }
    }
    return result;
}

std::string noteLines(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '.' && at + 1 < text.size() && isSpace(text[at + 1])) {
            result.append(".\n");
            ++at;
            while (at + 1 < text.size() && isSpace(text[at + 1])) {
                ++at;
            }
        } else {
            result.push_back(text[at]);
        }
    }
    return result;
}

std::string forceBullets(const std::string& text) {
    std::string result;
    std::size_t start = 0;
    for (std::size_t at = 0; at <= text.size(); ++at) {
        if (at == text.size() || text[at] == '.' || text[at] == '?' || text[at] == '!' ||
            text[at] == '\n') {
            const std::string_view piece =
                trimmed(std::string_view(text).substr(start, at - start));
            if (!piece.empty()) {
                if (!result.empty()) {
                    result.push_back('\n');
                }
                result.append("- ");
                result.append(piece);
            }
            start = at + 1;
        }
    }
    return result.empty() ? text : result;
}

} // namespace

std::optional<std::string> formatAscii(std::string_view input, CompanionTextMode mode) {
    if (std::any_of(input.begin(), input.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        return std::nullopt;
    }
    const std::string_view text = trimmed(input);
    if (text.empty()) {
        return std::string();
    }
    std::string written = removeFillers(text);
    written = convertSpokenPunctuation(written);
    written = convertListMarkers(written);
    written = addQuestionMarks(written);
    written = normalizeSpacing(written);
    written = sentenceCase(written);
    switch (mode) {
    case CompanionTextMode::automatic:
        return written;
    case CompanionTextMode::meeting:
        return "Meeting transcript\n\n" + written;
    case CompanionTextMode::note:
        return noteLines(written);
    case CompanionTextMode::bullets:
        return forceBullets(written);
    }
    return written;
}

} // namespace qm::voice::detail
