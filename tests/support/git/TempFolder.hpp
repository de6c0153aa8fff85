#pragma once

// A private temporary folder (canonical path, links resolved) removed with everything in it.

#include <filesystem>
#include <string>
#include <string_view>

namespace qm::testing {

class TempFolder {
public:
    explicit TempFolder(std::string_view prefix = "qm-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Writes a file below the folder, making parent folders; `relative` is raw bytes.
    std::filesystem::path write(std::string_view relative, std::string_view contents = "") const;
    std::filesystem::path makeFolder(std::string_view relative) const;

private:
    std::filesystem::path path_;
};

} // namespace qm::testing
