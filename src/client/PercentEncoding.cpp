/*
 * Encoding works byte by byte: a byte is kept if it is unreserved or in the caller's set, and
 * otherwise becomes "%" and two hex digits. The blank test instead decodes UTF-8, because white
 * space beyond ASCII takes two or three bytes.
 */
#include "client/PercentEncoding.hpp"

#include "client/URLCharacters.hpp"

#include <cstdint>

namespace qm::client {
namespace {

std::string encodeKeeping(std::string_view text, std::string_view kept) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string result;
    result.reserve(text.size());
    for (const char c : text) {
        if (isUnreserved(c) || kept.find(c) != std::string_view::npos) {
            result += c;
            continue;
        }
        // Made unsigned first, since a negative char would give a wrong index into `hex`. The two
        // bytes of "é", C3 and A9, become "%C3%A9".
        const auto byte = static_cast<unsigned char>(c);
        result += '%';
        result += hex[byte >> 4];
        result += hex[byte & 0x0F];
    }
    return result;
}

bool isWhiteSpace(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

} // namespace

std::string encodePathSegment(std::string_view text) {
    return encodeKeeping(text, "!$&'()*+,;=:@");
}

std::string encodeQueryComponent(std::string_view text) {
    return encodeKeeping(text, "!$'()*,;:@/?");
}

// Decodes one character per round and stops at the first that is malformed or not white space.
// Empty text never enters the loop and is blank.
bool isBlank(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = 0;
        char32_t code = 0;
        if (lead < 0x80) {
            length = 1;
            code = lead;
        } else if ((lead & 0xE0) == 0xC0) {
            length = 2;
            code = lead & 0x1FU;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            code = lead & 0x0FU;
        } else {
            // Four-byte sequences hold no white space; invalid bytes are not blank either.
            return false;
        }
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        if (i + length > text.size()) {
            return false;
        }
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            // Each following byte adds six bits: E3 80 80 starts as 3, becomes C0, then 3000, the
            // ideographic space.
            code = (code << 6) | (next & 0x3FU);
        }
        // Rejects characters written longer than needed; C0 A0 would otherwise decode to 20 and
        // pass as a space.
        const bool overlong = (length == 2 && code < 0x80) || (length == 3 && code < 0x800);
        if (overlong || !isWhiteSpace(code)) {
            return false;
        }
        i += length;
    }
    return true;
}

} // namespace qm::client
