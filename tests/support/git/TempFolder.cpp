/*
 * Creates a uniquely named folder and deletes its whole tree on destruction; write and makeFolder
 * place their targets below the stored path.
 */
#include "support/git/TempFolder.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <system_error>

namespace qm::testing {

namespace fs = std::filesystem;

TempFolder::TempFolder(std::string_view prefix) {
    std::string pattern = (fs::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    // mkdtemp replaces the X characters in place, so pattern must be writable and holds the real
    // name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a temporary folder");
    }
    path_ = fs::canonical(pattern);
}

TempFolder::~TempFolder() {
    std::error_code ignored;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(path_, ignored);
}

fs::path TempFolder::write(std::string_view relative, std::string_view contents) const {
    // relative must not be absolute, or the join would discard path_.
    const fs::path target = path_ / fs::path(std::string(relative));
    fs::create_directories(target.parent_path());
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
    // A failed open also leaves the stream in a failed state, so this covers both steps.
    if (!out) {
        throw std::runtime_error("cannot write " + target.string());
    }
    return target;
}

fs::path TempFolder::makeFolder(std::string_view relative) const {
    const fs::path target = path_ / fs::path(std::string(relative));
    fs::create_directories(target);
    return target;
}

} // namespace qm::testing
