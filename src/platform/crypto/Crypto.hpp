#pragma once

// Digests, random bytes and Base64 over OpenSSL 3.

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::crypto {

class CryptoError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// SHA-256 of the bytes as 64 lowercase hexadecimal digits.
std::string sha256Hex(std::string_view bytes);

// `count` bytes from the system's secure random generator.
std::string randomBytes(std::size_t count);

// Standard Base64 with padding, no line breaks.
std::string base64Encode(std::string_view bytes);

// Strict standard Base64: padding required, no blanks or line breaks, no other alphabet, and
// the unused bits of the last group must be zero. Absent when the text is not such Base64.
std::optional<std::string> base64Decode(std::string_view text);

} // namespace qm::crypto
