#pragma once

// An exclusive advisory lock (flock) on a lock file, held for the object's lifetime, so that
// another process that takes the same lock waits instead of interleaving its writes. The wait is
// bounded: a holder that hangs (a stopped process, a keyring that never answers) makes the
// change fail instead of freezing the thread that waits.

#include <chrono>
#include <filesystem>

namespace qm::vault {

class AdvisoryFileLock {
public:
    // Far longer than any holder's read and write, short enough for the GUI thread.
    static constexpr std::chrono::milliseconds defaultWait{2000};

    // Opens or creates `lockFile` (mode 0600, links not followed) and takes the lock, waiting
    // for it at most `waitAtMost`. Throws files::FileError when the file cannot be opened or
    // locked, or the lock was still held elsewhere when the wait ended (code EWOULDBLOCK).
    explicit AdvisoryFileLock(const std::filesystem::path& lockFile,
                              std::chrono::milliseconds waitAtMost = defaultWait);
    ~AdvisoryFileLock();

    AdvisoryFileLock(const AdvisoryFileLock&) = delete;
    AdvisoryFileLock& operator=(const AdvisoryFileLock&) = delete;

private:
    int fd_;
};

} // namespace qm::vault
