#pragma once

// The bytes of the vault file: exactly one AES-256-GCM box in combined form (nonce,
// ciphertext, tag) sealing the JSON list of the items; no header, magic or version.

#include "vault/VaultItem.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace qm::vault {

// Seals the items under the 32-byte key with a fresh nonce. Throws VaultStoreError
// (saveFailed) when sealing fails.
std::string sealVaultFile(std::string_view key, const std::vector<VaultItem>& items);

// Opens and reads the file's bytes. Throws VaultStoreError (loadFailed) for a file too short
// for nonce and tag, one whose tag does not verify under the key, and a plaintext that is not
// a list of complete items.
std::vector<VaultItem> openVaultFile(std::string_view key, std::string_view bytes);

} // namespace qm::vault
