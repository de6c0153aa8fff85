#pragma once

// The keychain item that holds the vault's 256-bit key: a Secret Service item with the
// attributes service and account. Reads never prompt.

#include <optional>
#include <string>

namespace qm::vault {

class VaultKeychain {
public:
    VaultKeychain(std::string service, std::string account);

    // The store's item: service "com.quillmere.companion.vault", account "vault-key-v1".
    static VaultKeychain standard();

    const std::string& service() const noexcept { return service_; }
    const std::string& account() const noexcept { return account_; }

    // The item's data, or absent when no such item exists. Throws VaultStoreError
    // (keyUnavailable) on any other outcome: a locked collection, no Secret Service, an error.
    std::optional<std::string> readKeyData() const;

    // Stores the bytes as the item's data. Throws VaultStoreError (keyUnavailable).
    void saveKeyData(const std::string& data) const;

    // The key: the item's data, or, when no item exists, 32 new random bytes stored first.
    // Throws VaultStoreError (keyUnavailable) when the item cannot be read or stored, the
    // random generator fails, or the stored data is not a 32-byte key; then nothing changed.
    std::string loadOrCreateKey() const;

private:
    std::string service_;
    std::string account_;
};

} // namespace qm::vault
