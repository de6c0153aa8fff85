/*
 * Takes the lock by repeating a non-blocking flock until it succeeds, fails for good or runs out
 * of time; the descriptor in fd_ then carries the lock until the destructor closes it.
 */
#include "vault/AdvisoryFileLock.hpp"

#include "platform/files/Files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace qm::vault {

namespace {

constexpr std::chrono::milliseconds retryInterval{10};

} // namespace

AdvisoryFileLock::AdvisoryFileLock(const std::filesystem::path& lockFile,
                                   std::chrono::milliseconds waitAtMost)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600)) {
    if (fd_ < 0) {
        throw files::FileError("open lock", lockFile, errno);
    }
    // Polled, since flock itself waits without a limit.
    const auto deadline = std::chrono::steady_clock::now() + waitAtMost;
    while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        // Saved at once, since the later calls may change errno.
        const int code = errno;
        const bool held = code == EWOULDBLOCK;
        // Checked only after a failed try, so even a zero wait tries once. The destructor does not
        // run when a constructor throws, hence the close here.
        if ((held && std::chrono::steady_clock::now() >= deadline) || (!held && code != EINTR)) {
            ::close(fd_);
            throw files::FileError("lock", lockFile, code);
        }
        if (held) {
            std::this_thread::sleep_for(retryInterval);
        }
    }
}

AdvisoryFileLock::~AdvisoryFileLock() {
    // Closing the only descriptor of this open file releases the lock.
    ::close(fd_);
}

} // namespace qm::vault
