// Index runs through the worker on real checkouts, with a real store in a private folder.

#include "platform/json/Json.hpp"
#include "repository_index/GitMetadata.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositoryIndexWorker.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "support/git/GitFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <clocale>
#include <cstdlib>
#include <set>
#include <sstream>

namespace qm::index {
namespace {

using ::testing::HasSubstr;

RepositoryIndexStore storeIn(const std::filesystem::path& folder) {
    RepositoryFileManager manager;
    manager.dataHome = [folder]() -> std::optional<std::filesystem::path> {
        return folder;
    };
    return RepositoryIndexStore(manager);
}

std::vector<std::string> stagesOf(const std::vector<RepositoryIndexProgress>& reports) {
    std::vector<std::string> stages;
    for (const auto& report : reports) {
        if (stages.empty() || stages.back() != report.stage) {
            stages.push_back(report.stage);
        }
    }
    return stages;
}

std::map<std::string, std::string> statusesOf(const RepositoryIndexSnapshot& snapshot) {
    std::map<std::string, std::string> statuses;
    for (const auto& file : snapshot.files) {
        statuses[file.relativePath] = std::string(json::rawValue(file.status));
    }
    return statuses;
}

// Counts start and stop calls; refuses to start when told to.
class RecordingAccess : public bookmarks::FolderAccess {
public:
    explicit RecordingAccess(bool grant)
        : grant_(grant) {}
    bool startAccessing(const std::string&) override {
        ++starts;
        return grant_;
    }
    void stopAccessing(const std::string&) override { ++stops; }
    std::atomic<int> starts{0};
    std::atomic<int> stops{0};

private:
    bool grant_;
};

class IndexWorker : public ::testing::Test {
protected:
    IndexWorker() {
        repo_.write("src/a.ts", "export function a() {}\nimport b from './b'\n");
        repo_.write("src/b.ts", "export const b = 1\n");
        repo_.write("src/old.ts", "const old = 1\n");
        repo_.write("README.md", "# Readme\n");
        repo_.commitAll("first");
        authorization_ = RepositoryIndexer::authorize(repo_.root(), {});
    }

    RepositoryIndexWorker::Options options() const {
        RepositoryIndexWorker::Options options;
        options.access = access_;
        return options;
    }

    RepositoryScanResult
    run(bool forceFull, const std::function<void(const RepositoryIndexProgress&)>& onReport = {},
        std::stop_source stop = {}, std::shared_ptr<const RepositoryIndexSnapshot> published = {}) {
        RepositoryIndexWorker worker(RepositoryIndexer(), storeIn(data_.path()), options());
        reports_.clear();
        return worker
            .scan(
                authorization_, forceFull,
                [&](const RepositoryIndexProgress& report) {
                    reports_.push_back(report);
                    if (onReport) {
                        onReport(report);
                    }
                },
                stop.get_token(), {}, std::move(published))
            .get();
    }

    std::filesystem::path stateFile() const {
        return data_.path() / "QuillmereCompanion/RepositoryIndex" /
               ("state-" + authorization_.id + ".json");
    }
    std::filesystem::path summaryFile() const {
        return data_.path() / "QuillmereCompanion/RepositoryIndex" /
               ("summary-" + authorization_.id + ".json");
    }

    testing::GitFixture repo_;
    testing::TempFolder data_;
    RepositoryAuthorization authorization_;
    std::shared_ptr<RecordingAccess> access_ = std::make_shared<RecordingAccess>(true);
    std::vector<RepositoryIndexProgress> reports_;
};

TEST_F(IndexWorker, FirstRunReportsEveryStageAndSavesStateAndSummary) {
    const auto result = run(false);
    EXPECT_EQ(
        stagesOf(reports_),
        (std::vector<std::string>{
            "RESOLVING_BOOKMARK", "STARTING_ACCESS", "READING_GIT_STATE", "LOADING_LOCAL_STATE",
            "DECODING_STATE_ENVELOPE", "VALIDATING_STATE", "READING_GIT_STATE", "ENUMERATING",
            "PREPARING_INCREMENTAL_PLAN", "HASHING", "PARSING", "HASHING", "PARSING", "HASHING",
            "PARSING", "HASHING", "PARSING", "BUILDING_GRAPH", "COMPLETE"}));
    const auto validating = std::find_if(reports_.begin(), reports_.end(), [](const auto& r) {
        return r.stage == "VALIDATING_STATE";
    });
    EXPECT_EQ(validating->completed, 0);
    EXPECT_EQ(reports_.back(), (RepositoryIndexProgress{"COMPLETE", 4, 4, std::nullopt}));
    for (const auto& [path, status] : statusesOf(result.snapshot)) {
        EXPECT_EQ(status, "ADDED") << path;
    }
    EXPECT_FALSE(result.replacementBookmark.has_value());

    const auto store = storeIn(data_.path());
    const auto state = store.state(
        authorization_, RepositoryIndexWorker::stateFingerprint(result.snapshot.git, repo_.root()));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->files.size(), 4u);
    EXPECT_EQ(state->files.at("src/b.ts"), RepositorySecurity::hash("export const b = 1\n"));
    EXPECT_EQ(state->lastIndexedCommit, result.snapshot.git.headCommit);
    const auto summary = store.summary(authorization_);
    ASSERT_TRUE(summary.has_value());
    EXPECT_EQ(summary->files, 4);
    EXPECT_EQ(summary->symbols, static_cast<std::int64_t>(result.snapshot.symbols.size()));
    EXPECT_EQ(summary->edges, 1);
    EXPECT_EQ(summary->exclusions, 0);
    EXPECT_EQ(summary->headCommit, result.snapshot.git.headCommit);
    EXPECT_EQ(summary->localRevision, result.snapshot.git.headCommit);
    EXPECT_EQ(summary->parserVersion, "quillmere-native-parser/1.0.0");
    EXPECT_FALSE(summary->backendRevision.has_value());
}

TEST_F(IndexWorker, FullRunSkipsTheStoredStateEvenWhenItIsUnusable) {
    run(false);
    files::atomicWrite(stateFile(), "{}");
    EXPECT_THROW(run(false), RepositoryStateError);
    const auto result = run(true);
    const auto stages = stagesOf(reports_);
    for (const auto* skipped :
         {"LOADING_LOCAL_STATE", "DECODING_STATE_ENVELOPE", "VALIDATING_STATE"}) {
        EXPECT_EQ(std::count(stages.begin(), stages.end(), skipped), 0) << skipped;
    }
    EXPECT_EQ(statusesOf(result.snapshot).at("src/a.ts"), "ADDED");
}

// Six Git processes, `git status` among them: read once per run, full or not.
TEST_F(IndexWorker, TheGitIdentityIsReadOncePerRun) {
    for (const bool forceFull : {true, false}) {
        ::testing::internal::CaptureStdout();
        const auto result = run(forceFull);
        const auto log = ::testing::internal::GetCapturedStdout();
        std::size_t reads = 0;
        for (auto at = log.find("[RepositoryMetadata]"); at != std::string::npos;
             at = log.find("[RepositoryMetadata]", at + 1)) {
            ++reads;
        }
        EXPECT_EQ(reads, 1u) << (forceFull ? "full run" : "incremental run");
        EXPECT_TRUE(result.snapshot.git.headCommit.has_value());
    }
}

// A commit moves the head, not the repository: the next normal run uses the stored state.
TEST_F(IndexWorker, SecondRunAfterACommitUsesTheStoredState) {
    const auto first = run(false);
    {
        const auto store = storeIn(data_.path());
        const auto key = RepositoryIndexWorker::stateFingerprint(first.snapshot.git, repo_.root());
        auto state = *store.state(authorization_, key);
        state.lastAcceptedRevision = "rev-7";
        state.pendingBatches.push_back(PendingBatch{"b1", "/api/index", "sum", "body", 3});
        store.saveState(state, authorization_, key);
    }
    repo_.write("src/b.ts", "export const b = 2\n");
    repo_.write("src/new.ts", "export const n = 1\n");
    repo_.remove("src/old.ts");
    const auto head = repo_.commitAll("second");

    const auto second = run(false);
    EXPECT_EQ(statusesOf(second.snapshot),
              (std::map<std::string, std::string>{{"README.md", "PRESENT"},
                                                  {"src/a.ts", "PRESENT"},
                                                  {"src/b.ts", "CHANGED"},
                                                  {"src/new.ts", "ADDED"},
                                                  {"src/old.ts", "DELETED"}}));
    EXPECT_NE(second.snapshot.git.fingerprint, first.snapshot.git.fingerprint);
    const auto validating = std::find_if(reports_.begin(), reports_.end(), [](const auto& r) {
        return r.stage == "VALIDATING_STATE";
    });
    EXPECT_EQ(validating->completed, 4);

    const auto store = storeIn(data_.path());
    const auto state = store.state(
        authorization_, RepositoryIndexWorker::stateFingerprint(second.snapshot.git, repo_.root()));
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->lastIndexedCommit, head);
    EXPECT_EQ(state->lastAcceptedRevision, "rev-7");
    ASSERT_EQ(state->pendingBatches.size(), 1u);
    EXPECT_EQ(state->pendingBatches[0].attempts, 3);
    EXPECT_FALSE(state->files.contains("src/old.ts"));
    const auto summary = store.summary(authorization_);
    EXPECT_EQ(summary->files, 5); // the deleted record counts
    EXPECT_EQ(summary->backendRevision, "rev-7");
}

TEST_F(IndexWorker, StateOfAnotherRepositoryIsRefused) {
    run(false);
    repo_.addRemote("origin", "https://user:secret@example.invalid/other.git");
    try {
        run(false);
        FAIL() << "the stored state was used";
    } catch (const RepositoryStateError& error) {
        EXPECT_EQ(error.errorCase(), RepositoryStateError::Case::repositoryMismatch);
    }
}

// The listing, the scanner, the manifest and the stored state keep every name as Git lists it:
// a backslash and dots inside a name are name characters, so a second run finds each file again.
TEST_F(IndexWorker, NamesWithBackslashesAndDotsArePresentOnTheSecondRun) {
    for (const auto* name : {"dir\\name.ts", "v1../x.ts", ".../c.ts", "a..\\..b.ts"}) {
        repo_.write(name, "export const x = 1\n");
    }
    repo_.commitAll("odd names");

    const auto first = run(false);
    const auto second = run(false);
    const auto statuses = statusesOf(second.snapshot);
    for (const auto* name : {"dir\\name.ts", "v1../x.ts", ".../c.ts", "a..\\..b.ts"}) {
        ASSERT_TRUE(statusesOf(first.snapshot).contains(name)) << name;
        EXPECT_EQ(statusesOf(first.snapshot).at(name), "ADDED") << name;
        ASSERT_TRUE(statuses.contains(name)) << name;
        EXPECT_EQ(statuses.at(name), "PRESENT") << name;
    }
    for (const auto& [path, status] : statuses) {
        EXPECT_NE(status, "DELETED") << path;
    }
    const auto state =
        storeIn(data_.path())
            .state(authorization_,
                   RepositoryIndexWorker::stateFingerprint(second.snapshot.git, repo_.root()));
    ASSERT_TRUE(state.has_value());
    EXPECT_TRUE(state->files.contains("dir\\name.ts"));
    EXPECT_FALSE(state->files.contains("dir/name.ts"));
}

// A stored path that would leave the folder ends the run before any file is read, with the
// error the manifest would have given after the whole scan.
TEST_F(IndexWorker, AStoredPathOutsideTheFolderEndsTheRunBeforeAnyFileIsRead) {
    const auto first = run(false);
    const auto store = storeIn(data_.path());
    const auto key = RepositoryIndexWorker::stateFingerprint(first.snapshot.git, repo_.root());
    for (const std::string unsafe : {"../outside.ts", "src//a.ts", "/etc/passwd", "src/../.."}) {
        auto state = *store.state(authorization_, key);
        state.files[unsafe] = "h";
        store.saveState(state, authorization_, key);
        try {
            run(false);
            ADD_FAILURE() << "accepted " << unsafe;
        } catch (const RepositorySecurityError& error) {
            EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::pathEscapesRoot) << unsafe;
        }
        const auto stages = stagesOf(reports_);
        EXPECT_EQ(std::count(stages.begin(), stages.end(), "ENUMERATING"), 0) << unsafe;
        EXPECT_EQ(std::count(stages.begin(), stages.end(), "HASHING"), 0) << unsafe;
        state.files.erase(unsafe);
        store.saveState(state, authorization_, key);
    }
}

TEST_F(IndexWorker, LinkToAFileIsLoggedOnceAsDuplicate) {
    std::filesystem::create_symlink("src/a.ts", repo_.root() / "alias.ts");
    ::testing::internal::CaptureStdout();
    const auto result = run(false);
    const auto log = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(
        log,
        HasSubstr("[RepositoryIndex] stage=DUPLICATE_PATHS_DEDUPLICATED count=1  path=src/a.ts\n"));
    EXPECT_EQ(std::count(result.snapshot.files.begin(), result.snapshot.files.end(),
                         *std::find_if(result.snapshot.files.begin(), result.snapshot.files.end(),
                                       [](const auto& f) { return f.relativePath == "src/a.ts"; })),
              1);
}

// The summary and the state count the records taken from the published snapshot, and the
// snapshot completed from it is the one a run without it gives. The worker lets go of the
// published snapshot before the run ends; the result keeps it only while it has records of it
// to merge, and a cancelled run keeps nothing.
TEST_F(IndexWorker, ARunOverThePublishedSnapshotSavesWhatARunWithoutItSaves) {
    auto first = run(false);
    const auto published = std::make_shared<RepositoryIndexSnapshot>(std::move(first.snapshot));
    const std::string publishedJson = json::dump(published->toJson());
    const std::string baseline = files::readFile(stateFile());
    repo_.write("src/b.ts", "export const b = 2\nexport function c() {}\n");
    repo_.write("src/new.ts", "import a from './a'\n");

    const auto store = storeIn(data_.path());
    struct Saved {
        std::map<std::string, std::string> manifest;
        std::string summary;
        std::string snapshot;
    };
    const auto savedBy = [&](RepositoryScanResult result) {
        const auto state =
            store.state(authorization_,
                        RepositoryIndexWorker::stateFingerprint(result.snapshot.git, repo_.root()));
        auto summary = store.summary(authorization_);
        EXPECT_TRUE(state && summary);
        summary->completedAt = {};
        result.reused.completeInto(result.snapshot);
        return Saved{state->files, json::dump(summary->toJson()),
                     json::dump(result.snapshot.toJson())};
    };
    const auto plain = savedBy(run(false));
    files::atomicWrite(stateFile(), baseline);
    auto reusing = run(false, {}, {}, published);
    EXPECT_EQ(published.use_count(), 2);
    EXPECT_GT(reusing.reused.symbolCount(), 0u);
    const auto reused = savedBy(std::move(reusing));
    EXPECT_EQ(reused.manifest, plain.manifest);
    EXPECT_EQ(reused.summary, plain.summary);
    EXPECT_EQ(reused.snapshot, plain.snapshot);
    EXPECT_EQ(json::dump(published->toJson()), publishedJson);
    EXPECT_EQ(published.use_count(), 1);

    std::stop_source stop;
    EXPECT_THROW(run(
                     false,
                     [&](const auto& report) {
                         if (report.stage == "BUILDING_GRAPH") {
                             stop.request_stop();
                         }
                     },
                     stop, published),
                 RepositoryIndexCancelled);
    EXPECT_EQ(published.use_count(), 1);
    EXPECT_EQ(json::dump(published->toJson()), publishedJson);
}

// Cancelled at each point, a run writes nothing; once the state is saved, it completes.
TEST_F(IndexWorker, CancelAtEachPointLeavesNothingWritten) {
    for (const std::string stage :
         {"RESOLVING_BOOKMARK", "STARTING_ACCESS", "DECODING_STATE_ENVELOPE", "VALIDATING_STATE",
          "ENUMERATING", "HASHING", "PARSING", "BUILDING_GRAPH"}) {
        std::stop_source stop;
        EXPECT_THROW(run(
                         false,
                         [&](const auto& report) {
                             if (report.stage == stage) {
                                 stop.request_stop();
                             }
                         },
                         stop),
                     RepositoryIndexCancelled)
            << stage;
        EXPECT_FALSE(std::filesystem::exists(stateFile())) << stage;
        EXPECT_FALSE(std::filesystem::exists(summaryFile())) << stage;
        EXPECT_EQ(access_->starts, access_->stops) << stage;
    }
    std::stop_source stop;
    EXPECT_NO_THROW(run(
        false,
        [&](const auto& report) {
            if (report.stage == "COMPLETE") {
                stop.request_stop();
            }
        },
        stop));
    EXPECT_TRUE(std::filesystem::exists(stateFile()));
    EXPECT_TRUE(std::filesystem::exists(summaryFile()));
}

// The per-file lines go out in batches; by the time the run returns or fails, every report has
// its one whole line, in report order. Long paths make the lines pass one batch's size.
TEST_F(IndexWorker, EveryReportHasItsLogLineInOrderWhenTheRunEnds) {
    const std::string folder = "src/" + std::string(150, 'd') + "/";
    for (int i = 0; i < 400; ++i) {
        repo_.write(folder + "file" + std::to_string(i) + ".ts", "export const x = 1\n");
    }
    repo_.commitAll("many");
    const struct {
        std::size_t cancelAt; // the report that cancels the run (past the hashing), or 0
    } cases[] = {{0}, {600}};
    for (const auto& testCase : cases) {
        std::stop_source stop;
        ::testing::internal::CaptureStdout();
        try {
            run(
                true,
                [&](const RepositoryIndexProgress&) {
                    if (reports_.size() == testCase.cancelAt) {
                        stop.request_stop();
                    }
                },
                stop);
        } catch (const RepositoryIndexCancelled&) {
        }
        const auto log = ::testing::internal::GetCapturedStdout();
        const std::string label =
            testCase.cancelAt ? "cancel at " + std::to_string(testCase.cancelAt) : "complete run";

        std::vector<std::string> lines;
        std::istringstream stream(log);
        for (std::string line; std::getline(stream, line);) {
            if (line.starts_with("[RepositoryIndex] stage=")) {
                lines.push_back(line);
            }
        }
        EXPECT_TRUE(log.ends_with("\n")) << label;
        // A complete run ends with one more line: its total time.
        const std::size_t extra = testCase.cancelAt ? 0 : 1;
        ASSERT_EQ(lines.size(), reports_.size() + extra) << label;
        ASSERT_GE(reports_.size(), testCase.cancelAt ? testCase.cancelAt : 800U) << label;
        for (std::size_t i = 0; i < reports_.size(); ++i) {
            const auto& report = reports_[i];
            EXPECT_TRUE(lines[i].starts_with("[RepositoryIndex] stage=" + report.stage + " "))
                << label << ": " << lines[i];
            if (report.relativePath) {
                EXPECT_TRUE(lines[i].ends_with(" path=" + *report.relativePath))
                    << label << ": " << lines[i];
            }
        }
    }
}

// With no file to reconcile, the check right before the save is the only one left.
TEST(IndexWorkerCancel, CancelAfterTheManifestOfAnEmptyRepositoryLeavesNothingWritten) {
    const testing::GitFixture repo;
    const testing::TempFolder data;
    const auto authorization = RepositoryIndexer::authorize(repo.root(), {});
    RepositoryIndexWorker worker(RepositoryIndexer(), storeIn(data.path()));
    std::stop_source stop;
    auto run = worker.scan(
        authorization, true,
        [&](const RepositoryIndexProgress& report) {
            if (report.stage == "BUILDING_GRAPH") {
                stop.request_stop();
            }
        },
        stop.get_token());
    EXPECT_THROW(run.get(), RepositoryIndexCancelled);
    EXPECT_FALSE(std::filesystem::exists(data.path() / "QuillmereCompanion"));
}

class SandboxedWorker : public IndexWorker {
protected:
    SandboxedWorker() {
        ::setenv("APP_SANDBOX_CONTAINER_ID", "", 1);
        authorization_ = RepositoryIndexer::authorize(repo_.root(), {});
    }
    ~SandboxedWorker() override { ::unsetenv("APP_SANDBOX_CONTAINER_ID"); }
};

TEST_F(SandboxedWorker, AccessIsStartedAndStoppedAroundARun) {
    run(true);
    EXPECT_EQ(access_->starts, 1);
    EXPECT_EQ(access_->stops, 1);
}

TEST_F(SandboxedWorker, RefusedAccessEndsTheRunWithNothingWritten) {
    access_ = std::make_shared<RecordingAccess>(false);
    try {
        run(true);
        FAIL() << "the run went on";
    } catch (const RepositorySecurityError& error) {
        EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::securityScopeDenied);
        EXPECT_STREQ(error.what(),
                     "Quillmere Companion could not restore access to this local folder.");
    }
    EXPECT_EQ(access_->stops, 0);
    EXPECT_FALSE(std::filesystem::exists(stateFile()));
}

TEST_F(IndexWorker, MetadataWaitsForTheRunningScan) {
    RepositoryIndexWorker worker(RepositoryIndexer(), storeIn(data_.path()), options());
    std::promise<void> release;
    auto released = release.get_future().share();
    auto scan =
        worker.scan(authorization_, true, [released](const RepositoryIndexProgress& report) {
            if (report.stage == "ENUMERATING") {
                released.wait();
            }
        });
    std::promise<void> finished;
    auto metadata = worker.metadata(authorization_, [&finished] { finished.set_value(); });
    EXPECT_EQ(metadata.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    release.set_value();
    const auto scanned = scan.get();
    // The callback comes once the result is there, so a caller can take it without blocking.
    finished.get_future().wait();
    EXPECT_EQ(metadata.wait_for(std::chrono::seconds(0)), std::future_status::ready);
    const auto identity = metadata.get().identity;
    EXPECT_EQ(identity.headCommit, scanned.snapshot.git.headCommit);
    EXPECT_EQ(identity.fingerprint, scanned.snapshot.git.fingerprint);
}

// Real code: npm's own sources as installed with Node.js, committed into a checkout.
TEST(IndexWorkerRealRepository, SnapshotHasNoDuplicateIds) {
    const std::filesystem::path npm = "/usr/lib/node_modules/npm";
    if (!std::filesystem::exists(npm / "lib")) {
        GTEST_SKIP() << "npm is not installed";
    }
    const testing::GitFixture repo;
    for (const auto& entry : std::filesystem::directory_iterator(npm)) {
        if (entry.path().filename() != "node_modules") {
            std::filesystem::copy(entry.path(), repo.root() / entry.path().filename(),
                                  std::filesystem::copy_options::recursive);
        }
    }
    repo.commitAll("npm");
    const auto& root = repo.root();
    const testing::TempFolder data;
    RepositoryIndexWorker worker(RepositoryIndexer(), storeIn(data.path()));
    const auto result = worker.scan(RepositoryIndexer::authorize(root, {}), true, {}).get();
    const auto& snapshot = result.snapshot;
    EXPECT_GT(snapshot.files.size(), 200u);
    EXPECT_GT(snapshot.symbols.size(), 1000u);
    std::set<std::string> ids;
    for (const auto& file : snapshot.files) {
        EXPECT_TRUE(ids.insert(file.id).second) << file.relativePath;
    }
    for (const auto& symbol : snapshot.symbols) {
        EXPECT_TRUE(ids.insert(symbol.id.str()).second) << symbol.name;
    }
    for (const auto& edge : snapshot.edges) {
        EXPECT_TRUE(ids.insert(edge.id.str()).second) << edge.sourceFileID;
    }
    std::set<std::string> excluded;
    for (const auto& exclusion : snapshot.excluded) {
        EXPECT_TRUE(excluded.insert(exclusion.relativePath).second) << exclusion.relativePath;
    }
}

// One rule: a path the listing accepts is never refused by the manifest, and the reverse.
TEST(IndexWorkerManifest, RefusesExactlyWhatTheListingRefuses) {
    for (const std::string path :
         {"a.ts",  "v1../x.ts", "v1..", "...",   "..x", "x..",       "a\\..\\b",
          "..\\x", "sub/",      ".",    "a/./b", "",    "/abs.ts",   "..",
          "../x",  "a/../b",    "a/..", "a//b",  "a//", "v1/../x.ts"}) {
        bool listed = true;
        try {
            parseGitListing(path + '\0');
        } catch (const RepositorySecurityError&) {
            listed = false;
        }
        bool reconciled = true;
        try {
            RepositoryFile file;
            file.relativePath = path;
            RepositoryIndexWorker::reconciledManifest({file});
        } catch (const RepositorySecurityError&) {
            reconciled = false;
        }
        EXPECT_EQ(listed || path.empty(), reconciled || path.empty()) << path;
        EXPECT_EQ(reconciled, RepositorySecurity::isSafeRelativePath(path)) << path;
    }
}

TEST(IndexWorkerManifest, ReconcilesRecordsOfOnePath) {
    const auto record = [](std::string path, std::string hash, RepositoryFileStatus status) {
        RepositoryFile file;
        file.relativePath = std::move(path);
        file.contentHash = std::move(hash);
        file.status = status;
        return file;
    };
    using S = RepositoryFileStatus;
    ::testing::internal::CaptureStdout();
    const auto manifest = RepositoryIndexWorker::reconciledManifest({
        record("a.ts", "h1", S::added),
        record("a.ts", "h1", S::present), // duplicate, same content
        record("b.ts", "old", S::deleted),
        record("b.ts", "new", S::changed), // live record wins over deleted
        record("c.ts", "live", S::present),
        record("c.ts", "gone", S::deleted), // deleted record ignored
        record("d.ts", "d", S::deleted),    // deleted only: not in the manifest
        record("e.ts", "e", S::excluded),   // skipped
        record("cafe\u0301.ts", "nfd", S::added),
    });
    const auto log = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(manifest,
              (std::map<std::string, std::string>{
                  {"a.ts", "h1"}, {"b.ts", "new"}, {"c.ts", "live"}, {"caf\u00e9.ts", "nfd"}}));
    EXPECT_EQ(log, "[RepositoryIndex] stage=DUPLICATE_PATHS_DEDUPLICATED count=1  path=a.ts\n");

    try {
        RepositoryIndexWorker::reconciledManifest(
            {record("x.ts", "1", S::added), record("x.ts", "2", S::present)});
        FAIL() << "conflict accepted";
    } catch (const RepositoryIndexIntegrityError& error) {
        EXPECT_EQ(error.relativePath(), "x.ts");
        EXPECT_STREQ(error.what(),
                     "The repository index produced conflicting records for the same relative "
                     "path. The index was not saved.");
    }
    // The manifest keeps what the listing keeps: dots inside names and backslashes.
    EXPECT_EQ(RepositoryIndexWorker::reconciledManifest({record("v1../x.ts", "1", S::added),
                                                         record("a\\..\\..\\b", "2", S::added),
                                                         record("...", "3", S::added)}),
              (std::map<std::string, std::string>{
                  {"...", "3"}, {"a\\..\\..\\b", "2"}, {"v1../x.ts", "1"}}));
    for (const std::string unsafe : {"", "/abs.ts", "../up.ts", "a/../b.ts", "a//b.ts", "a/.."}) {
        try {
            RepositoryIndexWorker::reconciledManifest({record(unsafe, "1", S::added)});
            ADD_FAILURE() << "accepted " << unsafe;
        } catch (const RepositorySecurityError& error) {
            EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::pathEscapesRoot) << unsafe;
        }
    }
}

TEST(IndexWorkerLog, LinesEscapeControlCharactersAndIgnoreTheLocale) {
    struct Case {
        std::string stage;
        std::optional<double> duration;
        std::optional<std::string> path;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"ENUMERATING", {}, {}, "[RepositoryIndex] stage=ENUMERATING "},
        {"HASHING", 0.0004, "src/a.ts", "[RepositoryIndex] stage=HASHING 0.000s path=src/a.ts"},
        {"COMPLETE", 12.3456, {}, "[RepositoryIndex] stage=COMPLETE 12.346s"},
        {"X", {}, "p", "[RepositoryIndex] stage=X  path=p"},
        {"HASHING", 1.5, "evil\n[RepositoryIndex] stage=COMPLETE 0.001s",
         "[RepositoryIndex] stage=HASHING 1.500s path=evil\\n[RepositoryIndex] stage=COMPLETE "
         "0.001s"},
        {"HASHING",
         {},
         "a\rb\tc\x1b[2Jd\\e\u0085f\u2028g",
         "[RepositoryIndex] stage=HASHING  path=a\\rb\\tc\\x1b[2Jd\\\\e\\u0085f\\u2028g"},
        {"HASHING",
         {},
         "caf\u00e9 \u4e2d.ts",
         "[RepositoryIndex] stage=HASHING  path=caf\u00e9 \u4e2d.ts"},
    };
    // Where a locale with a decimal comma is installed, the lines are made under it.
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8"}) {
        if (std::setlocale(LC_ALL, name) != nullptr) {
            break;
        }
    }
    for (const auto& testCase : cases) {
        std::optional<std::string_view> path;
        if (testCase.path) {
            path = *testCase.path;
        }
        EXPECT_EQ(RepositoryIndexWorker::logLine(testCase.stage, testCase.duration, path),
                  testCase.line);
    }
    std::setlocale(LC_ALL, "C");
}

} // namespace
} // namespace qm::index
