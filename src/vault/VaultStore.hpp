#pragma once

// The local vault: the items of the encrypted vault file, and the operations of the Vault
// screen and its access-request panel on them. One store serves the whole application (every
// window's Vault screen observes the same one), so no window's save drops what another added.
//
// Another process may hold a store over the same file (a second instance, a helper): every save
// takes the vault's lock file and reads the file again; when it is not the one this store last
// read or wrote, its items are taken up and the change is made on them, so no save drops an item
// this store never saw.
//
// Used on one thread (the GUI thread); no public operation throws (but an observer's own
// exception reaches its caller): outcomes are reported through statusMessage and errorMessage,
// whose texts are fixed and never carry a cause or a secret.

#include "vault/AutofillResult.hpp"
#include "vault/VaultItem.hpp"
#include "vault/VaultKeychain.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qm::vault {

class VaultStore {
public:
    // Loads the file at `vaultFile` (absent: no location could be had, so the load fails).
    VaultStore(VaultKeychain keychain, std::optional<std::filesystem::path> vaultFile,
               SecretHandoff& handoff);
    VaultStore(const VaultStore&) = delete;
    VaultStore& operator=(const VaultStore&) = delete;

    // The data home + "QuillmereCompanion/vault.dat"; absent when there is no data home.
    static std::optional<std::filesystem::path> vaultURL();

    // Newest first; empty until a load succeeds.
    const std::vector<VaultItem>& items() const noexcept { return items_; }
    // The last failure's text; the screen shows it and then clears it.
    const std::optional<std::string>& errorMessage() const noexcept { return errorMessage_; }
    void clearErrorMessage();
    // One line on the last operation's outcome.
    const std::string& statusMessage() const noexcept { return statusMessage_; }
    // The last load failed; no save replaces the file until a load succeeds.
    bool vaultUnreadable() const noexcept { return vaultUnreadable_; }

    // Loads again when the last load failed (a keyring that was locked may answer now); a new
    // Vault screen calls it when it is shown.
    void reloadIfUnreadable();

    // Adds an item at the front and saves. Nothing when the title or the secret is blank.
    // Returns whether the item was added and saved; an add that could not be saved leaves the
    // items as they were.
    bool addItem(VaultItemKind kind, const std::string& title, const std::string& username,
                 const std::string& url, const std::string& secret, const std::string& notes);

    // Removes every item with the item's id, then saves (also when none matched).
    void deleteItem(const VaultItem& item);

    // Puts a non-blank text on the clipboard as a secret; status "Copied " + label.
    void copyText(const std::string& text, const std::string& label);

    // Hands the item's secret to the autofill service; sets the status by the outcome (a
    // missing target copies the secret instead) and then calls `done` with it.
    void fillSecret(const VaultItem& item, std::function<void(AutofillResult)> done);

    // A random password of `length` characters; absent (with errorMessage set) when the
    // random generator failed.
    std::optional<std::string> generatePassword(std::size_t length);

    // Called after every change of items, errorMessage or statusMessage, with the vault's lock
    // let go (an observer may change the store again).
    using ObserverId = std::uint64_t;
    ObserverId observe(std::function<void()> observer);
    void unobserve(ObserverId id);

    static constexpr const char* passwordFailureText = "The password could not be generated.";

private:
    using Change = std::function<void(std::vector<VaultItem>&)>;

    void load();
    // Makes the change on the items as the file now holds them and writes them; on success the
    // store's items become the result. Returns whether it was saved.
    bool save(const Change& change);
    // The part under the vault's lock; throws when nothing was written.
    void saveLocked(const Change& change);
    void changed();

    VaultKeychain keychain_;
    std::optional<std::filesystem::path> vaultFile_;
    SecretHandoff& handoff_;
    std::vector<VaultItem> items_;
    // The file's bytes as last read or written here (absent: there was no file). Every save
    // draws a fresh nonce, so equal bytes mean nobody else wrote the file meanwhile.
    std::optional<std::string> knownFile_;
    std::optional<std::string> errorMessage_;
    std::string statusMessage_ = "Locked locally";
    bool vaultUnreadable_ = false;
    ObserverId nextObserver_ = 1;
    std::vector<std::pair<ObserverId, std::function<void()>>> observers_;
};

} // namespace qm::vault
