#include "repository_index/RepositorySecurity.hpp"

#include "platform/crypto/Crypto.hpp"
#include "platform/text/Regex.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/LiteralSet.hpp"
#include "repository_index/PathPieces.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace qm::index {
namespace {

namespace fs = std::filesystem;
using Case = RepositorySecurityError::Case;

// The canonical form of an entry of the unsafe list; entries that do not exist are compared
// as written.
std::string canonicalOrAsWritten(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? path.lexically_normal().string() : canonical.string();
}

std::vector<std::string> homeFolders() {
    std::vector<std::string> homes;
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        homes.emplace_back(home);
    }
    // The account's own home as well, so a changed HOME does not hide the real credentials.
    // The reentrant lookup: the root check runs on the main thread and in the worker at once.
    std::array<char, 4096> buffer{};
    passwd entry{};
    passwd* account = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &account) == 0 &&
        account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') {
        homes.emplace_back(account->pw_dir);
    }
    return homes;
}

std::optional<std::string> pathCategory(std::string_view relativePath) {
    const std::string lowered = text::lowercased(relativePath);
    const auto components = detail::nonEmptyPieces(lowered, '/');
    for (const auto component : components) {
        if (std::find(RepositorySecurity::mandatoryPatterns.begin(),
                      RepositorySecurity::mandatoryPatterns.end(),
                      component) != RepositorySecurity::mandatoryPatterns.end()) {
            return "mandatory_directory";
        }
    }
    const std::string_view name = components.empty() ? std::string_view() : components.back();
    if (name == ".env" || name.starts_with(".env.") || name.ends_with(".pem") ||
        name.ends_with(".key")) {
        return "sensitive_filename";
    }
    for (const std::string_view suffix : {".p12", ".pfx", ".cer", ".crt", ".keystore", ".jks"}) {
        if (name.ends_with(suffix)) {
            return "sensitive_filename";
        }
    }
    for (const auto fragment : RepositorySecurity::sensitiveNames) {
        if (name.find(fragment) != std::string_view::npos) {
            return "sensitive_filename";
        }
    }
    return std::nullopt;
}

// A search that cannot finish in this time counts as a secret found: the file is left out
// rather than indexed unsearched.
constexpr std::chrono::milliseconds contentSearchLimit{5000};

bool found(const text::Regex& pattern, std::string_view text, const std::stop_token& stop) {
    return pattern.matches(text, {.timeLimit = contentSearchLimit, .stop = stop});
}

// The signed-address pattern "(?i)https?://[^\s]+[?&](signature|token|x-amz-signature)=" run
// directly is quadratic on a long line with many addresses (every address scans to the end of
// its run of non-blanks). This is the same test in linear time: within one run of non-blanks,
// take the first address start and try the rest of the pattern once, anchored after its "://".
bool containsSignedAddress(std::string_view text, const std::stop_token& stop) {
    static const text::Regex runs(R"([^\s]+)");
    static const text::Regex scheme(R"((?i)https?://)");
    static const text::Regex signedRest(R"((?i)^[^\s]+[?&](signature|token|x-amz-signature)=)");
    bool present = false;
    runs.forEachMatch(
        text,
        [&](const text::Match& run) {
            const std::string& word = run.whole().text;
            if (word.find("://") == std::string::npos) {
                return true;
            }
            const auto start = scheme.firstMatch(word);
            if (start &&
                found(signedRest, std::string_view(word).substr(start->whole().end), stop)) {
                present = true;
                return false;
            }
            return true;
        },
        {.timeLimit = contentSearchLimit, .stop = stop});
    return present;
}

// The literals the content patterns need, found by one pass over the text. The keywords of
// the case-insensitive patterns match ASCII letters of either case; without a character that
// ICU's case folding turns into ASCII, a case-insensitive match can only be where they are.
enum SecretLiteral : std::uint64_t {
    privateKeyStart = 1u << 0,
    accessKeyStart = 1u << 1,
    schemeSeparator = 1u << 2,
    assignmentKeywords = 0x3Fu << 3,
    databaseSchemes = 0xFu << 9,
    signedParameters = 0x3Fu << 13,
};

const LiteralSet& secretLiterals() {
    static const std::array<LiteralSet::Literal, 19> literals{{
        {"-----BEGIN "},
        {"AKIA"},
        {"://"},
        {"apikey", true},
        {"api_key", true},
        {"api-key", true},
        {"password", true},
        {"authorization", true},
        {"cookie", true},
        {"postgres://", true},
        {"mysql://", true},
        {"mongodb://", true},
        {"mongodb+srv://", true},
        {"?signature=", true},
        {"&signature=", true},
        {"?token=", true},
        {"&token=", true},
        {"?x-amz-signature=", true},
        {"&x-amz-signature=", true},
    }};
    static const LiteralSet set(literals);
    return set;
}

// The content patterns, each searched by ICU only where a match is possible: every pattern
// needs a literal (case-insensitive ones an ASCII keyword, or a character that ICU's case
// folding turns into ASCII), and a text without it is left unsearched.
bool containsSecretUnguarded(std::string_view text, const std::stop_token& stop) {
    static const text::Regex privateKey(R"(-----BEGIN (?:RSA |EC |OPENSSH )?PRIVATE KEY-----)");
    static const text::Regex accessKey(R"(AKIA[A-Z0-9]{16})");
    static const text::Regex assignment(
        R"((?i)(api[_-]?key|password|authorization|cookie)\s*[:=]\s*['"][^'"]{8,})");
    static const text::Regex databaseAddress(R"((?i)(postgres|mysql|mongodb(?:\+srv)?)://[^\s]+)");
    const auto candidates = detail::secretCandidates(text);
    if (candidates.privateKey && found(privateKey, text, stop)) {
        return true;
    }
    if (candidates.accessKey && found(accessKey, text, stop)) {
        return true;
    }
    if (candidates.assignment && found(assignment, text, stop)) {
        return true;
    }
    if (candidates.databaseAddress && found(databaseAddress, text, stop)) {
        return true;
    }
    return candidates.signedAddress && containsSignedAddress(text, stop);
}

bool containsSecret(std::string_view text, const std::stop_token& stop) {
    try {
        return containsSecretUnguarded(text, stop);
    } catch (const text::RegexStopped&) {
        throw RepositoryIndexCancelled();
    } catch (const text::RegexError&) {
        return true;
    }
}

} // namespace

std::vector<std::string> RepositorySecurity::unsafeRoots() {
    std::vector<std::string> written{"/",    "/System", "/Library", "/private", "/etc", "/usr",
                                     "/var", "/root",   "/proc",    "/sys",     "/dev", "/boot"};
    for (const auto& home : homeFolders()) {
        for (const char* credentials : {"/.ssh", "/.aws", "/.gnupg"}) {
            written.push_back(home + credentials);
        }
    }
    std::vector<std::string> roots;
    for (const auto& entry : written) {
        roots.push_back(entry);
        roots.push_back(canonicalOrAsWritten(entry));
    }
    std::sort(roots.begin(), roots.end());
    roots.erase(std::unique(roots.begin(), roots.end()), roots.end());
    return roots;
}

void RepositorySecurity::validateRoot(const fs::path& root) {
    std::error_code error;
    if (root.empty() || !fs::is_directory(root, error)) {
        throw RepositorySecurityError(Case::invalidRoot);
    }
    const fs::path canonical = fs::canonical(root, error);
    if (error) {
        throw RepositorySecurityError(Case::invalidRoot);
    }
    const auto unsafe = unsafeRoots();
    if (std::find(unsafe.begin(), unsafe.end(), canonical.string()) != unsafe.end()) {
        throw RepositorySecurityError(Case::unsafeRoot);
    }
    const bool hasGit = fs::exists(root / ".git", error);
    if (!hasGit) {
        throw RepositorySecurityError(Case::notGitRepository);
    }
}

namespace {

// The resolved root, as normalizedPath compares against it.
std::string resolvedRootPath(const fs::path& root) {
    std::error_code error;
    const fs::path resolvedRoot = fs::weakly_canonical(root, error);
    if (error) {
        throw RepositorySecurityError(Case::pathEscapesRoot);
    }
    return resolvedRoot.string();
}

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The NFC form of a relative path already known to lie below the root; absent when it is not
// UTF-8, since such a name has no NFC key and cannot be recorded safely. A backslash is an
// ordinary name character here and stays.
std::optional<std::string> recordablePath(std::string_view relative) {
    if (isAscii(relative)) {
        return std::string(relative);
    }
    if (!text::isValidUtf8(relative)) {
        return std::nullopt;
    }
    return text::nfc(relative);
}

// `location` with links resolved, relative to the resolved root `rootPath`.
std::optional<std::string> resolvedBelow(const fs::path& location, const std::string& rootPath) {
    std::error_code error;
    const fs::path resolvedLocation = fs::weakly_canonical(location, error);
    if (error) {
        throw RepositorySecurityError(Case::pathEscapesRoot);
    }
    const std::string locationPath = resolvedLocation.string();
    std::string_view relative;
    if (locationPath != rootPath) {
        const std::string prefix = rootPath.ends_with('/') ? rootPath : rootPath + "/";
        if (!locationPath.starts_with(prefix)) {
            throw RepositorySecurityError(Case::pathEscapesRoot);
        }
        relative = std::string_view(locationPath).substr(rootPath.size());
    }
    const auto first = relative.find_first_not_of('/');
    if (first == std::string_view::npos) {
        return std::string();
    }
    return recordablePath(relative.substr(first, relative.find_last_not_of('/') - first + 1));
}

// A relative path of plain names: no empty, "." or ".." component.
bool isPlainRelative(std::string_view relative) {
    if (relative.empty()) {
        return false;
    }
    std::size_t start = 0;
    while (start <= relative.size()) {
        const std::size_t end = std::min(relative.find('/', start), relative.size());
        const std::string_view name = relative.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") {
            return false;
        }
        start = end + 1;
    }
    return true;
}

} // namespace

bool RepositorySecurity::isSafeRelativePath(std::string_view path) {
    if (path.empty() || path.front() == '/') {
        return false;
    }
    if (path.back() == '/') {
        path.remove_suffix(1);
    }
    for (std::size_t start = 0;;) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        const std::string_view component = path.substr(start, end - start);
        if (component.empty() || component == "..") {
            return false;
        }
        if (end == path.size()) {
            return true;
        }
        start = end + 1;
    }
}

std::string RepositorySecurity::normalizedPath(const fs::path& location, const fs::path& root) {
    auto relative = resolvedBelow(location, resolvedRootPath(root));
    if (!relative) {
        throw RepositorySecurityError(Case::pathEscapesRoot);
    }
    return std::move(*relative);
}

RootPathResolver::RootPathResolver(const fs::path& root, std::span<const std::string_view> listed)
    : root_(root)
    , rootPath_(resolvedRootPath(root))
    , rootPrefix_(rootPath_.ends_with('/') ? rootPath_ : rootPath_ + "/") {
    // A folder is plain when it is a folder, not a link, and so is every folder above it.
    std::unordered_set<std::string, TextHash, std::equal_to<>> seen;
    std::string_view previousFolder;
    for (const auto path : listed) {
        const std::string_view folder = path.substr(0, std::min(path.rfind('/'), path.size()));
        if (path.find('/') == std::string_view::npos || folder == previousFolder) {
            continue;
        }
        previousFolder = folder;
        for (std::size_t slash = path.find('/'); slash != std::string_view::npos;
             slash = path.find('/', slash + 1)) {
            const std::string_view prefix = path.substr(0, slash);
            if (!seen.emplace(prefix).second) {
                continue;
            }
            const std::size_t parentEnd = prefix.rfind('/');
            if (parentEnd != std::string_view::npos &&
                !plainFolders_.contains(prefix.substr(0, parentEnd))) {
                continue;
            }
            const std::string location = rootPrefix_ + std::string(prefix);
            struct stat info {};
            if (::lstat(location.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
                plainFolders_.emplace(prefix);
            }
        }
    }
}

std::optional<std::string> RootPathResolver::normalizedPath(std::string_view listed) const {
    if (!isPlainRelative(listed) || !inPlainFolders(listed)) {
        return resolvedBelow(root_ / fs::path(listed), rootPath_);
    }
    const std::string location = rootPrefix_ + std::string(listed);
    struct stat info {};
    if (::lstat(location.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) {
        // A link, or nothing there: the general resolution decides.
        return resolvedBelow(root_ / fs::path(listed), rootPath_);
    }
    return recordablePath(listed);
}

bool RootPathResolver::inPlainFolders(std::string_view listed) const {
    const std::size_t slash = listed.rfind('/');
    return slash == std::string_view::npos || plainFolders_.contains(listed.substr(0, slash));
}

std::optional<std::string> RepositorySecurity::exclusion(std::string_view relativePath,
                                                         std::optional<std::string_view> contents) {
    return exclusion(relativePath, contents, {});
}

std::optional<std::string> RepositorySecurity::exclusion(std::string_view relativePath,
                                                         std::optional<std::string_view> contents,
                                                         const std::stop_token& stop) {
    if (auto category = pathCategory(relativePath)) {
        return category;
    }
    if (!contents || contents->size() > largestSearchedContent || !detail::isValidUtf8(*contents)) {
        return std::nullopt;
    }
    if (holdsSecret(*contents, stop)) {
        return "sensitive_content";
    }
    return std::nullopt;
}

bool RepositorySecurity::holdsSecret(std::string_view validUtf8, const std::stop_token& stop) {
    return containsSecret(validUtf8, stop);
}

std::optional<std::string>
RepositorySecurity::sanitizedRemote(const std::optional<std::string>& remote) {
    if (!remote || remote->empty()) {
        return std::nullopt;
    }
    std::string result = *remote;
    if (const auto scheme = result.find("://"); scheme != std::string::npos) {
        // Only the authority holds user information: it ends at the path, query or fragment.
        const std::size_t authorityStart = scheme + 3;
        const std::size_t authorityEnd =
            std::min(result.find_first_of("/?#", authorityStart), result.size());
        const std::string_view authority(result.data() + authorityStart,
                                         authorityEnd - authorityStart);
        if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
            result.erase(authorityStart, at + 1);
        }
    }
    // Any further "//" authority (an address inside the path or query) loses its user
    // information too, up to that authority's last "@", again without reaching past its end.
    static const text::Regex embeddedUser("//[^/?#]+@");
    std::string scrubbed;
    std::size_t copied = 0;
    for (const auto& match : embeddedUser.allMatches(result)) {
        scrubbed.append(result, copied, match.whole().begin - copied);
        scrubbed += "//";
        copied = match.whole().end;
    }
    scrubbed.append(result, copied, std::string::npos);
    return scrubbed;
}

std::string RepositorySecurity::hash(std::string_view bytes) {
    return crypto::sha256Hex(bytes);
}

std::string RepositorySecurity::id(std::string_view text, std::string_view prefix) {
    const std::string digest = hash(text);
    std::string id;
    id.reserve(prefix.size() + 3 + 32);
    id.append(prefix).append("qm_").append(std::string_view(digest).substr(0, 32));
    return id;
}

namespace detail {

SecretCandidates secretCandidates(std::string_view text) {
    const std::uint64_t found = secretLiterals().foundIn(text);
    const bool address = (found & schemeSeparator) != 0;
    const bool folds = holdsNonAsciiCaseVariantOfAscii(text);
    SecretCandidates candidates;
    candidates.privateKey = (found & privateKeyStart) != 0;
    candidates.accessKey = (found & accessKeyStart) != 0;
    candidates.assignment = folds || (found & assignmentKeywords) != 0;
    candidates.databaseAddress = address && (folds || (found & databaseSchemes) != 0);
    candidates.signedAddress = address && (folds || (found & signedParameters) != 0);
    return candidates;
}

bool holdsNonAsciiCaseVariantOfAscii(std::string_view utf8) {
    // The characters whose case folding or case mappings hold an ASCII character: U+00DF,
    // U+0130, U+0131, U+0149, U+017F, U+01F0, U+1E96-U+1E9A, U+1E9E, U+212A, U+FB00-U+FB06.
    const auto* const bytes = reinterpret_cast<const unsigned char*>(utf8.data());
    const std::size_t size = utf8.size();
    for (std::size_t at = 0; at + 1 < size; ++at) {
        const unsigned lead = bytes[at];
        if (lead < 0xC3) {
            continue;
        }
        const unsigned second = bytes[at + 1];
        const unsigned third = at + 2 < size ? bytes[at + 2] : 0u;
        switch (lead) {
        case 0xC3:
            if (second == 0x9F) {
                return true;
            }
            break;
        case 0xC4:
            if (second == 0xB0 || second == 0xB1) {
                return true;
            }
            break;
        case 0xC5:
            if (second == 0x89 || second == 0xBF) {
                return true;
            }
            break;
        case 0xC7:
            if (second == 0xB0) {
                return true;
            }
            break;
        case 0xE1:
            if (second == 0xBA && ((third >= 0x96 && third <= 0x9A) || third == 0x9E)) {
                return true;
            }
            break;
        case 0xE2:
            if (second == 0x84 && third == 0xAA) {
                return true;
            }
            break;
        case 0xEF:
            if (second == 0xAC && third >= 0x80 && third <= 0x86) {
                return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

bool isValidUtf8(std::string_view bytes) {
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes.data() + at, sizeof word);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
    }
    while (at < bytes.size() && static_cast<unsigned char>(bytes[at]) < 0x80) {
        ++at;
    }
    // ASCII is whole characters, so the rest is valid exactly when the whole is.
    return at == bytes.size() || text::isValidUtf8(bytes.substr(at));
}

} // namespace detail

} // namespace qm::index
