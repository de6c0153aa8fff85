#pragma once

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime, so that
// another process that takes the same lock waits instead of interleaving its writes.

#include <filesystem>

namespace qm::vault {

class AdvisoryFileLock {
public:
    // Opens or creates `lockFile` (mode 0600, links not followed) and waits for the lock.
    // Throws files::FileError when the file cannot be opened or locked.
    explicit AdvisoryFileLock(const std::filesystem::path& lockFile);
    ~AdvisoryFileLock();

    AdvisoryFileLock(const AdvisoryFileLock&) = delete;
    AdvisoryFileLock& operator=(const AdvisoryFileLock&) = delete;

private:
    int fd_;
};

} // namespace qm::vault
