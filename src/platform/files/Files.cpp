#include "platform/files/Files.hpp"

#include "platform/files/UniqueDescriptor.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::files {
namespace {

// Removes the temporary file unless the write completed.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path)
        : path_(std::move(path)) {}
    // A copy would unlink the same path when the first of the two is destroyed, while the other
    // may still be using it.
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!committed_) {
            ::unlink(path_.c_str());
        }
    }
    const std::filesystem::path& path() const noexcept { return path_; }
    // Call this only after the rename succeeded; from then on the temporary name no longer belongs
    // to this object.
    void commit() noexcept { committed_ = true; }

private:
    std::filesystem::path path_;
    bool committed_ = false;
};

std::string errorText(const std::string& operation, const std::filesystem::path& path, int code) {
    return operation + " " + path.string() + ": " + std::strerror(code);
}

// A rename changes the folder, not the file, so it is sure to survive a crash only once the folder
// itself is synced.
void syncFolder(const std::filesystem::path& folder) {
    const UniqueDescriptor fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (fd.get() < 0) {
        throw FileError("open folder", folder, errno);
    }
    // EINVAL means the file system cannot sync a folder, which is tolerated.
    if (::fsync(fd.get()) != 0 && errno != EINVAL) {
        throw FileError("sync folder", folder, errno);
    }
}

// lstat does not follow links, so a symbolic link is refused even when it points to a suitable
// folder. Any group or other permission bit also fails: 0700 passes, 0750 does not.
bool isPrivateFolderOfThisUser(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return false;
    }
    return S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0077) == 0;
}

} // namespace

FileError::FileError(std::string operation, const std::filesystem::path& path, int code)
    : std::runtime_error(errorText(operation, path, code))
    , path_(path)
    , code_(code) {}

FileTooLarge::FileTooLarge(const std::filesystem::path& path, std::uintmax_t size,
                           std::uintmax_t limit)
    : std::runtime_error(path.string() + ": " + std::to_string(size) +
                         " bytes exceed the limit of " + std::to_string(limit))
    , size_(size) {}

std::string readFile(const std::filesystem::path& path, std::uintmax_t limit) {
    // O_NONBLOCK keeps a FIFO from blocking the open; it is refused right after.
    const UniqueDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0) {
        throw FileError("open", path, errno);
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        throw FileError("stat", path, errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw FileError("read", path, EINVAL);
    }
    const auto size = static_cast<std::uintmax_t>(info.st_size);
    if (size > limit) {
        throw FileTooLarge(path, size, limit);
    }
    const auto readInto = [&](char* into, std::size_t room) {
        while (true) {
            const auto result = ::read(fd.get(), into, room);
            if (result >= 0) {
                return static_cast<std::size_t>(result);
            }
            if (errno != EINTR) {
                throw FileError("read", path, errno);
            }
        }
    };
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const auto count = readInto(bytes.data() + filled, bytes.size() - filled);
        if (count == 0) {
            bytes.resize(filled); // shrank since fstat
            return bytes;
        }
        filled += count;
    }
    // The file may have grown since fstat: read on in pieces, still within the limit, without
    // making room ahead (a copy and zero-fill of the whole file) for bytes that almost never
    // come.
    std::array<char, 16 * 1024> piece{};
    while (const auto count = readInto(piece.data(), piece.size())) {
        if (bytes.size() + count > limit) {
            throw FileTooLarge(path, bytes.size() + count, limit);
        }
        bytes.append(piece.data(), count);
    }
    return bytes;
}

std::optional<std::string> readFileIfExists(const std::filesystem::path& path,
                                            std::uintmax_t limit) {
    try {
        return readFile(path, limit);
    } catch (const FileError& error) {
        // Only a missing file becomes nullopt. FileTooLarge does not derive from FileError, so it
        // passes this handler untouched.
        if (error.code() == ENOENT) {
            return std::nullopt;
        }
        throw;
    }
}

// write may take fewer bytes than offered, so the loop continues from what was accepted. The path
// serves only the error text.
void writeAll(int fd, std::string_view bytes, const std::filesystem::path& path) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const auto result = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("write", path, errno);
        }
        written += static_cast<std::size_t>(result);
    }
}

namespace {

// "." + name + "." + an upper-case UUID + ".tmp", as atomicWriteStreamed makes them.
bool isAtomicWriteTemporaryName(std::string_view name) {
    constexpr std::string_view suffix = ".tmp";
    constexpr std::size_t uuidLength = 36;
    // A dot, at least one character of the target's name, a dot, the UUID, the suffix.
    if (name.size() < 1 + 1 + 1 + uuidLength + suffix.size() || name.front() != '.' ||
        !name.ends_with(suffix)) {
        return false;
    }
    const auto uuid = name.substr(name.size() - suffix.size() - uuidLength, uuidLength);
    if (name[name.size() - suffix.size() - uuidLength - 1] != '.') {
        return false;
    }
    for (std::size_t index = 0; index < uuid.size(); ++index) {
        const char c = uuid[index];
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'))) {
            return false;
        }
    }
    return true;
}

} // namespace

std::size_t removeStaleTemporaryFiles(const std::filesystem::path& folder) {
    namespace fs = std::filesystem;
    std::size_t removed = 0;
    std::error_code error;
    fs::recursive_directory_iterator entries(folder, fs::directory_options::skip_permission_denied,
                                             error);
    for (; !error && entries != fs::recursive_directory_iterator(); entries.increment(error)) {
        const auto& entry = *entries;
        std::error_code statusError;
        if (!entry.is_regular_file(statusError) || entry.is_symlink(statusError) ||
            !isAtomicWriteTemporaryName(entry.path().filename().string())) {
            continue;
        }
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError)) {
            ++removed;
        }
    }
    return removed;
}

void atomicWrite(const std::filesystem::path& target, std::string_view bytes) {
    atomicWriteStreamed(target, [&](int fd, const std::filesystem::path& temporary) {
        writeAll(fd, bytes, temporary);
    });
}

void atomicWriteStreamed(const std::filesystem::path& target, const ContentWriter& writeContent) {
    auto folder = target.parent_path();
    // A bare name such as "notes.txt" has no parent; "." gives the temporary file and the later
    // folder sync a real folder.
    if (folder.empty()) {
        folder = ".";
    }
    // The temporary file must share the target's folder, because rename cannot cross file systems.
    TemporaryFile temporary(folder /
                            ("." + target.filename().string() + "." + randomUUID() + ".tmp"));
    UniqueDescriptor fd(::open(temporary.path().c_str(),
                               O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (fd.get() < 0) {
        throw FileError("create", temporary.path(), errno);
    }
    // The umask can only narrow 0600; this keeps the mode exact whatever it is.
    if (::fchmod(fd.get(), 0600) != 0) {
        throw FileError("chmod", temporary.path(), errno);
    }
    // The writer must leave the descriptor open, since it is synced and closed below. If it
    // throws, the target is still untouched.
    writeContent(fd.get(), temporary.path());
    // Syncing before the rename keeps a crash from leaving the target's name on content that never
    // reached the disk.
    if (::fsync(fd.get()) != 0) {
        throw FileError("sync", temporary.path(), errno);
    }
    // Some file systems report a failed write only at close, so the result is checked while the
    // old target still exists.
    if (fd.close() != 0) {
        throw FileError("close", temporary.path(), errno);
    }
    if (::rename(temporary.path().c_str(), target.c_str()) != 0) {
        throw FileError("rename", target, errno);
    }
    temporary.commit();
    // If this throws, the target already holds the new content; only its durability is in doubt.
    syncFolder(folder);
}

void createFolders(const std::filesystem::path& folder) {
    if (folder.empty()) {
        return;
    }
    std::filesystem::path partial;
    // For "/a/b" this tries "/", "/a" and "/a/b" in turn. Folders already there give EEXIST and
    // keep their mode; new ones get 0700.
    for (const auto& component : folder) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throw FileError("create folder", partial, errno);
        }
    }
    // EEXIST is also reported for a plain file, so the last component is checked. stat follows
    // links, so a link to a folder is accepted.
    struct stat info {};
    if (::stat(folder.c_str(), &info) != 0) {
        throw FileError("stat", folder, errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        throw FileError("create folder", folder, ENOTDIR);
    }
}

void removeFileIfExists(const std::filesystem::path& path) {
    // Unlinking without looking first means a file that vanishes in between is no error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
        throw FileError("remove", path, errno);
    }
}

// Tries XDG_DATA_HOME, then HOME, then the user database. Relative or empty values are passed
// over, and nullopt means none gave an absolute path.
std::optional<std::filesystem::path> dataHome() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
        return std::filesystem::path(xdg);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return std::filesystem::path(home) / ".local" / "share";
    }
    // The strings in entry point into this buffer, so the path is built from them before it goes
    // out of scope.
    std::array<char, 4096> buffer{};
    struct passwd entry {};
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir) / ".local" / "share";
    }
    return std::nullopt;
}

std::filesystem::path privateFallbackFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        runtime != nullptr && runtime[0] == '/' && isPrivateFolderOfThisUser(runtime)) {
        return runtime;
    }
    // The user id in the name keeps users of a shared temporary folder apart. EEXIST below is the
    // normal case once the folder has been made.
    const auto folder =
        std::filesystem::temp_directory_path() / ("quillmere-" + std::to_string(::geteuid()));
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        throw FileError("create folder", folder, errno);
    }
    // Someone else may have planted the name first: use it only if it is ours and private.
    if (!isPrivateFolderOfThisUser(folder)) {
        throw FileError("use private folder", folder, EACCES);
    }
    return folder;
}

std::string randomUUID() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may return fewer bytes than asked or be interrupted, hence the loop.
        const auto result = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw FileError("getrandom", "", errno);
        }
        filled += static_cast<std::size_t>(result);
    }
    // Marks the UUID as version 4 in the high half of byte 6 and sets the variant in the top two
    // bits of byte 8: FF would become 4F and BF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(36);
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Dashes before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits, 36
        // characters in all.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text.push_back('-');
        }
        text.push_back(digits[bytes[index] >> 4]);
        text.push_back(digits[bytes[index] & 0x0F]);
    }
    return text;
}

} // namespace qm::files
