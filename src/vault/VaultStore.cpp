#include "vault/VaultStore.hpp"

#include "platform/files/Files.hpp"
#include "platform/text/Unicode.hpp"
#include "vault/AdvisoryFileLock.hpp"
#include "vault/PasswordGenerator.hpp"
#include "vault/VaultFile.hpp"
#include "vault/VaultStoreError.hpp"

#include <algorithm>
#include <exception>
#include <iostream>

namespace qm::vault {
namespace {

namespace fs = std::filesystem;

// A few thousand short items are well under a megabyte; anything far larger is not ours.
constexpr std::uintmax_t vaultFileLimit = 64 * 1024 * 1024;

std::string description(VaultStoreError::Case which) {
    return std::string(VaultStoreError::description(which));
}

bool isBlank(std::string_view text) {
    return text::trimmed(text).empty();
}

// Never the cause's text: it may name the key's attributes or parts of a file.
void logLine(const std::string& line) {
    std::cout << "[Vault] " << line << std::endl;
}

const char* inputNotAllowedText =
    "Allow Quillmere Companion to synthesize input: log in to an X11 session (the XTest "
    "extension), then retry Approve + Fill.";

} // namespace

// The handoff is held by reference and must outlive the store. Loading waits for the constructor
// body because it needs the keychain and the path already in place.
VaultStore::VaultStore(VaultKeychain keychain, std::optional<fs::path> vaultFile,
                       SecretHandoff& handoff)
    : keychain_(std::move(keychain))
    , vaultFile_(std::move(vaultFile))
    , handoff_(handoff) {
    load();
}

std::optional<fs::path> VaultStore::vaultURL() {
    const auto base = files::dataHome();
    if (!base) {
        return std::nullopt;
    }
    return *base / "QuillmereCompanion" / "vault.dat";
}

// Notifies only when there was a message to clear. An observer that clears the message while being
// notified therefore causes one more round, not an endless one.
void VaultStore::clearErrorMessage() {
    if (errorMessage_) {
        errorMessage_.reset();
        changed();
    }
}

void VaultStore::reloadIfUnreadable() {
    if (vaultUnreadable_) {
        load();
    }
}

void VaultStore::load() {
    try {
        if (!vaultFile_) {
            throw VaultStoreError(VaultStoreError::Case::loadFailed);
        }
        auto bytes = files::readFileIfExists(*vaultFile_, vaultFileLimit);
        if (!bytes) {
            items_.clear();
            knownFile_.reset();
            vaultUnreadable_ = false;
            statusMessage_ = "Local vault ready";
            logLine("load outcome=no_file");
            changed();
            return;
        }
        // Only read, never minted here: a new key can never open an existing file, and
        // storing one would bury the key that does.
        const auto key = keychain_.readKeyData();
        if (!key) {
            logLine("load outcome=failed reason=no_key_item");
            throw VaultStoreError(VaultStoreError::Case::loadFailed);
        }
        items_ = openVaultFile(*key, *bytes);
        knownFile_ = std::move(bytes);
        vaultUnreadable_ = false;
        statusMessage_ = "Local vault ready";
        logLine("load outcome=ready items=" + std::to_string(items_.size()));
    } catch (const std::exception& error) {
        items_.clear();
        vaultUnreadable_ = true;
        errorMessage_ = description(VaultStoreError::Case::loadFailed);
        statusMessage_ = "Vault unavailable";
        const auto* storeError = dynamic_cast<const VaultStoreError*>(&error);
        logLine(std::string("load outcome=failed cause=") +
                (storeError == nullptr                                          ? "file"
                 : storeError->which() == VaultStoreError::Case::keyUnavailable ? "key"
                                                                                : "content"));
    }
    changed();
}

bool VaultStore::save(const Change& change) {
    bool saved = false;
    try {
        saveLocked(change);
        saved = true;
        statusMessage_ = "Saved locally";
        errorMessage_.reset();
        logLine("save outcome=saved items=" + std::to_string(items_.size()));
    } catch (const std::exception&) {
        errorMessage_ = description(VaultStoreError::Case::saveFailed);
        statusMessage_ = "Save failed";
        logLine(std::string("save outcome=failed refused=") + (vaultUnreadable_ ? "1" : "0"));
    }
    // Outside the lock: an observer may save again, and what it does is not this save's outcome.
    changed();
    return saved;
}

void VaultStore::saveLocked(const Change& change) {
    if (vaultUnreadable_ || !vaultFile_) {
        throw VaultStoreError(VaultStoreError::Case::saveFailed);
    }
    files::createFolders(vaultFile_->parent_path());
    // Held from the fresh read to the end of the write: another store's save waits (a while).
    const AdvisoryFileLock lock(vaultFile_->string() + ".lock");
    const auto current = files::readFileIfExists(*vaultFile_, vaultFileLimit);
    // A file exists: only its own key may seal it again, never a new one.
    std::string key;
    if (current) {
        auto stored = keychain_.readKeyData();
        if (!stored) {
            throw VaultStoreError(VaultStoreError::Case::keyUnavailable);
        }
        key = std::move(*stored);
    } else {
        key = keychain_.loadOrCreateKey();
    }
    auto items = items_;
    if (current && current != knownFile_) {
        items = openVaultFile(key, *current);
        logLine("save reloaded=1 items=" + std::to_string(items.size()));
    } else if (!current && knownFile_) {
        // Gone since it was read (removed, or moved away by hand): made again from the items
        // held here, never from nothing, which would drop them all.
        logLine("save recreated=1 items=" + std::to_string(items.size()));
    }
    change(items);
    auto bytes = sealVaultFile(key, items);
    // 0600 from the first byte; a failed write leaves the previous file whole.
    files::atomicWrite(*vaultFile_, bytes);
    knownFile_ = std::move(bytes);
    items_ = std::move(items);
}

bool VaultStore::addItem(VaultItemKind kind, const std::string& title, const std::string& username,
                         const std::string& url, const std::string& secret,
                         const std::string& notes) {
    if (isBlank(title) || isBlank(secret)) {
        return false;
    }
    VaultItem item{Uuid::random(),
                   kind,
                   text::trimmed(title),
                   text::trimmed(username),
                   text::trimmed(url),
                   secret,
                   text::trimmed(notes),
                   time::LocalDate::now(),
                   {}};
    item.updatedAt = time::LocalDate::now();
    // Not kept when the save fails: the form keeps what was typed, and a second Add after
    // the keyring answers again must not save the item twice.
    return save([&](std::vector<VaultItem>& items) { items.insert(items.begin(), item); });
}

void VaultStore::deleteItem(const VaultItem& item) {
    const auto id = item.id;
    const auto remove = [&](std::vector<VaultItem>& items) {
        std::erase_if(items, [&](const VaultItem& candidate) { return candidate.id == id; });
    };
    // A delete that could not be saved still leaves the list without the item.
    if (!save(remove)) {
        remove(items_);
        changed();
    }
}

void VaultStore::copyText(const std::string& text, const std::string& label) {
    if (isBlank(text)) {
        return;
    }
    handoff_.copySecret(text);
    statusMessage_ = "Copied " + label;
    changed();
}

// The callback may run after this call has returned, so it holds its own copies of the title and
// secret; the item may have been deleted by then. It also uses the store itself, which must still
// exist.
void VaultStore::fillSecret(const VaultItem& item, std::function<void(AutofillResult)> done) {
    handoff_.fill(item.secret, [this, title = item.title, secret = item.secret,
                                done = std::move(done)](AutofillResult result) {
        switch (result.which) {
        case AutofillResult::Case::filled:
            statusMessage_ = "Filled " + title + " into " + result.displayName;
            break;
        case AutofillResult::Case::noTarget:
            // copyText sets its own "Copied" status and notifies, so the fuller status has to be
            // set after it.
            copyText(secret, title);
            statusMessage_ = "No target app remembered; copied " + title;
            break;
        case AutofillResult::Case::needsAccessibility:
            errorMessage_ = inputNotAllowedText;
            statusMessage_ = "Synthesized input not allowed";
            break;
        case AutofillResult::Case::targetLost:
            errorMessage_ = "Nothing was pasted into " + result.displayName +
                            ": it was no longer the active window. Click the target field, "
                            "then retry Approve + Fill.";
            statusMessage_ = "Not filled";
            break;
        }
        logLine(std::string("fill outcome=") +
                (result.which == AutofillResult::Case::filled       ? "filled"
                 : result.which == AutofillResult::Case::noTarget   ? "no_target"
                 : result.which == AutofillResult::Case::targetLost ? "target_lost"
                                                                    : "input_not_allowed"));
        // Observers hear of the outcome before the caller does, so the status is already current
        // when done runs.
        changed();
        if (done) {
            done(result);
        }
    });
}

std::optional<std::string> VaultStore::generatePassword(std::size_t length) {
    try {
        // The namespace is needed: the bare name would find this member function and not the free
        // one.
        return vault::generatePassword(length);
    } catch (const PasswordGenerationFailed&) {
        errorMessage_ = passwordFailureText;
        changed();
        return std::nullopt;
    }
}

VaultStore::ObserverId VaultStore::observe(std::function<void()> observer) {
    // Ids only count up, so an old id can't remove an observer registered later.
    const auto id = nextObserver_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void VaultStore::unobserve(ObserverId id) {
    std::erase_if(observers_, [&](const auto& entry) { return entry.first == id; });
}

void VaultStore::changed() {
    // By id, looked up afresh: an observer may add or remove observers (a screen built or torn
    // down), and one removed meanwhile is not called.
    std::vector<ObserverId> ids;
    ids.reserve(observers_.size());
    for (const auto& entry : observers_) {
        ids.push_back(entry.first);
    }
    // With observers 1, 2 and 3, if 1 removes 2 and adds 4, then 3 is still called, 2 is not, and
    // 4 waits for the next change.
    for (const auto id : ids) {
        const auto found = std::find_if(observers_.begin(), observers_.end(),
                                        [&](const auto& entry) { return entry.first == id; });
        if (found != observers_.end()) {
            // Called through a copy, because an observer that removes itself would otherwise
            // destroy the function while it is running.
            const auto observer = found->second;
            observer();
        }
    }
}

} // namespace qm::vault
