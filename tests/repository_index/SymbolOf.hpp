/*
 * Builds a complete symbol record from positional arguments in a single call, so expected symbols
 * can be written as one expression.
 */
#pragma once

// A symbol record from every field, in the order the tests list them.

#include "repository_index/RepositoryIndexModels.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace qm::index {

// Several neighbouring arguments share a type, such as the two lines and the two columns, so
// swapped values still compile. Strings and ids passed by value are moved into the record.
inline RepositorySymbol
symbolOf(CompactId id, CompactId fileLocalID, RepositorySymbolKind kind, std::string name,
         std::string_view qualifiedName, std::int64_t startLine, std::int64_t endLine,
         std::optional<std::int64_t> startColumn, std::optional<std::int64_t> endColumn,
         bool exported, CompactHash signatureHash, std::optional<CompactId> parentSymbolID,
         double parserConfidence, std::optional<std::string> safeSignature) {
    RepositorySymbol symbol;
    symbol.id = std::move(id);
    symbol.fileLocalID = std::move(fileLocalID);
    symbol.kind = kind;
    symbol.name = std::move(name);
    // Goes through a setter, unlike the other fields, and runs once the name is in place.
    symbol.setQualifiedName(qualifiedName);
    symbol.startLine = startLine;
    symbol.endLine = endLine;
    symbol.startColumn = startColumn;
    symbol.endColumn = endColumn;
    symbol.exported = exported;
    symbol.signatureHash = std::move(signatureHash);
    symbol.parentSymbolID = std::move(parentSymbolID);
    symbol.parserConfidence = parserConfidence;
    symbol.safeSignature = std::move(safeSignature);
    return symbol;
}

} // namespace qm::index
