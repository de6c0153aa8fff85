/*
 * Maps a queue entry to and from a JSON object; both directions use the same keys, so a key
 * changed in one must change in the other.
 */
#include "vault/VaultAccessRequest.hpp"

namespace qm::vault {

VaultAccessRequest VaultAccessRequest::fromJson(const json::ObjectReader& reader) {
    // Values fill the members in declaration order; swapping two of the adjacent strings would
    // still compile and mix up their contents.
    return {
        reader.required<Uuid>("id"),
        reader.required<std::string>("itemTitle"),
        reader.required<std::string>("requester"),
        reader.required<std::string>("reason"),
        reader.required<VaultAccessRequestStatus>("status"),
        reader.required<time::LocalDate>("createdAt"),
        reader.optional<time::LocalDate>("resolvedAt"),
    };
}

json::Value VaultAccessRequest::toJson() const {
    return json::ObjectWriter()
        .set("id", id)
        .set("itemTitle", itemTitle)
        .set("requester", requester)
        .set("reason", reason)
        .set("status", status)
        .set("createdAt", createdAt)
        .set("resolvedAt", resolvedAt)
        .take();
}

} // namespace qm::vault
