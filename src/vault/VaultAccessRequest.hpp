#pragma once

// One queued request for a secret, and the queue file that the broker and the Vault screen share.
//
// The file never holds a secret: only the name asked for, who asked, why and the outcome.
// Every change goes through modifyAll, which serializes writers of this process with one lock
// and writers of other running instances with an advisory lock on a file beside the queue.
// Readers (loadAll) take no lock: the atomic replacement shows them a whole file.

#include "platform/json/Json.hpp"
#include "platform/time/Time.hpp"
#include "vault/Uuid.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::vault {

enum class VaultAccessRequestStatus { pending, approvedFilled, approvedCopied, denied };

struct VaultAccessRequestModification;

struct VaultAccessRequest {
    Uuid id;
    std::string itemTitle;
    std::string requester;
    std::string reason;
    VaultAccessRequestStatus status = VaultAccessRequestStatus::pending;
    time::LocalDate createdAt;
    std::optional<time::LocalDate> resolvedAt;

    bool operator==(const VaultAccessRequest&) const = default;

    static VaultAccessRequest fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;

    // The file keeps the newest this many entries.
    static constexpr std::size_t queueLimit = 50;

    // A change of the freshly read list: alters it in place and reports whether it did.
    using Change = std::function<bool(std::vector<VaultAccessRequest>&)>;

    // The data home + "QuillmereCompanion/vault-access-requests.json"; a private per-user
    // folder stands in when there is no home. Empty only when neither can be had.
    static std::filesystem::path requestQueueURL();

    // The entries of the file in file order. An entry that cannot be read is skipped and the
    // others are kept; a missing or unreadable file reads as empty. Never throws.
    static std::vector<VaultAccessRequest>
    loadAll(const std::filesystem::path& file = requestQueueURL());

    // Writes the first queueLimit entries atomically with mode 0600, creating the folder.
    // Reports whether the file was written. Never throws.
    static bool saveAll(const std::vector<VaultAccessRequest>& requests,
                        const std::filesystem::path& file = requestQueueURL());

    // Reads the file afresh, applies `change` and, when it reports an alteration, writes the
    // result, all under the queue lock. A file that did not read whole is kept aside first
    // ("<name>.unreadable-<UUID>"), so its entries are never silently lost; when the write
    // fails it stays in place. `change` must not call modifyAll itself (the lock is not
    // re-entrant).
    static VaultAccessRequestModification
    modifyAll(const Change& change, const std::filesystem::path& file = requestQueueURL());
};

// The outcome of modifyAll.
struct VaultAccessRequestModification {
    // The list as it now stands: as read when nothing was altered, else its first queueLimit
    // entries (also when the write failed, so the caller shows what was meant to be written).
    std::vector<VaultAccessRequest> requests;
    // The change reported an alteration.
    bool altered = false;
    // The altered list reached the file.
    bool written = false;

    // An alteration that did not reach the file.
    bool failed() const noexcept { return altered && !written; }
};

} // namespace qm::vault

namespace qm::json {

template <>
struct EnumNames<vault::VaultAccessRequestStatus> {
    static constexpr std::array<std::pair<vault::VaultAccessRequestStatus, std::string_view>, 4>
        values{{
            {vault::VaultAccessRequestStatus::pending, "Pending"},
            {vault::VaultAccessRequestStatus::approvedFilled, "Approved and filled"},
            {vault::VaultAccessRequestStatus::approvedCopied, "Approved and copied"},
            {vault::VaultAccessRequestStatus::denied, "Denied"},
        }};
};

} // namespace qm::json
