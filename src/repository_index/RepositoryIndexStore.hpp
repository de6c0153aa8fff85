#pragma once

// Everything the index engine keeps on disk, one whole JSON file each, in one folder below the
// data home: the connection list, and per connection the index state, the summary of the last
// successful run and the diagnostics snapshot. Nothing is cached: every call finds the folder
// anew and reads or writes whole files, so two stores on the same folder see each other's
// saves. Every save goes through an owner-only temporary file and a rename.
//
// Not thread-safe: each instance belongs to one thread of control.

#include "platform/files/Files.hpp"
#include "repository_index/RepositoryConnectionModels.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/RepositoryIndexStateModels.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {

// Renames within one folder; throws files::FileError.
void renameFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The file-system services the store goes through. The defaults are the real ones; a test
// replaces one to make a step fail where the real system cannot be made to (tests run as root).
struct RepositoryFileManager {
    // Replaces a file atomically with owner-only permissions.
    std::function<void(const std::filesystem::path&, std::string_view)> write = files::atomicWrite;
    // The same for a file streamed as it is produced: the diagnostics snapshot, tens of
    // megabytes, is never held whole in memory.
    std::function<void(const std::filesystem::path&, const files::ContentWriter&)> writeStreamed =
        files::atomicWriteStreamed;
    // The user's data folder, absent when it cannot be had.
    std::function<std::optional<std::filesystem::path>()> dataHome = files::dataHome;
    // A private folder of this user for when there is no data folder; throws when none is safe.
    std::function<std::filesystem::path()> fallbackFolder = files::privateFallbackFolder;
    std::function<void(const std::filesystem::path&, const std::filesystem::path&)> rename =
        renameFile;
};

class RepositoryIndexStore {
public:
    static constexpr std::string_view connectionsFileName = "connections-v1.json";
    static constexpr std::string_view migrationMarkerName = "legacy-authorization-migrated-v1";
    static constexpr std::string_view legacyGrantPrefix = "authorization-";
    // An unreadable connection list is renamed to this prefix + UUID + ".json" before the list
    // is saved again, so its bytes survive.
    static constexpr std::string_view unreadableListPrefix = "connections-v1.unreadable-";

    explicit RepositoryIndexStore(RepositoryFileManager manager = {});

    // "QuillmereCompanion/RepositoryIndex" below the data home, or below the private fallback
    // folder when there is no data home. Computed at every call; never created here.
    std::filesystem::path base() const;

    // The stored list; when it cannot be read, the one-time migration of the legacy grants.
    // Never fails.
    std::vector<LocalRepositoryConnection> connections() const;
    void saveConnections(const std::vector<LocalRepositoryConnection>& list) const;

    // The legacy grant files in listing order; unreadable ones are skipped. Never fails.
    std::vector<RepositoryAuthorization> authorizations() const;

    // Absent when the file is missing, unreadable or does not decode.
    std::optional<LastSuccessfulIndexSummary>
    summary(const RepositoryAuthorization& authorization) const;
    void saveSummary(const LastSuccessfulIndexSummary& summary,
                     const RepositoryAuthorization& authorization) const;

    std::optional<RepositoryIndexSnapshot>
    diagnostics(const RepositoryAuthorization& authorization) const;
    // Whether the stored diagnostics snapshot is known to be this parser's output: the summary
    // names this parser, and the snapshot was saved after it, as a run saves them (a snapshot
    // older than its summary is one whose save did not happen, so it may be an older parser's).
    // False whenever either file is missing or cannot be read.
    bool diagnosticsMadeByThisParser(const RepositoryAuthorization& authorization) const;
    void saveDiagnostics(const RepositoryIndexSnapshot& snapshot,
                         const RepositoryAuthorization& authorization) const;

    // Absent when there is no state file; throws RepositoryStateError when the stored state
    // cannot be used under `fingerprint`, and files::FileError when no safe folder can be had.
    std::optional<RepositoryIndexState> state(const RepositoryAuthorization& authorization,
                                              std::string_view fingerprint) const;
    void saveState(const RepositoryIndexState& state, const RepositoryAuthorization& authorization,
                   std::string_view fingerprint) const;

    // Removes the connection's state files and their leftover temporary files; the summary and
    // diagnostics stay. Never fails.
    void discardState(const RepositoryAuthorization& authorization) const noexcept;

private:
    void atomicSave(const json::Value& value, std::string_view name) const;
    // As atomicSave, with the JSON written as it is made instead of built as a document first.
    void streamedSave(std::string_view name,
                      const std::function<void(json::StreamWriter&)>& write) const;
    void saveConnectionList(const std::vector<LocalRepositoryConnection>& list) const;
    void setAsideUnreadableList(const std::filesystem::path& folder) const;
    std::vector<LocalRepositoryConnection>
    migrateLegacyGrants(const std::filesystem::path& folder) const;

    RepositoryFileManager manager_;
};

} // namespace qm::index
