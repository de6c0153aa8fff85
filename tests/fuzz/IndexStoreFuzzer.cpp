// The index store's readers over any bytes in its files: the first byte chooses the file, the
// rest is its content. No reader fails other than as documented; what a reader returns, saved
// by the store, reads back equal; an unreadable connection list is set aside unchanged before a
// save replaces it; and a legacy grant migrates once.

#include "fuzz/FuzzCheck.hpp"
#include "fuzz/ScratchFolder.hpp"
#include "platform/files/Files.hpp"
#include "repository_index/RepositoryIndexStore.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;
using namespace qm::index;
namespace fs = std::filesystem;

// Made on the first call and kept until the process ends, because the store below asks for this
// path again through its callback.
const fs::path& dataHome() {
    static const fuzz::ScratchFolder scratch("index-store");
    return scratch.path();
}

// One store serves the whole run. Its file manager's dataHome is replaced, so the store's base
// folder comes from the scratch folder.
const RepositoryIndexStore& store() {
    static const RepositoryIndexStore instance([] {
        RepositoryFileManager manager;
        manager.dataHome = [] {
            return std::optional<fs::path>(dataHome());
        };
        return manager;
    }());
    return instance;
}

// Each call builds an equal value with the same id. The helpers below put that id into file names
// by hand, so a changing id would leave the store looking for another file.
RepositoryAuthorization grant() {
    RepositoryAuthorization authorization;
    authorization.id = "C0A8E1C2-0000-4000-8000-000000000001";
    authorization.displayPath = "~/src/core";
    return authorization;
}

// Parentheses matter here: they give 64 copies of 'f', while braces would give a string of two
// characters.
const std::string fingerprint(64, 'f');

// The expected reading, worked out without the store. No value means the bytes do not decode,
// which is different from "[]", a readable list that is empty.
std::optional<std::vector<LocalRepositoryConnection>> asList(std::string_view bytes) {
    try {
        return json::decodeText<std::vector<LocalRepositoryConnection>>(bytes);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

void connectionList(const fs::path& folder, std::string_view bytes) {
    files::atomicWrite(folder / RepositoryIndexStore::connectionsFileName, bytes);
    const auto expected = asList(bytes);
    const auto list = store().connections();
    // Broken bytes and "[]" both have to read as an empty list here; the count of files set aside
    // tells them apart below.
    fuzz::require(list == expected.value_or(std::vector<LocalRepositoryConnection>{}),
                  "the connection list read is not the file's list (or empty)");
    // Saved even when the list came out empty from broken bytes, since that is the save that would
    // otherwise destroy them.
    store().saveConnections(list);
    fuzz::require(store().connections() == list, "a saved connection list reads back changed");
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(
                RepositoryIndexStore::unreadableListPrefix)) {
            ++aside;
            fuzz::require(files::readFile(entry.path()) == bytes,
                          "the list set aside differs from the unreadable one");
        }
    }
    // For "[]" expected holds an empty list and still counts as true, so no file may be aside; for
    // "{" it holds nothing, so exactly one must be.
    fuzz::require(aside == (expected ? 0U : 1U), expected
                                                     ? "a readable list was set aside"
                                                     : "an unreadable list was replaced unkept");
}

// Bytes that give no summary end the check quietly. The file name must therefore match the one the
// store builds, or the check would pass without testing anything.
void summaryFile(const fs::path& folder, std::string_view bytes) {
    files::atomicWrite(folder / ("summary-" + grant().id + ".json"), bytes);
    if (const auto summary = store().summary(grant())) {
        store().saveSummary(*summary, grant());
        // Both sides are optionals, so a summary that is missing after its save fails here too.
        fuzz::require(store().summary(grant()) == summary, "a saved summary reads back changed");
    }
}

void diagnosticsFile(const fs::path& folder, std::string_view bytes) {
    files::atomicWrite(folder / ("diagnostics-" + grant().id + ".json"), bytes);
    if (const auto snapshot = store().diagnostics(grant())) {
        store().saveDiagnostics(*snapshot, grant());
        const auto again = store().diagnostics(grant());
        // Compares the JSON text of the two snapshots, after checking that the second one is there
        // to be read.
        fuzz::require(again && json::dump(again->toJson()) == json::dump(snapshot->toJson()),
                      "a saved diagnostics snapshot reads back changed");
    }
}

void stateFile(const fs::path& folder, std::string_view bytes) {
    files::atomicWrite(folder / ("state-" + grant().id + ".json"), bytes);
    std::optional<RepositoryIndexState> state;
    // Only this error is an accepted refusal; an exception of another type leaves the target and
    // ends the run as a crash.
    try {
        state = store().state(grant(), fingerprint);
    } catch (const RepositoryStateError&) {
        return;
    }
    // The file was written just above, so an empty result cannot mean that there is no state.
    fuzz::require(state.has_value(), "a state file that is there read as missing");
    store().saveState(*state, grant(), fingerprint);
    fuzz::require(store().state(grant(), fingerprint) == state, "a saved state reads back changed");
}

// Bytes that are no grant may give an empty list. The second read must equal the first, so a
// repeated migration that added or altered an entry would show.
void legacyGrant(const fs::path& folder, std::string_view bytes) {
    files::atomicWrite(folder / (std::string(RepositoryIndexStore::legacyGrantPrefix) + "1.json"),
                       bytes);
    const auto migrated = store().connections();
    fuzz::require(migrated.size() <= 1, "one legacy grant became several connections");
    fuzz::require(store().connections() == migrated, "a legacy grant migrated twice");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const auto folder = store().base();
    std::error_code ignored;
    // Removes the folder itself, which is why it is created again. A list set aside by an earlier
    // input would otherwise spoil the count in connectionList.
    fs::remove_all(folder, ignored);
    files::createFolders(folder);
    const auto bytes = fuzz::textOf(data + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
        connectionList(folder, bytes);
        break;
    case 1:
        summaryFile(folder, bytes);
        break;
    case 2:
        diagnosticsFile(folder, bytes);
        break;
    case 3:
        stateFile(folder, bytes);
        break;
    default:
        legacyGrant(folder, bytes);
        break;
    }
    return 0;
}
