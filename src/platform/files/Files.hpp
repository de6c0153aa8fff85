#pragma once

// Files as the system keeps them: read whole, written whole and atomically, readable by the
// owner alone.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace qm::files {

// A file operation that failed; `code()` is the errno value behind it.
class FileError : public std::runtime_error {
public:
    FileError(std::string operation, const std::filesystem::path& path, int code);

    int code() const noexcept { return code_; }
    const std::filesystem::path& path() const noexcept { return path_; }

private:
    std::filesystem::path path_;
    int code_;
};

// The file is larger than the reader allows; nothing was read.
class FileTooLarge : public std::runtime_error {
public:
    FileTooLarge(const std::filesystem::path& path, std::uintmax_t size, std::uintmax_t limit);

    std::uintmax_t size() const noexcept { return size_; }

private:
    std::uintmax_t size_;
};

inline constexpr std::uintmax_t noSizeLimit = static_cast<std::uintmax_t>(-1);

// Reads a regular file whole. The size is taken before reading, so a file over `limit` is
// refused (FileTooLarge) without being read. A path that is not a regular file fails with
// FileError (EINVAL for FIFOs, sockets, devices and folders; links are followed).
std::string readFile(const std::filesystem::path& path, std::uintmax_t limit = noSizeLimit);

// As readFile, but a missing file (ENOENT) reads as absent.
std::optional<std::string> readFileIfExists(const std::filesystem::path& path,
                                            std::uintmax_t limit = noSizeLimit);

// Replaces `target` with `bytes` so that a reader sees either the old or the new complete
// content, and the file is never readable by anyone but the owner: a temporary file
// "." + name + "." + UUID + ".tmp" is created beside the target with O_EXCL and mode 0600,
// written, synced, renamed over the target, and the folder is synced. On failure the
// temporary file is removed and the target is untouched.
void atomicWrite(const std::filesystem::path& target, std::string_view bytes);

// As atomicWrite, with the content written by `writeContent` into the temporary file's
// descriptor as it is produced (with writeAll; the path is the temporary file's, for errors),
// so a large file needs no copy in memory. A throw from it fails the write like any other step.
using ContentWriter = std::function<void(int fd, const std::filesystem::path& temporary)>;
void atomicWriteStreamed(const std::filesystem::path& target, const ContentWriter& writeContent);

// Removes, in `folder` and the folders below it, the temporary files that an atomic write
// killed mid-way leaves behind: regular files named as atomicWrite names them. Links are not
// followed; other files are kept. Only for a moment when no write can be under way there (at
// start, with the data folder held by this process). A missing folder, or an entry that
// cannot be read or removed, is skipped. Returns how many were removed.
std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder);

// Writes all of `bytes` to `fd`, retrying interrupted and short writes; `path` names the file
// in the FileError.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path);

// Creates `folder` and any missing parents with mode 0700. Existing folders are left as they are.
void createFolders(const std::filesystem::path& folder);

// Removes a file; a missing file is not an error.
void removeFileIfExists(const std::filesystem::path& path);

// $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share (the home folder from the
// password database when HOME is unset). Absent when neither can be had.
std::optional<std::filesystem::path> dataHome();

// A folder only this user can reach, for when no data home can be had: $XDG_RUNTIME_DIR when it
// is a folder owned by this user with mode 0700, else a 0700 folder "quillmere-<uid>" in the
// temporary folder that is checked to be this user's own (never followed through a link).
std::filesystem::path privateFallbackFolder();

// An upper-case random UUID, as used in temporary file names.
std::string randomUUID();

} // namespace qm::files
