/*
 * Turns the values of an index snapshot into JSON objects and back, one fromJson and toJson pair
 * per type. The two halves of a pair share their key strings and nothing else ties them together,
 * so a key renamed, added or dropped in one has to change in the other. The snapshot's pair sits
 * on top and names the other types as its list elements and its Git part. Values are carried over
 * as they stand, except a symbol's qualified name, which passes through a setter that stores it
 * only when it differs from the name.
 */
#include "repository_index/RepositoryIndexModels.hpp"

namespace qm::index {

using json::ObjectReader;
using json::ObjectWriter;

// The braces fill the struct by position, so the order here must be the order in which the members
// are declared. Swapping two neighbours of one type, such as generated and test, would still
// compile and silently exchange their values. A new member needs its line at the matching place.
RepositoryFile RepositoryFile::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),
            r.required<std::string>("relativePath"),
            r.required<std::string>("language"),
            r.required<std::string>("contentHash"),
            r.required<std::int64_t>("fileSize"),
            r.required<bool>("generated"),
            r.required<bool>("test"),
            r.required<bool>("migration"),
            r.required<RepositoryFileStatus>("status"),
            r.required<std::string>("parserResult"),
            r.optional<std::int64_t>("lineCount")};
}

json::Value RepositoryFile::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("relativePath", relativePath)
        .set("language", language)
        .set("contentHash", contentHash)
        .set("fileSize", fileSize)
        .set("generated", generated)
        .set("test", test)
        .set("migration", migration)
        .set("status", status)
        .set("parserResult", parserResult)
        .set("lineCount", lineCount)
        .take();
}

// Keeps one representation for each visible value: text equal to the name is stored as absent. The
// defaulted equality compares the stored optional, so a second copy of the name held here would
// make two symbols that read the same compare unequal. With name "run", setting "run" clears the
// field, while "Job.run" is held.
void RepositorySymbol::setQualifiedName(std::string_view text) {
    if (text == name) {
        distinctQualifiedName_.reset();
    } else {
        distinctQualifiedName_ = text;
    }
}

// Filled member by member because the private field rules out the positional braces used for the
// other types; the order of the members therefore does not matter, apart from the name.
RepositorySymbol RepositorySymbol::fromJson(const ObjectReader& r) {
    RepositorySymbol symbol;
    symbol.id = r.required<std::string>("id");
    symbol.fileLocalID = r.required<std::string>("fileLocalID");
    symbol.kind = r.required<RepositorySymbolKind>("kind");
    symbol.name = r.required<std::string>("name");
    // Must follow the name: the setter compares with it at once, and against a still empty name it
    // would hold a needless copy of every non-empty qualified name.
    symbol.setQualifiedName(r.required<std::string>("qualifiedName"));
    symbol.startLine = r.required<std::int64_t>("startLine");
    symbol.endLine = r.required<std::int64_t>("endLine");
    symbol.startColumn = r.optional<std::int64_t>("startColumn");
    symbol.endColumn = r.optional<std::int64_t>("endColumn");
    symbol.exported = r.required<bool>("exported");
    symbol.signatureHash = r.required<std::string>("signatureHash");
    symbol.parentSymbolID = r.optional<CompactId>("parentSymbolID");
    symbol.parserConfidence = r.required<double>("parserConfidence");
    symbol.safeSignature = r.optional<std::string>("safeSignature");
    return symbol;
}

// The qualified name is written even when none is held separately, taken from the name then,
// because fromJson requires the key.
json::Value RepositorySymbol::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("fileLocalID", fileLocalID)
        .set("kind", kind)
        .set("name", name)
        .set("qualifiedName", std::string(qualifiedName()))
        .set("startLine", startLine)
        .set("endLine", endLine)
        .set("startColumn", startColumn)
        .set("endColumn", endColumn)
        .set("exported", exported)
        .set("signatureHash", signatureHash)
        .set("parentSymbolID", parentSymbolID)
        .set("parserConfidence", parserConfidence)
        .set("safeSignature", safeSignature)
        .take();
}

// Positional as well: the kind comes second, and the source and target ids stand before the file
// id. Only the two target fields may be absent.
RepositoryEdge RepositoryEdge::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("id"),
            r.required<RepositoryEdgeKind>("kind"),
            r.required<std::string>("sourceLocalID"),
            r.optional<CompactId>("targetLocalID"),
            r.optional<std::string>("unresolvedTarget"),
            r.required<std::string>("sourceFileID"),
            r.required<std::int64_t>("sourceLine"),
            r.required<double>("confidence"),
            r.required<std::string>("resolutionStatus")};
}

json::Value RepositoryEdge::toJson() const {
    return ObjectWriter()
        .set("id", id)
        .set("kind", kind)
        .set("sourceLocalID", sourceLocalID)
        .set("targetLocalID", targetLocalID)
        .set("unresolvedTarget", unresolvedTarget)
        .set("sourceFileID", sourceFileID)
        .set("sourceLine", sourceLine)
        .set("confidence", confidence)
        .set("resolutionStatus", resolutionStatus)
        .take();
}

std::string RepositoryParseError::id() const {
    return fileLocalID + ":" + stage + ":" + std::to_string(line.value_or(0)) + ":" + category;
}

RepositoryParseError RepositoryParseError::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("fileLocalID"), r.required<std::string>("stage"),
            r.required<std::string>("category"),    r.required<std::string>("message"),
            r.optional<std::int64_t>("line"),       r.optional<std::int64_t>("column"),
            r.required<bool>("retryable"),          r.required<std::string>("parserVersion")};
}

json::Value RepositoryParseError::toJson() const {
    return ObjectWriter()
        .set("fileLocalID", fileLocalID)
        .set("stage", stage)
        .set("category", category)
        .set("message", message)
        .set("line", line)
        .set("column", column)
        .set("retryable", retryable)
        .set("parserVersion", parserVersion)
        .take();
}

RepositoryExclusion RepositoryExclusion::fromJson(const ObjectReader& r) {
    return {r.required<std::string>("relativePath"), r.required<std::string>("category")};
}

json::Value RepositoryExclusion::toJson() const {
    return ObjectWriter().set("relativePath", relativePath).set("category", category).take();
}

GitIdentity GitIdentity::fromJson(const ObjectReader& r) {
    return {r.optional<std::string>("branch"),
            r.optional<std::string>("headCommit"),
            r.optional<std::string>("remoteURL"),
            r.required<std::string>("fingerprint"),
            r.required<bool>("dirty"),
            r.required<bool>("detached"),
            r.required<std::string>("changeSummary")};
}

json::Value GitIdentity::toJson() const {
    return ObjectWriter()
        .set("branch", branch)
        .set("headCommit", headCommit)
        .set("remoteURL", remoteURL)
        .set("fingerprint", fingerprint)
        .set("dirty", dirty)
        .set("detached", detached)
        .set("changeSummary", changeSummary)
        .take();
}

// A list that is missing is refused, unlike an empty one. This is the reference for the fast
// reader, so a change in what is accepted here must be matched there.
RepositoryIndexSnapshot RepositoryIndexSnapshot::fromJson(const ObjectReader& r) {
    return {r.required<std::vector<RepositoryFile>>("files"),
            r.required<std::vector<RepositorySymbol>>("symbols"),
            r.required<std::vector<RepositoryEdge>>("edges"),
            r.required<std::vector<RepositoryParseError>>("errors"),
            r.required<std::vector<RepositoryExclusion>>("excluded"),
            r.required<GitIdentity>("git")};
}

// Builds the whole document in memory. writeJson promises the same bytes, so a change to the keys
// or values here, or in the element types, has to be made there too.
json::Value RepositoryIndexSnapshot::toJson() const {
    return ObjectWriter()
        .set("files", files)
        .set("symbols", symbols)
        .set("edges", edges)
        .set("errors", errors)
        .set("excluded", excluded)
        .set("git", git)
        .take();
}

} // namespace qm::index
