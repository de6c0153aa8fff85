#pragma once

// The values of one local index of a Git checkout: files, symbols, edges, parse problems,
// excluded paths and the Git facts, gathered in one snapshot. Their JSON form is the exact form
// of a connection's diagnostics file: read strictly, absent optionals left out, enumerations by
// their raw values compared with letter case.

#include "platform/json/Json.hpp"
#include "platform/json/StreamWriter.hpp"
#include "repository_index/CompactString.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::index {

enum class RepositoryFileStatus { present, changed, added, deleted, excluded };

enum class RepositorySymbolKind {
    module,
    function,
    method,
    class_,
    interface,
    type,
    enum_,
    variable,
    constant,
    property,
    route,
    databaseModel,
    databaseField,
    migration,
    test,
    testSuite,
};

enum class RepositoryEdgeKind {
    fileImportsFile,
    fileExportsSymbol,
    symbolCallsSymbol,
    symbolReferencesSymbol,
    classExtendsClass,
    classImplementsInterface,
    routeUsesSymbol,
    testReferencesSymbol,
    migrationChangesModel,
    databaseModelHasField,
};

struct RepositoryFile {
    std::string id;
    std::string relativePath;
    std::string language;
    std::string contentHash;
    std::int64_t fileSize = 0;
    bool generated = false;
    bool test = false;
    bool migration = false;
    RepositoryFileStatus status = RepositoryFileStatus::present;
    std::string parserResult;
    std::optional<std::int64_t> lineCount;

    bool operator==(const RepositoryFile&) const = default;
    static RepositoryFile fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// The ids and the signature hash are held inline: a snapshot holds them by the hundred
// thousand, and inline they cost no allocation each. The members are ordered to leave no gaps.
struct RepositorySymbol {
    CompactId id;
    CompactId fileLocalID;
    std::string name;
    std::int64_t startLine = 0;
    std::int64_t endLine = 0;
    std::optional<std::int64_t> startColumn;
    std::optional<std::int64_t> endColumn;
    double parserConfidence = 0;
    std::optional<std::string> safeSignature;
    RepositorySymbolKind kind = RepositorySymbolKind::function;
    bool exported = false;
    CompactHash signatureHash;
    std::optional<CompactId> parentSymbolID;

    // The qualified name is the name unless set to differ (the parser never makes it differ),
    // so it is held only when it does. Set it after the name.
    std::string_view qualifiedName() const noexcept {
        return distinctQualifiedName_ ? distinctQualifiedName_->view() : std::string_view(name);
    }
    void setQualifiedName(std::string_view text);

    bool operator==(const RepositorySymbol&) const = default;
    static RepositorySymbol fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;

private:
    std::optional<CompactString<8>> distinctQualifiedName_;
};

struct RepositoryEdge {
    CompactId id;
    RepositoryEdgeKind kind = RepositoryEdgeKind::fileImportsFile;
    CompactId sourceLocalID;
    std::optional<CompactId> targetLocalID;
    std::optional<std::string> unresolvedTarget;
    CompactId sourceFileID;
    std::int64_t sourceLine = 0;
    double confidence = 0;
    std::string resolutionStatus;

    bool operator==(const RepositoryEdge&) const = default;
    static RepositoryEdge fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct RepositoryParseError {
    std::string fileLocalID;
    std::string stage;
    std::string category;
    std::string message;
    std::optional<std::int64_t> line;
    std::optional<std::int64_t> column;
    bool retryable = false;
    std::string parserVersion;

    // fileLocalID:stage:line:category, with 0 for an absent line; two problems of one file in
    // the same stage, line and category share it.
    std::string id() const;

    bool operator==(const RepositoryParseError&) const = default;
    static RepositoryParseError fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Identified in lists by relativePath alone; equal only when the category matches too.
struct RepositoryExclusion {
    std::string relativePath;
    std::string category;

    bool operator==(const RepositoryExclusion&) const = default;
    static RepositoryExclusion fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

struct GitIdentity {
    std::optional<std::string> branch;
    std::optional<std::string> headCommit;
    std::optional<std::string> remoteURL;
    std::string fingerprint;
    bool dirty = false;
    bool detached = false;
    std::string changeSummary;

    bool operator==(const GitIdentity&) const = default;
    static GitIdentity fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;
};

// Lists in the order the scanner delivers them; empty lists are written as [], never left out.
// Deliberately without equality: a snapshot is compared list by list.
struct RepositoryIndexSnapshot {
    std::vector<RepositoryFile> files;
    std::vector<RepositorySymbol> symbols;
    std::vector<RepositoryEdge> edges;
    std::vector<RepositoryParseError> errors;
    std::vector<RepositoryExclusion> excluded;
    GitIdentity git;

    static RepositoryIndexSnapshot fromJson(const json::ObjectReader& reader);
    json::Value toJson() const;

    // The diagnostics file's own codec, for its tens of megabytes: writes the same bytes as
    // json::dump(toJson()) without building the document, and reads a whole file's text with
    // the fast reader, whose every refusal the reference reader (fromJson) decides, so the
    // outcome and any error text are the reference's.
    void writeJson(json::StreamWriter& out) const;
    static RepositoryIndexSnapshot fromJsonText(std::string_view text);
    // The fast reader alone: its refusals throw json::DecodeError without the reference being
    // asked. What it accepts, the reference accepts with the same values.
    static RepositoryIndexSnapshot fromJsonTextFast(std::string_view text);
};

} // namespace qm::index

namespace qm::json {

template <>
struct EnumNames<index::RepositoryFileStatus> {
    using E = index::RepositoryFileStatus;
    static constexpr std::array<std::pair<E, std::string_view>, 5> values{{
        {E::present, "PRESENT"},
        {E::changed, "CHANGED"},
        {E::added, "ADDED"},
        {E::deleted, "DELETED"},
        {E::excluded, "EXCLUDED"},
    }};
};

template <>
struct EnumNames<index::RepositorySymbolKind> {
    using E = index::RepositorySymbolKind;
    static constexpr std::array<std::pair<E, std::string_view>, 16> values{{
        {E::module, "MODULE"},
        {E::function, "FUNCTION"},
        {E::method, "METHOD"},
        {E::class_, "CLASS"},
        {E::interface, "INTERFACE"},
        {E::type, "TYPE"},
        {E::enum_, "ENUM"},
        {E::variable, "VARIABLE"},
        {E::constant, "CONSTANT"},
        {E::property, "PROPERTY"},
        {E::route, "ROUTE"},
        {E::databaseModel, "DATABASE_MODEL"},
        {E::databaseField, "DATABASE_FIELD"},
        {E::migration, "MIGRATION"},
        {E::test, "TEST"},
        {E::testSuite, "TEST_SUITE"},
    }};
};

template <>
struct EnumNames<index::RepositoryEdgeKind> {
    using E = index::RepositoryEdgeKind;
    static constexpr std::array<std::pair<E, std::string_view>, 10> values{{
        {E::fileImportsFile, "FILE_IMPORTS_FILE"},
        {E::fileExportsSymbol, "FILE_EXPORTS_SYMBOL"},
        {E::symbolCallsSymbol, "SYMBOL_CALLS_SYMBOL"},
        {E::symbolReferencesSymbol, "SYMBOL_REFERENCES_SYMBOL"},
        {E::classExtendsClass, "CLASS_EXTENDS_CLASS"},
        {E::classImplementsInterface, "CLASS_IMPLEMENTS_INTERFACE"},
        {E::routeUsesSymbol, "ROUTE_USES_SYMBOL"},
        {E::testReferencesSymbol, "TEST_REFERENCES_SYMBOL"},
        {E::migrationChangesModel, "MIGRATION_CHANGES_MODEL"},
        {E::databaseModelHasField, "DATABASE_MODEL_HAS_FIELD"},
    }};
};

} // namespace qm::json
