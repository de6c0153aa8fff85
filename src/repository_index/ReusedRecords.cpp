#include "repository_index/ReusedRecords.hpp"

#include <algorithm>
#include <utility>

namespace qm::index {
namespace {

// Merges the reused records of `published` into `fresh`, both in id order. Ids are unique in a
// snapshot (each is the digest of a key that names its file, and a file numbers its repeated
// declarations), so the merge gives the order the scan's stable sort of all records would.
template <class Record, class FileOf, class IdOf>
void mergeReused(std::vector<Record>& fresh, std::vector<Record>* owned,
                 const std::vector<Record>& published, const FileIDSet& files, std::size_t count,
                 FileOf fileOf, IdOf idOf) {
    if (count == 0) {
        return;
    }
    std::vector<Record> merged;
    if (owned) {
        // In the published list's own storage: the records of files not reused go, the others
        // move up, each once.
        merged = std::move(*owned);
        std::erase_if(merged,
                      [&](const Record& record) { return !files.contains(fileOf(record)); });
    } else {
        merged.reserve(count + fresh.size());
        std::copy_if(published.begin(), published.end(), std::back_inserter(merged),
                     [&](const Record& record) { return files.contains(fileOf(record)); });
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

ReusedRecords::ReusedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published,
                             FileIDSet files, std::size_t symbols, std::size_t edges)
    : published_(std::move(published))
    , files_(std::move(files))
    , symbols_(symbols)
    , edges_(edges) {}

void ReusedRecords::completeInto(RepositoryIndexSnapshot& snapshot) {
    if (files_.empty()) {
        return;
    }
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
    files_ = {};
}

PublishedRecords::PublishedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published)
    : published_(std::move(published)) {
    if (!published_) {
        return;
    }
    // Deleted records carry the last known digest but were never parsed.
    for (const auto& file : published_->files) {
        if (file.parserResult == "PARSED" && file.status != RepositoryFileStatus::deleted) {
            byID_[file.id].record = &file;
        }
    }
    const auto count = [&](std::string_view fileID) -> File* {
        const auto found = byID_.find(fileID);
        return found == byID_.end() ? nullptr : &found->second;
    };
    for (const auto& symbol : published_->symbols) {
        if (auto* file = count(symbol.fileLocalID.view())) {
            ++file->symbols;
        }
    }
    for (const auto& edge : published_->edges) {
        if (auto* file = count(edge.sourceFileID.view())) {
            ++file->edges;
        }
    }
    for (const auto& error : published_->errors) {
        if (auto* file = count(error.fileLocalID)) {
            file->errors.push_back(&error);
        }
    }
    for (const auto& [id, file] : byID_) {
        byPath_.emplace(file.record->relativePath, &file);
    }
}

const std::vector<const RepositoryParseError*>*
PublishedRecords::errorsOf(std::string_view relativePath, std::string_view contentHash) const {
    const auto found = byPath_.find(relativePath);
    if (found == byPath_.end() || found->second->record->contentHash != contentHash) {
        return nullptr;
    }
    return &found->second->errors;
}

ReusedRecords PublishedRecords::reuse(FileIDSet files) const {
    if (files.empty()) {
        return {};
    }
    std::size_t symbols = 0;
    std::size_t edges = 0;
    for (const auto& id : files) {
        const auto& file = byID_.at(id);
        symbols += file.symbols;
        edges += file.edges;
    }
    return ReusedRecords(published_, std::move(files), symbols, edges);
}

} // namespace qm::index
