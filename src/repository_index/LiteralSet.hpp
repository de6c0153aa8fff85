#pragma once

// A fixed set of short literals (at most 64, each at least two bytes) found in a text by one
// pass: a position is compared with a literal only when its first two bytes are that
// literal's first two, which two 256-entry tables answer at once. Cheaper than one search per
// literal when the literals are many and the texts short or the answer usually "none".
// Immutable once made; safe on any number of threads.

#include <array>
#include <bit>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace qm::index {

class LiteralSet {
public:
    struct Literal {
        std::string_view text;
        bool ignoreAsciiCase = false; // ASCII letters of the text match either case
    };

    explicit LiteralSet(std::span<const Literal> literals)
        : literals_(literals.begin(), literals.end()) {
        if (literals_.size() > 64) {
            throw std::invalid_argument("at most 64 literals");
        }
        for (std::size_t index = 0; index < literals_.size(); ++index) {
            const auto& literal = literals_[index];
            if (literal.text.size() < 2) {
                throw std::invalid_argument("a literal needs two bytes");
            }
            const std::uint64_t bit = std::uint64_t{1} << index;
            for (const bool upper : {false, true}) {
                if (upper && !literal.ignoreAsciiCase) {
                    break;
                }
                first_[byteIn(literal.text[0], upper)] |= bit;
                second_[byteIn(literal.text[1], upper)] |= bit;
            }
            all_ |= bit;
        }
    }

    // Bit i set when literals[i] occurs in the text.
    std::uint64_t foundIn(std::string_view text) const {
        std::uint64_t found = 0;
        if (text.size() < 2) {
            return found;
        }
        const auto* const bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t last = text.size() - 1;
        for (std::size_t at = 0; at < last; ++at) {
            std::uint64_t candidates = first_[bytes[at]];
            if (candidates == 0) {
                continue;
            }
            candidates &= second_[bytes[at + 1]] & ~found;
            while (candidates != 0) {
                const auto index = static_cast<std::size_t>(std::countr_zero(candidates));
                candidates &= candidates - 1;
                if (matchesAt(literals_[index], text, at)) {
                    found |= std::uint64_t{1} << index;
                }
            }
            if (found == all_) {
                break;
            }
        }
        return found;
    }

private:
    static unsigned char lowered(unsigned char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
    }

    // The byte itself, or with `upper` its other ASCII case (unchanged when it is no letter).
    static unsigned char byteIn(char c, bool upper) {
        const auto byte = static_cast<unsigned char>(c);
        if (!upper) {
            return byte;
        }
        if (byte >= 'a' && byte <= 'z') {
            return static_cast<unsigned char>(byte - 'a' + 'A');
        }
        return lowered(byte);
    }

    static bool matchesAt(const Literal& literal, std::string_view text, std::size_t at) {
        if (text.size() - at < literal.text.size()) {
            return false;
        }
        const std::string_view here = text.substr(at, literal.text.size());
        if (!literal.ignoreAsciiCase) {
            return here == literal.text;
        }
        for (std::size_t i = 0; i < here.size(); ++i) {
            if (lowered(static_cast<unsigned char>(here[i])) !=
                lowered(static_cast<unsigned char>(literal.text[i]))) {
                return false;
            }
        }
        return true;
    }

    std::vector<Literal> literals_;
    std::array<std::uint64_t, 256> first_{};
    std::array<std::uint64_t, 256> second_{};
    std::uint64_t all_ = 0;
};

} // namespace qm::index
