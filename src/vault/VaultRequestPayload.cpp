/*
 * Reads a secret request's JSON body, where only the title must be present, and turns blank text
 * into an absent value so that callers can supply a default.
 */
#include "vault/VaultRequestPayload.hpp"

#include "platform/text/Unicode.hpp"

namespace qm::vault {

VaultRequestPayload VaultRequestPayload::fromJson(const json::ObjectReader& reader) {
    return {
        reader.required<std::string>("itemTitle"),
        reader.optional<std::string>("reason"),
        reader.optional<std::string>("requester"),
    };
}

std::optional<std::string> nilIfBlank(std::string_view text) {
    if (text::trimmed(text).empty()) {
        return std::nullopt;
    }
    return std::string(text);
}

} // namespace qm::vault
