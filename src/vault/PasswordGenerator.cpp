/*
 * Turns random bytes into a password one for one: the short overload supplies the system source,
 * and the other checks what the source gave before any character is chosen.
 */
#include "vault/PasswordGenerator.hpp"

#include "platform/crypto/Crypto.hpp"

#include <exception>

namespace qm::vault {

std::string generatePassword(std::size_t length, const RandomSource& random) {
    if (length == 0) {
        return {};
    }
    std::string bytes;
    try {
        bytes = random(length);
    } catch (const std::exception&) {
        throw PasswordGenerationFailed();
    }
    if (bytes.size() < length) {
        throw PasswordGenerationFailed();
    }
    std::string password(length, '\0');
    for (std::size_t index = 0; index < length; ++index) {
        // Unsigned keeps a byte of 200 at 200, not -56 where char is signed: 200 % 71 = 58, which
        // is '@'.
        const auto byte = static_cast<unsigned char>(bytes[index]);
        password[index] = passwordAlphabet[byte % passwordAlphabet.size()];
    }
    return password;
}

std::string generatePassword(std::size_t length) {
    return generatePassword(length, [](std::size_t count) { return crypto::randomBytes(count); });
}

} // namespace qm::vault
