/*
 * Stores repository connections, index summaries, diagnostics snapshots and index states as JSON
 * files in one folder. Small records are dumped whole by atomicSave, large ones go through
 * streamedSave, and both leave the replacing of the file to the file manager. Most reads treat a
 * file they cannot use as absent, whereas state() throws a RepositoryStateError that names the
 * reason. When there is no usable connection list and no marker, connections() builds one from
 * older grant files. File times matter too: diagnostics count as current only if they are not
 * older than the summary.
 */
#include "repository_index/RepositoryIndexStore.hpp"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <iostream>
#include <sys/stat.h>
#include <system_error>

namespace qm::index {
namespace {

namespace fs = std::filesystem;

// Only the existence of the marker file is tested, so this text can be anything.
constexpr std::string_view markerContent = "migrated";

// Reading, saving and discarding a state all use this name, and discardState also derives the
// prefix of leftover temporary files from it.
std::string stateFileName(const std::string& id) {
    return "state-" + id + ".json";
}

std::string summaryFileName(const std::string& id) {
    return "summary-" + id + ".json";
}

std::string diagnosticsFileName(const std::string& id) {
    return "diagnostics-" + id + ".json";
}

void log(const std::string& line) {
    std::cout << "[RepositoryIndexStore] " << line << std::endl;
}

// Whether anything, a dangling link included, sits at the path.
bool entryExists(const fs::path& path) {
    struct stat info {};
    // lstat does not follow links, which is why a dangling one counts. An error other than ENOENT,
    // such as a denied folder, also counts as an entry, so a list that cannot be examined is not
    // mistaken for a missing one.
    return ::lstat(path.c_str(), &info) == 0 || errno != ENOENT;
}

// An empty result can mean missing, unreadable or undecodable, and callers cannot tell which. Use
// it only where all three may be handled alike.
template <class T>
std::optional<T> readRecordIfPossible(const fs::path& path) {
    try {
        if (const auto text = files::readFileIfExists(path)) {
            return json::decodeText<T>(*text);
        }
    } catch (const std::exception&) {
        // Unreadable and undecodable files read as absent.
    }
    return std::nullopt;
}

} // namespace

// On POSIX an existing target is replaced in one step, and both paths must be on the same file
// system. errno is read right after the failed call, before anything can overwrite it.
void renameFile(const fs::path& from, const fs::path& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
        throw files::FileError("rename", from, errno);
    }
}

RepositoryIndexStore::RepositoryIndexStore(RepositoryFileManager manager)
    : manager_(std::move(manager)) {}

// Worked out anew on each call. It can throw when no folder can be determined, so the readers that
// must not fail call it inside their try blocks.
fs::path RepositoryIndexStore::base() const {
    // A shared temporary folder would let another user plant or block these files, so without
    // a data home the store lives in a folder only this user can reach.
    if (const auto home = manager_.dataHome()) {
        return *home / "QuillmereCompanion" / "RepositoryIndex";
    }
    return manager_.fallbackFolder() / "QuillmereCompanion" / "RepositoryIndex";
}

// Holds the document and its full text in memory at once, which suits the connection list and the
// summaries.
void RepositoryIndexStore::atomicSave(const json::Value& value, std::string_view name) const {
    const auto folder = base();
    files::createFolders(folder);
    const auto bytes = json::dump(value);
    // The writer makes the temporary file 0600 from its creation, syncs it before the rename
    // and removes it on any failure, so no wider or partial file is ever visible.
    manager_.write(folder / name, bytes);
}

// The callback's output goes to the temporary file in chunks, so a large snapshot or state is
// never held as one text. An exception from the callback or from writeAll passes through
// writeStreamed.
void RepositoryIndexStore::streamedSave(
    std::string_view name, const std::function<void(json::StreamWriter&)>& write) const {
    const auto folder = base();
    files::createFolders(folder);
    manager_.writeStreamed(folder / name, [&](int fd, const fs::path& temporary) {
        json::StreamWriter out(
            [&](std::string_view bytes) { files::writeAll(fd, bytes, temporary); });
        write(out);
        // The last buffered bytes must be in the file before the callback returns, and an error in
        // writing them can still stop the save here.
        out.flush();
    });
}

// Tries the saved list first, then the marker, then the migration. A readable but empty list is an
// answer in itself and does not start a migration.
std::vector<LocalRepositoryConnection> RepositoryIndexStore::connections() const {
    fs::path folder;
    try {
        folder = base();
    } catch (const std::exception&) {
        return {};
    }
    if (auto list = readRecordIfPossible<std::vector<LocalRepositoryConnection>>(
            folder / connectionsFileName)) {
        return std::move(*list);
    }
    std::error_code error;
    // The form with an error code does not throw; if the check fails it gives false and the
    // migration goes ahead.
    if (fs::exists(folder / migrationMarkerName, error)) {
        return {};
    }
    return migrateLegacyGrants(folder);
}

// Makes one connection from each readable grant. The list is returned even if it could not be
// saved, so the user sees the repositories in any case.
std::vector<LocalRepositoryConnection>
RepositoryIndexStore::migrateLegacyGrants(const fs::path& folder) const {
    std::vector<LocalRepositoryConnection> list;
    const auto now = time::LocalDate::now();
    for (const auto& grant : authorizations()) {
        auto lastIndex = summary(grant);
        // Decided before lastIndex is moved into the connection below: a grant with a readable
        // summary is current, one without is ready.
        const auto status =
            lastIndex ? RepositoryIndexStatus::current : RepositoryIndexStatus::ready;
        // Without a bookmark mode the grant must be made again before it is used.
        LocalRepositoryConnection connection{};
        connection.id = grant.id;
        connection.localDisplayName = grant.displayPath;
        connection.securityScopedBookmark = grant.bookmark;
        connection.safeLocalDisplayPath = grant.displayPath;
        connection.lastSuccessfulLocalIndex = std::move(lastIndex);
        connection.indexingStatus = status;
        connection.userExclusions = grant.userExclusions;
        connection.createdAt = grant.createdAt;
        connection.updatedAt = now;
        list.push_back(std::move(connection));
    }
    // With no grants neither the list nor the marker is written, so grants found later can still
    // be migrated.
    if (list.empty()) {
        return list;
    }
    // The marker hides the legacy grants for good, so it is written only once the list that
    // replaces them is safely on disk.
    try {
        saveConnectionList(list);
    } catch (const std::exception&) {
        log("event=migrationNotSaved connections=" + std::to_string(list.size()));
        // No marker has been written, so the next call to connections() migrates again.
        return list;
    }
    try {
        manager_.write(folder / migrationMarkerName, markerContent);
    } catch (const std::exception&) {
        // The list is already saved, and connections() reads it before it looks for the marker, so
        // the result still stands.
        log("event=migrationMarkerNotSaved");
    }
    return list;
}

void RepositoryIndexStore::saveConnections(
    const std::vector<LocalRepositoryConnection>& list) const {
    saveConnectionList(list);
}

void RepositoryIndexStore::saveConnectionList(
    const std::vector<LocalRepositoryConnection>& list) const {
    // Has to come first, because the save replaces the file under the same name. If setting it
    // aside throws, nothing is saved and the old file remains.
    setAsideUnreadableList(base());
    atomicSave(json::encode(list), connectionsFileName);
}

// Moves a list that cannot be read or decoded to a new name and leaves a good one where it is.
void RepositoryIndexStore::setAsideUnreadableList(const fs::path& folder) const {
    const auto target = folder / connectionsFileName;
    if (!entryExists(target)) {
        return;
    }
    try {
        // The decoded value is dropped; decoding serves only as the test. A failed read, as with a
        // dangling link, counts as unreadable too.
        json::decodeText<std::vector<LocalRepositoryConnection>>(files::readFile(target));
        return;
    } catch (const std::exception&) {
        // Falls through: the list is unreadable and must survive the save.
    }
    // The random part keeps a later unreadable list from replacing one set aside earlier.
    const auto aside = std::string(unreadableListPrefix) + files::randomUUID() + ".json";
    manager_.rename(target, folder / aside);
    log("event=unreadableListSetAside file=" + aside);
}

// Grant files that cannot be decoded are skipped one by one. The directory gives its entries in no
// fixed order, so the grants have none either.
std::vector<RepositoryAuthorization> RepositoryIndexStore::authorizations() const {
    std::vector<RepositoryAuthorization> grants;
    try {
        const auto folder = base();
        std::error_code error;
        // Errors are reported through the code instead of being thrown. One in the middle of the
        // listing ends the loop and keeps the grants found so far.
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            const auto name = entry->path().filename().string();
            if (!name.starts_with(legacyGrantPrefix)) {
                continue;
            }
            if (auto grant = readRecordIfPossible<RepositoryAuthorization>(entry->path())) {
                grants.push_back(std::move(*grant));
            }
        }
    } catch (const std::exception&) {
        // A folder that cannot be found or listed holds no grants.
    }
    return grants;
}

// The try block is here for base(); a bad summary file already reads as absent.
std::optional<LastSuccessfulIndexSummary>
RepositoryIndexStore::summary(const RepositoryAuthorization& authorization) const {
    try {
        return readRecordIfPossible<LastSuccessfulIndexSummary>(base() /
                                                                summaryFileName(authorization.id));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Gives the summary file a new time, so diagnostics saved earlier no longer pass
// diagnosticsMadeByThisParser.
void RepositoryIndexStore::saveSummary(const LastSuccessfulIndexSummary& summary,
                                       const RepositoryAuthorization& authorization) const {
    atomicSave(summary.toJson(), summaryFileName(authorization.id));
}

std::optional<RepositoryIndexSnapshot>
RepositoryIndexStore::diagnostics(const RepositoryAuthorization& authorization) const {
    try {
        if (const auto text =
                files::readFileIfExists(base() / diagnosticsFileName(authorization.id))) {
            return RepositoryIndexSnapshot::fromJsonText(*text);
        }
    } catch (const std::exception&) {
        // Unreadable and undecodable files read as absent.
    }
    return std::nullopt;
}

// True only if the summary names the current parser version and the diagnostics file is at least
// as new as the summary. Diagnostics therefore have to be saved after the summary: a summary from
// 10:00 with diagnostics from 10:01 passes, but a summary saved again at 10:02 does not.
bool RepositoryIndexStore::diagnosticsMadeByThisParser(
    const RepositoryAuthorization& authorization) const {
    const auto stored = summary(authorization);
    if (!stored || stored->parserVersion != stateParserVersion) {
        return false;
    }
    try {
        const auto folder = base();
        std::error_code error;
        const auto snapshotTime =
            fs::last_write_time(folder / diagnosticsFileName(authorization.id), error);
        // A missing diagnostics file ends here as well, since its time cannot be read.
        if (error) {
            return false;
        }
        const auto summaryTime =
            fs::last_write_time(folder / summaryFileName(authorization.id), error);
        // Equal times pass, because two saves in quick succession can get the same file time.
        return !error && snapshotTime >= summaryTime;
    } catch (const std::exception&) {
        return false; // no folder
    }
}

void RepositoryIndexStore::saveDiagnostics(const RepositoryIndexSnapshot& snapshot,
                                           const RepositoryAuthorization& authorization) const {
    streamedSave(diagnosticsFileName(authorization.id),
                 [&](json::StreamWriter& out) { snapshot.writeJson(out); });
}

// Returns nothing only when there is no state file; a file that exists but cannot be used throws.
// base() stands outside the try blocks, so its exceptions arrive as they are, not as a
// RepositoryStateError.
std::optional<RepositoryIndexState>
RepositoryIndexStore::state(const RepositoryAuthorization& authorization,
                            std::string_view fingerprint) const {
    using Case = RepositoryStateError::Case;
    const auto path = base() / stateFileName(authorization.id);
    std::optional<std::string> text;
    try {
        text = files::readFileIfExists(path);
    } catch (const std::exception&) {
        throw RepositoryStateError(Case::corrupt);
    }
    if (!text) {
        return std::nullopt;
    }
    json::Value document;
    try {
        document = json::parse(*text);
    } catch (const std::exception&) {
        throw RepositoryStateError(Case::corrupt);
    }
    // Text such as [] or 5 is valid JSON but no state, and is sorted out here so that the next
    // test sees only objects.
    if (!document.is_object()) {
        throw RepositoryStateError(Case::corrupt);
    }
    // Tested before decoding, which requires this member and would report its absence as corrupt.
    if (!document.contains("schemaVersion")) {
        throw RepositoryStateError(Case::legacyFormat);
    }
    RepositoryIndexStateEnvelope envelope;
    try {
        envelope = json::decode<RepositoryIndexStateEnvelope>(document);
    } catch (const std::exception&) {
        throw RepositoryStateError(Case::corrupt);
    }
    // The first mismatch decides the reason. A state from another repository and another parser
    // version is reported as repositoryMismatch.
    if (envelope.schemaVersion != stateSchemaVersion) {
        throw RepositoryStateError(Case::versionUnsupported);
    }
    if (envelope.repositoryFingerprint != fingerprint) {
        throw RepositoryStateError(Case::repositoryMismatch);
    }
    if (envelope.parserVersion != stateParserVersion) {
        throw RepositoryStateError(Case::parserIncompatible);
    }
    if (envelope.protocolVersion != stateProtocolVersion) {
        throw RepositoryStateError(Case::protocolIncompatible);
    }
    return std::move(envelope.payload);
}

// The envelope gets an empty payload, and the state is handed to writeJson separately, which
// avoids copying its manifest. The versions come from the same constants state() compares with, so
// a saved state is accepted until one of them changes.
void RepositoryIndexStore::saveState(const RepositoryIndexState& state,
                                     const RepositoryAuthorization& authorization,
                                     std::string_view fingerprint) const {
    const RepositoryIndexStateEnvelope envelope{stateSchemaVersion,
                                                std::string(stateParserVersion),
                                                std::string(stateProtocolVersion),
                                                std::string(fingerprint),
                                                time::LocalDate::now(),
                                                {}};
    streamedSave(stateFileName(authorization.id),
                 [&](json::StreamWriter& out) { envelope.writeJson(out, state); });
}

// Removes what it can and reports nothing, so a caller cannot learn from it whether the state is
// gone.
void RepositoryIndexStore::discardState(
    const RepositoryAuthorization& authorization) const noexcept {
    try {
        const auto folder = base();
        const auto& id = authorization.id;
        // For the id 7 these are state-7.json, repository-index-state-7.json and
        // index-state-7.json. A name that does not exist is no error for remove.
        for (const auto& name : {stateFileName(id), "repository-index-state-" + id + ".json",
                                 "index-state-" + id + ".json"}) {
            std::error_code ignored;
            fs::remove(folder / name, ignored);
        }
        // The dot after the name keeps ids apart: for the id 7 the prefix is ".state-7.json.",
        // which does not match the leftovers of id 77.
        const auto leftoverPrefix = "." + stateFileName(id) + ".";
        std::error_code error;
        // Collected first and removed afterwards, since it is unspecified whether a running
        // directory iterator notices entries removed under it.
        std::vector<fs::path> leftovers;
        for (fs::directory_iterator entry(folder, error), end; !error && entry != end;
             entry.increment(error)) {
            if (entry->path().filename().string().starts_with(leftoverPrefix)) {
                leftovers.push_back(entry->path());
            }
        }
        for (const auto& leftover : leftovers) {
            std::error_code ignored;
            fs::remove(leftover, ignored);
        }
    } catch (const std::exception&) {
        // Whatever could not be removed is met again by the next state read.
    }
}

} // namespace qm::index
