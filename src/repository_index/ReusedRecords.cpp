/*
 * Carries the symbols, edges and parse problems of unchanged files from the published snapshot
 * into a new one. PublishedRecords indexes the old snapshot once, finds reusable files by path and
 * digest, and hands the chosen ones over in one of two ways: reuse() gives a ReusedRecords that
 * merges id-sorted lists later, while copyInReadingOrder() copies at once into lists not sorted
 * yet. The id sets and problem pointers refer into the published snapshot, so the shared pointer
 * beside them must keep it alive. Ask sharesAnID before completeInto, because the merge cannot
 * restore reading order between equal ids.
 */
#include "repository_index/ReusedRecords.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace qm::index {
namespace {

// Merges the reused records of `published` into `fresh`, both in id order. Within a file ids are
// unique (a file numbers its repeated declarations), and an id the two lists share was ruled
// out before (sharesAnID), so the merge gives the order the scan's stable sort of all records
// in reading order would.
template <class Record, class FileOf, class IdOf>
void mergeReused(std::vector<Record>& fresh, std::vector<Record>* owned,
                 const std::vector<Record>& published,
                 const std::unordered_set<std::string_view>& files, std::size_t count,
                 FileOf fileOf, IdOf idOf) {
    // The caller's count covers every reused record of this list, so at zero no published record
    // can match and both lists stay untouched.
    if (count == 0) {
        return;
    }
    const auto reusedFile = [&](const Record& record) {
        return files.contains(fileOf(record));
    };
    std::vector<Record> merged;
    // When owned is set, `published` names the same vector, so it must not be read after the move;
    // only the other branch reads it.
    if (owned) {
        // In the published list's own storage: the records of files not reused go, the others
        // move up, each once.
        merged = std::move(*owned);
        std::erase_if(merged, [&](const Record& record) { return !reusedFile(record); });
    } else {
        // Room for both lists, so the resize below does not reallocate and move the copied records
        // again.
        merged.reserve(count + fresh.size());
        std::copy_if(published.begin(), published.end(), std::back_inserter(merged), reusedFile);
    }
    if (fresh.empty()) {
        fresh = std::move(merged);
        return;
    }
    std::size_t reused = merged.size();
    std::size_t parsed = fresh.size();
    merged.resize(reused + parsed);
    // From the back, into the places past the reused records.
    for (std::size_t at = merged.size(); parsed > 0;) {
        if (reused > 0 && idOf(merged[reused - 1]) > idOf(fresh[parsed - 1])) {
            merged[--at] = std::move(merged[--reused]);
        } else {
            merged[--at] = std::move(fresh[--parsed]);
        }
    }
    fresh = std::move(merged);
}

} // namespace

// The counts must equal what the merge will find: a zero makes mergeReused skip that list, and
// symbolCount() and edgeCount() report them unchecked.
ReusedRecords::ReusedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published,
                             std::unordered_set<std::string_view> files, std::size_t symbols,
                             std::size_t edges)
    : published_(std::move(published))
    , files_(std::move(files))
    , symbols_(symbols)
    , edges_(edges) {}

// Looks each fresh id up by binary search, so the published lists must be in id order while
// `fresh` may be in any order. An id found only in a file that is not reused does not count, since
// the merge drops that record.
bool ReusedRecords::sharesAnID(const RepositoryIndexSnapshot& fresh) const {
    const auto shares = [&](const auto& records, const auto& published, auto fileOf, auto idOf) {
        return std::any_of(records.begin(), records.end(), [&](const auto& record) {
            const auto id = idOf(record);
            auto at = std::lower_bound(
                published.begin(), published.end(), id,
                [&](const auto& other, std::string_view key) { return idOf(other) < key; });
            for (; at != published.end() && idOf(*at) == id; ++at) {
                if (files_.contains(fileOf(*at))) {
                    return true;
                }
            }
            return false;
        });
    };
    // The empty test comes first because a default-built object has a null published_.
    return !files_.empty() &&
           (shares(
                fresh.symbols, published_->symbols,
                [](const RepositorySymbol& symbol) { return symbol.fileLocalID.view(); },
                [](const RepositorySymbol& symbol) { return symbol.id.view(); }) ||
            shares(
                fresh.edges, published_->edges,
                [](const RepositoryEdge& edge) { return edge.sourceFileID.view(); },
                [](const RepositoryEdge& edge) { return edge.id.view(); }));
}

void ReusedRecords::completeInto(RepositoryIndexSnapshot& snapshot) {
    if (files_.empty()) {
        return;
    }
    // Only the symbols and edges are moved out. The views in files_ point at ids in the snapshot's
    // files list, which stays whole, so both merges can still look them up.
    auto* const owned = published_.use_count() == 1
                            ? const_cast<RepositoryIndexSnapshot*>(published_.get())
                            : nullptr;
    mergeReused(
        snapshot.symbols, owned ? &owned->symbols : nullptr, published_->symbols, files_, symbols_,
        [](const RepositorySymbol& symbol) { return symbol.fileLocalID.view(); },
        [](const RepositorySymbol& symbol) { return symbol.id.view(); });
    mergeReused(
        snapshot.edges, owned ? &owned->edges : nullptr, published_->edges, files_, edges_,
        [](const RepositoryEdge& edge) { return edge.sourceFileID.view(); },
        [](const RepositoryEdge& edge) { return edge.id.view(); });
    // With the set empty, readsFrom() turns false and a second call returns at once; the two
    // counts keep their values.
    files_ = {};
}

PublishedRecords::PublishedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published)
    : published_(std::move(published)) {
    if (!published_) {
        return;
    }
    const auto& files = published_->files;
    counts_.resize(files.size());
    std::unordered_map<std::string_view, std::size_t> byID;
    byID.reserve(files.size());
    for (std::size_t at = 0; at < files.size(); ++at) {
        // Where two files carry the same id, emplace keeps the first one.
        byID.emplace(files[at].id, at);
    }
    // A record that names a file absent from the list gives no index and is left out of the counts
    // and problems.
    const auto fileOf = [&](std::string_view id) -> std::optional<std::size_t> {
        const auto found = byID.find(id);
        return found == byID.end() ? std::nullopt : std::optional(found->second);
    };
    for (const auto& symbol : published_->symbols) {
        if (const auto file = fileOf(symbol.fileLocalID.view())) {
            ++counts_[*file].symbols;
        }
    }
    for (const auto& edge : published_->edges) {
        if (const auto file = fileOf(edge.sourceFileID.view())) {
            ++counts_[*file].edges;
        }
    }
    for (const auto& error : published_->errors) {
        if (const auto file = fileOf(error.fileLocalID)) {
            errors_.emplace_back(*file, &error);
        }
    }
    // Stable, so the problems of one file keep their published order; errorsOf depends on the sort
    // for its binary search.
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Two of its files share an id: their order in it is that of the run that made it, which
    // this run's need not be. Nothing of it is reused.
    const auto sharedID = [](const auto& records, auto idOf) {
        // Comparing neighbours finds every repeated id only because the published lists are in id
        // order.
        return std::adjacent_find(records.begin(), records.end(),
                                  [&](const auto& a, const auto& b) {
                                      return idOf(a) == idOf(b);
                                  }) != records.end();
    };
    if (sharedID(published_->symbols,
                 [](const RepositorySymbol& symbol) { return symbol.id.view(); }) ||
        sharedID(published_->edges, [](const RepositoryEdge& edge) { return edge.id.view(); })) {
        // Without the snapshot parsedFile answers absent for every path, so no file index comes
        // out of this object for the other methods to use.
        published_ = nullptr;
    }
}

std::optional<std::size_t> PublishedRecords::parsedFile(std::string_view relativePath,
                                                        std::string_view contentHash) const {
    if (!published_) {
        return std::nullopt;
    }
    const auto& files = published_->files;
    // The search stops at the first path that is not less than the one asked for, so equality is
    // tested below: b.ts among a.ts and c.ts lands on c.ts.
    const auto found = std::lower_bound(
        files.begin(), files.end(), relativePath,
        [](const RepositoryFile& file, std::string_view path) { return file.relativePath < path; });
    // A deleted record carries the last known digest but was never parsed.
    if (found == files.end() || found->relativePath != relativePath ||
        found->contentHash != contentHash || found->parserResult != "PARSED" ||
        found->status == RepositoryFileStatus::deleted) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - files.begin());
}

// A file without problems gives an empty list, because the search then stops at a later file's
// entry or at the end.
std::vector<RepositoryParseError> PublishedRecords::errorsOf(std::size_t file) const {
    std::vector<RepositoryParseError> copies;
    const auto first =
        std::lower_bound(errors_.begin(), errors_.end(), file,
                         [](const auto& entry, std::size_t index) { return entry.first < index; });
    for (auto at = first; at != errors_.end() && at->first == file; ++at) {
        copies.push_back(*at->second);
    }
    return copies;
}

void PublishedRecords::copyInReadingOrder(const std::vector<std::size_t>& files,
                                          RepositoryIndexSnapshot& snapshot) const {
    // One bucket per published file, filled in a single pass over each list, since id order
    // scatters a file's records. A bucket keeps id order, not line order; the later sort by id
    // settles that, as ids are unique within a file.
    std::vector<std::vector<const RepositorySymbol*>> symbolsOf(published_->files.size());
    std::vector<std::vector<const RepositoryEdge*>> edgesOf(published_->files.size());
    {
        std::unordered_map<std::string_view, std::size_t> reused;
        for (const auto file : files) {
            reused.emplace(published_->files[file].id, file);
        }
        for (const auto& symbol : published_->symbols) {
            if (const auto found = reused.find(symbol.fileLocalID.view()); found != reused.end()) {
                symbolsOf[found->second].push_back(&symbol);
            }
        }
        for (const auto& edge : published_->edges) {
            if (const auto found = reused.find(edge.sourceFileID.view()); found != reused.end()) {
                edgesOf[found->second].push_back(&edge);
            }
        }
    }
    std::vector<RepositorySymbol> symbols;
    std::vector<RepositoryEdge> edges;
    std::size_t nextReused = 0;
    std::size_t nextSymbol = 0;
    std::size_t nextEdge = 0;
    for (const auto& file : snapshot.files) {
        // The cursor moves on only when the next reused file turns up, so `files` must follow the
        // order of snapshot.files. One out of turn would never match, and its records and those of
        // the reused files after it would be missing.
        if (nextReused < files.size() && published_->files[files[nextReused]].id == file.id) {
            const auto from = files[nextReused++];
            for (const auto* symbol : symbolsOf[from]) {
                symbols.push_back(*symbol);
            }
            for (const auto* edge : edgesOf[from]) {
                edges.push_back(*edge);
            }
            continue;
        }
        // A parsed file's records follow each other, in the order of the files.
        while (nextSymbol < snapshot.symbols.size() &&
               snapshot.symbols[nextSymbol].fileLocalID.view() == file.id) {
            symbols.push_back(std::move(snapshot.symbols[nextSymbol++]));
        }
        while (nextEdge < snapshot.edges.size() &&
               snapshot.edges[nextEdge].sourceFileID.view() == file.id) {
            edges.push_back(std::move(snapshot.edges[nextEdge++]));
        }
    }
    // The lists are replaced whole, so a parsed record whose file id is not in snapshot.files
    // stops its cursor and is dropped here together with those behind it.
    snapshot.symbols = std::move(symbols);
    snapshot.edges = std::move(edges);
}

// The indexes are used unchecked, so they must come from parsedFile. Each may occur only once: the
// id set drops a repeat, but the counts would add it twice.
ReusedRecords PublishedRecords::reuse(const std::vector<std::size_t>& files) const {
    if (files.empty()) {
        return {};
    }
    std::unordered_set<std::string_view> ids;
    ids.reserve(files.size());
    std::size_t symbols = 0;
    std::size_t edges = 0;
    for (const auto file : files) {
        ids.emplace(published_->files[file].id);
        symbols += counts_[file].symbols;
        edges += counts_[file].edges;
    }
    return ReusedRecords(published_, std::move(ids), symbols, edges);
}

} // namespace qm::index
