#include "platform/crypto/Crypto.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <limits>
#include <memory>

namespace qm::crypto {
namespace {

constexpr std::string_view alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Gives -1 for characters outside the alphabet, '=' included, so base64Decode() handles padding
// before it calls this.
int alphabetIndex(char c) {
    const auto position = alphabet.find(c);
    return position == std::string_view::npos ? -1 : static_cast<int>(position);
}

// Fetched once: EVP_sha256() makes every digest look the algorithm up again, and those
// look-ups contend on the library's locks when many threads hash at once.
const EVP_MD* sha256Algorithm() {
    // Initialization of a local static is thread-safe and runs once. A failed fetch is kept as
    // null, so later calls throw too.
    static const std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> algorithm(
        EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free);
    if (!algorithm) {
        throw CryptoError("SHA-256 failed");
    }
    return algorithm.get();
}

} // namespace

std::string sha256Hex(std::string_view bytes) {
    // One context per thread, reset for each digest: EVP_Digest makes and frees one (and its
    // state) every time, for every identifier of an index run.
    thread_local const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(
        EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (!context || EVP_DigestInit_ex2(context.get(), sha256Algorithm(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) {
        throw CryptoError("SHA-256 failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex(std::size_t{length} * 2, '\0');
    for (unsigned int index = 0; index < length; ++index) {
        hex[std::size_t{index} * 2] = digits[digest[index] >> 4];
        hex[std::size_t{index} * 2 + 1] = digits[digest[index] & 0x0F];
    }
    return hex;
}

std::string randomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    // RAND_bytes() takes an int, so the range is tested before the cast.
    if (count > static_cast<std::size_t>(std::numeric_limits<int>::max()) ||
        RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), static_cast<int>(count)) != 1) {
        throw CryptoError("the random generator failed");
    }
    return bytes;
}

std::string base64Encode(std::string_view bytes) {
    std::string text;
    // Rounds up to whole groups: 4 bytes need (4 + 2) / 3 * 4 = 8 characters.
    text.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t index = 0;
    const auto byteAt = [&](std::size_t at) {
        return static_cast<unsigned char>(bytes[at]);
    };
    for (; index + 3 <= bytes.size(); index += 3) {
        // Three bytes form 24 bits, cut into four 6-bit indexes: "Man" is 0x4D616E, giving 19, 22,
        // 5, 46 and so "TWFu".
        const unsigned group = (unsigned{byteAt(index)} << 16) |
                               (unsigned{byteAt(index + 1)} << 8) | byteAt(index + 2);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back(alphabet[group & 63]);
    }
    const auto rest = bytes.size() - index;
    // One byte left fills two characters, the missing bits being zero: "M" gives "TQ==". Two bytes
    // left fill three: "Ma" gives "TWE=".
    if (rest == 1) {
        const unsigned group = unsigned{byteAt(index)} << 16;
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.append("==");
    } else if (rest == 2) {
        const unsigned group = (unsigned{byteAt(index)} << 16) | (unsigned{byteAt(index + 1)} << 8);
        text.push_back(alphabet[(group >> 18) & 63]);
        text.push_back(alphabet[(group >> 12) & 63]);
        text.push_back(alphabet[(group >> 6) & 63]);
        text.push_back('=');
    }
    return text;
}

std::optional<std::string> base64Decode(std::string_view text) {
    // Empty text passes and decodes to an empty string, which differs from an absent result.
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string bytes;
    bytes.reserve(text.size() / 4 * 3);
    for (std::size_t index = 0; index < text.size(); index += 4) {
        const bool last = index + 4 == text.size();
        std::array<int, 4> values{};
        int padding = 0;
        for (std::size_t offset = 0; offset < 4; ++offset) {
            const char c = text[index + offset];
            if (c == '=') {
                // Padding only at the end of the last group, in its last one or two places.
                if (!last || offset < 2) {
                    return std::nullopt;
                }
                ++padding;
                values[offset] = 0;
                continue;
            }
            // A character after padding, as in "TQ=A".
            if (padding > 0) {
                return std::nullopt;
            }
            values[offset] = alphabetIndex(c);
            if (values[offset] < 0) {
                return std::nullopt;
            }
        }
        const auto group =
            (static_cast<unsigned>(values[0]) << 18) | (static_cast<unsigned>(values[1]) << 12) |
            (static_cast<unsigned>(values[2]) << 6) | static_cast<unsigned>(values[3]);
        bytes.push_back(static_cast<char>((group >> 16) & 0xFF));
        if (padding == 2) {
            // Bits below the single decoded byte must be zero, so each byte string has one
            // accepted spelling: "TQ==" passes, but "TR==" leaves 0x1000 here and is refused.
            if ((group & 0xFFFF) != 0) {
                return std::nullopt;
            }
            break;
        }
        bytes.push_back(static_cast<char>((group >> 8) & 0xFF));
        if (padding == 1) {
            // The same rule for two decoded bytes: "TWE=" passes, "TWF=" leaves 0x40.
            if ((group & 0xFF) != 0) {
                return std::nullopt;
            }
            break;
        }
        bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

} // namespace qm::crypto
