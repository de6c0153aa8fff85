#pragma once

// The property every strict decoder of the system shares: text either fails with DecodeError
// (any other exception escapes and is a finding), or gives a value whose encoding decodes
// without error to a value that encodes the same again (after one more turn where only the kind
// of a number changed). Where the type can be compared, the value decoded from its own encoding
// is also checked equal to the value re-decoded from that.

#include "fuzz/FuzzCheck.hpp"
#include "platform/json/Json.hpp"

#include <concepts>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace qm::fuzz {

template <class T>
using Encoder = std::function<json::Value(const T&)>;

template <class T>
json::Value encodeWithCodec(const T& value) {
    return json::Codec<T>::write(value);
}

// Decodes `text` as T; returns the value when it decoded.
template <class T>
std::optional<T> decodeOrNothing(std::string_view text) {
    try {
        return json::decodeText<T>(text);
    } catch (const json::DecodeError&) {
        return std::nullopt;
    }
}

template <class T>
void requireRoundTrip(std::string_view text, const Encoder<T>& encode = encodeWithCodec<T>) {
    const auto first = decodeOrNothing<T>(text);
    if (!first) {
        return;
    }
    auto encoded = json::dump(encode(*first));
    auto second = decodeOrNothing<T>(encoded);
    require(second.has_value(), "the encoding of a decoded value does not decode");
    auto reencoded = json::dump(encode(*second));
    if (reencoded != encoded && json::Value::parse(reencoded) == json::Value::parse(encoded)) {
        // A real that holds an integer exactly (read from a text that was not that integer) is
        // written as the integer's text, which reads back as an integer: the same numbers,
        // settled after one more turn.
        encoded = reencoded;
        second = decodeOrNothing<T>(encoded);
        require(second.has_value(), "the encoding of a decoded value does not decode");
        reencoded = json::dump(encode(*second));
    }
    require(reencoded == encoded, "re-encoding a decoded value changes it");
    if constexpr (std::equality_comparable<T>) {
        const auto third = decodeOrNothing<T>(reencoded);
        require(third.has_value() && *third == *second,
                "a value decoded from its own encoding decodes unequal");
    }
}

} // namespace qm::fuzz
