/*
 * Converts folder grants, index summaries and connections to and from JSON, and decides which
 * bookmark mode the process runs in. Each reader fills its struct by position, so the order of the
 * reads has to follow the order of the members in the header, while the writers name every key
 * themselves. Bookmark bytes pass through Base64 in both directions, since raw bytes are not valid
 * JSON text. The mode stored with a grant is later compared with the current one by
 * RepositoryBookmarkAccess::resolve.
 */
#include "repository_index/RepositoryConnectionModels.hpp"

#include "repository_index/Base64Member.hpp"

#include <cstdlib>

namespace qm::index {

using json::ObjectReader;
using json::ObjectWriter;
using time::LocalDate;

// A grant made while the variable was set carries sandboxedSecurityScoped; a process started
// without the variable gets nonSandboxedStandard here, and resolve then refuses that grant with
// authorizationNeedsMigration.
RepositoryBookmarkMode currentBookmarkMode() {
    return std::getenv(sandboxContainerVariable) != nullptr
               ? RepositoryBookmarkMode::sandboxedSecurityScoped
               : RepositoryBookmarkMode::nonSandboxedStandard;
}

// The mode is read as optional so that a grant without one still loads; it is refused only when
// resolve is asked to use it.
RepositoryAuthorization RepositoryAuthorization::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),
            detail::requiredBase64(r, "bookmark"),
            r.required<std::string>("displayPath"),
            r.required<LocalDate>("createdAt"),
            r.required<std::vector<std::string>>("userExclusions"),
            r.optional<RepositoryBookmarkMode>("bookmarkMode")};
}

// The key "bookmark" holds Base64 text, not the member's raw bytes, and must stay paired with
// requiredBase64 in the reader.
json::Value RepositoryAuthorization::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("bookmark", detail::base64Text(bookmark))
        .set("displayPath", displayPath)
        .set("createdAt", createdAt)
        .set("userExclusions", userExclusions)
        .set("bookmarkMode", bookmarkMode)
        .take();
}

// The four counts share one type, as do the three trailing optional strings, so two swapped reads
// would compile and silently exchange their values.
LastSuccessfulIndexSummary LastSuccessfulIndexSummary::fromJson(const ObjectReader& r) {
    return {r.required<std::int64_t>("files"),
            r.required<std::int64_t>("symbols"),
            r.required<std::int64_t>("edges"),
            r.required<std::int64_t>("exclusions"),
            r.optional<std::string>("branch"),
            r.optional<std::string>("headCommit"),
            r.required<bool>("dirty"),
            r.required<LocalDate>("completedAt"),
            r.required<std::string>("parserVersion"),
            r.optional<std::string>("localRevision"),
            r.optional<std::string>("backendRevision"),
            r.optional<std::string>("backendState")};
}

json::Value LastSuccessfulIndexSummary::toJson() const {
    return ObjectWriter()
        .set("files", files)
        .set("symbols", symbols)
        .set("edges", edges)
        .set("exclusions", exclusions)
        .set("branch", branch)
        .set("headCommit", headCommit)
        .set("dirty", dirty)
        .set("completedAt", completedAt)
        .set("parserVersion", parserVersion)
        .set("localRevision", localRevision)
        .set("backendRevision", backendRevision)
        .set("backendState", backendState)
        .take();
}

// Here "dirty" is optional, unlike in the summary: an absent value stays distinct from false. Long
// runs of neighbouring members are optional strings, so a new member needs its read at the same
// position as its declaration; the compiler would not notice a shift among them.
LocalRepositoryConnection LocalRepositoryConnection::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),
            r.optional<std::string>("organizationId"),
            r.optional<std::string>("organizationName"),
            r.optional<std::string>("projectId"),
            r.optional<std::string>("projectName"),
            r.optional<std::string>("projectRepositoryId"),
            r.optional<std::string>("backendRepositoryName"),
            r.optional<std::string>("backendRepositoryRemote"),
            r.required<std::string>("localDisplayName"),
            detail::requiredBase64(r, "securityScopedBookmark"),
            r.required<std::string>("safeLocalDisplayPath"),
            r.optional<std::string>("sanitizedLocalRemote"),
            r.optional<std::string>("repositoryFingerprint"),
            r.optional<std::string>("branch"),
            r.optional<std::string>("headCommit"),
            r.optional<bool>("dirty"),
            r.optional<LastSuccessfulIndexSummary>("lastSuccessfulLocalIndex"),
            r.optional<std::string>("lastAcceptedBackendRevision"),
            r.required<RepositoryIndexStatus>("indexingStatus"),
            r.required<std::vector<std::string>>("userExclusions"),
            r.required<LocalDate>("createdAt"),
            r.required<LocalDate>("updatedAt"),
            r.optional<RepositoryBookmarkMode>("bookmarkMode")};
}

// The bookmark is written under "securityScopedBookmark" in both modes; "bookmarkMode" is what
// tells them apart. The nested summary is written through its own toJson, so its keys are kept in
// one place.
json::Value LocalRepositoryConnection::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("organizationId", organizationId)
        .set("organizationName", organizationName)
        .set("projectId", projectId)
        .set("projectName", projectName)
        .set("projectRepositoryId", projectRepositoryId)
        .set("backendRepositoryName", backendRepositoryName)
        .set("backendRepositoryRemote", backendRepositoryRemote)
        .set("localDisplayName", localDisplayName)
        .set("securityScopedBookmark", detail::base64Text(securityScopedBookmark))
        .set("safeLocalDisplayPath", safeLocalDisplayPath)
        .set("sanitizedLocalRemote", sanitizedLocalRemote)
        .set("repositoryFingerprint", repositoryFingerprint)
        .set("branch", branch)
        .set("headCommit", headCommit)
        .set("dirty", dirty)
        .set("lastSuccessfulLocalIndex", lastSuccessfulLocalIndex)
        .set("lastAcceptedBackendRevision", lastAcceptedBackendRevision)
        .set("indexingStatus", indexingStatus)
        .set("userExclusions", userExclusions)
        .set("createdAt", createdAt)
        .set("updatedAt", updatedAt)
        .set("bookmarkMode", bookmarkMode)
        .take();
}

} // namespace qm::index
