#pragma once

// One secret of the local vault, and the JSON list that the vault file seals.

#include "platform/json/Json.hpp"
#include "platform/time/Time.hpp"
#include "vault/Uuid.hpp"

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::vault {

// In the order of the add form's type picker.
enum class VaultItemKind { login, apiKey, secureNote };

inline constexpr std::array<VaultItemKind, 3> allVaultItemKinds{
    VaultItemKind::login, VaultItemKind::apiKey, VaultItemKind::secureNote};

struct VaultItem {
    Uuid id;
    VaultItemKind kind = VaultItemKind::login;
    std::string title;
    std::string username;
    std::string url;
    std::string secret;
    std::string notes;
    time::LocalDate createdAt;
    time::LocalDate updatedAt;

    bool operator==(const VaultItem&) const = default;

    // Every one of the nine keys is required; a missing one or a wrong type fails the read.
    static VaultItem fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// The plaintext of the vault file: a compact JSON array of the items in their order.
std::string encodeVaultItems(const std::vector<VaultItem>& items);

// Reads that plaintext; any item that does not read fails the whole list (json::DecodeError).
std::vector<VaultItem> decodeVaultItems(std::string_view plaintext);

} // namespace qm::vault

namespace qm::json {

template <>
struct EnumNames<vault::VaultItemKind> {
    static constexpr std::array<std::pair<vault::VaultItemKind, std::string_view>, 3> values{{
        {vault::VaultItemKind::login, "Login"},
        {vault::VaultItemKind::apiKey, "API Key"},
        {vault::VaultItemKind::secureNote, "Secure Note"},
    }};
};

} // namespace qm::json
