/*
 * Checks how generatePassword turns random bytes into characters, with a fixed source whose result
 * can be worked out by hand, and that a source which throws or returns too few bytes ends in
 * PasswordGenerationFailed.
 */
#include "vault/PasswordGenerator.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qm::vault {
namespace {

TEST(PasswordGenerator, DrawsEachCharacterFromTheAlphabetByTheByteModulo71) {
    EXPECT_EQ(passwordAlphabet.size(), 71U);
    const auto password = generatePassword(24);
    EXPECT_EQ(password.size(), 24U);
    EXPECT_EQ(password.find_first_not_of(passwordAlphabet), std::string::npos);
    EXPECT_EQ(generatePassword(0), "");
    EXPECT_NE(generatePassword(24), password);

    const auto fixed = [](std::size_t count) {
        std::string bytes;
        // Both sides of the wrap: 0 gives the first character 'A', 70 the last one '+', and 71 %
        // 71 = 0 gives 'A' again.
        for (const unsigned value : {0U, 70U, 71U, 255U}) {
            bytes.push_back(static_cast<char>(value));
        }
        return bytes.substr(0, count);
    };
    // 255 % 71 = 42: 'z'... the 43rd character.
    EXPECT_EQ(generatePassword(4, fixed), std::string("A+A") + passwordAlphabet[42]);
}

TEST(PasswordGenerator, AFailingRandomGeneratorIsReportedNeverPaddedWithAnIdentifier) {
    const RandomSource failing = [](std::size_t) -> std::string {
        throw std::runtime_error("no entropy");
    };
    const RandomSource shortChanged = [](std::size_t count) {
        return std::string(count - 1, 'a');
    };
    EXPECT_THROW(generatePassword(24, failing), PasswordGenerationFailed);
    EXPECT_THROW(generatePassword(24, shortChanged), PasswordGenerationFailed);
    // An empty password needs no bytes, so even a failing source does not matter.
    EXPECT_EQ(generatePassword(0, failing), "");
}

} // namespace
} // namespace qm::vault
