/*
 * Makes and holds the vault that the application's windows share, and passes the store's change
 * notices on as a Qt signal. The store works through the handoff, which in turn uses the clipboard
 * and the autofill service.
 */
#include "vault/ui/SharedVault.hpp"

#include "vault/autofill/AutofillService.hpp"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPointer>

namespace qm::vault {

SharedVault& SharedVault::instance() {
    // The application object owns the vault and deletes it; the guarded pointer then reads null
    // instead of dangling.
    static QPointer<SharedVault> vault;
    if (vault.isNull()) {
        vault = new SharedVault(VaultKeychain::standard(), VaultStore::vaultURL(),
                                AutofillService::shared(), *QGuiApplication::clipboard(),
                                QCoreApplication::instance());
    }
    return *vault;
}

SharedVault::SharedVault(VaultKeychain keychain, std::optional<std::filesystem::path> vaultFile,
                         AutofillService& autofill, QClipboard& clipboard, QObject* parent)
    : QObject(parent)
    , autofill_(autofill)
    , handoff_(clipboard, autofill)
    , store_(std::move(keychain), std::move(vaultFile), handoff_) {
    observer_ = store_.observe([this] { emit changed(); });
}

void SharedVault::screenShown() {
    // The first call just clears the flag, so only later ones retry.
    if (justLoaded_) {
        justLoaded_ = false;
        return;
    }
    store_.reloadIfUnreadable();
}

SharedVault::~SharedVault() {
    // Must come before the members go, as the callback captures this object.
    store_.unobserve(observer_);
}

} // namespace qm::vault
