/*
 * Seals and opens byte strings with AES-256-GCM through OpenSSL's EVP interface. Both directions
 * get a ready context from startCipher(), run the data through it once and finish it; sealing then
 * reads the tag out, while opening must supply the tag before finishing. Misuse and cipher errors
 * throw CryptoError, whereas a box that is too short or does not verify gives an empty optional.
 */
#include "platform/crypto/AesGcm.hpp"

#include <openssl/evp.h>

#include <limits>
#include <memory>

namespace qm::crypto {
namespace {

struct ContextRelease {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextRelease>;

const unsigned char* bytesOf(std::string_view text) {
    return reinterpret_cast<const unsigned char*>(text.data());
}
unsigned char* bytesOf(std::string& text) {
    return reinterpret_cast<unsigned char*>(text.data());
}

// EVP takes lengths as int. The limit stays 64 below the largest int, and a longer text throws
// instead of being narrowed to a wrong length.
int lengthOf(std::string_view text) {
    if (text.size() > static_cast<std::size_t>(std::numeric_limits<int>::max() - 64)) {
        throw CryptoError("AES-GCM input too large");
    }
    return static_cast<int>(text.size());
}

Context startCipher(std::string_view key, std::string_view nonce, bool seal) {
    if (key.size() != aesGcmKeySize) {
        throw CryptoError("AES-256-GCM needs a 32-byte key");
    }
    Context context(EVP_CIPHER_CTX_new());
    // The order matters: the cipher is chosen first, then its nonce length, and only then are key
    // and nonce loaded. The || chain stops at the first step that fails, and the context is freed
    // on the throw.
    if (!context ||
        EVP_CipherInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, nullptr, nullptr,
                          seal ? 1 : 0) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_IVLEN,
                            static_cast<int>(aesGcmNonceSize), nullptr) != 1 ||
        EVP_CipherInit_ex(context.get(), nullptr, nullptr, bytesOf(key), bytesOf(nonce),
                          seal ? 1 : 0) != 1) {
        throw CryptoError("AES-GCM could not be set up");
    }
    return context;
}

} // namespace

std::string aesGcmSeal(std::string_view key, std::string_view plaintext) {
    const std::string nonce = randomBytes(aesGcmNonceSize);
    const auto context = startCipher(key, nonce, true);
    const int plainLength = lengthOf(plaintext);
    // For 5 bytes of plaintext the box has 12 + 5 + 16 = 33 bytes: ciphertext from offset 12, tag
    // from offset 17.
    std::string box(aesGcmNonceSize + plaintext.size() + aesGcmTagSize, '\0');
    box.replace(0, aesGcmNonceSize, nonce);
    unsigned char* out = bytesOf(box) + aesGcmNonceSize;
    int written = 0;
    int finalWritten = 0;
    // GCM does not pad, so the ciphertext must come out exactly as long as the plaintext; the tag
    // exists only after the final step.
    if (EVP_EncryptUpdate(context.get(), out, &written, bytesOf(plaintext), plainLength) != 1 ||
        EVP_EncryptFinal_ex(context.get(), out + written, &finalWritten) != 1 ||
        written + finalWritten != plainLength ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(aesGcmTagSize),
                            out + plaintext.size()) != 1) {
        throw CryptoError("AES-GCM sealing failed");
    }
    return box;
}

std::optional<std::string> aesGcmOpen(std::string_view key, std::string_view combined) {
    // Checked before the box's size, so a wrong key size throws even for a box too short to open.
    if (key.size() != aesGcmKeySize) {
        throw CryptoError("AES-256-GCM needs a 32-byte key");
    }
    if (combined.size() < aesGcmNonceSize + aesGcmTagSize) {
        return std::nullopt;
    }
    const auto nonce = combined.substr(0, aesGcmNonceSize);
    const auto ciphertext =
        combined.substr(aesGcmNonceSize, combined.size() - aesGcmNonceSize - aesGcmTagSize);
    // A copy, because the control call takes a non-const pointer.
    std::string tag(combined.substr(combined.size() - aesGcmTagSize));
    const auto context = startCipher(key, nonce, false);
    // Holds unverified data until the final step succeeds, so it must not be returned or used
    // before then.
    std::string plaintext(ciphertext.size(), '\0');
    int written = 0;
    int finalWritten = 0;
    if (EVP_DecryptUpdate(context.get(), bytesOf(plaintext), &written, bytesOf(ciphertext),
                          lengthOf(ciphertext)) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(aesGcmTagSize),
                            bytesOf(tag)) != 1) {
        throw CryptoError("AES-GCM opening failed");
    }
    // The tag is checked here: a box that was changed or sealed under another key stops.
    if (EVP_DecryptFinal_ex(context.get(), bytesOf(plaintext) + written, &finalWritten) != 1) {
        return std::nullopt;
    }
    plaintext.resize(static_cast<std::size_t>(written + finalWritten));
    return plaintext;
}

} // namespace qm::crypto
