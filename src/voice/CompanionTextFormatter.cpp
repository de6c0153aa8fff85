#include "voice/CompanionTextFormatter.hpp"

#include "voice/TranscriptFormattingPaths.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <memory>
#include <stdexcept>
#include <vector>

namespace qm::voice {
namespace {

using icu::UnicodeString;

// The replacement follows ICU's syntax, where $1 stands for the first captured group.
struct Rewrite {
    std::unique_ptr<icu::RegexPattern> pattern;
    UnicodeString replacement;
};

// The patterns are built into the program, so one that fails to compile is a programming error and
// throws logic_error, not runtime_error as a failed run does.
std::unique_ptr<icu::RegexPattern> compile(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError where{};
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(UnicodeString::fromUTF8(pattern), 0, where, status));
    if (U_FAILURE(status)) {
        throw std::logic_error(std::string("formatter pattern does not compile: ") + pattern);
    }
    return compiled;
}

Rewrite rewrite(const char* pattern, const char* replacement) {
    return {compile(pattern), UnicodeString::fromUTF8(replacement)};
}

// The pipeline's patterns, compiled once; a compiled pattern is immutable and shared by every
// thread (each run makes matchers of its own).
struct Patterns {
    std::vector<Rewrite> fillers;
    std::vector<Rewrite> spokenPunctuation;
    std::vector<Rewrite> listMarkers;
    std::unique_ptr<icu::RegexPattern> questionStart;
    std::vector<Rewrite> spacing;
    std::vector<Rewrite> spacingAfterMarks;
    Rewrite noteLines;

    Patterns() {
        fillers.push_back(rewrite(R"((?i)\b(um+|uh+|erm|ah|you know|sort of|kind of)\b,?\s*)", ""));
        fillers.push_back(rewrite(R"((?i)\b(i mean|honestly|basically)\b,?\s*)", ""));

        spokenPunctuation.push_back(rewrite(R"((?i)\bnew paragraph\b)", "\n\n"));
        spokenPunctuation.push_back(rewrite(R"((?i)\bnew line\b)", "\n"));
        spokenPunctuation.push_back(rewrite(R"((?i)\bcomma\b)", ","));
        spokenPunctuation.push_back(rewrite(R"((?i)\bperiod\b)", "."));
        spokenPunctuation.push_back(rewrite(R"((?i)\bfull stop\b)", "."));
        spokenPunctuation.push_back(rewrite(R"((?i)\bquestion mark\b)", "?"));
        spokenPunctuation.push_back(rewrite(R"((?i)\bexclamation (?:mark|point)\b)", "!"));
        spokenPunctuation.push_back(rewrite(R"((?i)\bcolon\b)", ":"));
        spokenPunctuation.push_back(rewrite(R"((?i)\bsemicolon\b)", ";"));

        listMarkers.push_back(
            rewrite(R"((?i)(?:^|\s)(?:bullet point|bullet|new bullet|next bullet)\s+)", "\n- "));
        constexpr std::array<std::pair<const char*, const char*>, 5> numbers{
            {{"one", "1"}, {"two", "2"}, {"three", "3"}, {"four", "4"}, {"five", "5"}}};
        for (const auto& [word, digit] : numbers) {
            const std::string pattern =
                std::string(R"((?i)(?:^|\s)(?:number )") + word + "|item " + word + R"()\s+)";
            listMarkers.push_back(
                rewrite(pattern.c_str(), (std::string("\n") + digit + ". ").c_str()));
        }

        questionStart = compile(R"((?i)^\s*(who|what|when|where|why|how|can|could|would|should)"
                                R"(|is|are|do|does|did|will|have|has)\b)");

        spacing.push_back(rewrite(R"([ \t]+)", " "));
        // The second step, "\s+([,.;:?!])" by "$1", is removeSpaceBeforeMarks.
        spacingAfterMarks.push_back(rewrite(R"(([,.;:?!])([^\s\n]))", "$1 $2"));
        spacingAfterMarks.push_back(rewrite(R"(\n{3,})", "\n\n"));

        noteLines = rewrite(R"(\.\s+)", ".\n");
    }
};

// Built on the first call; the language guarantees that concurrent first calls build it once.
const Patterns& patterns() {
    static const Patterns compiled;
    return compiled;
}

UnicodeString replaceAll(const Rewrite& step, const UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to the text without copying it, so the text must stay alive and unchanged
    // until the replacement is done.
    const std::unique_ptr<icu::RegexMatcher> matcher(step.pattern->matcher(text, status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("formatter: no matcher");
    }
    UnicodeString result = matcher->replaceAll(step.replacement, status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("formatter: replacement failed: ") +
                                 u_errorName(status));
    }
    return result;
}

UnicodeString replaceEach(const std::vector<Rewrite>& steps, UnicodeString text) {
    for (const auto& step : steps) {
        text = replaceAll(step, text);
    }
    return text;
}

// Whitespace and newlines: the space separators, the tab, U+000A..U+000D, U+0085 and the line
// and paragraph separators.
bool isTrimmed(UChar32 c) {
    if (c == 0x09 || (c >= 0x0A && c <= 0x0D) || c == 0x85) {
        return true;
    }
    const auto type = u_charType(c);
    return type == U_SPACE_SEPARATOR || type == U_LINE_SEPARATOR || type == U_PARAGRAPH_SEPARATOR;
}

// Steps by code point, so a surrogate pair is never split. For text that is all whitespace the
// first loop meets the end and the result is empty.
UnicodeString trimmed(const UnicodeString& text) {
    int32_t begin = 0;
    int32_t end = text.length();
    while (begin < end) {
        const UChar32 c = text.char32At(begin);
        if (!isTrimmed(c)) {
            break;
        }
        begin += U16_LENGTH(c);
    }
    while (end > begin) {
        const int32_t last = text.moveIndex32(end, -1);
        if (!isTrimmed(text.char32At(last))) {
            break;
        }
        end = last;
    }
    return UnicodeString(text, begin, end - begin);
}

bool isMark(char16_t c) {
    return c == u',' || c == u'.' || c == u';' || c == u':' || c == u'?' || c == u'!';
}

// What "\s+([,.;:?!])" replaced by "$1" does, in one pass: a run of whitespace (ICU's \s, the
// White_Space property) followed by a mark goes. The pattern itself tries every start inside a
// run that no mark follows, which takes quadratic time on a long run.
UnicodeString removeSpaceBeforeMarks(const UnicodeString& text) {
    UnicodeString result;
    const int32_t length = text.length();
    int32_t at = 0;
    while (at < length) {
        int32_t end = at;
        while (end < length && u_isUWhiteSpace(text.char32At(end))) {
            end += U16_LENGTH(text.char32At(end));
        }
        if (end > at && !(end < length && isMark(text[end]))) {
            result.append(text, at, end - at);
        }
        if (end == length) {
            break;
        }
        const UChar32 c = text.char32At(end);
        result.append(c);
        at = end + U16_LENGTH(c);
    }
    return result;
}

// Visits each line without its newline and flags the last one. Empty text gives one empty line,
// and text ending in a newline gives a final empty line, so a caller that puts the newlines back
// loses nothing.
template <class Visit>
void forEachLine(const UnicodeString& text, Visit visit) {
    int32_t start = 0;
    while (true) {
        const int32_t newline = text.indexOf(u'\n', start);
        const int32_t end = newline < 0 ? text.length() : newline;
        visit(UnicodeString(text, start, end - start), newline < 0);
        if (newline < 0) {
            return;
        }
        start = newline + 1;
    }
}

UnicodeString addQuestionMarks(const UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::RegexMatcher> question(
        patterns().questionStart->matcher(UnicodeString(), status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("formatter: no matcher");
    }
    UnicodeString result;
    forEachLine(text, [&](const UnicodeString& line, bool last) {
        const UnicodeString trimmedLine = trimmed(line);
        if (trimmedLine.isEmpty()) {
            // Blank lines pass unchanged, or a paragraph break would gain a full stop of its own.
            result += line;
        } else {
            const char16_t end = trimmedLine.charAt(trimmedLine.length() - 1);
            if (end == u'.' || end == u'!' || end == u'?') {
                result += line;
            } else {
                // One matcher serves all lines. It refers to trimmedLine, so the search must run
                // while that string is in scope.
                question->reset(trimmedLine);
                const bool asks = question->find(status);
                // The trimmed line is written so the mark sits against the last word: "one "
                // becomes "one.".
                result += trimmedLine;
                result += asks ? u'?' : u'.';
            }
        }
        if (!last) {
            result += u'\n';
        }
    });
    return result;
}

// The length check keeps a CR LF pair, which is one character of two units, from counting as a
// newline.
bool endsSentence(const UnicodeString& character) {
    return character.length() == 1 && (character[0] == u'.' || character[0] == u'!' ||
                                       character[0] == u'?' || character[0] == u'\n');
}

// One user-perceived character at a time. An ASCII character followed by another ASCII one
// (or the end) is a whole character by itself, except CR, which joins a following LF; only
// elsewhere is the break iterator asked.
UnicodeString sentenceCase(const UnicodeString& text) {
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::BreakIterator> characters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) {
        throw std::runtime_error("formatter: no character iterator");
    }
    characters->setText(text);
    UnicodeString result;
    // Reserves room without adding content; ICU requires each getBuffer to be paired with a
    // releaseBuffer, here with length 0.
    result.getBuffer(text.length() + 16);
    result.releaseBuffer(0);
    bool capitalizeNext = true;
    const int32_t length = text.length();
    int32_t at = 0;
    while (at < length) {
        const char16_t unit = text[at];
        int32_t next = at + 1;
        // The next unit must be ASCII as well, since a combining accent there would belong to this
        // character.
        const bool simple = unit < 0x80 && unit != u'\r' && (next == length || text[next] < 0x80);
        if (!simple) {
            next = characters->following(at);
        }
        // Characters that are not letters leave the flag set, so "- milk" becomes "- Milk".
        if (capitalizeNext && u_hasBinaryProperty(text.char32At(at), UCHAR_ALPHABETIC)) {
            UnicodeString character(text, at, next - at);
            // The uppercase form may be longer than the original, as with "ß" and "SS". The root
            // locale keeps the result independent of the system language.
            result += character.toUpper(icu::Locale::getRoot());
            capitalizeNext = false;
        } else if (simple) {
            result += unit;
        } else {
            result.append(text, at, next - at);
        }
        if (simple ? (unit == u'.' || unit == u'!' || unit == u'?' || unit == u'\n')
                   : endsSentence(UnicodeString(text, at, next - at))) {
            capitalizeNext = true;
        }
        at = next;
    }
    return result;
}

// Cuts at each end mark or newline, drops that character and gives each non-empty piece its own
// line: "Milk. Eggs?" becomes "- Milk" and "- Eggs".
UnicodeString forceBullets(const UnicodeString& text) {
    std::vector<UnicodeString> pieces;
    int32_t start = 0;
    const int32_t length = text.length();
    for (int32_t at = 0; at <= length; ++at) {
        // The round at the text's length closes the last piece, and testing for it first avoids
        // reading past the end.
        if (at == length || text[at] == u'.' || text[at] == u'?' || text[at] == u'!' ||
            text[at] == u'\n') {
            UnicodeString piece = trimmed(UnicodeString(text, start, at - start));
            if (!piece.isEmpty()) {
                pieces.push_back(std::move(piece));
            }
            start = at + 1;
        }
    }
    // Text made only of marks and whitespace has no pieces and is returned as it came.
    if (pieces.empty()) {
        return text;
    }
    UnicodeString result;
    for (std::size_t index = 0; index < pieces.size(); ++index) {
        if (index > 0) {
            result += u'\n';
        }
        result += u"- ";
        result += pieces[index];
    }
    return result;
}

} // namespace

std::string CompanionTextFormatter::format(std::string_view input, CompanionTextMode mode) const {
    // Only a missing value means the text was not ASCII; an empty string is a finished result.
    if (auto written = detail::formatAscii(input, mode)) {
        return std::move(*written);
    }
    return detail::formatWithRegularExpressions(input, mode);
}

namespace detail {

std::string formatWithRegularExpressions(std::string_view input, CompanionTextMode mode) {
    const auto& steps = patterns();
    UnicodeString text = trimmed(UnicodeString::fromUTF8(
        icu::StringPiece(input.data(), static_cast<int32_t>(input.size()))));
    if (text.isEmpty()) {
        return {};
    }
    text.findAndReplace(UnicodeString(u'\u2019'), UnicodeString(u'\''));
    text.findAndReplace(UnicodeString(u'\u2018'), UnicodeString(u'\''));
    text.findAndReplace(UnicodeString(u'\u201C'), UnicodeString(u'"'));
    text.findAndReplace(UnicodeString(u'\u201D'), UnicodeString(u'"'));

    text = replaceEach(steps.fillers, std::move(text));
    text = replaceEach(steps.spokenPunctuation, std::move(text));
    text = replaceEach(steps.listMarkers, std::move(text));
    text = addQuestionMarks(text);
    text = replaceEach(steps.spacing, std::move(text));
    text = removeSpaceBeforeMarks(text);
    text = trimmed(replaceEach(steps.spacingAfterMarks, std::move(text)));
    text = sentenceCase(text);

    switch (mode) {
    case CompanionTextMode::automatic:
        break;
    case CompanionTextMode::meeting:
        text = UnicodeString(u"Meeting transcript\n\n") + text;
        break;
    case CompanionTextMode::note:
        text = replaceAll(steps.noteLines, text);
        break;
    case CompanionTextMode::bullets:
        text = forceBullets(text);
        break;
    }
    std::string output;
    text.toUTF8String(output);
    return output;
}

} // namespace detail

} // namespace qm::voice
