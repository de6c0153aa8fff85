/*
 * Checks sha256Hex against two fixed digests, and checks the base64 pair against each other and
 * against fixed texts.
 */
#include "platform/crypto/Crypto.hpp"

#include <gtest/gtest.h>

namespace qm::crypto {
namespace {

TEST(Sha256, MatchesKnownDigests) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Base64, RoundTripsEveryLengthAndByte) {
    // The string grows by one byte per pass, so lengths 1 to 256 go through all three padding
    // cases, and the last string holds each byte value once.
    std::string bytes;
    for (int value = 0; value < 256; ++value) {
        bytes.push_back(static_cast<char>(value));
        const auto text = base64Encode(bytes);
        EXPECT_EQ(base64Decode(text), bytes) << text;
    }
    EXPECT_EQ(base64Encode("foob"), "Zm9vYg==");
    EXPECT_EQ(base64Encode(""), "");
    EXPECT_EQ(base64Decode(""), std::string());
}

TEST(Base64, RefusesAnythingButStrictStandardForm) {
    // "Zm9vYh==" differs from the valid "Zm9vYg==" only in bits the padding discards: 'g' is
    // 100000 and 'h' is 100001. A lenient decoder would return "foob" for both.
    for (const char* text : {"Zm9vYg", "Zm9vYg=", "Zm9v\nYg==", "Zm9v Yg==", "Zm9vYh==", "Zm9=Yg==",
                             "Zm9vY===", "Zm-_Yg==", "====", "Zg=a"}) {
        EXPECT_EQ(base64Decode(text), std::nullopt) << text;
    }
}

} // namespace
} // namespace qm::crypto
