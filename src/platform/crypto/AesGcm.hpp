#pragma once

// AES-256-GCM in the combined form of a sealed box: the 12-byte nonce, the ciphertext, the
// 16-byte tag, in that order, with no associated data.

#include "platform/crypto/Crypto.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace qm::crypto {

inline constexpr std::size_t aesGcmKeySize = 32;
inline constexpr std::size_t aesGcmNonceSize = 12;
inline constexpr std::size_t aesGcmTagSize = 16;

// Seals `plaintext` under a 32-byte key with a fresh random nonce. Throws CryptoError when the
// key has another size, the random generator fails or the cipher reports an error.
std::string aesGcmSeal(std::string_view key, std::string_view plaintext);

// Opens a combined box; absent when it is shorter than nonce and tag or its tag does not
// verify under the key. Throws CryptoError when the key has another size or the cipher cannot
// be set up.
std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view combined);

} // namespace qm::crypto
