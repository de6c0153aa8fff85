#include "repository_index/RepositorySecurity.hpp"

#include "platform/crypto/Crypto.hpp"
#include "platform/text/Regex.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/PathPieces.hpp"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <pwd.h>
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

bool found(const text::Regex& pattern, std::string_view text) {
    return pattern.matches(text, {.timeLimit = contentSearchLimit, .stop = {}});
}

// The signed-address pattern "(?i)https?://[^\s]+[?&](signature|token|x-amz-signature)=" run
// directly is quadratic on a long line with many addresses (every address scans to the end of
// its run of non-blanks). This is the same test in linear time: within one run of non-blanks,
// take the first address start and try the rest of the pattern once, anchored after its "://".
bool containsSignedAddress(std::string_view text) {
    static const text::Regex runs(R"([^\s]+)");
    static const text::Regex scheme(R"((?i)https?://)");
    static const text::Regex signedRest(R"((?i)^[^\s]+[?&](signature|token|x-amz-signature)=)");
    if (text.find("://") == std::string_view::npos) {
        return false;
    }
    bool present = false;
    runs.forEachMatch(
        text,
        [&](const text::Match& run) {
            const std::string& word = run.whole().text;
            if (word.find("://") == std::string::npos) {
                return true;
            }
            const auto start = scheme.firstMatch(word);
            if (start && found(signedRest, std::string_view(word).substr(start->whole().end))) {
                present = true;
                return false;
            }
            return true;
        },
        {.timeLimit = contentSearchLimit, .stop = {}});
    return present;
}

bool containsSecret(std::string_view text) {
    static const std::vector<text::Regex> patterns = [] {
        std::vector<text::Regex> compiled;
        for (const char* pattern : {
                 R"(-----BEGIN (?:RSA |EC |OPENSSH )?PRIVATE KEY-----)",
                 R"(AKIA[A-Z0-9]{16})",
                 R"((?i)(api[_-]?key|password|authorization|cookie)\s*[:=]\s*['"][^'"]{8,})",
                 R"((?i)(postgres|mysql|mongodb(?:\+srv)?)://[^\s]+)",
             }) {
            compiled.emplace_back(pattern);
        }
        return compiled;
    }();
    try {
        for (const auto& pattern : patterns) {
            if (found(pattern, text)) {
                return true;
            }
        }
        return containsSignedAddress(text);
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

std::string RepositorySecurity::normalizedPath(const fs::path& location, const fs::path& root) {
    std::error_code error;
    const fs::path resolvedRoot = fs::weakly_canonical(root, error);
    if (error) {
        throw RepositorySecurityError(Case::pathEscapesRoot);
    }
    const fs::path resolvedLocation = fs::weakly_canonical(location, error);
    if (error) {
        throw RepositorySecurityError(Case::pathEscapesRoot);
    }
    const std::string rootPath = resolvedRoot.string();
    const std::string locationPath = resolvedLocation.string();
    std::string relative;
    if (locationPath != rootPath) {
        const std::string prefix = rootPath.ends_with('/') ? rootPath : rootPath + "/";
        if (!locationPath.starts_with(prefix)) {
            throw RepositorySecurityError(Case::pathEscapesRoot);
        }
        relative = locationPath.substr(rootPath.size());
    }
    const auto first = relative.find_first_not_of('/');
    if (first == std::string::npos) {
        return {};
    }
    relative = relative.substr(first, relative.find_last_not_of('/') - first + 1);
    // A name that is not UTF-8 has no NFC key; such a path cannot be recorded safely. A
    // backslash is an ordinary name character here and stays.
    if (!text::isValidUtf8(relative)) {
        throw RepositorySecurityError(Case::pathEscapesRoot);
    }
    return text::nfc(relative);
}

std::optional<std::string> RepositorySecurity::exclusion(std::string_view relativePath,
                                                         std::optional<std::string_view> contents) {
    if (auto category = pathCategory(relativePath)) {
        return category;
    }
    if (!contents || contents->size() > largestSearchedContent || !text::isValidUtf8(*contents)) {
        return std::nullopt;
    }
    if (containsSecret(*contents)) {
        return "sensitive_content";
    }
    return std::nullopt;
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
    // information too, again without reaching past its own end.
    static const text::Regex embeddedUser("//[^/?#@]+@");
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

std::string RepositorySecurity::id(std::string_view text) {
    return "qm_" + hash(text).substr(0, 32);
}

} // namespace qm::index
