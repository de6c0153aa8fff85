// A re-index over a published snapshot, on real Git checkouts: whatever changed between the
// runs, the completed snapshot is the one a run without it gives, byte for byte, and the
// published snapshot is only read unless it is handed over.

#include "platform/json/Json.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositoryScanner.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "support/git/GitFixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace qm::index {
namespace {

constexpr std::string_view sharedText = "export function shared() {}\nimport a from './a'\n";

RepositoryScanOutput scanOf(const std::filesystem::path& root,
                            std::shared_ptr<const RepositoryIndexSnapshot> published = {},
                            const std::optional<RepositoryIndexState>& previous = {},
                            const std::vector<std::string>& userExclusions = {}) {
    return RepositoryIndexer().scan(root, previous, userExclusions, {}, {}, {}, std::nullopt,
                                    std::move(published));
}

std::string jsonOf(const RepositoryIndexSnapshot& snapshot) {
    return json::dump(snapshot.toJson());
}

// Every kind of record: symbols with a repeated declaration, CR LF lines, import edges, a
// parse problem (a NUL byte), a link to a file (one record and a duplicate), text that is not
// parsed into anything.
void writeFirstCheckout(const testing::GitFixture& repo) {
    repo.write("src/a.ts", "export function a() {}\nexport function a() {}\nimport b from './b'\n");
    repo.write("src/b.ts", "export const b = 1\r\nexport class B {}\r\n");
    repo.write("src/lib/util.ts", "export function util() {}\nimport x from 'node:fs'\n");
    repo.write("src/lib/shared.ts", std::string(sharedText));
    repo.write("src/blob.ts", std::string("export const z = 1\n\0tail\n", 25));
    repo.write("docs/guide.md", "# Guide\n");
    std::filesystem::create_symlink("../src/b.ts", repo.root() / "keep/link-to-b.ts");
}

struct Change {
    std::string name;
    std::function<void(const testing::GitFixture&)> apply;
    std::vector<std::string> userExclusions;
};

void PrintTo(const Change& change, std::ostream* out) {
    *out << change.name;
}

class ReRun : public ::testing::TestWithParam<Change> {};

TEST_P(ReRun, GivesTheSnapshotOfARunWithoutThePublishedOne) {
    const testing::GitFixture repo;
    std::filesystem::create_directories(repo.root() / "keep");
    writeFirstCheckout(repo);
    repo.commitAll("first");
    // The previous state names a path that is gone, so the published snapshot holds a deleted
    // record with a digest: a file that comes back with that content must still be parsed.
    RepositoryIndexState previous;
    previous.files = {{"src/back.ts", RepositorySecurity::hash(sharedText)}};
    const auto published =
        std::make_shared<RepositoryIndexSnapshot>(scanOf(repo.root(), {}, previous).snapshot);
    const std::string publishedJson = jsonOf(*published);

    GetParam().apply(repo);
    const auto& exclusions = GetParam().userExclusions;
    const auto fresh = scanOf(repo.root(), {}, {}, exclusions);
    EXPECT_TRUE(fresh.reused.empty());
    const std::string expected = jsonOf(fresh.snapshot);

    // Completed while the published snapshot is still held elsewhere: copied out of it.
    auto copied = scanOf(repo.root(), published, {}, exclusions);
    EXPECT_GT(copied.reused.symbolCount(), 0u);
    copied.reused.completeInto(copied.snapshot);
    EXPECT_EQ(jsonOf(copied.snapshot), expected);
    EXPECT_EQ(jsonOf(*published), publishedJson);

    // Completed as the only holder: moved out of it.
    auto moved = scanOf(repo.root(),
                        std::make_shared<RepositoryIndexSnapshot>(
                            RepositoryIndexSnapshot::fromJsonText(publishedJson)),
                        {}, exclusions);
    const auto symbols = moved.snapshot.symbols.size() + moved.reused.symbolCount();
    const auto edges = moved.snapshot.edges.size() + moved.reused.edgeCount();
    moved.reused.completeInto(moved.snapshot);
    EXPECT_EQ(jsonOf(moved.snapshot), expected);
    EXPECT_EQ(moved.snapshot.symbols.size(), symbols);
    EXPECT_EQ(moved.snapshot.edges.size(), edges);
}

const Change changes[] = {
    {"Nothing", [](const testing::GitFixture&) {}, {}},
    {"FileEdited",
     [](const testing::GitFixture& repo) {
         repo.write("src/a.ts", "export function a() {}\nexport function c() {}\n");
     },
     {}},
    {"FileAdded",
     [](const testing::GitFixture& repo) {
         repo.write("src/new.ts", "export function fresh() {}\nimport a from './a'\n");
     },
     {}},
    {"FileDeleted", [](const testing::GitFixture& repo) { repo.remove("src/lib/util.ts"); }, {}},
    {"FileRenamed",
     [](const testing::GitFixture& repo) {
         std::filesystem::rename(repo.root() / "src/lib/util.ts", repo.root() / "src/util2.ts");
     },
     {}},
    {"SameContentAtASecondPath",
     [](const testing::GitFixture& repo) { repo.write("src/copy.ts", std::string(sharedText)); },
     {}},
    {"DeletedRecordsContentComesBack",
     [](const testing::GitFixture& repo) { repo.write("src/back.ts", std::string(sharedText)); },
     {}},
    {"FileBecomesSecret",
     [](const testing::GitFixture& repo) {
         repo.write("src/lib/util.ts", "export const key = 'AKIAABCDEFGHIJKLMNOP'\n");
     },
     {}},
    {"FileBecomesUserExcluded", [](const testing::GitFixture&) {}, {"src/lib"}},
    {"ParseProblemFixed",
     [](const testing::GitFixture& repo) { repo.write("src/blob.ts", "export const z = 1\n"); },
     {}},
    {"LinkRetargeted",
     [](const testing::GitFixture& repo) {
         std::filesystem::remove(repo.root() / "keep/link-to-b.ts");
         std::filesystem::create_symlink("../src/a.ts", repo.root() / "keep/link-to-b.ts");
     },
     {}},
};

INSTANTIATE_TEST_SUITE_P(Changes, ReRun, ::testing::ValuesIn(changes),
                         [](const auto& change) { return change.param.name; });

// A test name can hold what another file's path and a declaration on the same line make of
// it, and then the two files make one symbol id. Whichever of them is reused, the order of the
// two records is the reading order, as in a run without the published snapshot.
TEST(ReRunOverPublished, FilesThatMakeTheSameIDKeepTheirReadingOrder) {
    constexpr std::string_view line = "test('q.ts:FUNCTION:y', function y() {})\n";
    const std::vector<std::string> paths{"a.ts", "a.ts:TEST:q.ts"};
    for (const bool bothPublished : {false, true}) {
        for (const auto& publishedPath : paths) {
            const testing::GitFixture repo;
            repo.write("b.ts", "export const b = 1\n");
            repo.write(publishedPath, std::string(line));
            if (bothPublished) {
                for (const auto& path : paths) {
                    repo.write(path, std::string(line));
                }
            }
            const auto published =
                std::make_shared<RepositoryIndexSnapshot>(scanOf(repo.root()).snapshot);
            for (const auto& path : paths) {
                repo.write(path, std::string(line));
            }
            const auto fresh = scanOf(repo.root());
            std::vector<std::string> ids;
            for (const auto& symbol : fresh.snapshot.symbols) {
                ids.emplace_back(symbol.id.view());
            }
            ASSERT_NE(std::adjacent_find(ids.begin(), ids.end()), ids.end());

            auto reusing = scanOf(repo.root(), published);
            reusing.reused.completeInto(reusing.snapshot);
            EXPECT_EQ(jsonOf(reusing.snapshot), jsonOf(fresh.snapshot)) << publishedPath;
        }
    }
    // Read in another order than when they were published ("a.ts" is read through a link,
    // which is renamed): the published snapshot, whose two files share an id, is not reused.
    const testing::GitFixture repo;
    repo.write(".gitignore", "/a.ts\n");
    for (const auto& path : paths) {
        repo.write(path, std::string(line));
    }
    std::filesystem::create_symlink("a.ts", repo.root() / "0.ts");
    const auto published = std::make_shared<RepositoryIndexSnapshot>(scanOf(repo.root()).snapshot);
    std::filesystem::rename(repo.root() / "0.ts", repo.root() / "z.ts");
    const auto fresh = scanOf(repo.root());
    ASSERT_NE(jsonOf(fresh.snapshot), jsonOf(*published));
    auto reusing = scanOf(repo.root(), published);
    EXPECT_TRUE(reusing.reused.empty());
    reusing.reused.completeInto(reusing.snapshot);
    EXPECT_EQ(jsonOf(reusing.snapshot), jsonOf(fresh.snapshot));
}

TEST(ReRunOverPublished, ACancelledRunLeavesThePublishedSnapshotAsItWas) {
    const testing::GitFixture repo;
    std::filesystem::create_directories(repo.root() / "keep");
    writeFirstCheckout(repo);
    repo.commitAll("first");
    const auto published = std::make_shared<RepositoryIndexSnapshot>(scanOf(repo.root()).snapshot);
    const std::string publishedJson = jsonOf(*published);
    // Stopped once every file was read and its records were found in the published snapshot.
    std::stop_source stop;
    const ScanProgress progress = [&](std::string_view stage, std::int64_t, std::int64_t,
                                      const std::optional<std::string>&) {
        if (stage == "HASHING") {
            stop.request_stop();
        }
    };
    EXPECT_THROW(RepositoryIndexer().scan(repo.root(), {}, {}, progress, stop.get_token(), {},
                                          std::nullopt, published),
                 RepositoryIndexCancelled);
    EXPECT_EQ(published.use_count(), 1);
    EXPECT_EQ(jsonOf(*published), publishedJson);
}

} // namespace
} // namespace qm::index
