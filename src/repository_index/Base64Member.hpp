#pragma once

// Bytes in the index engine's files: a JSON string of strict standard Base64. Text that is not
// such Base64 fails the record, as a wrong type would.

#include "platform/crypto/Crypto.hpp"
#include "platform/json/Json.hpp"

#include <string>
#include <string_view>
#include <utility>

namespace qm::index::detail {

inline std::string requiredBase64(const json::ObjectReader& reader, std::string_view key) {
    const auto text = reader.required<std::string>(key);
    if (auto bytes = crypto::base64Decode(text)) {
        return std::move(*bytes);
    }
    throw json::DecodeError(json::memberPath(reader.path(), key), "invalid Base64");
}

inline std::string base64Text(std::string_view bytes) {
    return crypto::base64Encode(bytes);
}

} // namespace qm::index::detail
