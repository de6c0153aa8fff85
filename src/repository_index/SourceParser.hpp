#pragma once

// The shallow source parser: a language per path suffix, the test rule, and a line-by-line
// pass of the fixed pattern table that yields declaration symbols, import edges and a
// binary-content problem. Stateless; every function may run on any thread.

#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {

struct ParsedSource {
    std::vector<RepositorySymbol> symbols;
    std::vector<RepositoryEdge> edges;
    std::vector<RepositoryParseError> errors;
};

class SourceParser {
public:
    // Written into parse problems, the index state and the run summary: the store's constant,
    // so a parser change and the stored state's version cannot drift apart.
    static constexpr std::string_view version = stateParserVersion;

    // "TSX", "TYPESCRIPT", ... by the path's lower-cased suffix; absent for any other path.
    static std::optional<std::string> language(std::string_view relativePath);

    // Case-sensitive: "/__tests__/" inside the path, or a .test/.spec TypeScript suffix.
    static bool isTest(std::string_view relativePath);

    // `file` must carry its final id and relative path; nothing else of it is read. The stop
    // token is tested before the first line and every 128 lines after it; a stop throws
    // RepositoryIndexCancelled and returns nothing.
    static ParsedSource parse(std::string_view text, const RepositoryFile& file,
                              const std::stop_token& stop = {});
    static ParsedSource parse(std::string_view text, const RepositoryFile& file,
                              const CancellationCheck& cancelled);
};

} // namespace qm::index
