// The on-disk store in a temporary data home: file names and permissions, the legacy
// migration, the unreadable list set aside, the state checks and discardState. Failures the
// real file system cannot be made to show as root come from a file manager told to fail.

#include "repository_index/RepositoryIndexStore.hpp"

#include "platform/files/Files.hpp"
#include "support/git/ScopedVariable.hpp"
#include "support/git/TempFolder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <sys/stat.h>
#include <variant>
#include <vector>

namespace qm::index {
namespace {

namespace fs = std::filesystem;
using StateCase = RepositoryStateError::Case;

// Contains letters on purpose: the state checks use its upper-case form to show that fingerprints
// are compared with their case.
constexpr const char* fingerprint = "0f0f";

// The bookmark holds raw control bytes, and its length of 11 counts two of them, a space and eight
// letters. The folder name differs from the id, so the migration test can tell which of the two
// was copied. The id is the part that appears in the names of the grant's files.
RepositoryAuthorization grant(const std::string& id) {
    return {id,       std::string("\x01\x02 bookmark", 11),        id + "-folder", {700000000.25},
            {"docs"}, RepositoryBookmarkMode::nonSandboxedStandard};
}

// Uses fixed times and leaves the members not set here at their defaults, so two calls with the
// same id give equal records and can serve as the expected value after a reload.
LocalRepositoryConnection connection(const std::string& id) {
    LocalRepositoryConnection result{};
    result.id = id;
    result.localDisplayName = id;
    result.securityScopedBookmark = "bytes";
    result.safeLocalDisplayPath = "~/" + id;
    result.indexingStatus = RepositoryIndexStatus::ready;
    result.createdAt = {1.5};
    result.updatedAt = {2.5};
    return result;
}

// The half second in the time shows whether fractions survive being saved, and the last two
// members stay absent.
LastSuccessfulIndexSummary summaryOfRun() {
    return {5,
            4,
            3,
            2,
            "main",
            "abc",
            false,
            {757382400.5},
            "quillmere-native-parser/1.0.0",
            "local",
            std::nullopt,
            std::nullopt};
}

// The file and the pending batch are what the state checks compare after loading. The body
// consists of a zero byte and FF, so it must be encoded to fit into JSON.
RepositoryIndexState indexState() {
    return {"accepted",
            "abc",
            "quillmere-native-parser/1.0.0",
            "1.0",
            {{"src/a.ts", std::string(64, 'a')}},
            {{"b1", "/api/batches", "sum", std::string("\x00\xff", 2), 4}}};
}

// The mask keeps the permission bits together with the set-user, set-group and sticky bits and
// drops the file type, so a comparison with 0600 is exact. On failure the result is 0, which
// matches none of the modes expected here.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        ADD_FAILURE() << "cannot stat " << path;
        return 0;
    }
    return info.st_mode & 07777;
}

// A file manager whose writes of one file name fail, as a full disk would make them.
RepositoryFileManager failingWritesOf(std::string name) {
    // Both ways of writing are replaced, so the failure does not depend on whether the store
    // streams a file or writes it in one go. The name is captured by value because the functions
    // outlive this call. Other file names go to the real atomic writes, and the remaining
    // operations keep their defaults.
    RepositoryFileManager manager;
    manager.write = [name](const fs::path& target, std::string_view bytes) {
        if (target.filename() == name) {
            throw files::FileError("write", target, ENOSPC);
        }
        files::atomicWrite(target, bytes);
    };
    manager.writeStreamed = [name](const fs::path& target, const files::ContentWriter& content) {
        if (target.filename() == name) {
            throw files::FileError("write", target, ENOSPC);
        }
        files::atomicWriteStreamed(target, content);
    };
    return manager;
}

class RepositoryIndexStoreTest : public ::testing::Test {
protected:
    fs::path dataHome() const { return temp_.path() / "data"; }
    // Spelled out here and not taken from the store, so a change of the folder layout makes the
    // tests fail.
    fs::path base() const { return dataHome() / "QuillmereCompanion" / "RepositoryIndex"; }

    // Writes a file past the store, to set up content that the store itself would not produce.
    // Folders on the way are created as needed.
    fs::path put(const std::string& name, std::string_view content) const {
        return temp_.write("data/QuillmereCompanion/RepositoryIndex/" + name, content);
    }

    void putGrant(const std::string& name, const RepositoryAuthorization& value) const {
        put(name, json::dump(value.toJson()));
    }

    std::string contentOf(const std::string& name) const { return files::readFile(base() / name); }

    // The calls that take an error code are used so that a folder that does not exist gives an
    // empty set and no exception. Tests compare the whole set, which also reveals files nobody
    // expected.
    std::set<std::string> entries() const {
        std::set<std::string> names;
        std::error_code error;
        for (fs::directory_iterator entry(base(), error), end; !error && entry != end;
             entry.increment(error)) {
            names.insert(entry->path().filename().string());
        }
        return names;
    }

    std::vector<std::string> entriesStartingWith(std::string_view prefix) const {
        std::vector<std::string> names;
        for (const auto& name : entries()) {
            if (name.starts_with(prefix)) {
                names.push_back(name);
            }
        }
        return names;
    }

    // The order of these members matters: the variable's value comes from dataHome(), which reads
    // temp_, so the folder must be constructed first.
    qm::testing::TempFolder temp_{"qm-index-store"};
    const qm::testing::ScopedVariable dataHomeVariable_{"XDG_DATA_HOME", dataHome().string()};
    RepositoryIndexStore store_;
};

// The diagnostics file is streamed into its temporary file: a snapshot that cannot be written
// part-way through (a path that is not UTF-8) fails the save, keeps the previous file whole and
// leaves no temporary file.
TEST_F(RepositoryIndexStoreTest, DiagnosticsSaveFailingPartWayKeepsThePreviousFile) {
    RepositoryIndexSnapshot snapshot;
    snapshot.git.fingerprint = fingerprint;
    // The first save leaves a small valid file, whose bytes are the yardstick after the failed
    // save.
    store_.saveDiagnostics(snapshot, grant("qm_a"));
    const auto previous = contentOf("diagnostics-qm_a.json");

    // The bad path sits at 25000 of 30000 entries, so many valid entries come before it. The byte
    // FF does not occur in UTF-8, so the writer has to throw when it gets there.
    for (int index = 0; index < 30000; ++index) {
        snapshot.excluded.push_back({"folder/file-" + std::to_string(index), "size_limit"});
    }
    snapshot.excluded[25000].relativePath = "not \xff UTF-8";
    EXPECT_THROW(store_.saveDiagnostics(snapshot, grant("qm_a")), std::invalid_argument);
    EXPECT_EQ(contentOf("diagnostics-qm_a.json"), previous);
    // Comparing the complete set of names also rules out a temporary file under any name.
    EXPECT_EQ(entries(), (std::set<std::string>{"diagnostics-qm_a.json"}));
    ASSERT_TRUE(store_.diagnostics(grant("qm_a")));
    // The surviving file is the one saved before the 30000 entries were added, so its list of
    // excluded files is empty.
    EXPECT_TRUE(store_.diagnostics(grant("qm_a"))->excluded.empty());
}

// Covers the readers and discardState with no folder present. None of them may throw, and none may
// create even the data home.
TEST_F(RepositoryIndexStoreTest, FirstStartReadsNothingAndCreatesNothing) {
    EXPECT_TRUE(store_.connections().empty());
    EXPECT_TRUE(store_.authorizations().empty());
    EXPECT_FALSE(store_.summary(grant("qm_a")));
    EXPECT_FALSE(store_.diagnostics(grant("qm_a")));
    EXPECT_FALSE(store_.state(grant("qm_a"), fingerprint));
    store_.discardState(grant("qm_a"));
    EXPECT_FALSE(fs::exists(dataHome()));
}

// Whatever the umask, every saved file is the owner's alone, the folders it needed are made
// owner-only, the JSON is compact, and no temporary file remains.
TEST_F(RepositoryIndexStoreTest, SavesAreOwnerOnlyCompactAndComplete) {
    // With a mask of 0 the system removes no permission bits, so the modes checked below are those
    // the store asked for. The mask belongs to the whole process and is put back after the saves.
    const auto previousMask = ::umask(0);
    RepositoryIndexSnapshot snapshot;
    snapshot.files.push_back({"qm_f", "a.ts", "TYPESCRIPT", "aa", 1, false, false, false,
                              RepositoryFileStatus::added, "PARSED", 1});
    snapshot.git.fingerprint = fingerprint;
    store_.saveConnections({connection("qm_a"), connection("qm_b")});
    store_.saveSummary(summaryOfRun(), grant("qm_a"));
    store_.saveDiagnostics(snapshot, grant("qm_a"));
    store_.saveState(indexState(), grant("qm_a"), fingerprint);
    ::umask(previousMask);

    EXPECT_EQ(entries(), (std::set<std::string>{"connections-v1.json", "summary-qm_a.json",
                                                "diagnostics-qm_a.json", "state-qm_a.json"}));
    // The data home itself did not exist either, so it is among the folders the store had to
    // create with mode 0700.
    for (const auto& folder : {dataHome(), dataHome() / "QuillmereCompanion", base()}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
    for (const auto& name : entries()) {
        EXPECT_EQ(modeOf(base() / name), 0600u) << name;
        // A line break inside a JSON string is written as an escape, so a raw one could come only
        // from indentation or a final newline.
        EXPECT_EQ(contentOf(name).find('\n'), std::string::npos) << name;
    }
    EXPECT_EQ(store_.connections(),
              (std::vector<LocalRepositoryConnection>{connection("qm_a"), connection("qm_b")}));
    EXPECT_EQ(store_.summary(grant("qm_a")), summaryOfRun());
    const auto diagnostics = store_.diagnostics(grant("qm_a"));
    ASSERT_TRUE(diagnostics);
    EXPECT_EQ(diagnostics->files, snapshot.files);
    EXPECT_EQ(diagnostics->git, snapshot.git);
    // The files are kept by grant id, so the summary of qm_a must not be found for another grant.
    EXPECT_FALSE(store_.summary(grant("qm_other")));
}

TEST_F(RepositoryIndexStoreTest, FailedSaveKeepsThePreviousFile) {
    store_.saveConnections({connection("qm_a")});
    // This store finds its folder through the same environment variable, so store_ afterwards
    // reads exactly what the failed save left behind.
    const RepositoryIndexStore failing(failingWritesOf("connections-v1.json"));
    EXPECT_THROW(failing.saveConnections({connection("qm_b")}), files::FileError);
    EXPECT_EQ(store_.connections(), std::vector<LocalRepositoryConnection>{connection("qm_a")});

    // A real failed rename (the target is a folder that is not empty) leaves no temporary file.
    put("summary-qm_a.json/keep", "x");
    // The file cannot be renamed over a folder that has content, so the failure comes after the
    // temporary file was written. The check below looks for names with a leading dot, the form the
    // store's temporary files have.
    EXPECT_THROW(store_.saveSummary(summaryOfRun(), grant("qm_a")), files::FileError);
    EXPECT_TRUE(entriesStartingWith(".").empty());
}

// Describes the folder before the first call: the marker, a readable grant and a summary for that
// grant. An absent status means that no migration is expected.
struct MigrationCase {
    const char* name;
    bool marker;
    bool validGrant;
    bool summaryOfGrant;
    std::optional<RepositoryIndexStatus> migratedStatus;
};

TEST_F(RepositoryIndexStoreTest, LegacyMigrationMatrix) {
    const std::vector<MigrationCase> table{
        {"valid and invalid grant", false, true, false, RepositoryIndexStatus::ready},
        {"grant with a readable summary", false, true, true, RepositoryIndexStatus::current},
        {"marker present", true, true, false, std::nullopt},
        {"no readable grant", false, false, false, std::nullopt},
    };
    // Each row starts from an empty folder that holds one broken grant, which must not keep a
    // valid grant beside it from being migrated.
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        fs::remove_all(base(), ignored);
        put("authorization-broken.json", "{not json");
        if (row.validGrant) {
            putGrant("authorization-qm_a.json", grant("qm_a"));
        }
        if (row.summaryOfGrant) {
            store_.saveSummary(summaryOfRun(), grant("qm_a"));
        }
        if (row.marker) {
            put("legacy-authorization-migrated-v1", "migrated");
        }
        // The migration stamps updatedAt with the current time, so the test can only enclose it
        // between two readings of the clock. The createdAt member is copied from the grant and
        // compared exactly.
        const auto before = time::LocalDate::now();
        const auto list = store_.connections();
        const auto after = time::LocalDate::now();

        // Nothing is migrated for two reasons: the marker hides the grants, or none of them can be
        // read. In both cases no list is saved, and the marker exists afterwards only if the row
        // had put it there.
        if (!row.migratedStatus) {
            EXPECT_TRUE(list.empty());
            EXPECT_FALSE(fs::exists(base() / "connections-v1.json"));
            EXPECT_EQ(fs::exists(base() / "legacy-authorization-migrated-v1"), row.marker);
            continue;
        }
        ASSERT_EQ(list.size(), 1u);
        const auto& migrated = list[0];
        const auto source = grant("qm_a");
        EXPECT_EQ(migrated.id, source.id);
        EXPECT_EQ(migrated.localDisplayName, source.displayPath);
        EXPECT_EQ(migrated.safeLocalDisplayPath, source.displayPath);
        EXPECT_EQ(migrated.securityScopedBookmark, source.bookmark);
        EXPECT_EQ(migrated.userExclusions, source.userExclusions);
        EXPECT_EQ(migrated.createdAt, source.createdAt);
        EXPECT_GE(migrated.updatedAt, before);
        EXPECT_LE(migrated.updatedAt, after);
        // A readable summary makes the migrated connection current and is attached to it; a grant
        // without one becomes ready.
        EXPECT_EQ(migrated.indexingStatus, *row.migratedStatus);
        EXPECT_EQ(migrated.lastSuccessfulLocalIndex,
                  row.summaryOfGrant ? std::optional(summaryOfRun()) : std::nullopt);
        // A grant has no counterpart for these members, so they must stay unset and not be filled
        // with a guess.
        EXPECT_FALSE(migrated.bookmarkMode);
        EXPECT_FALSE(migrated.organizationId);
        EXPECT_FALSE(migrated.dirty);

        EXPECT_EQ(contentOf("legacy-authorization-migrated-v1"), "migrated");
        // The next call reads the saved list, not the grants.
        fs::remove(base() / "authorization-qm_a.json");
        // The grant is gone by now, so an equal list, with the same updatedAt, must come from the
        // saved file.
        EXPECT_EQ(store_.connections(), list);
    }
}

// The broken grant is valid JSON but an array and not an object. Neither a list nor the marker may
// be written, since an early marker would hide the grant that appears later.
TEST_F(RepositoryIndexStoreTest, MigrationIsTriedAgainUntilAGrantIsFound) {
    put("authorization-broken.json", "[]");
    EXPECT_TRUE(store_.connections().empty());
    EXPECT_EQ(entries(), std::set<std::string>{"authorization-broken.json"});

    putGrant("authorization-qm_a.json", grant("qm_a"));
    // The same store finds the new grant on its next call, so the earlier empty answer was not
    // remembered.
    EXPECT_EQ(store_.connections().size(), 1u);
}

// The marker hides the legacy grants for good: it must not be written when the list that
// replaces them could not be saved.
TEST_F(RepositoryIndexStoreTest, MarkerIsWrittenOnlyAfterTheMigratedListWasSaved) {
    putGrant("authorization-qm_a.json", grant("qm_a"));
    const RepositoryIndexStore failing(failingWritesOf("connections-v1.json"));
    // The caller still gets the migrated connection although it could not be saved, so the failed
    // write does not show up as an empty list.
    EXPECT_EQ(failing.connections().size(), 1u);
    EXPECT_FALSE(fs::exists(base() / "connections-v1.json"));
    EXPECT_FALSE(fs::exists(base() / "legacy-authorization-migrated-v1"));

    // With no marker and no list, the working store runs the migration again, and this time it
    // writes both.
    const auto list = store_.connections();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_TRUE(fs::exists(base() / "legacy-authorization-migrated-v1"));
    EXPECT_EQ(store_.connections(), list);
}

TEST_F(RepositoryIndexStoreTest, FailedMarkerWriteStillKeepsTheSavedList) {
    putGrant("authorization-qm_a.json", grant("qm_a"));
    const RepositoryIndexStore failing(failingWritesOf("legacy-authorization-migrated-v1"));
    // The opposite failure: the list is saved and then the marker cannot be written. The error is
    // not passed on to the caller.
    const auto list = failing.connections();
    ASSERT_EQ(list.size(), 1u);
    EXPECT_FALSE(fs::exists(base() / "legacy-authorization-migrated-v1"));
    // The equal updatedAt shows that the saved list was read. A second migration would have
    // stamped a newer time, even though the marker is absent.
    EXPECT_EQ(store_.connections(), list);
}

// An unreadable list is never overwritten: the next save first moves it aside, bytes intact.
TEST_F(RepositoryIndexStoreTest, UnreadableListIsSetAsideBeforeTheNextSave) {
    // Three ways to be unreadable: broken syntax, an entry without a required member, and valid
    // JSON of the wrong type. One bad entry makes the whole list unreadable.
    const std::vector<std::pair<const char*, std::string>> unreadable{
        {"not JSON", "[{\"id\":"},
        {"a connection without its status", R"([{"id":"qm_x"}])"},
        {"an object instead of a list", "{}"},
    };
    for (const auto& [name, bytes] : unreadable) {
        SCOPED_TRACE(name);
        std::error_code ignored;
        fs::remove_all(base(), ignored);
        put("connections-v1.json", bytes);
        // With the marker in place the migration cannot supply an answer, so the empty result
        // below comes from the unreadable list itself.
        put("legacy-authorization-migrated-v1", "migrated");

        EXPECT_TRUE(store_.connections().empty());
        // Reading must leave the file as it is; setting it aside is left to the next save.
        EXPECT_EQ(contentOf("connections-v1.json"), bytes);

        store_.saveConnections({connection("qm_a")});
        EXPECT_EQ(store_.connections(), std::vector<LocalRepositoryConnection>{connection("qm_a")});
        // The rest of the name varies, so the file is found by its prefix. Its content must be the
        // original bytes.
        const auto aside = entriesStartingWith("connections-v1.unreadable-");
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(contentOf(aside[0]), bytes);

        // A readable list is simply replaced.
        store_.saveConnections({connection("qm_b")});
        // Still one file, because the list from the first save was readable and needed no copy.
        EXPECT_EQ(entriesStartingWith("connections-v1.unreadable-").size(), 1u);
    }
}

// There is no marker here, so an unreadable list does not stop the migration. Its save has to take
// the same path as an ordinary one and keep the old bytes before it writes the new list.
TEST_F(RepositoryIndexStoreTest, MigrationOverAnUnreadableListSetsItAsideFirst) {
    put("connections-v1.json", "garbage");
    putGrant("authorization-qm_a.json", grant("qm_a"));
    ASSERT_EQ(store_.connections().size(), 1u);
    const auto aside = entriesStartingWith("connections-v1.unreadable-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(contentOf(aside[0]), "garbage");
    EXPECT_TRUE(fs::exists(base() / "legacy-authorization-migrated-v1"));
}

TEST_F(RepositoryIndexStoreTest, SaveIsRefusedWhenTheUnreadableListCannotBeSetAside) {
    put("connections-v1.json", "garbage");
    putGrant("authorization-qm_a.json", grant("qm_a"));
    RepositoryFileManager manager;
    // Moving the old list aside is a rename, so making rename fail blocks that step while the
    // files stay readable.
    manager.rename = [](const fs::path& from, const fs::path&) {
        throw files::FileError("rename", from, EIO);
    };
    const RepositoryIndexStore store(manager);
    // The save must give up at this point. Going on would overwrite the only copy of the
    // unreadable bytes.
    EXPECT_THROW(store.saveConnections({connection("qm_a")}), files::FileError);
    // Reading still answers with the grant, although its migration hits the same obstacle. The old
    // list stays in place and the marker stays unwritten, so a later call can try again.
    EXPECT_EQ(store.connections().size(), 1u);
    EXPECT_EQ(contentOf("connections-v1.json"), "garbage");
    EXPECT_FALSE(fs::exists(base() / "legacy-authorization-migrated-v1"));
}

// An envelope the store accepts for the shared fingerprint. Each failing row built from it is
// refused because of the members that row changed.
json::Value envelopeJson() {
    RepositoryIndexStateEnvelope envelope{
        1, "quillmere-native-parser/1.0.0", "1.0", fingerprint, {1.0}, indexState()};
    return envelope.toJson();
}

// Replaces one top-level member; members of the payload are changed directly by the test.
json::Value envelopeWith(const std::string& key, json::Value value) {
    auto envelope = envelopeJson();
    envelope[key] = std::move(value);
    return envelope;
}

// One row of the check table: an absent content means that no state file exists, and the
// fingerprint is the one the caller asks with.
struct StateCheck {
    const char* name;
    std::optional<std::string> content;
    std::string fingerprint;
    // Absent: the stored state is returned; nothing stored gives no state.
    std::optional<StateCase> failure;
};

TEST_F(RepositoryIndexStoreTest, StateChecksRunInOrder) {
    // The versions inside the payload differ from the current ones while those of the envelope
    // match. The state must be accepted, because only the envelope's versions are checked.
    auto payloadVersions = envelopeJson();
    payloadVersions["payload"]["parserVersion"] = "old";
    payloadVersions["payload"]["protocolVersion"] = "0.1";
    // Two members are wrong at once, so the reported case shows which check comes first: the
    // parser version goes before the protocol version.
    auto otherParserAndProtocol = envelopeWith("parserVersion", "other/2.0");
    otherParserAndProtocol["protocolVersion"] = "2.0";
    // In the same way the schema version goes before the fingerprint, so this row expects
    // versionUnsupported and not repositoryMismatch.
    auto otherVersionAndFingerprint = envelopeWith("schemaVersion", 2);
    otherVersionAndFingerprint["repositoryFingerprint"] = "other";

    const auto text = [](const json::Value& value) {
        return json::dump(value);
    };
    // An object without the schemaVersion key counts as the legacy format. If the key is there but
    // null or text, or the top level is not an object, the file is corrupt, and so is a current
    // version whose other members are absent. The protocol version must match as text: both "1.1"
    // and "1" are refused against "1.0".
    const std::vector<StateCheck> table{
        {"no file", std::nullopt, fingerprint, std::nullopt},
        {"empty object", "{}", fingerprint, StateCase::legacyFormat},
        {"object without schemaVersion", R"({"payload":{}})", fingerprint, StateCase::legacyFormat},
        {"array", "[]", fingerprint, StateCase::corrupt},
        {"top-level string", "\"state\"", fingerprint, StateCase::corrupt},
        {"not JSON", "{\"schemaVersion\":", fingerprint, StateCase::corrupt},
        {"empty file", "", fingerprint, StateCase::corrupt},
        {"only schemaVersion", R"({"schemaVersion":1})", fingerprint, StateCase::corrupt},
        {"null schemaVersion", text(envelopeWith("schemaVersion", nullptr)), fingerprint,
         StateCase::corrupt},
        {"schemaVersion as text", text(envelopeWith("schemaVersion", "1")), fingerprint,
         StateCase::corrupt},
        {"schemaVersion 2 and another fingerprint", text(otherVersionAndFingerprint), fingerprint,
         StateCase::versionUnsupported},
        {"another fingerprint", text(envelopeJson()), "ffff", StateCase::repositoryMismatch},
        {"fingerprint differs only in case", text(envelopeJson()), "0F0F",
         StateCase::repositoryMismatch},
        {"another parser and protocol", text(otherParserAndProtocol), fingerprint,
         StateCase::parserIncompatible},
        {"protocol 1.1", text(envelopeWith("protocolVersion", "1.1")), fingerprint,
         StateCase::protocolIncompatible},
        {"protocol 1", text(envelopeWith("protocolVersion", "1")), fingerprint,
         StateCase::protocolIncompatible},
        {"payload versions are not examined", text(payloadVersions), fingerprint, std::nullopt},
        {"valid", text(envelopeJson()), fingerprint, std::nullopt},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        std::error_code ignored;
        // Removes the file of the previous row, so that a row without content really tests an
        // absent file.
        fs::remove(base() / "state-qm_a.json", ignored);
        if (row.content) {
            put("state-qm_a.json", *row.content);
        }
        if (row.failure) {
            // The exception is caught by hand, since EXPECT_THROW would check its type but not
            // which case it carries.
            try {
                store_.state(grant("qm_a"), row.fingerprint);
                ADD_FAILURE() << "the state was accepted";
            } catch (const RepositoryStateError& error) {
                EXPECT_EQ(error.errorCase(), *row.failure);
            }
            continue;
        }
        const auto state = store_.state(grant("qm_a"), row.fingerprint);
        // For rows without a failure, a stored file gives a state and no file gives none.
        EXPECT_EQ(state.has_value(), row.content.has_value());
        if (state) {
            EXPECT_EQ(state->files, indexState().files);
            EXPECT_EQ(state->pendingBatches, indexState().pendingBatches);
        }
    }
}

TEST_F(RepositoryIndexStoreTest, UnreadableStateFileIsCorrupt) {
    // A folder in the file's place exists but cannot be read as a file, even for root. It must be
    // reported as corrupt and not taken for a first start without a state.
    temp_.makeFolder("data/QuillmereCompanion/RepositoryIndex/state-qm_a.json");
    try {
        store_.state(grant("qm_a"), fingerprint);
        ADD_FAILURE() << "a folder was read as a state";
    } catch (const RepositoryStateError& error) {
        EXPECT_EQ(error.errorCase(), StateCase::corrupt);
    }
}

TEST_F(RepositoryIndexStoreTest, SavedStateReadsBackWithTheCurrentVersions) {
    const auto before = time::LocalDate::now();
    store_.saveState(indexState(), grant("qm_a"), fingerprint);
    const auto after = time::LocalDate::now();

    // What is returned is the payload alone, so it can be compared directly with what was saved.
    EXPECT_EQ(store_.state(grant("qm_a"), fingerprint), indexState());
    // The envelope is not returned by state(), so it is decoded from the file to check the
    // versions, the fingerprint and the time that saveState added.
    const auto envelope =
        json::decodeText<RepositoryIndexStateEnvelope>(contentOf("state-qm_a.json"));
    EXPECT_EQ(envelope.schemaVersion, 1);
    EXPECT_EQ(envelope.parserVersion, "quillmere-native-parser/1.0.0");
    EXPECT_EQ(envelope.protocolVersion, "1.0");
    EXPECT_EQ(envelope.repositoryFingerprint, fingerprint);
    EXPECT_GE(envelope.createdAt, before);
    EXPECT_LE(envelope.createdAt, after);
}

TEST_F(RepositoryIndexStoreTest, DiscardStateRemovesExactlyTheStateFiles) {
    // Besides the state file, two other names for the same grant go, and so does whatever begins
    // with ".state-qm_a.json." as temporary files do.
    const std::set<std::string> removedNames{
        "state-qm_a.json", "repository-index-state-qm_a.json", "index-state-qm_a.json",
        ".state-qm_a.json.0D5C0D2E-7A62-4E4B-9C3B-0B5E1C7C2F11.tmp", ".state-qm_a.json.x"};
    // Near misses that must stay: other files of the same grant, the state and temporary file of
    // qm_b, and ".state-qm_a.jsonx", which has no dot after json and so does not fit the temporary
    // pattern.
    const std::set<std::string> kept{
        "summary-qm_a.json", "diagnostics-qm_a.json",
        "state-qm_b.json",   ".state-qm_b.json.0D5C0D2E-7A62-4E4B-9C3B-0B5E1C7C2F11.tmp",
        ".state-qm_a.jsonx", "connections-v1.json"};
    for (const auto& name : removedNames) {
        put(name, "x");
    }
    for (const auto& name : kept) {
        put(name, "x");
    }
    store_.discardState(grant("qm_a"));
    EXPECT_EQ(entries(), kept);
    // The second call finds nothing to remove and must neither throw nor touch the rest.
    store_.discardState(grant("qm_a"));
    EXPECT_EQ(entries(), kept);
}

TEST_F(RepositoryIndexStoreTest, FolderIsFoundAnewAtEveryCall) {
    store_.saveConnections({connection("qm_a")});
    const auto other = temp_.path() / "other-data";
    // Changes the data home under a store that already exists and has been used. A folder
    // remembered from the first save would return qm_a in the next check.
    dataHomeVariable_.set(other.string());
    EXPECT_TRUE(store_.connections().empty());
    store_.saveConnections({connection("qm_b")});
    EXPECT_TRUE(
        fs::exists(other / "QuillmereCompanion" / "RepositoryIndex" / "connections-v1.json"));
    dataHomeVariable_.set(dataHome().string());
    // The first list is unchanged, so the save of qm_b went to the other folder alone.
    EXPECT_EQ(store_.connections(), std::vector<LocalRepositoryConnection>{connection("qm_a")});
}

// Without a data home the store must not fall back to the shared temporary folder.
TEST_F(RepositoryIndexStoreTest, WithoutADataHomeTheStoreUsesAPrivateFolder) {
    // Inside the test's own folder, so the fallback can be checked without touching the real one.
    const auto privateFolder = temp_.path() / "private";
    RepositoryFileManager manager;
    // An empty optional stands for a system that offers no data home and makes the store ask for
    // the fallback folder. The layout below that folder is the same as usual.
    manager.dataHome = [] {
        return std::optional<fs::path>();
    };
    manager.fallbackFolder = [privateFolder] {
        return privateFolder;
    };
    const RepositoryIndexStore store(manager);
    store.saveConnections({connection("qm_a")});
    store.saveState(indexState(), grant("qm_a"), fingerprint);
    const auto folder = privateFolder / "QuillmereCompanion" / "RepositoryIndex";
    EXPECT_TRUE(fs::exists(folder / "connections-v1.json"));
    EXPECT_EQ(store.connections().size(), 1u);
    EXPECT_EQ(store.state(grant("qm_a"), fingerprint), indexState());

    // Keeps the default fallback and asks just for the path, so nothing is saved in the real
    // folder.
    RepositoryFileManager realFallback;
    realFallback.dataHome = [] {
        return std::optional<fs::path>();
    };
    const auto fallbackBase = RepositoryIndexStore(realFallback).base();
    EXPECT_EQ(fallbackBase,
              files::privateFallbackFolder() / "QuillmereCompanion" / "RepositoryIndex");
    // Going up twice removes RepositoryIndex and QuillmereCompanion and leaves the fallback folder
    // itself, which must not be the shared temporary folder.
    EXPECT_NE(fallbackBase.parent_path().parent_path(), fs::temp_directory_path());
}

TEST_F(RepositoryIndexStoreTest, WithNoSafeFolderReadersAnswerEmptyAndSavesFail) {
    RepositoryFileManager manager;
    manager.dataHome = [] {
        return std::optional<fs::path>();
    };
    // Stands for a fallback that refuses to be used, so the store has no folder at all.
    manager.fallbackFolder = []() -> fs::path {
        throw files::FileError("use private folder", "/tmp/planted", EACCES);
    };
    const RepositoryIndexStore store(manager);
    // Connections, summary and diagnostics read as empty, and discardState returns quietly, so a
    // caller can still start up.
    EXPECT_TRUE(store.connections().empty());
    EXPECT_FALSE(store.summary(grant("qm_a")));
    EXPECT_FALSE(store.diagnostics(grant("qm_a")));
    store.discardState(grant("qm_a"));
    // Unlike the other readers, state() passes the error on. An empty answer would look like a
    // repository that has not been indexed yet.
    EXPECT_THROW(store.state(grant("qm_a"), fingerprint), files::FileError);
    EXPECT_THROW(store.saveConnections({connection("qm_a")}), files::FileError);
    EXPECT_THROW(store.saveSummary(summaryOfRun(), grant("qm_a")), files::FileError);
}

TEST_F(RepositoryIndexStoreTest, UnreadableSummaryAndDiagnosticsReadAsAbsent) {
    // The contents range from no JSON at all through the wrong top-level type to objects with
    // absent or mistyped members. Each one reads as absent and does not throw.
    for (const std::string content : {"", "{", "[]", "{}", R"({"files":1.5})"}) {
        SCOPED_TRACE(content);
        put("summary-qm_a.json", content);
        put("diagnostics-qm_a.json", content);
        EXPECT_FALSE(store_.summary(grant("qm_a")));
        EXPECT_FALSE(store_.diagnostics(grant("qm_a")));
    }
}

// A stored snapshot is this parser's only when its summary names this parser and the snapshot
// was saved after it, as a run saves them; one older than its summary is from a save that did
// not happen, and may be an older parser's.
TEST_F(RepositoryIndexStoreTest, DiagnosticsAreThisParsersOnlyWhenSavedAfterTheirSummary) {
    auto otherParser = summaryOfRun();
    otherParser.parserVersion = "quillmere-native-parser/0.9.0";
    const struct {
        const char* name;
        std::optional<LastSuccessfulIndexSummary> summary;
        bool diagnostics;
        bool diagnosticsOlder;
        bool expected;
    } cases[] = {
        {"nothing stored", std::nullopt, false, false, false},
        {"snapshot without a summary", std::nullopt, true, false, false},
        {"summary without a snapshot", summaryOfRun(), false, false, false},
        {"snapshot saved after the summary", summaryOfRun(), true, false, true},
        {"snapshot older than the summary", summaryOfRun(), true, true, false},
        {"summary of another parser", otherParser, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(base());
        if (c.summary) {
            store_.saveSummary(*c.summary, grant("qm_a"));
        }
        if (c.diagnostics) {
            store_.saveDiagnostics(RepositoryIndexSnapshot{}, grant("qm_a"));
        }
        if (c.diagnosticsOlder) {
            const auto summaryTime = fs::last_write_time(base() / "summary-qm_a.json");
            fs::last_write_time(base() / "diagnostics-qm_a.json",
                                summaryTime - std::chrono::seconds(1));
        }
        EXPECT_EQ(store_.diagnosticsMadeByThisParser(grant("qm_a")), c.expected);
    }
}

TEST_F(RepositoryIndexStoreTest, LegacyGrantsAreTheReadableAuthorizationEntries) {
    // The prefix decides, not the ending: qm_d counts without .json, while qm_c does not because
    // its name starts with an x. The entry with just an id and the folder match the prefix but
    // cannot be read as grants, so they are passed over.
    putGrant("authorization-qm_a.json", grant("qm_a"));
    putGrant("authorization-qm_d", grant("qm_d"));
    putGrant("xauthorization-qm_c.json", grant("qm_c"));
    put("authorization-broken.json", R"({"id":"qm_e"})");
    temp_.makeFolder("data/QuillmereCompanion/RepositoryIndex/authorization-folder");

    // Collected into a set because the order of a directory listing is not fixed.
    std::set<std::string> ids;
    for (const auto& found : store_.authorizations()) {
        ids.insert(found.id);
        // Checks that the raw bytes of the bookmark came through the JSON unchanged.
        EXPECT_EQ(found.bookmark, grant(found.id).bookmark);
    }
    EXPECT_EQ(ids, (std::set<std::string>{"qm_a", "qm_d"}));
}

} // namespace
} // namespace qm::index
