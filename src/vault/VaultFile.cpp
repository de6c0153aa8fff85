/*
 * Turns a list of items into sealed bytes and back by chaining the item codec with AES-GCM;
 * standard exceptions from either step leave as a VaultStoreError.
 */
#include "vault/VaultFile.hpp"

#include "platform/crypto/AesGcm.hpp"
#include "vault/VaultStoreError.hpp"

namespace qm::vault {

std::string sealVaultFile(std::string_view key, const std::vector<VaultItem>& items) {
    try {
        return crypto::aesGcmSeal(key, encodeVaultItems(items));
    } catch (const std::exception&) {
        throw VaultStoreError(VaultStoreError::Case::saveFailed);
    }
}

std::vector<VaultItem> openVaultFile(std::string_view key, std::string_view bytes) {
    try {
        const auto plaintext = crypto::aesGcmOpen(key, bytes);
        // An absent plaintext is a failed open, not an empty vault: an empty list is sealed as the
        // text [] and decodes to no items.
        if (!plaintext) {
            throw VaultStoreError(VaultStoreError::Case::loadFailed);
        }
        return decodeVaultItems(*plaintext);
    } catch (const VaultStoreError&) {
        throw;
    } catch (const std::exception&) {
        throw VaultStoreError(VaultStoreError::Case::loadFailed);
    }
}

} // namespace qm::vault
