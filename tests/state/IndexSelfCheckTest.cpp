// The self-check's seven checks, each broken once on an otherwise good snapshot.

#include "state/IndexSelfCheck.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace qm::app {
namespace {

using index::IndexSelfCheckStatus;
using index::RepositoryFileStatus;

// A well-formed content hash for these tests: 64 lower-case hexadecimal digits. The cases below
// show that 63 digits or upper case fail.
const std::string digest(64, 'a');

// Gives every file a valid hash, excluded and deleted ones included, so that a case fails only
// through what it changes itself.
index::RepositoryFile file(std::string id, std::string path, RepositoryFileStatus status) {
    index::RepositoryFile result;
    result.id = std::move(id);
    result.relativePath = std::move(path);
    result.contentHash = digest;
    result.status = status;
    return result;
}

index::RepositorySymbol symbol(std::string id, std::string fileID) {
    index::RepositorySymbol result;
    result.id = std::move(id);
    result.fileLocalID = std::move(fileID);
    return result;
}

// The id is made from the source alone, so two edges from "file:a" both get "edge:file:a". Several
// cases add such a repeat and no check complains about it.
index::RepositoryEdge edge(std::string source, std::optional<std::string> target,
                           std::string sourceFile) {
    index::RepositoryEdge result;
    result.id = "edge:" + source;
    result.sourceLocalID = std::move(source);
    result.targetLocalID = std::move(target);
    result.sourceFileID = std::move(sourceFile);
    return result;
}

// A consistent snapshot with its summary, which each case then breaks in one place. It has one
// file of each status used here, while its symbols and edges touch only the present and the
// changed file.
struct Good {
    index::RepositoryIndexSnapshot snapshot;
    std::optional<index::LastSuccessfulIndexSummary> summary;

    Good() {
        // The cases reach these files by position: 0 is present, 1 changed, 2 deleted and 3
        // excluded. Changing the order would change what they test.
        snapshot.files = {file("file:a", "src/a.ts", RepositoryFileStatus::present),
                          file("file:b", "src/b.ts", RepositoryFileStatus::changed),
                          file("file:old", "src/old.ts", RepositoryFileStatus::deleted),
                          file("file:skip", ".env", RepositoryFileStatus::excluded)};
        snapshot.symbols = {symbol("symbol:f", "file:a"), symbol("symbol:g", "file:b")};
        snapshot.edges = {edge("file:a", std::string("file:b"), "file:a"),
                          edge("symbol:f", std::string("symbol:g"), "file:a")};
        snapshot.git.headCommit = "c0ffee";
        summary.emplace();
        // Equal to the head commit above; a difference between the two is a failure of its own.
        summary->localRevision = "c0ffee";
    }

    IndexSelfCheckResult check() const { return runIndexSelfCheck(snapshot, summary); }
};

TEST(IndexSelfCheck, AGoodSnapshotPasses) {
    const auto result = Good().check();
    EXPECT_EQ(result.status, IndexSelfCheckStatus::pass);
    // A pass also carries one line, so an empty list of diagnostics is not the sign of success.
    EXPECT_EQ(result.diagnostics, std::vector<std::string>{"Manifest, identifiers, paths, hashes, "
                                                           "symbols and edges are internally "
                                                           "consistent."});
}

TEST(IndexSelfCheck, EachCheckFailsAlone) {
    struct Case {
        const char* name;
        std::function<void(Good&)> breakIt;
        std::string line;
    };
    // Each line is the whole expected output, so a case that set off a second check by accident
    // would fail here.
    const std::vector<Case> cases{
        {"duplicate symbol ids, three of one",
         [](Good& g) {
             // Together with the symbol already present this makes three of one id, and still a
             // single line is reported, not one per repeat.
             g.snapshot.symbols.push_back(symbol("symbol:f", "file:a"));
             g.snapshot.symbols.push_back(symbol("symbol:f", "file:a"));
         },
         "Duplicate canonical symbol identifiers detected."},
        {"symbol in an excluded file",
         [](Good& g) { g.snapshot.symbols.push_back(symbol("symbol:x", "file:skip")); },
         "A symbol refers to a file absent from the indexed manifest."},
        {"edge source is a symbol but its file is unknown",
         [](Good& g) {
             // The source id is known, so only the unknown source file can cause the failure: both
             // parts of the source are checked.
             g.snapshot.edges.push_back(edge("symbol:f", std::string("symbol:g"), "file:none"));
         },
         "An edge has an invalid source identifier."},
        {"edge source id unknown",
         [](Good& g) {
             g.snapshot.edges.push_back(edge("symbol:none", std::string("symbol:g"), "file:a"));
         },
         "An edge has an invalid source identifier."},
        {"edge target id unknown",
         [](Good& g) {
             g.snapshot.edges.push_back(edge("file:a", std::string("file:none"), "file:a"));
         },
         "An edge has an invalid or missing target identifier."},
        {"edge without target and with an empty unresolved target",
         [](Good& g) {
             // An edge may lack a target if it names an unresolved one, but an empty name does not
             // count. The passing counterpart below uses "react".
             auto broken = edge("file:a", std::nullopt, "file:a");
             broken.unresolvedTarget = "";
             g.snapshot.edges.push_back(broken);
         },
         "An edge has an invalid or missing target identifier."},
        {"parent step in a path", [](Good& g) { g.snapshot.files[1].relativePath = "src/../x.ts"; },
         "Manifest contains an invalid path or content hash."},
        {"absolute path of a deleted file",
         [](Good& g) { g.snapshot.files[2].relativePath = "/etc/passwd"; },
         "Manifest contains an invalid path or content hash."},
        {"upper-case digest",
         [](Good& g) { g.snapshot.files[0].contentHash = std::string(64, 'A'); },
         "Manifest contains an invalid path or content hash."},
        {"63-digit digest", [](Good& g) { g.snapshot.files[3].contentHash = std::string(63, 'a'); },
         "Manifest contains an invalid path or content hash."},
        {"edge from a deleted file",
         [](Good& g) {
             // The source id still names a present file; only the file the edge was found in is
             // the deleted one.
             auto fromDeleted = edge("file:a", std::string("file:b"), "file:a");
             fromDeleted.sourceFileID = "file:old";
             g.snapshot.edges.push_back(fromDeleted);
             // The same edge also fails the source check: both lines, in order.
         },
         "An edge has an invalid source identifier.\nDeleted files retain symbols or edges."},
        {"summary of an earlier commit", [](Good& g) { g.summary->localRevision = "beef"; },
         "Summary revision differs from the current manifest revision."},
        {"summary without a revision", [](Good& g) { g.summary->localRevision.reset(); },
         "Summary revision differs from the current manifest revision."},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Built anew for each case, so no damage carries over to the next.
        Good good;
        testCase.breakIt(good);
        const auto result = good.check();
        EXPECT_EQ(result.status, IndexSelfCheckStatus::fail);
        std::string joined;
        for (const auto& line : result.diagnostics) {
            // Joining with line breaks lets one comparison check the number, the text and the
            // order of the diagnostics.
            joined += (joined.empty() ? "" : "\n") + line;
        }
        EXPECT_EQ(joined, testCase.line);
    }
}

TEST(IndexSelfCheck, ASymbolOfADeletedFileFailsTwoChecks) {
    Good good;
    // A deleted file is still listed in the snapshot but does not count as indexed, so its symbol
    // breaks the manifest check as well as the one for deleted files.
    good.snapshot.symbols.push_back(symbol("symbol:old", "file:old"));
    EXPECT_EQ(
        good.check().diagnostics,
        (std::vector<std::string>{"A symbol refers to a file absent from the indexed manifest.",
                                  "Deleted files retain symbols or edges."}));
}

TEST(IndexSelfCheck, EdgeCasesThatPass) {
    Good good;
    good.snapshot.files[0].relativePath = "src/..";
    good.snapshot.files[1].relativePath = "..";
    good.snapshot.edges.push_back(edge("file:a", std::nullopt, "file:a"));
    good.snapshot.edges.back().unresolvedTarget = "react";
    // With both revisions absent there is nothing to differ. When only the summary's is missing,
    // as in the last case of the table above, the check fails.
    good.snapshot.git.headCommit.reset();
    good.summary->localRevision.reset();
    EXPECT_EQ(good.check().status, IndexSelfCheckStatus::pass);

    // An empty snapshot is still a snapshot and passes, even without a summary; having none at all
    // is the warning tested below.
    EXPECT_EQ(runIndexSelfCheck(index::RepositoryIndexSnapshot{}, std::nullopt).status,
              IndexSelfCheckStatus::pass);
}

TEST(IndexSelfCheck, NoSnapshotIsAWarning) {
    // The good summary is passed on purpose: a summary alone cannot stand in for the missing
    // snapshot.
    const auto result = runIndexSelfCheck(std::nullopt, Good().summary);
    EXPECT_EQ(result.status, IndexSelfCheckStatus::warning);
    EXPECT_EQ(result.diagnostics,
              std::vector<std::string>{
                  "No in-memory index snapshot is available. Run a local index first."});
}

} // namespace
} // namespace qm::app
