/*
 * Holds plain value types that own their data, each with a conversion from a JSON object and one
 * back. An answer passes through fromJson into a record, which can then be copied and, for most
 * types here, compared and used as a key in hashed containers. The std::hash specializations at
 * the end forward to the hashValue functions. The login and health answers have only the
 * conversions, with no equality or hash.
 */
#pragma once

// The values the workspace server answers with. Read strictly: a required member that is
// missing, null or of the wrong type fails the whole answer; optional members read null as
// absent; unknown keys are ignored. Every date is read by the server date rule of platform/time.

#include "platform/json/Json.hpp"
#include "platform/time/Time.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qm::client {

// The order of the members is part of the contract with fromJson, which fills them by position;
// the same holds for the other records here.
struct Area {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> icon;

    bool operator==(const Area&) const = default;
    static Area fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// An absent count means the server gave none, which is not the same as zero; the two compare
// unequal.
struct ProjectCounts {
    std::optional<std::int64_t> tasks;
    std::optional<std::int64_t> blockers;
    std::optional<std::int64_t> ideas;

    bool operator==(const ProjectCounts&) const = default;
    static ProjectCounts fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// status, health and priority are kept as the server's own text, so an unfamiliar word is stored
// rather than refused.
struct Project {
    std::string id;
    std::string name;
    std::string slug;
    std::optional<std::string> description;
    std::optional<std::string> objective;
    std::string status;
    std::string health;
    std::string priority;
    // The default serves only projects built in code, since fromJson requires the key. No range is
    // enforced.
    std::int64_t progress = 0;
    std::optional<std::string> currentFocus;
    std::optional<std::string> nextAction;
    std::optional<std::string> blockerSummary;
    std::optional<time::Instant> lastActivityAt;
    std::optional<time::Instant> targetDate;
    std::optional<std::string> summary;
    std::optional<Area> area;
    // Read from the key "_count"; a member named "counts" is not read.
    std::optional<ProjectCounts> counts;

    bool operator==(const Project&) const = default;
    static Project fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// The short form of a project that TaskItem embeds.
struct ProjectReference {
    std::string id;
    std::string name;
    std::string slug;

    bool operator==(const ProjectReference&) const = default;
    static ProjectReference fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct TaskItem {
    std::string id;
    std::string title;
    std::optional<std::string> description;
    std::string status;
    std::string priority;
    std::optional<time::Instant> dueDate;
    std::optional<time::Instant> completedAt;
    // A task is created with a bare projectId in TaskCreatePayload but read back with this nested
    // object, under the key "project".
    std::optional<ProjectReference> project;
    std::optional<time::Instant> createdAt;
    std::optional<time::Instant> updatedAt;

    bool operator==(const TaskItem&) const = default;
    static TaskItem fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct InboxEntry {
    std::string id;
    std::optional<std::string> title;
    // Called `content` in CapturePayload; the two names are not interchangeable.
    std::string rawContent;
    std::string sourceType;
    std::optional<std::string> sourceUrl;
    std::string processingStatus;
    std::optional<time::Instant> createdAt;
    std::optional<time::Instant> processedAt;

    bool operator==(const InboxEntry&) const = default;
    static InboxEntry fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Carries no conversation text, unlike ConversationPastePayload, which sends it.
struct PastedConversation {
    std::string id;
    std::string title;
    std::string provider;
    std::optional<std::string> projectId;
    std::optional<time::Instant> createdAt;

    bool operator==(const PastedConversation&) const = default;
    static PastedConversation fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct BackendProjectRepository {
    std::string id;
    std::string name;
    std::string provider;
    std::string remoteUrl;
    std::optional<std::string> defaultBranch;
    // False only until it is read: an answer without the key is refused.
    bool isPrimary = false;

    bool operator==(const BackendProjectRepository&) const = default;
    static BackendProjectRepository fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Identified by `id`, not by `key`.
struct AskSource {
    std::optional<std::string> key;
    std::string id;
    std::optional<std::string> type;
    std::optional<std::string> label;
    std::optional<std::string> href;

    bool operator==(const AskSource&) const = default;
    static AskSource fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct AskResult {
    std::string answer;
    // Absent when the answer has no list or a null one, and present but empty for an empty list,
    // so check for presence before iterating.
    std::optional<std::vector<AskSource>> sources;
    std::optional<std::string> conversationId;

    bool operator==(const AskResult&) const = default;
    static AskResult fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Nothing reads the flag, but a sign-in answer without it is refused.
struct LoginResult {
    bool mustChangePassword = false;

    static LoginResult fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// The bare body of the health answer, not wrapped in an envelope.
struct HealthStatus {
    std::string status;
    bool app = false;
    bool database = false;

    static HealthStatus fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Hashes of every member in declared order, consistent with ==: an optional contributes a
// presence marker and then its value, a list its length and then each element.
std::size_t hashValue(const Area& value) noexcept;
// These must be declared ahead of the std::hash specializations below, whose qualified calls are
// looked up where the macro is expanded.
std::size_t hashValue(const ProjectCounts& value) noexcept;
std::size_t hashValue(const Project& value) noexcept;
std::size_t hashValue(const ProjectReference& value) noexcept;
std::size_t hashValue(const TaskItem& value) noexcept;
std::size_t hashValue(const InboxEntry& value) noexcept;
std::size_t hashValue(const PastedConversation& value) noexcept;
std::size_t hashValue(const BackendProjectRepository& value) noexcept;
std::size_t hashValue(const AskSource& value) noexcept;
std::size_t hashValue(const AskResult& value) noexcept;

} // namespace qm::client

// Takes the bare type name and adds the namespace itself. It has to be used outside qm::client,
// because a specialization of std::hash cannot be declared inside an unrelated namespace.
#define QM_CLIENT_RECORD_HASH(Record)                                                              \
    template <>                                                                                    \
    struct std::hash<qm::client::Record> {                                                         \
        std::size_t operator()(const qm::client::Record& value) const noexcept {                   \
            return qm::client::hashValue(value);                                                   \
        }                                                                                          \
    };

// One line for each type that has a hashValue. A new record needs both, and its line must come
// before any use of it as a key in a hashed container.
QM_CLIENT_RECORD_HASH(Area)
QM_CLIENT_RECORD_HASH(ProjectCounts)
QM_CLIENT_RECORD_HASH(Project)
QM_CLIENT_RECORD_HASH(ProjectReference)
QM_CLIENT_RECORD_HASH(TaskItem)
QM_CLIENT_RECORD_HASH(InboxEntry)
QM_CLIENT_RECORD_HASH(PastedConversation)
QM_CLIENT_RECORD_HASH(BackendProjectRepository)
QM_CLIENT_RECORD_HASH(AskSource)
QM_CLIENT_RECORD_HASH(AskResult)

#undef QM_CLIENT_RECORD_HASH
