/*
 * Turns each payload into the JSON object that APIClient posts, one chained writer per body. The
 * quoted names are what the server receives, so renaming a C++ field must leave them unchanged.
 * Nothing is checked or trimmed here, and the payload itself is not modified.
 */
#include "client/RequestBodies.hpp"

namespace qm::client {

using json::ObjectWriter;

json::Value CapturePayload::toJson() const {
    return ObjectWriter()
        .set("title", title)
        .set("content", content)
        .set("sourceType", sourceType)
        .set("sourceUrl", sourceUrl)
        .take();
}

// A project is labelled by "name", where the other bodies use "title".
json::Value ProjectCreatePayload::toJson() const {
    return ObjectWriter()
        .set("name", name)
        .set("description", description)
        .set("objective", objective)
        .set("status", status)
        .set("priority", priority)
        .set("currentFocus", currentFocus)
        .set("nextAction", nextAction)
        .take();
}

json::Value TaskCreatePayload::toJson() const {
    return ObjectWriter()
        .set("title", title)
        .set("description", description)
        .set("status", status)
        .set("priority", priority)
        .set("projectId", projectId)
        .set("dueDate", dueDate)
        .take();
}

json::Value ConversationPastePayload::toJson() const {
    return ObjectWriter()
        .set("title", title)
        .set("content", content)
        .set("provider", provider)
        .set("projectId", projectId)
        .set("sourceUrl", sourceUrl)
        .take();
}

// The page address goes under "url" here, not "sourceUrl" as in the capture and paste bodies.
json::Value ConversationURLImportPayload::toJson() const {
    return ObjectWriter().set("url", url).set("title", title).set("projectId", projectId).take();
}

} // namespace qm::client
