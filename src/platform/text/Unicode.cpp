/*
 * Works on UTF-8 by two routes. Validation and trimming step through the bytes with a strict
 * decoder written here, which takes one byte for a bad sequence and so makes progress on broken
 * input. Normalization and non-ASCII lower-casing go through ICU's UTF-16 strings and back, so
 * ill-formed bytes come out as U+FFFD. The grapheme functions walk a break iterator directly over
 * the caller's bytes, so their offsets can cut the text without conversion; that iterator is kept
 * per thread and re-pointed for each walk.
 */
#include "platform/text/Unicode.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <stdexcept>

namespace qm::text {
namespace {

struct Decoded {
    std::int32_t codePoint; // -1 for an ill-formed sequence
    std::size_t length;     // bytes taken (at least one)
};

// Strict decoding of the sequence at `at`; an ill-formed sequence takes one byte.
Decoded decodeAt(std::string_view bytes, std::size_t at) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the range tests below.
    const auto byte = [&](std::size_t i) {
        return static_cast<std::uint8_t>(bytes[i]);
    };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80) {
        return {lead, 1};
    }
    std::size_t length = 0;
    std::int32_t value = 0;
    std::int32_t minimum = 0;
    // 0xC0 and 0xC1 could only begin overlong forms, and 0xF5 upwards only values past U+10FFFF,
    // so none of them counts as a lead byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        minimum = 0x10000;
    } else {
        return {-1, 1};
    }
    if (bytes.size() - at < length) {
        return {-1, 1};
    }
    // Each continuation byte adds six bits: E2 82 AC starts at 2, becomes 130, then 8364, which is
    // U+20AC.
    for (std::size_t i = 1; i < length; ++i) {
        const std::uint8_t next = byte(at + i);
        if ((next & 0xC0) != 0x80) {
            return {-1, 1};
        }
        value = (value << 6) | (next & 0x3F);
    }
    // The length alone does not prove the form: E0 80 80 decodes to 0, below the minimum of 0x800,
    // and ED A0 80 to the surrogate 0xD800.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        return {-1, 1};
    }
    return {value, length};
}

icu::UnicodeString toUnicode(std::string_view text) {
    return icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
}

std::string toUtf8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

struct UTextCloser {
    void operator()(UText* text) const { utext_close(text); }
};

// Creating a break iterator loads rules; one per thread is kept and re-pointed at each text.
icu::BreakIterator& characterBreaks() {
    // An iterator holds its text and position, so threads cannot share one. If making it throws,
    // the variable stays uninitialised and the thread's next call tries again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status) || !made) {
            throw std::runtime_error(std::string("ICU character breaks unavailable: ") +
                                     u_errorName(status));
        }
        return made;
    }();
    return *iterator;
}

// Walks the grapheme boundaries of the text; `visit(byteOffset)` returns false to stop.
template <typename Visit>
void forEachBoundary(std::string_view text, Visit visit) {
    UErrorCode status = U_ZERO_ERROR;
    // An empty view may carry a null pointer, so an empty text is opened through a real address.
    static constexpr char empty[] = "";
    std::unique_ptr<UText, UTextCloser> input(
        utext_openUTF8(nullptr, text.empty() ? empty : text.data(),
                       static_cast<std::int64_t>(text.size()), &status));
    icu::BreakIterator& breaks = characterBreaks();
    breaks.setText(input.get(), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU character breaks failed: ") +
                                 u_errorName(status));
    }
    // The boundary at 0 is skipped, so each offset visited is the end of a cluster: "e", a
    // two-byte combining accent and "x" give 3 and 4. An empty text gives no visit.
    breaks.first();
    for (std::int32_t at = breaks.next(); at != icu::BreakIterator::DONE; at = breaks.next()) {
        if (!visit(static_cast<std::size_t>(at))) {
            break;
        }
    }
    // Do not leave the iterator pointing at a text that is about to go away.
    breaks.setText(icu::UnicodeString());
}

bool isBlank(std::int32_t c) {
    // Of ASCII, only the space is a space separator: no ICU call for most characters.
    if (c < 0x80) {
        return c == 0x09 || c == 0x20;
    }
    return u_charType(c) == U_SPACE_SEPARATOR;
}

bool isBlankOrNewline(std::int32_t c) {
    // The line and paragraph separators have categories of their own, not Zs, so isBlank does not
    // cover them.
    return isBlank(c) || (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

bool isValidUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Decoded decoded = decodeAt(bytes, at);
        if (decoded.codePoint < 0) {
            return false;
        }
        at += decoded.length;
    }
    return true;
}

std::string nfc(std::string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns this shared instance; it must not be deleted.
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status) || normalizer == nullptr) {
        throw std::runtime_error(std::string("ICU NFC unavailable: ") + u_errorName(status));
    }
    const icu::UnicodeString normalized = normalizer->normalize(toUnicode(text), status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("ICU NFC failed: ") + u_errorName(status));
    }
    return toUtf8(normalized);
}

std::size_t graphemeCount(std::string_view text) {
    std::size_t count = 0;
    forEachBoundary(text, [&](std::size_t) {
        ++count;
        return true;
    });
    return count;
}

std::string firstGraphemes(std::string_view text, std::size_t count) {
    // The counter below is already 1 at its first comparison, so a count of 0 would never match
    // and the whole text would be returned.
    if (count == 0) {
        return {};
    }
    std::size_t end = text.size();
    std::size_t seen = 0;
    forEachBoundary(text, [&](std::size_t at) {
        if (++seen == count) {
            end = at;
            return false;
        }
        return true;
    });
    return std::string(text.substr(0, end));
}

std::string lowercased(std::string_view text) {
    // ICU lowers ASCII letters and nothing else of ASCII: most texts here (paths) need no ICU.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string lowered(text);
        for (char& c : lowered) {
            if (c >= 'A' && c <= 'Z') {
                c = static_cast<char>(c - 'A' + 'a');
            }
        }
        return lowered;
    }
    return toUtf8(toUnicode(text).toLower(icu::Locale::getRoot()));
}

std::string trimmed(std::string_view text, TrimSet set) {
    const auto trims = set == TrimSet::blanks ? isBlank : isBlankOrNewline;
    // One forward pass finds both ends; begin at text.size() means nothing kept yet. For "  a b "
    // begin settles at 2 while end moves from 3 to 5, leaving "a b".
    std::size_t begin = text.size();
    std::size_t end = 0;
    for (std::size_t at = 0; at < text.size();) {
        const Decoded decoded = decodeAt(text, at);
        // An ill-formed byte counts as content, so trimming stops at it and keeps it unchanged.
        if (decoded.codePoint < 0 || !trims(decoded.codePoint)) {
            if (begin == text.size()) {
                begin = at;
            }
            end = at + decoded.length;
        }
        at += decoded.length;
    }
    // Holds for an empty text (0 and 0) and for one made only of trimmed characters, where end is
    // still 0.
    if (begin >= end) {
        return {};
    }
    return std::string(text.substr(begin, end - begin));
}

} // namespace qm::text
