#pragma once

// The JSON bodies of the POST endpoints that take a record. An absent optional member is left
// out of the body (never written as null); a present one is written even when empty.

#include "platform/json/Json.hpp"
#include "platform/time/Time.hpp"

#include <optional>
#include <string>

namespace qm::client {

struct CapturePayload {
    std::optional<std::string> title;
    std::string content;
    std::string sourceType;
    std::optional<std::string> sourceUrl;

    bool operator==(const CapturePayload&) const = default;
    json::Value toJson() const;
};

struct ProjectCreatePayload {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> objective;
    std::string status;
    std::string priority;
    std::optional<std::string> currentFocus;
    std::optional<std::string> nextAction;

    bool operator==(const ProjectCreatePayload&) const = default;
    json::Value toJson() const;
};

struct TaskCreatePayload {
    std::string title;
    std::optional<std::string> description;
    std::string status;
    std::string priority;
    std::optional<std::string> projectId;
    // Written in UTC to the second.
    std::optional<time::Instant> dueDate;

    bool operator==(const TaskCreatePayload&) const = default;
    json::Value toJson() const;
};

struct ConversationPastePayload {
    std::string title;
    std::string content;
    std::string provider;
    std::optional<std::string> projectId;
    std::optional<std::string> sourceUrl;

    bool operator==(const ConversationPastePayload&) const = default;
    json::Value toJson() const;
};

struct ConversationURLImportPayload {
    std::string url;
    std::optional<std::string> title;
    std::optional<std::string> projectId;

    bool operator==(const ConversationURLImportPayload&) const = default;
    json::Value toJson() const;
};

} // namespace qm::client
