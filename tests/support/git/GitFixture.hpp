#pragma once

// A throw-away Git repository: `git init -b main` in a temporary folder with a local identity,
// ignoring the machine's global and system Git configuration. Removed with its folder.

#include "support/git/TempFolder.hpp"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace qm::testing {

class GitFixture {
public:
    GitFixture();

    const std::filesystem::path& root() const { return folder_.path(); }

    // Writes a file (raw-byte relative path, parents made) / removes one.
    std::filesystem::path write(std::string_view relative, std::string_view contents = "") const;
    void remove(std::string_view relative) const;

    // Runs git in the repository; returns its standard output. Throws std::runtime_error on a
    // non-zero exit.
    std::string git(const std::vector<std::string>& arguments) const;

    // Stages everything and commits; returns the new HEAD commit.
    std::string commitAll(std::string_view message = "change") const;
    void addRemote(std::string_view name, std::string_view url) const;
    // Checks out the current HEAD commit detached.
    void detachHead() const;
    // Leaves `relative` in a merge conflict: changed on main and on a branch "other", the merge
    // of "other" into main stopped. Needs at least one commit.
    void makeConflict(std::string_view relative) const;

private:
    TempFolder folder_;
};

} // namespace qm::testing
