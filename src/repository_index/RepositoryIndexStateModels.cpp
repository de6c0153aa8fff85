/*
 * Converts the saved index state, its queue of uploads and the envelope around them to JSON and
 * back. The types nest: the envelope reads and writes a state, and the state its batches. Each can
 * be built as a json::Value or streamed, and both forms must carry the same members. A new field
 * thus has to be added to fromJson at its place in the struct, to toJson, and to writeJson at its
 * sorted place. The error type at the end turns a reason for refusing a state into the text for
 * the user.
 */
#include "repository_index/RepositoryIndexStateModels.hpp"

#include "repository_index/Base64Member.hpp"

namespace qm::index {

using json::ObjectReader;
using json::ObjectWriter;

// The braces fill the struct by position, so the order must follow its declaration. The first
// three are all strings, and swapping two of them would still compile.
PendingBatch PendingBatch::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"), r.required<std::string>("endpoint"),
            r.required<std::string>("checksum"), detail::requiredBase64(r, "body"),
            r.required<std::int64_t>("attempts")};
}

// The body may hold arbitrary bytes, which a JSON string cannot carry, so it is stored as Base64
// text and decoded again in fromJson.
json::Value PendingBatch::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("endpoint", endpoint)
        .set("checksum", checksum)
        .set("body", detail::base64Text(body))
        .set("attempts", attempts)
        .take();
}

// Members in byte order of their keys, as the document's dump sorts them.
void PendingBatch::writeJson(json::StreamWriter& out) const {
    out.beginObject()
        .member("attempts", attempts)
        .member("body", detail::base64Text(body))
        .member("checksum", checksum)
        .member("endpoint", endpoint)
        .member("id", id)
        .endObject();
}

// The two revisions may be missing, as before a first index; the other members are required. The
// order is again that of the struct.
RepositoryIndexState RepositoryIndexState::fromJson(const ObjectReader& r) {
    return {r.optional<std::string>("lastAcceptedRevision"),
            r.optional<std::string>("lastIndexedCommit"),
            r.required<std::string>("parserVersion"),
            r.required<std::string>("protocolVersion"),
            r.required<std::map<std::string, std::string>>("files"),
            r.required<std::vector<PendingBatch>>("pendingBatches")};
}

// The order of the set calls does not matter here, since the dump sorts the keys; in writeJson it
// does.
json::Value RepositoryIndexState::toJson() const {
    return ObjectWriter()
        .set("lastAcceptedRevision", lastAcceptedRevision)
        .set("lastIndexedCommit", lastIndexedCommit)
        .set("parserVersion", parserVersion)
        .set("protocolVersion", protocolVersion)
        .set("files", files)
        .set("pendingBatches", pendingBatches)
        .take();
}

void RepositoryIndexState::writeJson(json::StreamWriter& out) const {
    out.beginObject().key("files").beginObject();
    // std::map iterates its string keys in byte order, which is the order the dump gives. An
    // unordered container would change the bytes.
    for (const auto& [path, hash] : files) {
        out.member(path, hash);
    }
    out.endObject()
        .member("lastAcceptedRevision", lastAcceptedRevision)
        .member("lastIndexedCommit", lastIndexedCommit)
        .member("parserVersion", parserVersion)
        .key("pendingBatches")
        .beginArray();
    for (const auto& batch : pendingBatches) {
        batch.writeJson(out);
    }
    out.endArray().member("protocolVersion", protocolVersion).endObject();
}

// Checks only that the members are present and of the right type. Whether the versions and the
// fingerprint are acceptable is decided in RepositoryIndexStore::state.
RepositoryIndexStateEnvelope RepositoryIndexStateEnvelope::fromJson(const ObjectReader& r) {
    return {r.required<std::int64_t>("schemaVersion"),
            r.required<std::string>("parserVersion"),
            r.required<std::string>("protocolVersion"),
            r.required<std::string>("repositoryFingerprint"),
            r.required<time::LocalDate>("createdAt"),
            r.required<RepositoryIndexState>("payload")};
}

json::Value RepositoryIndexStateEnvelope::toJson() const {
    return ObjectWriter()
        .set("schemaVersion", schemaVersion)
        .set("parserVersion", parserVersion)
        .set("protocolVersion", protocolVersion)
        .set("repositoryFingerprint", repositoryFingerprint)
        .set("createdAt", createdAt)
        .set("payload", payload)
        .take();
}

// The payload comes from the state argument, and the envelope's own payload member is not looked
// at, so it can stay empty.
void RepositoryIndexStateEnvelope::writeJson(json::StreamWriter& out,
                                             const RepositoryIndexState& state) const {
    // The date goes out as its bare number of seconds.
    out.beginObject()
        .member("createdAt", createdAt.secondsSince2001)
        .member("parserVersion", parserVersion)
        .key("payload");
    state.writeJson(out);
    out.member("protocolVersion", protocolVersion)
        .member("repositoryFingerprint", repositoryFingerprint)
        .member("schemaVersion", schemaVersion)
        .endObject();
}

// The text is copied into the base class, so what() stays valid on its own, while case_ keeps the
// reason for code that has to branch on it.
RepositoryStateError::RepositoryStateError(Case errorCase)
    : std::runtime_error(std::string(description(errorCase)))
    , case_(errorCase) {}

// The views point at string literals and so never dangle. legacyFormat and corrupt share one text
// and can be told apart only through errorCase().
std::string_view RepositoryStateError::description(Case errorCase) noexcept {
    switch (errorCase) {
    case Case::legacyFormat:
    case Case::corrupt:
        return "The saved local index is from an older or invalid format. Discard it and run a "
               "full reindex.";
    case Case::versionUnsupported:
        return "Local index state was created by an unsupported companion version. Discard it "
               "and run a full reindex.";
    case Case::repositoryMismatch:
        return "Local index state belongs to a different repository. Discard it and run a full "
               "reindex.";
    case Case::parserIncompatible:
        return "Local index state uses an incompatible parser version. Run a full reindex.";
    case Case::protocolIncompatible:
        return "Local index state uses an incompatible protocol version. Run a full reindex.";
    }
    // Reached only by a value outside the enumeration, since each named case returns above.
    return {};
}

} // namespace qm::index
