// The scan of real Git checkouts built by the test.

#include "platform/json/Json.hpp"
#include "repository_index/IndexCancellation.hpp"
#include "repository_index/RepositoryIndexer.hpp"
#include "repository_index/RepositoryScanner.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "support/git/GitFixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <fstream>
#include <map>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qm::index {
namespace {

using ::testing::ElementsAre;

struct Report {
    std::string stage;
    std::int64_t completed;
    std::int64_t total;
    std::optional<std::string> path;
    bool operator==(const Report&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Report& report) {
    return out << report.stage << " " << report.completed << "/" << report.total << " "
               << report.path.value_or("-");
}

struct Scanned {
    RepositoryScanOutput output;
    std::vector<Report> reports;
};

Scanned scanOf(const std::filesystem::path& root,
               const std::optional<RepositoryIndexState>& previous = {},
               const std::vector<std::string>& userExclusions = {}, unsigned threads = 0) {
    Scanned scanned;
    const ScanProgress progress = [&](std::string_view stage, std::int64_t completed,
                                      std::int64_t total, const std::optional<std::string>& path) {
        scanned.reports.push_back(Report{std::string(stage), completed, total, path});
    };
    ScanOptions options;
    options.threads = threads;
    scanned.output =
        RepositoryIndexer().scan(root, previous, userExclusions, progress, {}, options);
    return scanned;
}

std::vector<Report> reportsOf(const std::vector<Report>& reports, std::string_view stage) {
    std::vector<Report> found;
    for (const auto& report : reports) {
        if (report.stage == stage) {
            found.push_back(report);
        }
    }
    return found;
}

std::map<std::string, std::string> exclusionsOf(const RepositoryIndexSnapshot& snapshot) {
    std::map<std::string, std::string> found;
    for (const auto& exclusion : snapshot.excluded) {
        EXPECT_TRUE(found.emplace(exclusion.relativePath, exclusion.category).second)
            << "two exclusions of " << exclusion.relativePath;
    }
    return found;
}

const RepositoryFile* fileAt(const RepositoryIndexSnapshot& snapshot, std::string_view path) {
    for (const auto& file : snapshot.files) {
        if (file.relativePath == path) {
            return &file;
        }
    }
    return nullptr;
}

std::string sized(std::size_t size, std::string_view head = "") {
    std::string text(head);
    text.resize(size, 'a');
    for (std::size_t at = 80; at < size; at += 80) {
        text[at] = '\n';
    }
    return text;
}

constexpr std::string_view awsKey = "AKIAABCDEFGHIJKLMNOP";

// One checkout that holds every case the scanner must tell apart.
class ScannedRepository : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        repo_ = std::make_unique<testing::GitFixture>();
        const auto& repo = *repo_;
        repo.write("src/a.ts", "export function a() {}\nimport b from './b'\n");
        repo.write("src/b.ts", "export const b = 1\r\nexport const c = 2\r\n");
        repo.write("src/changed.ts", "const before = 1\n");
        repo.write("src/gen.generated.ts", "const g = 1\n");
        repo.write("src/marked.ts", "// @generated\nconst m = 1\n");
        repo.write("db/migrations/001.sql", "create table t (id int);\n");
        repo.write("tests/__tests__/a.spec.ts", "describe('a', () => {})\n");
        repo.write("node_modules/pkg/index.js", "module.exports = 1\n");
        repo.git({"add", "-f", "node_modules/pkg/index.js"});
        repo.write(".env.local", "KEY=1\n");
        repo.write("config/settings.ts", "export const key = '" + std::string(awsKey) + "'\n");
        repo.write("edge/aws-at-limit.ts",
                   sized(2'000'000, "const k = '" + std::string(awsKey) + "'\n"));
        repo.write("edge/aws-over-limit.ts",
                   sized(2'000'001, "const k = '" + std::string(awsKey) + "'\n"));
        repo.write("edge/at-limit.ts", sized(2'000'000, "export const big = 1\n"));
        repo.write("edge/over-limit.ts", sized(2'000'001, "export const big = 1\n"));
        repo.write("assets/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
        repo.write("assets/photo.png", sized(3'000'000));
        repo.write("assets/latin1.ts", "const caf\xe9 = 1\n");
        repo.write("docs/guide.md", "# Guide\n");
        // Ignored, so Git does not list it; only the link below reaches it.
        repo.write(".gitignore", "docs/private/\n");
        repo.write("docs/private/notes.md", "notes\n");
        repo.write("docs2/readme.md", "# Readme\n");
        repo.write("keep/fifo.ts", "const f = 1\n");
        for (int i = 0; i < 300; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "many/f%03d.ts", i);
            repo.write(name, "export const v = " + std::to_string(i) + "\nimport x from './x'\n");
        }
        std::filesystem::create_symlink("../src/a.ts", repo.root() / "keep/link-to-a.ts");
        std::filesystem::create_symlink("../docs/private/notes.md",
                                        repo.root() / "keep/link-to-notes.md");
        std::filesystem::create_symlink("missing.ts", repo.root() / "keep/dangling.ts");
        std::filesystem::create_symlink("../src", repo.root() / "keep/link-to-folder");
        repo.commitAll("first");

        // After the commit: an edit, a tracked file replaced by a FIFO, a removed file and an
        // untracked sparse 5 GB file.
        repo.write("src/changed.ts", "const after = 2\n");
        std::filesystem::remove(repo.root() / "keep/fifo.ts");
        ASSERT_EQ(::mkfifo((repo.root() / "keep/fifo.ts").c_str(), 0600), 0);
        {
            const int fd = ::open((repo.root() / "huge.ts").c_str(), O_CREAT | O_WRONLY, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, off_t{5} * 1024 * 1024 * 1024), 0);
            ::close(fd);
        }

        previous_.parserVersion = "quillmere-native-parser/1.0.0";
        previous_.protocolVersion = "1.0";
        previous_.files = {
            {"src/a.ts", RepositorySecurity::hash("export function a() {}\nimport b from './b'\n")},
            {"src/changed.ts", RepositorySecurity::hash("const before = 1\n")},
            {"src/removed.ts", std::string(64, 'e')},
            {"docs/guide.md", std::string(64, 'f')}, // excluded now: reported as deleted
        };
        scanned_ = scanOf(repo.root(), previous_, {"docs", "docs2/"});
    }

    static void TearDownTestSuite() { repo_.reset(); }

    static inline std::unique_ptr<testing::GitFixture> repo_;
    static inline RepositoryIndexState previous_;
    static inline Scanned scanned_;
};

TEST_F(ScannedRepository, ExclusionsCarryTheirCategories) {
    const std::map<std::string, std::string> expected = {
        {".env.local", "sensitive_filename"},
        {".gitignore", "unsupported_or_binary"},
        {"assets/latin1.ts", "unsupported_or_binary"},
        {"assets/logo.png", "unsupported_or_binary"},
        {"assets/photo.png", "size_limit"},
        {"config/settings.ts", "sensitive_content"},
        {"docs/guide.md", "user_exclusion"},
        {"docs/private/notes.md", "user_exclusion"}, // through keep/link-to-notes.md
        {"edge/over-limit.ts", "size_limit"},
        {"edge/aws-at-limit.ts", "sensitive_content"},
        {"edge/aws-over-limit.ts", "size_limit"},
        {"huge.ts", "size_limit"},
        {"node_modules/pkg/index.js", "mandatory_directory"},
    };
    EXPECT_EQ(exclusionsOf(scanned_.output.snapshot), expected);
}

TEST_F(ScannedRepository, FilesCarryStatusesAndClassifications) {
    const auto& snapshot = scanned_.output.snapshot;
    std::map<std::string, std::string> statuses;
    for (const auto& file : snapshot.files) {
        if (!file.relativePath.starts_with("many/")) {
            statuses[file.relativePath] = std::string(json::rawValue(file.status));
        }
    }
    const std::map<std::string, std::string> expected = {
        {"db/migrations/001.sql", "ADDED"},
        {"docs/guide.md", "DELETED"},
        {"docs2/readme.md", "ADDED"},
        {"edge/at-limit.ts", "ADDED"},
        {"src/a.ts", "PRESENT"},
        {"src/b.ts", "ADDED"},
        {"src/changed.ts", "CHANGED"},
        {"src/gen.generated.ts", "ADDED"},
        {"src/marked.ts", "ADDED"},
        {"src/removed.ts", "DELETED"},
        {"tests/__tests__/a.spec.ts", "ADDED"},
    };
    EXPECT_EQ(statuses, expected);

    const auto* b = fileAt(snapshot, "src/b.ts");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->id, "file:" + RepositorySecurity::id("src/b.ts"));
    EXPECT_EQ(b->language, "TYPESCRIPT");
    EXPECT_EQ(b->lineCount, 3); // CR LF is one break
    EXPECT_EQ(b->parserResult, "PARSED");
    EXPECT_EQ(b->fileSize, 40);
    EXPECT_EQ(b->contentHash,
              RepositorySecurity::hash("export const b = 1\r\nexport const c = 2\r\n"));

    EXPECT_TRUE(fileAt(snapshot, "src/gen.generated.ts")->generated);
    EXPECT_TRUE(fileAt(snapshot, "src/marked.ts")->generated);
    EXPECT_FALSE(fileAt(snapshot, "src/a.ts")->generated);
    EXPECT_TRUE(fileAt(snapshot, "db/migrations/001.sql")->migration);
    EXPECT_TRUE(fileAt(snapshot, "tests/__tests__/a.spec.ts")->test);
    EXPECT_EQ(fileAt(snapshot, "edge/at-limit.ts")->fileSize, 2'000'000);

    const auto* removed = fileAt(snapshot, "src/removed.ts");
    ASSERT_NE(removed, nullptr);
    EXPECT_EQ(removed->contentHash, std::string(64, 'e'));
    EXPECT_EQ(removed->fileSize, 0);
    EXPECT_EQ(removed->parserResult, "NOT_PARSED");
    EXPECT_FALSE(removed->lineCount.has_value());
    EXPECT_EQ(fileAt(snapshot, "docs/guide.md")->language, "MARKDOWN");
}

TEST_F(ScannedRepository, LinkInsideGivesOneRecordAndOneDuplicate) {
    const auto& snapshot = scanned_.output.snapshot;
    int records = 0;
    for (const auto& file : snapshot.files) {
        records += file.relativePath == "src/a.ts" ? 1 : 0;
        EXPECT_FALSE(file.relativePath.starts_with("keep/")) << file.relativePath;
    }
    EXPECT_EQ(records, 1);
    ASSERT_EQ(scanned_.output.duplicateFiles.size(), 1u);
    EXPECT_EQ(scanned_.output.duplicateFiles[0].relativePath, "src/a.ts");

    std::set<std::string> ids;
    for (const auto& symbol : snapshot.symbols) {
        EXPECT_TRUE(ids.insert(symbol.id.str()).second) << "duplicate symbol " << symbol.id;
    }
    for (const auto& edge : snapshot.edges) {
        EXPECT_TRUE(ids.insert(edge.id.str()).second) << "duplicate edge " << edge.id;
    }
}

TEST_F(ScannedRepository, ReportsFollowTheStagesInOrder) {
    const auto& reports = scanned_.reports;
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports[0], (Report{"READING_GIT_STATE", 0, 0, {}}));
    EXPECT_EQ(reports[1], (Report{"ENUMERATING", 0, 0, {}}));

    const auto enumerating = reportsOf(reports, "ENUMERATING");
    ASSERT_EQ(enumerating.size(), 4u);
    const auto listed = enumerating[1].total;
    EXPECT_GT(listed, 300);
    for (std::size_t i = 1; i < enumerating.size(); ++i) {
        EXPECT_EQ(enumerating[i].completed, static_cast<std::int64_t>((i - 1) * 128));
        EXPECT_EQ(enumerating[i].total, listed);
        EXPECT_TRUE(enumerating[i].path.has_value());
    }

    const auto plan = reportsOf(reports, "PREPARING_INCREMENTAL_PLAN");
    ASSERT_EQ(plan.size(), 1u);
    const auto candidates = plan[0].total;
    EXPECT_EQ(plan[0].completed, candidates);
    const auto hashing = reportsOf(reports, "HASHING");
    ASSERT_EQ(static_cast<std::int64_t>(hashing.size()), candidates);
    for (std::size_t i = 0; i < hashing.size(); ++i) {
        EXPECT_EQ(hashing[i].completed, static_cast<std::int64_t>(i + 1));
        EXPECT_EQ(hashing[i].total, candidates);
    }
    // Each PARSING report follows the HASHING report of the same file.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        if (reports[i].stage == "PARSING") {
            EXPECT_EQ(reports[i - 1].stage, "HASHING");
            EXPECT_EQ(reports[i - 1].completed, reports[i].completed);
            EXPECT_EQ(reports[i - 1].path, reports[i].path);
        }
    }
    std::int64_t live = 0;
    for (const auto& file : scanned_.output.snapshot.files) {
        live += file.status == RepositoryFileStatus::deleted ? 0 : 1;
    }
    EXPECT_EQ(reports.back(), (Report{"BUILDING_GRAPH", live, live, {}}));
}

TEST_F(ScannedRepository, ListsAreSortedByTheirKeys) {
    const auto& snapshot = scanned_.output.snapshot;
    EXPECT_TRUE(std::is_sorted(
        snapshot.files.begin(), snapshot.files.end(),
        [](const auto& a, const auto& b) { return a.relativePath < b.relativePath; }));
    EXPECT_TRUE(std::is_sorted(snapshot.symbols.begin(), snapshot.symbols.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
    EXPECT_TRUE(std::is_sorted(snapshot.edges.begin(), snapshot.edges.end(),
                               [](const auto& a, const auto& b) { return a.id < b.id; }));
    EXPECT_TRUE(std::is_sorted(
        snapshot.excluded.begin(), snapshot.excluded.end(),
        [](const auto& a, const auto& b) { return a.relativePath < b.relativePath; }));
    EXPECT_GT(snapshot.symbols.size(), 300u);
}

TEST_F(ScannedRepository, OneThreadGivesTheSameSnapshotAndReports) {
    const auto single = scanOf(repo_->root(), previous_, {"docs", "docs2/"}, 1);
    EXPECT_EQ(json::dump(single.output.snapshot.toJson()),
              json::dump(scanned_.output.snapshot.toJson()));
    EXPECT_EQ(single.reports, scanned_.reports);
}

TEST_F(ScannedRepository, PeakMemoryStaysFarBelowTheSparseFile) {
    rusage usage{};
    ASSERT_EQ(::getrusage(RUSAGE_SELF, &usage), 0);
    EXPECT_LT(usage.ru_maxrss, 1024L * 1024L); // KiB: under 1 GiB against a 5 GiB file
}

TEST(RepositoryScanner, EmptyRepositoryReportsEachStageOnce) {
    const testing::GitFixture repo;
    const auto scanned = scanOf(repo.root());
    EXPECT_THAT(scanned.reports,
                ElementsAre(Report{"READING_GIT_STATE", 0, 0, {}}, Report{"ENUMERATING", 0, 0, {}},
                            Report{"PREPARING_INCREMENTAL_PLAN", 0, 0, {}},
                            Report{"BUILDING_GRAPH", 0, 0, {}}));
    const auto& snapshot = scanned.output.snapshot;
    EXPECT_TRUE(snapshot.files.empty());
    EXPECT_TRUE(snapshot.symbols.empty());
    EXPECT_TRUE(snapshot.excluded.empty());
    EXPECT_FALSE(snapshot.git.fingerprint.empty());
}

TEST(RepositoryScanner, LinkOutsideTheRootEndsTheScan) {
    const testing::GitFixture repo;
    const testing::TempFolder outside;
    outside.write("secret.ts", "const s = 1\n");
    repo.write("a.ts", "const a = 1\n");
    std::filesystem::create_symlink(outside.path() / "secret.ts", repo.root() / "escape.ts");
    try {
        scanOf(repo.root());
        FAIL() << "the scan went on";
    } catch (const RepositorySecurityError& error) {
        EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::pathEscapesRoot);
    }
}

// The listing leaves out names that are not UTF-8; a link to one is left out the same way
// instead of failing the scan.
TEST(RepositoryScanner, LinkToANameThatIsNotUtf8IsDropped) {
    const testing::GitFixture repo;
    repo.write("a.ts", "const a = 1\n");
    repo.write("\xFF.ts", "const b = 1\n");
    std::filesystem::create_symlink(repo.root() / "\xFF.ts", repo.root() / "odd-link.ts");
    const auto scanned = scanOf(repo.root());
    std::vector<std::string> files;
    for (const auto& file : scanned.output.snapshot.files) {
        files.push_back(file.relativePath);
    }
    EXPECT_THAT(files, ElementsAre("a.ts"));
    EXPECT_TRUE(scanned.output.snapshot.excluded.empty());
}

TEST(RepositoryScanner, RootThatDisappearsEndsTheScan) {
    const testing::GitFixture repo;
    for (int i = 0; i < 20; ++i) {
        repo.write("f" + std::to_string(i) + ".ts", "const a = 1\n");
    }
    const auto moved = repo.root().string() + "-moved";
    int hashed = 0;
    const ScanProgress progress = [&](std::string_view stage, std::int64_t, std::int64_t,
                                      const std::optional<std::string>&) {
        if (stage == "HASHING" && ++hashed == 2) {
            std::filesystem::rename(repo.root(), moved);
        }
    };
    try {
        RepositoryIndexer().scan(repo.root(), {}, {}, progress, {}, {});
        ADD_FAILURE() << "the scan went on";
    } catch (const RepositorySecurityError& error) {
        EXPECT_EQ(error.errorCase(), RepositorySecurityError::Case::repositoryUnavailable);
    }
    EXPECT_EQ(hashed, 2);
    std::filesystem::rename(moved, repo.root());
}

TEST(RepositoryScanner, StopRequestedDuringHashingEndsTheScan) {
    const testing::GitFixture repo;
    for (int i = 0; i < 20; ++i) {
        repo.write("f" + std::to_string(i) + ".ts", "const a = 1\n");
    }
    std::stop_source stop;
    int hashed = 0;
    const ScanProgress progress = [&](std::string_view stage, std::int64_t, std::int64_t,
                                      const std::optional<std::string>&) {
        if (stage == "HASHING" && ++hashed == 3) {
            stop.request_stop();
        }
    };
    EXPECT_THROW(RepositoryIndexer().scan(repo.root(), {}, {}, progress, stop.get_token(), {}),
                 RepositoryIndexCancelled);
    EXPECT_EQ(hashed, 3);
}

} // namespace
} // namespace qm::index
