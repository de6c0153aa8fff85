/*
 * Checks AES-256-GCM sealing and opening against a known vector, by round trips, and with altered
 * input. A box is a 12-byte nonce, the ciphertext and a 16-byte tag, in that order. A box that
 * does not verify opens to nothing, while a key of the wrong size throws.
 */
#include "platform/crypto/AesGcm.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace qm::crypto;

// Reads two digits at a time, so "cea7" gives the bytes CE and A7; an odd digit at the end is
// dropped.
std::string fromHex(std::string_view hex) {
    std::string bytes;
    for (std::size_t index = 0; index + 1 < hex.size(); index += 2) {
        bytes.push_back(
            static_cast<char>(std::stoi(std::string(hex.substr(index, 2)), nullptr, 16)));
    }
    return bytes;
}

const std::string key(32, '\x07');

TEST(AesGcm, OpensAPublishedTestVector) {
    // AES-256-GCM with an all-zero key and nonce over 16 zero bytes (test case 14 of
    // McGrew and Viega's GCM paper): nonce, ciphertext, tag.
    const auto box = std::string(12, '\0') + fromHex("cea7403d4d606b6e074ec5d3baf39d18") +
                     fromHex("d0d1c8a799996bf0265b98b5d48ab919");
    EXPECT_EQ(aesGcmOpen(std::string(32, '\0'), box), std::string(16, '\0'));
}

TEST(AesGcm, SealsToNonceCiphertextAndTagAndOpensAgain) {
    for (const std::string& plaintext : {std::string(), std::string("a"), std::string(1000, 'x')}) {
        const auto box = aesGcmSeal(key, plaintext);
        // The 28 bytes are nonce and tag, so even an empty plaintext gives a box of 28.
        EXPECT_EQ(box.size(), plaintext.size() + 28);
        EXPECT_EQ(aesGcmOpen(key, box), plaintext);
    }
    // Each seal draws a new nonce; repeating one under the same key would break GCM's protection.
    EXPECT_NE(aesGcmSeal(key, "same").substr(0, 12), aesGcmSeal(key, "same").substr(0, 12));
}

TEST(AesGcm, RefusesBoxesThatWereChangedShortenedOrSealedUnderAnotherKey) {
    const auto box = aesGcmSeal(key, "secret text");
    // With 11 bytes of plaintext the box has 39: positions 0 and 11 are the ends of the nonce, 12
    // and 22 those of the ciphertext, and 38 is the last byte of the tag.
    for (const std::size_t position :
         {std::size_t{0}, std::size_t{11}, std::size_t{12}, box.size() - 17, box.size() - 1}) {
        auto changed = box;
        changed[position] = static_cast<char>(changed[position] ^ 0x01);
        EXPECT_EQ(aesGcmOpen(key, changed), std::nullopt) << "flipped byte " << position;
    }
    EXPECT_EQ(aesGcmOpen(std::string(32, '\x08'), box), std::nullopt);
    // One byte less than the smallest possible box.
    EXPECT_EQ(aesGcmOpen(key, box.substr(0, 27)), std::nullopt);
    EXPECT_EQ(aesGcmOpen(key, ""), std::nullopt);
    EXPECT_THROW(aesGcmSeal(std::string(16, 'k'), "x"), CryptoError);
    EXPECT_THROW(aesGcmOpen(std::string(31, 'k'), box), CryptoError);
}

} // namespace
