#pragma once

// The one way the index engine runs Git: "/usr/bin/git" with a fixed argument list, in the
// repository folder, without a shell. The repository's own configuration cannot make a read
// run commands (the file-system monitor hook is switched off, and a status read runs with the
// repository's content filters blanked) and no GIT_* variable of ours can point Git at another
// repository; background reads take no optional locks.

#include "platform/process/Process.hpp"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {

class GitRunner {
public:
    static constexpr const char* executable = "/usr/bin/git";

    // The full command for `arguments` (e.g. {"status", "--porcelain"}) in `folder`; each of
    // `blankedKeys` is set to the empty value for this run.
    static process::Command command(const std::vector<std::string>& arguments,
                                    const std::filesystem::path& folder,
                                    const std::vector<std::string>& blankedKeys = {});

    // The output of a successful run, decoded as UTF-8 and trimmed of blanks and newlines;
    // absent when Git cannot start, exits non-zero, writes something that is not UTF-8, runs
    // past the time limit or is stopped. Never throws.
    static std::optional<std::string> run(const std::vector<std::string>& arguments,
                                          const std::filesystem::path& folder,
                                          const std::stop_token& stop = {},
                                          const std::vector<std::string>& blankedKeys = {});

    // The content-filter settings ("filter.<driver>.clean", ".smudge", ".process", ".required")
    // of the repository's own configuration: a status read that compares file contents would
    // run those commands.
    static std::vector<std::string> filterDriverKeys(const std::filesystem::path& folder,
                                                     const std::stop_token& stop = {});
};

// One path of the Git listing: `path` is its NFC form, the key of its records; `rawPath` the
// bytes Git listed, the name to open the file by.
struct GitVisiblePath {
    std::string path;
    std::string rawPath;

    bool operator==(const GitVisiblePath&) const = default;
};

// The zero-separated output of "ls-files -z" as listing entries: names that are not UTF-8 are
// left out, duplicates of one NFC form dropped, sorted by `path`. A path that breaks
// RepositorySecurity::isSafeRelativePath (a leading "/", "//", a ".." component) fails the whole
// listing with pathEscapesRoot, before any file is read.
std::vector<GitVisiblePath> parseGitListing(std::string_view zeroSeparated);

} // namespace qm::index
