#include "repository_index/ReusedRecords.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>

namespace qm::index {
namespace {

// Merges the reused records of `published` into `fresh`, both in id order. Ids are unique in a
// snapshot (each is the digest of a key that names its file, and a file numbers its repeated
// declarations), so the merge gives the order the scan's stable sort of all records would.
template <class Record, class FileOf, class IdOf>
void mergeReused(std::vector<Record>& fresh, std::vector<Record>* owned,
                 const std::vector<Record>& published,
                 const std::unordered_set<std::string_view>& files, std::size_t count,
                 FileOf fileOf, IdOf idOf) {
    if (count == 0) {
        return;
    }
    const auto reusedFile = [&](const Record& record) {
        return files.contains(fileOf(record));
    };
    std::vector<Record> merged;
    if (owned) {
        // In the published list's own storage: the records of files not reused go, the others
        // move up, each once.
        merged = std::move(*owned);
        std::erase_if(merged, [&](const Record& record) { return !reusedFile(record); });
    } else {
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

ReusedRecords::ReusedRecords(std::shared_ptr<const RepositoryIndexSnapshot> published,
                             std::unordered_set<std::string_view> files, std::size_t symbols,
                             std::size_t edges)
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
    const auto& files = published_->files;
    counts_.resize(files.size());
    std::unordered_map<std::string_view, std::size_t> byID;
    byID.reserve(files.size());
    for (std::size_t at = 0; at < files.size(); ++at) {
        byID.emplace(files[at].id, at);
    }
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
    std::stable_sort(errors_.begin(), errors_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
}

std::optional<std::size_t> PublishedRecords::parsedFile(std::string_view relativePath,
                                                        std::string_view contentHash) const {
    if (!published_) {
        return std::nullopt;
    }
    const auto& files = published_->files;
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
