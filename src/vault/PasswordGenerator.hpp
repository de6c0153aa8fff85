#pragma once

// Random passwords for the add form.

#include <cstddef>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::vault {

// The 71 characters: upper-case letters without I and O, lower-case without l, digits 2 to 9,
// and 14 symbols.
inline constexpr std::string_view passwordAlphabet =
    "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789!@#$%^&*()-_=+";

// The random generator failed; no password was made.
class PasswordGenerationFailed : public std::runtime_error {
public:
    PasswordGenerationFailed()
        : std::runtime_error("The password could not be generated.") {}
};

// `count` bytes from a secure random generator; throws when it fails.
using RandomSource = std::function<std::string(std::size_t count)>;

// `length` characters, character i being the alphabet's element at (random byte i modulo 71).
// Throws PasswordGenerationFailed when the random source throws or gives fewer bytes.
std::string generatePassword(std::size_t length, const RandomSource& random);

// The same with the system's secure random generator.
std::string generatePassword(std::size_t length);

} // namespace qm::vault
