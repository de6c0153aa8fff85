#pragma once

// A private folder in memory (/dev/shm, else the temporary folder) for a target's files, made
// for one fuzzing process and removed with everything in it when the process exits.

#include "platform/files/Files.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace qm::fuzz {

class ScratchFolder {
public:
    explicit ScratchFolder(std::string_view name) {
        auto base = std::filesystem::path("/dev/shm");
        if (!std::filesystem::is_directory(base)) {
            base = std::filesystem::temp_directory_path();
        }
        path_ = base / ("qm-fuzz-" + std::string(name) + "-" + std::to_string(::getpid()));
        files::createFolders(path_);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qm::fuzz
