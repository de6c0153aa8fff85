#pragma once

// The application's one vault: the store every window's Vault screen shows, with what it hands
// secrets to. A change of the store is signalled to every screen, so two windows always show
// the same items and no save of one drops what the other added.

#include "vault/VaultStore.hpp"
#include "vault/autofill/SystemSecretHandoff.hpp"

#include <QObject>

#include <filesystem>
#include <optional>
#include <set>

class QClipboard;

namespace qm::vault {

class AutofillService;

class SharedVault : public QObject {
    Q_OBJECT

public:
    // The application's vault, made (and its file loaded) when a Vault screen is first shown:
    // the standard key item, the data home's vault file, the shared autofill service and the
    // system clipboard. A child of the application object.
    static SharedVault& instance();

    SharedVault(VaultKeychain keychain, std::optional<std::filesystem::path> vaultFile,
                AutofillService& autofill, QClipboard& clipboard, QObject* parent = nullptr);
    ~SharedVault() override;

    VaultStore& store() { return store_; }
    // A Vault screen is shown: a vault that could not be opened is tried again (a keyring that
    // was locked may answer now), except by the screen the vault was just made for, whose load
    // has only now failed.
    void screenShown();
    AutofillService& autofill() { return autofill_; }
    // The access requests whose fill is under way, in any window: they take no other decision
    // until it has ended.
    std::set<Uuid>& fillingRequests() { return fillingRequests_; }

signals:
    void changed();

private:
    AutofillService& autofill_;
    SystemSecretHandoff handoff_;
    VaultStore store_;
    VaultStore::ObserverId observer_ = 0;
    std::set<Uuid> fillingRequests_;
    bool justLoaded_ = true;
};

} // namespace qm::vault
