#pragma once

// The access-request panel's periodic read of the queue file: the file's identity (device,
// inode, size, change and modification times) is looked at first, and the file is read and
// decoded only when it differs from the last read. Every change of the queue replaces the file
// by a rename, so a new write always gives a new identity.

#include "vault/VaultAccessRequest.hpp"

#include <filesystem>
#include <optional>
#include <vector>

namespace qm::vault {

class VaultAccessRequestPoll {
public:
    explicit VaultAccessRequestPoll(
        std::filesystem::path file = VaultAccessRequest::requestQueueURL());

    // The file's entries (loadAll) when it changed since the last call, or on the first call;
    // absent when it is as it was. A file that went away reads as the empty list once.
    std::optional<std::vector<VaultAccessRequest>> poll();

    // Forgets the last identity, so the next poll reads the file.
    void reset() { last_.reset(); }

    const std::filesystem::path& file() const noexcept { return file_; }

private:
    struct Identity {
        bool exists = false;
        unsigned long long device = 0;
        unsigned long long inode = 0;
        long long size = 0;
        long long changedSeconds = 0;
        long long changedNanoseconds = 0;
        long long modifiedSeconds = 0;
        long long modifiedNanoseconds = 0;
        bool operator==(const Identity&) const = default;
    };

    Identity identity() const;

    std::filesystem::path file_;
    std::optional<Identity> last_;
};

} // namespace qm::vault
