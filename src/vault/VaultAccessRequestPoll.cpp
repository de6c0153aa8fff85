#include "vault/VaultAccessRequestPoll.hpp"

#include <sys/stat.h>
#include <utility>

namespace qm::vault {

VaultAccessRequestPoll::VaultAccessRequestPoll(std::filesystem::path file)
    : file_(std::move(file)) {}

VaultAccessRequestPoll::Identity VaultAccessRequestPoll::identity() const {
    struct stat status {};
    if (file_.empty() || ::stat(file_.c_str(), &status) != 0) {
        return {};
    }
    return {true,
            static_cast<unsigned long long>(status.st_dev),
            static_cast<unsigned long long>(status.st_ino),
            static_cast<long long>(status.st_size),
            static_cast<long long>(status.st_ctim.tv_sec),
            static_cast<long long>(status.st_ctim.tv_nsec),
            static_cast<long long>(status.st_mtim.tv_sec),
            static_cast<long long>(status.st_mtim.tv_nsec)};
}

std::optional<std::vector<VaultAccessRequest>> VaultAccessRequestPoll::poll() {
    const auto now = identity();
    if (last_ && *last_ == now) {
        return std::nullopt;
    }
    // Taken before the read: a write that lands during the read changes the identity again,
    // so the next poll reads once more.
    last_ = now;
    if (!now.exists) {
        return std::vector<VaultAccessRequest>{};
    }
    return VaultAccessRequest::loadAll(file_);
}

} // namespace qm::vault
