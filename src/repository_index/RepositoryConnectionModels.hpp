#pragma once

// The connected folders and what is known of their last index run: the persisted connection
// list "connections-v1.json", the folder grant handed to the store and the worker, and the
// per-connection summary. Points in time are local dates (seconds since 2001, kept exact);
// bookmark bytes are strict Base64 text.

#include "platform/json/Json.hpp"
#include "platform/time/Time.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::index {

enum class RepositoryBookmarkMode { sandboxedSecurityScoped, nonSandboxedStandard };

// The variable whose presence, whatever its value, marks a sandboxed process.
inline constexpr const char* sandboxContainerVariable = "APP_SANDBOX_CONTAINER_ID";

// The mode this process makes and resolves bookmarks in. Reads the environment at every call.
RepositoryBookmarkMode currentBookmarkMode();

enum class RepositoryIndexStatus {
    notConfigured,
    ready,
    scanning,
    parsing,
    uploading,
    validating,
    current,
    partiallyIndexed,
    stale,
    failed,
    cancelled,
};

enum class IndexSelfCheckStatus { pass, warning, fail };

// The grant for one folder. Deliberately without equality.
struct RepositoryAuthorization {
    std::string id;
    // Raw bookmark bytes.
    std::string bookmark;
    std::string displayPath;
    time::LocalDate createdAt;
    std::vector<std::string> userExclusions;
    std::optional<RepositoryBookmarkMode> bookmarkMode;

    static RepositoryAuthorization fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct LastSuccessfulIndexSummary {
    std::int64_t files = 0;
    std::int64_t symbols = 0;
    std::int64_t edges = 0;
    std::int64_t exclusions = 0;
    std::optional<std::string> branch;
    std::optional<std::string> headCommit;
    bool dirty = false;
    time::LocalDate completedAt;
    std::string parserVersion;
    std::optional<std::string> localRevision;
    std::optional<std::string> backendRevision;
    std::optional<std::string> backendState;

    bool operator==(const LastSuccessfulIndexSummary&) const = default;
    static LastSuccessfulIndexSummary fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Fields that nothing in the system sets are still read and written back unchanged.
struct LocalRepositoryConnection {
    std::string id;
    std::optional<std::string> organizationId;
    std::optional<std::string> organizationName;
    std::optional<std::string> projectId;
    std::optional<std::string> projectName;
    std::optional<std::string> projectRepositoryId;
    std::optional<std::string> backendRepositoryName;
    std::optional<std::string> backendRepositoryRemote;
    std::string localDisplayName;
    // Raw bookmark bytes.
    std::string securityScopedBookmark;
    std::string safeLocalDisplayPath;
    std::optional<std::string> sanitizedLocalRemote;
    std::optional<std::string> repositoryFingerprint;
    std::optional<std::string> branch;
    std::optional<std::string> headCommit;
    std::optional<bool> dirty;
    std::optional<LastSuccessfulIndexSummary> lastSuccessfulLocalIndex;
    std::optional<std::string> lastAcceptedBackendRevision;
    RepositoryIndexStatus indexingStatus = RepositoryIndexStatus::ready;
    std::vector<std::string> userExclusions;
    time::LocalDate createdAt;
    time::LocalDate updatedAt;
    std::optional<RepositoryBookmarkMode> bookmarkMode;

    bool operator==(const LocalRepositoryConnection&) const = default;
    static LocalRepositoryConnection fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

} // namespace qm::index

namespace qm::json {

template <>
struct EnumNames<index::RepositoryBookmarkMode> {
    using E = index::RepositoryBookmarkMode;
    static constexpr std::array<std::pair<E, std::string_view>, 2> values{{
        {E::sandboxedSecurityScoped, "sandboxedSecurityScoped"},
        {E::nonSandboxedStandard, "nonSandboxedStandard"},
    }};
};

template <>
struct EnumNames<index::RepositoryIndexStatus> {
    using E = index::RepositoryIndexStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 11> values{{
        {E::notConfigured, "NOT_CONFIGURED"},
        {E::ready, "READY"},
        {E::scanning, "SCANNING"},
        {E::parsing, "PARSING"},
        {E::uploading, "UPLOADING"},
        {E::validating, "VALIDATING"},
        {E::current, "CURRENT"},
        {E::partiallyIndexed, "PARTIALLY_INDEXED"},
        {E::stale, "STALE"},
        {E::failed, "FAILED"},
        {E::cancelled, "CANCELLED"},
    }};
};

template <>
struct EnumNames<index::IndexSelfCheckStatus> {
    using E = index::IndexSelfCheckStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 3> values{{
        {E::pass, "PASS"},
        {E::warning, "WARNING"},
        {E::fail, "FAIL"},
    }};
};

} // namespace qm::json

namespace qm::index {

// Every status in declaration order.
inline constexpr std::array<RepositoryIndexStatus, 11> allRepositoryIndexStatuses = [] {
    std::array<RepositoryIndexStatus, 11> cases{};
    for (std::size_t index = 0; index < cases.size(); ++index) {
        cases[index] = json::EnumNames<RepositoryIndexStatus>::values[index].first;
    }
    return cases;
}();

} // namespace qm::index
