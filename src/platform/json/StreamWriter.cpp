#include "platform/json/StreamWriter.hpp"

#include <nlohmann/detail/conversions/to_chars.hpp>

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace qm::json {
namespace {

// What a byte needs inside a string: copied as it is, escaped, or checked as UTF-8.
enum ByteClass : std::uint8_t { plain, escaped, multiByte };

constexpr std::array<std::uint8_t, 256> byteClasses = [] {
    std::array<std::uint8_t, 256> classes{};
    for (std::size_t byte = 0; byte < 256; ++byte) {
        classes[byte] = byte < 0x20 ? escaped : byte >= 0x80 ? multiByte : plain;
    }
    classes['"'] = escaped;
    classes['\\'] = escaped;
    return classes;
}();

std::string hexByte(unsigned char byte) {
    static constexpr char digits[] = "0123456789ABCDEF";
    return std::string("0x") + digits[byte >> 4] + digits[byte & 0x0F];
}

// The length of the well-formed UTF-8 sequence at `at`, by the table of the Unicode standard
// (no overlong forms, no surrogates, nothing above U+10FFFF); throws otherwise.
std::size_t sequenceLength(std::string_view text, std::size_t at) {
    const auto byteAt = [&](std::size_t index) {
        return static_cast<unsigned char>(text[index]);
    };
    const unsigned char lead = byteAt(at);
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        throw std::invalid_argument("invalid UTF-8 byte at index " + std::to_string(at) + ": " +
                                    hexByte(lead));
    }
    for (std::size_t index = 1; index < length; ++index) {
        if (at + index >= text.size()) {
            throw std::invalid_argument("incomplete UTF-8 string; last byte: " +
                                        hexByte(byteAt(text.size() - 1)));
        }
        const auto next = byteAt(at + index);
        if (next < (index == 1 ? low : 0x80) || next > (index == 1 ? high : 0xBF)) {
            throw std::invalid_argument("invalid UTF-8 byte at index " +
                                        std::to_string(at + index) + ": " + hexByte(next));
        }
    }
    return length;
}

// Copies the bytes at the start of `text` that need no escaping to `to` (which has room for
// all of `text`) and says how many they are. Eight at a time: a byte is special when its high
// bit is set, when it is below 0x20, or when it is a quote or a backslash; the lowest flagged
// byte of a word is always a true one. Bytes after the first special one may be copied too;
// the caller writes over them.
std::size_t copyPlainRun(std::string_view text, char* to) {
    const std::size_t size = text.size();
    std::size_t at = 0;
    if constexpr (std::endian::native == std::endian::little) {
        constexpr std::uint64_t ones = 0x0101010101010101;
        constexpr std::uint64_t highs = 0x8080808080808080;
        const auto special = [](std::uint64_t word) {
            const auto zeroBytes = [](std::uint64_t w) {
                return (w - ones) & ~w & highs;
            };
            return (word & highs) | ((word - 0x20 * ones) & ~word & highs) |
                   zeroBytes(word ^ ('"' * ones)) | zeroBytes(word ^ ('\\' * ones));
        };
        for (; at + 8 <= size; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            std::memcpy(to + at, &word, 8);
            if (const auto flags = special(word); flags != 0) {
                return at + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
            }
        }
        if (at < size && size >= 8) {
            // The last word, overlapping what was checked: only its top bytes are new, and
            // the plain bytes below them cannot flag them.
            std::uint64_t word = 0;
            std::memcpy(&word, text.data() + size - 8, 8);
            std::memcpy(to + size - 8, &word, 8);
            const auto flags = special(word) >> (8 * (8 - (size - at)));
            return flags == 0 ? size : at + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
        }
    }
    for (; at < size && byteClasses[static_cast<unsigned char>(text[at])] == plain; ++at) {
        to[at] = text[at];
    }
    return at;
}

} // namespace

StreamWriter::StreamWriter(Sink sink, std::size_t bufferSize)
    : sink_(std::move(sink))
    , buffer_(std::make_unique<char[]>(std::max<std::size_t>(bufferSize, 256)))
    , capacity_(std::max<std::size_t>(bufferSize, 256))
    , cursor_(buffer_.get())
    , end_(buffer_.get() + capacity_) {}

void StreamWriter::flush() {
    if (cursor_ != buffer_.get()) {
        sink_(std::string_view(buffer_.get(), static_cast<std::size_t>(cursor_ - buffer_.get())));
        cursor_ = buffer_.get();
    }
}

void StreamWriter::putRaw(std::string_view bytes) {
    while (!bytes.empty()) {
        reserve(1);
        const auto room = std::min(bytes.size(), static_cast<std::size_t>(end_ - cursor_));
        std::memcpy(cursor_, bytes.data(), room);
        cursor_ += room;
        bytes.remove_prefix(room);
    }
}

StreamWriter& StreamWriter::value(std::int64_t number) {
    separate();
    reserve(24);
    cursor_ = std::to_chars(cursor_, end_, number).ptr;
    needsComma_ = true;
    return *this;
}

StreamWriter& StreamWriter::value(bool flag) {
    separate();
    putRaw(flag ? std::string_view("true") : std::string_view("false"));
    needsComma_ = true;
    return *this;
}

StreamWriter& StreamWriter::value(double number) {
    if (!std::isfinite(number)) {
        throw std::invalid_argument("JSON cannot hold a number that is not finite");
    }
    separate();
    // The same shortest round-trip digits and layout as dump's.
    constexpr std::size_t room = 64;
    reserve(room);
    cursor_ = nlohmann::detail::to_chars(cursor_, cursor_ + room, number);
    needsComma_ = true;
    return *this;
}

void StreamWriter::putString(std::string_view text) {
    reserve(1);
    put('"');
    std::size_t at = 0;
    while (at < text.size()) {
        // The plain run goes straight into the buffer, as much of it as there is room for.
        reserve(std::min(text.size() - at, capacity_ / 2));
        const auto piece =
            text.substr(at, std::min(text.size() - at, static_cast<std::size_t>(end_ - cursor_)));
        const auto run = copyPlainRun(piece, cursor_);
        cursor_ += run;
        at += run;
        if (run == piece.size()) {
            continue;
        }
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byteClasses[byte] == multiByte) {
            const auto length = sequenceLength(text, at);
            putRaw(text.substr(at, length));
            at += length;
            continue;
        }
        reserve(6);
        put('\\');
        switch (byte) {
        case '"':
            put('"');
            break;
        case '\\':
            put('\\');
            break;
        case '\b':
            put('b');
            break;
        case '\t':
            put('t');
            break;
        case '\n':
            put('n');
            break;
        case '\f':
            put('f');
            break;
        case '\r':
            put('r');
            break;
        default: {
            static constexpr char digits[] = "0123456789abcdef";
            put('u');
            put('0');
            put('0');
            put(digits[byte >> 4]);
            put(digits[byte & 0x0F]);
        }
        }
        ++at;
    }
    reserve(1);
    put('"');
}

} // namespace qm::json
