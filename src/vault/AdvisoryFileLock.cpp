/*
 * Takes an exclusive flock in the constructor, blocking until it is granted, and gives it up in
 * the destructor by closing the descriptor.
 */
#include "vault/AdvisoryFileLock.hpp"

#include "platform/files/Files.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qm::vault {

AdvisoryFileLock::AdvisoryFileLock(const std::filesystem::path& lockFile)
    : fd_(::open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600)) {
    if (fd_ < 0) {
        throw files::FileError("open lock", lockFile, errno);
    }
    while (::flock(fd_, LOCK_EX) != 0) {
        // A signal may interrupt the wait; only other errors end it.
        if (errno != EINTR) {
            // Saved first, since close may overwrite errno.
            const int code = errno;
            ::close(fd_);
            throw files::FileError("lock", lockFile, code);
        }
    }
}

AdvisoryFileLock::~AdvisoryFileLock() {
    // Closing the only descriptor of this open file releases the lock.
    ::close(fd_);
}

} // namespace qm::vault
