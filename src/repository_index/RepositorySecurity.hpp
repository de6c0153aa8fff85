#pragma once

// The rules that keep the index engine inside the granted folder and away from credentials:
// the root check, safe relative paths, exclusions by path and content, remote scrubbing and
// the two digests every identifier is made of. Stateless; safe on any thread.

#include "repository_index/RepositorySecurityError.hpp"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qm::index {

class RepositorySecurity {
public:
    // clang-format off
    static constexpr std::array<std::string_view, 37> mandatoryPatterns{
        ".git",
        "node_modules", "node_modules_old", "node_modules-old", "node_modules_backup",
        "node_modules.bak",
        ".next", ".next_old", ".next-old", ".next_backup", ".next.bak",
        "dist", "dist_old", "dist-old", "dist_backup", "dist.bak",
        "build", "build_old", "build-old", "build_backup", "build.bak",
        "coverage", "coverage_old", "coverage-old", "coverage_backup", "coverage.bak",
        "vendor", "vendor_old", "vendor-old", "vendor_backup", "vendor.bak",
        "tmp",
        ".cache", ".cache_old", ".cache-old", ".cache_backup", ".cache.bak",
    };

    static constexpr std::array<std::string_view, 8> sensitiveNames{
        ".env", ".npmrc", "credentials", "secrets", "secret", "token", "id_rsa", "id_ed25519",
    };
    // clang-format on

    // Content of this size or less is searched for secrets: every file the scanner parses.
    static constexpr std::size_t largestSearchedContent = 2'000'000;

    // Throws invalidRoot, unsafeRoot or notGitRepository.
    static void validateRoot(const std::filesystem::path& root);

    // The folders that are never accepted as a root, as canonical paths.
    static std::vector<std::string> unsafeRoots();

    // The NFC, "/"-separated path of `location` below `root`, links resolved in both; the empty
    // text for the root itself. Throws pathEscapesRoot.
    static std::string normalizedPath(const std::filesystem::path& location,
                                      const std::filesystem::path& root);

    // The one rule for a relative path of the engine, whether Git listed it, a scan recorded it
    // or a stored state holds it: not empty, not beginning with "/", and no empty or ".."
    // component; one trailing "/" (Git's mark of a nested repository) is allowed. A backslash
    // is a name character, and so are dots inside a name ("v1..", "...").
    static bool isSafeRelativePath(std::string_view path);

    // "mandatory_directory", "sensitive_filename" or "sensitive_content"; absent when the path
    // may be indexed. Never throws.
    static std::optional<std::string> exclusion(std::string_view relativePath,
                                                std::optional<std::string_view> contents);
    // The same, with a content search that `stop` ends early: throws RepositoryIndexCancelled.
    static std::optional<std::string> exclusion(std::string_view relativePath,
                                                std::optional<std::string_view> contents,
                                                const std::stop_token& stop);

    // The content search alone, for UTF-8 text of at most largestSearchedContent bytes that
    // the caller has checked; true when a secret is found or the search cannot finish. `stop`
    // ends it early: throws RepositoryIndexCancelled.
    static bool holdsSecret(std::string_view validUtf8, const std::stop_token& stop);

    // The remote with the user information of its authority removed; absent for none or "".
    static std::optional<std::string> sanitizedRemote(const std::optional<std::string>& remote);

    // SHA-256 in lowercase hexadecimal.
    static std::string hash(std::string_view bytes);
    // `prefix`, "qm_" and the first 32 digits of hash(text).
    static std::string id(std::string_view text, std::string_view prefix = {});
};

// normalizedPath for the many listed paths of one scan: the root is resolved once, the folders
// of the listing are looked at once each, up front, and a path with no link on it is its own
// normalized path; any link takes the general resolution. Once made, safe to use from several
// threads at once.
class RootPathResolver {
public:
    // Throws pathEscapesRoot when the root cannot be resolved.
    RootPathResolver(const std::filesystem::path& root, std::span<const std::string_view> listed);

    // normalizedPath(root / listed, root) for a relative `listed`; absent when that path is
    // not UTF-8 (a link to a name that is not). Throws pathEscapesRoot.
    std::optional<std::string> normalizedPath(std::string_view listed) const;

private:
    struct TextHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };

    // Every folder on the way to `listed` is a folder, not a link.
    bool inPlainFolders(std::string_view listed) const;

    std::filesystem::path root_;
    std::string rootPath_;
    std::string rootPrefix_; // rootPath_ ending in "/"
    std::unordered_set<std::string, TextHash, std::equal_to<>> plainFolders_;
};

namespace detail {

// Which content patterns the text may match, by the literals each needs (the case-insensitive
// ones also whenever holdsNonAsciiCaseVariantOfAscii): only those are searched.
struct SecretCandidates {
    bool privateKey = false;
    bool accessKey = false;
    bool assignment = false;
    bool databaseAddress = false;
    bool signedAddress = false;

    bool operator==(const SecretCandidates&) const = default;
};
SecretCandidates secretCandidates(std::string_view text);

// True when the UTF-8 text holds a character other than ASCII that a case-insensitive ICU
// search may match to an ASCII one (KELVIN SIGN to "k", LONG S to "s", SHARP S to "ss"...).
// Without one, an ASCII case-insensitive keyword search finds every place such a search can.
bool holdsNonAsciiCaseVariantOfAscii(std::string_view utf8);

// text::isValidUtf8, with the ASCII start of the text (most source files are ASCII throughout)
// passed over eight bytes at a time.
bool isValidUtf8(std::string_view bytes);

} // namespace detail

} // namespace qm::index
