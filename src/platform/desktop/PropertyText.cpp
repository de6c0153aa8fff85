/*
 * Turns raw property bytes into UTF-8 whatever encoding errors they hold. sequenceLength judges
 * the bytes at one position, and sanitizedUtf8 walks its input with it, copying what is well
 * formed and substituting the rest. splitWmClass cuts first and sanitizes both pieces afterwards,
 * while latin1ToUtf8 needs no check because each byte value is itself a code point.
 */
#include "platform/desktop/PropertyText.hpp"

#include <cstddef>
#include <cstdint>

namespace qm::desktop {
namespace {

constexpr std::string_view replacementCharacter = "\xEF\xBF\xBD";

// Where char is signed, a byte such as 0xC3 would be negative and miss every range test on the
// lead byte.
unsigned char byteAt(std::string_view bytes, std::size_t index) {
    return static_cast<unsigned char>(bytes[index]);
}

bool isContinuation(unsigned char byte) {
    return (byte & 0xC0U) == 0x80U;
}

// The length of the well-formed sequence starting at `index`, or 0 when there is none.
std::size_t sequenceLength(std::string_view bytes, std::size_t index) {
    const unsigned char lead = byteAt(bytes, index);
    if (lead < 0x80U) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80U;  // the allowed range of the second byte, which rules out
    unsigned char high = 0xBFU; // overlong forms, surrogates and values past U+10FFFF
    if (lead >= 0xC2U && lead <= 0xDFU) {
        length = 2;
    } else if (lead >= 0xE0U && lead <= 0xEFU) {
        length = 3;
        // E0 80 80 would be an overlong form, so after E0 the second byte must be at least A0.
        low = lead == 0xE0U ? 0xA0U : 0x80U;
        high = lead == 0xEDU ? 0x9FU : 0xBFU;
    } else if (lead >= 0xF0U && lead <= 0xF4U) {
        length = 4;
        low = lead == 0xF0U ? 0x90U : 0x80U;
        high = lead == 0xF4U ? 0x8FU : 0xBFU;
    } else {
        return 0;
    }
    // A sequence cut off by the end counts as malformed, which also keeps the reads below inside
    // the view.
    if (index + length > bytes.size()) {
        return 0;
    }
    const unsigned char second = byteAt(bytes, index + 1);
    if (second < low || second > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (!isContinuation(byteAt(bytes, index + k))) {
            return 0;
        }
    }
    return length;
}

} // namespace

std::string sanitizedUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    std::size_t index = 0;
    while (index < bytes.size()) {
        const std::size_t length = sequenceLength(bytes, index);
        if (length == 0) {
            text += replacementCharacter;
            // Only one byte is skipped, so valid text after a broken lead survives: C3 41 gives
            // U+FFFD and then "A".
            ++index;
        } else {
            text += bytes.substr(index, length);
            index += length;
        }
    }
    return text;
}

std::string latin1ToUtf8(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80U) {
            text += c;
        } else {
            // E9 becomes C3 A9: the top two bits go into the lead, the low six into the
            // continuation.
            text += static_cast<char>(0xC0U | (byte >> 6U));
            text += static_cast<char>(0x80U | (byte & 0x3FU));
        }
    }
    return text;
}

std::pair<std::string, std::string> splitWmClass(std::string_view bytes) {
    // Without a NUL, end is npos, so the whole input is the instance and the class stays empty.
    const std::size_t end = bytes.find('\0');
    const std::string_view instance = bytes.substr(0, end);
    std::string_view rest =
        end == std::string_view::npos ? std::string_view{} : bytes.substr(end + 1);
    rest = rest.substr(0, rest.find('\0'));
    return {sanitizedUtf8(instance), sanitizedUtf8(rest)};
}

} // namespace qm::desktop
