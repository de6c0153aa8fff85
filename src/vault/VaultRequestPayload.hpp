#pragma once

// The JSON body of a secret request to the broker.

#include "platform/json/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm::vault {

struct VaultRequestPayload {
    std::string itemTitle;
    std::optional<std::string> reason;
    std::optional<std::string> requester;

    bool operator==(const VaultRequestPayload&) const = default;

    // A member of another JSON type than string fails the whole body.
    static VaultRequestPayload fromJson(const json::ObjectReader& reader);
};

// Absent when the text is empty after trimming whitespace and newlines, else the text unchanged.
std::optional<std::string> nilIfBlank(std::string_view text);

} // namespace qm::vault
