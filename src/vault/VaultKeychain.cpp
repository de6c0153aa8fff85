/*
 * Fetches the vault key stored under one service and account pair, creating it on first use;
 * keychain and random generator errors leave as the single case keyUnavailable.
 */
#include "vault/VaultKeychain.hpp"

#include "platform/crypto/AesGcm.hpp"
#include "platform/keychain/Keychain.hpp"
#include "vault/VaultStoreError.hpp"

#include <utility>

namespace qm::vault {
namespace {

constexpr auto unavailable = VaultStoreError::Case::keyUnavailable;

} // namespace

VaultKeychain::VaultKeychain(std::string service, std::string account)
    : service_(std::move(service))
    , account_(std::move(account)) {}

VaultKeychain VaultKeychain::standard() {
    return VaultKeychain("com.quillmere.companion.vault", "vault-key-v1");
}

std::optional<std::string> VaultKeychain::readKeyData() const {
    try {
        return keychain::readItem({service_, account_});
    } catch (const keychain::KeychainError&) {
        throw VaultStoreError(unavailable);
    }
}

void VaultKeychain::saveKeyData(const std::string& data) const {
    try {
        keychain::storeItem({service_, account_}, data, "Quillmere Companion vault key");
    } catch (const keychain::KeychainError&) {
        throw VaultStoreError(unavailable);
    }
}

std::string VaultKeychain::loadOrCreateKey() const {
    // Only an absent item leads on to a new key. A failed read throws out of readKeyData instead,
    // because a fresh key could not open a vault file sealed under the existing one.
    if (auto data = readKeyData()) {
        if (data->size() != crypto::aesGcmKeySize) {
            throw VaultStoreError(unavailable);
        }
        return std::move(*data);
    }
    std::string key;
    try {
        key = crypto::randomBytes(crypto::aesGcmKeySize);
    } catch (const crypto::CryptoError&) {
        throw VaultStoreError(unavailable);
    }
    // Stored before it is returned: when storing throws, no caller receives a key that was never
    // kept.
    saveKeyData(key);
    return key;
}

} // namespace qm::vault
