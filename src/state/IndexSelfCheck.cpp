/*
 * Checks that the parts of an index snapshot agree with each other. It first gathers the
 * identifiers of live files, deleted files and symbols into sets, then tests symbols, edges and
 * files against them. Each failed check adds one line however many entries break it, and any line
 * at all makes the result a failure. Without a snapshot the result is a warning.
 */
#include "state/IndexSelfCheck.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_set>

namespace qm::app {

namespace {

using index::RepositoryFileStatus;

// Accepts exactly 64 characters, digits and lower-case a to f; an upper-case digest fails.
bool isLowerHexDigest(std::string_view text) {
    return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

} // namespace

IndexSelfCheckResult
runIndexSelfCheck(const std::optional<index::RepositoryIndexSnapshot>& snapshot,
                  const std::optional<index::LastSuccessfulIndexSummary>& summary) {
    if (!snapshot) {
        return {index::IndexSelfCheckStatus::warning,
                {"No in-memory index snapshot is available. Run a local index first."}};
    }
    // The sets hold views into the snapshot's strings, so they are valid only while the snapshot
    // is alive and unchanged.
    std::unordered_set<std::string_view> manifestIDs;
    std::unordered_set<std::string_view> deletedIDs;
    for (const auto& file : snapshot->files) {
        switch (file.status) {
        case RepositoryFileStatus::present:
        case RepositoryFileStatus::changed:
        case RepositoryFileStatus::added:
            manifestIDs.insert(file.id);
            break;
        case RepositoryFileStatus::deleted:
            deletedIDs.insert(file.id);
            break;
        // An excluded file enters neither set, so a symbol that refers to one is reported as
        // having no file in the manifest.
        case RepositoryFileStatus::excluded:
            break;
        }
    }
    std::unordered_set<std::string_view> symbolIDs;
    for (const auto& symbol : snapshot->symbols) {
        symbolIDs.insert(symbol.id);
    }
    const auto isLocal = [&](std::string_view id) {
        return symbolIDs.contains(id) || manifestIDs.contains(id);
    };

    std::vector<std::string> lines;
    // The set drops repeats: 10 symbols with 9 distinct identifiers give sizes 9 and 10.
    if (symbolIDs.size() != snapshot->symbols.size()) {
        lines.emplace_back("Duplicate canonical symbol identifiers detected.");
    }
    // Deleted files aren't in manifestIDs, so a symbol left over from one produces this line and
    // the deleted-files line below.
    if (std::any_of(snapshot->symbols.begin(), snapshot->symbols.end(), [&](const auto& symbol) {
            return !manifestIDs.contains(symbol.fileLocalID);
        })) {
        lines.emplace_back("A symbol refers to a file absent from the indexed manifest.");
    }
    if (std::any_of(snapshot->edges.begin(), snapshot->edges.end(), [&](const auto& edge) {
            return !manifestIDs.contains(edge.sourceFileID) || !isLocal(edge.sourceLocalID);
        })) {
        lines.emplace_back("An edge has an invalid source identifier.");
    }
    if (std::any_of(snapshot->edges.begin(), snapshot->edges.end(), [&](const auto& edge) {
            // A local target must be a known symbol or live file. Without one, the edge must name
            // a non-empty unresolved target.
            if (edge.targetLocalID) {
                return !isLocal(*edge.targetLocalID);
            }
            return !edge.unresolvedTarget || edge.unresolvedTarget->empty();
        })) {
        lines.emplace_back("An edge has an invalid or missing target identifier.");
    }
    if (std::any_of(snapshot->files.begin(), snapshot->files.end(), [](const auto& file) {
            const std::string_view path = file.relativePath;
            // Applies to files of every status, deleted and excluded ones included. "src/../a.cpp"
            // is refused because it contains "../".
            if (path.starts_with('/') || path.find("../") != std::string_view::npos) {
                return true;
            }
            return !isLowerHexDigest(file.contentHash);
        })) {
        lines.emplace_back("Manifest contains an invalid path or content hash.");
    }
    const bool deletedRetained =
        std::any_of(snapshot->symbols.begin(), snapshot->symbols.end(),
                    [&](const auto& symbol) { return deletedIDs.contains(symbol.fileLocalID); }) ||
        std::any_of(snapshot->edges.begin(), snapshot->edges.end(),
                    [&](const auto& edge) { return deletedIDs.contains(edge.sourceFileID); });
    if (deletedRetained) {
        lines.emplace_back("Deleted files retain symbols or edges.");
    }
    // Skipped when there is no summary to compare with.
    if (summary && summary->localRevision != snapshot->git.headCommit) {
        lines.emplace_back("Summary revision differs from the current manifest revision.");
    }

    if (!lines.empty()) {
        return {index::IndexSelfCheckStatus::fail, std::move(lines)};
    }
    return {index::IndexSelfCheckStatus::pass,
            {"Manifest, identifiers, paths, hashes, symbols and edges are internally consistent."}};
}

} // namespace qm::app
