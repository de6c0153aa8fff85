#pragma once

// Owns a file descriptor and closes it when it goes.

#include <unistd.h>
#include <utility>

namespace qm::files {

class UniqueDescriptor {
public:
    UniqueDescriptor() noexcept = default;
    explicit UniqueDescriptor(int fd) noexcept
        : fd_(fd) {}
    UniqueDescriptor(UniqueDescriptor&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)) {}
    UniqueDescriptor& operator=(UniqueDescriptor&& other) noexcept {
        if (this != &other) {
            reset(std::exchange(other.fd_, -1));
        }
        return *this;
    }
    ~UniqueDescriptor() { reset(); }

    int get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Closes now and reports close's result, so a failing close of a written file is seen.
    int close() noexcept {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

} // namespace qm::files
