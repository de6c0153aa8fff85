/*
 * Ties a uniquely named folder to the life of a local object: the constructor creates it and the
 * destructor deletes the whole tree.
 */
#pragma once

// A fresh folder under the temporary folder, removed with everything in it.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qm::vault::testing {

class TemporaryFolder {
public:
    TemporaryFolder() {
        // mkdtemp overwrites the six X in place, so this string holds the real name only after the
        // call.
        std::string pattern = (std::filesystem::temp_directory_path() / "qm-vault-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            ADD_FAILURE() << "mkdtemp failed";
        }
        path_ = pattern;
    }
    ~TemporaryFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qm::vault::testing
