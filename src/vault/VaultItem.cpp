/*
 * Maps items to JSON objects and back, and whole lists to the text that gets sealed. Both
 * directions spell out the same keys, so a key renamed in one must be renamed in the other, or
 * written items no longer read.
 */
#include "vault/VaultItem.hpp"

namespace qm::vault {

VaultItem VaultItem::fromJson(const json::ObjectReader& reader) {
    // Initialized by position, so the values must follow the order of the fields in VaultItem.
    // Swapping two neighbouring strings, such as title and username, would still compile and
    // exchange their contents.
    return {
        reader.required<Uuid>("id"),
        reader.required<VaultItemKind>("kind"),
        reader.required<std::string>("title"),
        reader.required<std::string>("username"),
        reader.required<std::string>("url"),
        reader.required<std::string>("secret"),
        reader.required<std::string>("notes"),
        reader.required<time::LocalDate>("createdAt"),
        reader.required<time::LocalDate>("updatedAt"),
    };
}

json::Value VaultItem::toJson() const {
    return json::ObjectWriter()
        .set("id", id)
        .set("kind", kind)
        .set("title", title)
        .set("username", username)
        .set("url", url)
        .set("secret", secret)
        .set("notes", notes)
        .set("createdAt", createdAt)
        .set("updatedAt", updatedAt)
        .take();
}

std::string encodeVaultItems(const std::vector<VaultItem>& items) {
    return json::dump(json::encode(items));
}

std::vector<VaultItem> decodeVaultItems(std::string_view plaintext) {
    return json::decodeText<std::vector<VaultItem>>(plaintext);
}

} // namespace qm::vault
