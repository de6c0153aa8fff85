// The diagnostics file's records: strict reading, absent optionals left out, raw values.

#include "repository_index/RepositoryIndexModels.hpp"

#include "repository_index/RecordDecodeTable.hpp"
#include "repository_index/SymbolOf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::index {
namespace {

using testing::removed;
using testing::replaced;

// Each list holds one record and each optional member the tests change is present, so a pointer
// such as "/files/0/lineCount" reaches something real and removing it is a true change. The
// document itself must decode, or the table stops before its first case. A new required field has
// to be added here too.
const json::Value validSnapshot = json::parse(R"json({
  "files": [{"id": "qm_f", "relativePath": "src/a.ts", "language": "TYPESCRIPT",
             "contentHash": "ab", "fileSize": 12, "generated": false, "test": true,
             "migration": false, "status": "PRESENT", "parserResult": "PARSED", "lineCount": 3}],
  "symbols": [{"id": "symbol:s", "fileLocalID": "qm_f", "kind": "FUNCTION", "name": "run",
               "qualifiedName": "run", "startLine": 1, "endLine": 2, "startColumn": 1,
               "endColumn": 9, "exported": true, "signatureHash": "cd", "parentSymbolID": "p",
               "parserConfidence": 0.75, "safeSignature": "export function run()"}],
  "edges": [{"id": "edge:e", "kind": "FILE_IMPORTS_FILE", "sourceLocalID": "qm_f",
             "targetLocalID": "qm_g", "unresolvedTarget": "./g", "sourceFileID": "qm_f",
             "sourceLine": 1, "confidence": 0.5, "resolutionStatus": "UNRESOLVED"}],
  "errors": [{"fileLocalID": "qm_f", "stage": "decode", "category": "binary_content",
              "message": "File contains unsupported binary content.", "line": 4, "column": 2,
              "retryable": false, "parserVersion": "quillmere-native-parser/1.0.0"}],
  "excluded": [{"relativePath": ".env", "category": "sensitive_filename"}],
  "git": {"branch": "main", "headCommit": "abc", "remoteURL": "https://example.org/r.git",
          "fingerprint": "ff", "dirty": true, "detached": false,
          "changeSummary": "dirty (1 changes)"}
})json");

// Each row is applied to a fresh copy of the valid document, so rows do not build on one another
// and their order does not matter. A pointer to a key that is not there, such as
// "/files/0/unknownKey", adds that key, which is how unknown members are tried.
TEST(RepositoryIndexModels, SnapshotDecodeTable) {
    // The rows fix these rules. An optional field may be removed or null, while a required one may
    // be neither. A whole number written as 40.0 reads as an integer, but 12.5 and the string "12"
    // do not. A fractional field also takes a plain 1. Enum values match by exact case, so
    // "EXCLUDED" reads and "present" does not. A list may be empty, but null or an object in its
    // place is refused.
    testing::expectDecodeTable<RepositoryIndexSnapshot>(
        validSnapshot, {
                           removed("/files/0/lineCount", true),
                           replaced("/files/0/lineCount", nullptr, true),
                           removed("/files/0/parserResult", false),
                           replaced("/files/0/parserResult", nullptr, false),
                           replaced("/files/0/fileSize", "12", false),
                           replaced("/files/0/fileSize", 12.5, false),
                           replaced("/files/0/fileSize", 40.0, true),
                           replaced("/files/0/generated", 0, false),
                           replaced("/files/0/status", "present", false),
                           replaced("/files/0/status", "EXCLUDED", true),
                           replaced("/files/0/unknownKey", "ignored", true),
                           replaced("/files/0", nullptr, false),
                           replaced("/symbols/0/kind", "ROUTE", true),
                           replaced("/symbols/0/kind", "Function", false),
                           replaced("/symbols/0/kind", "", false),
                           replaced("/symbols/0/parserConfidence", 1, true),
                           replaced("/symbols/0/parserConfidence", "0.75", false),
                           replaced("/symbols/0/endColumn", nullptr, true),
                           removed("/symbols/0/qualifiedName", false),
                           replaced("/symbols", json::Value::array(), true),
                           replaced("/symbols", nullptr, false),
                           replaced("/edges/0/kind", "CLASS_EXTENDS_CLASS", true),
                           replaced("/edges/0/kind", "file_imports_file", false),
                           replaced("/edges/0/targetLocalID", nullptr, true),
                           removed("/edges/0/unresolvedTarget", true),
                           replaced("/edges/0/sourceLine", 3.5, false),
                           removed("/edges/0/resolutionStatus", false),
                           replaced("/errors/0/retryable", "false", false),
                           removed("/errors/0/line", true),
                           removed("/errors/0/parserVersion", false),
                           removed("/excluded/0/category", false),
                           replaced("/excluded", json::Value::object(), false),
                           removed("/git", false),
                           replaced("/git/fingerprint", nullptr, false),
                           replaced("/git/branch", nullptr, true),
                           removed("/git/detached", false),
                           replaced("/unknown", json::Value::array(), true),
                       });
    // The rows above all keep an object at the top level, so a document that is an array is tried
    // apart.
    EXPECT_THROW(json::decodeText<RepositoryIndexSnapshot>("[]"), json::DecodeError);
}

TEST(RepositoryIndexModels, AbsentOptionalsAndUnknownKeysAreLeftOutOnWrite) {
    auto document = validSnapshot;
    // Absence is tried in both its forms, null here and a removed member for targetLocalID below.
    // Both must read as an empty optional and then be left out on writing.
    document["files"][0]["lineCount"] = nullptr;
    document["files"][0]["extra"] = 1;
    document["edges"][0].erase("targetLocalID");
    document["git"]["newer"] = "x";
    // Dumped as 40.0, this reaches the decoder as a floating-point number. It must be stored as
    // the integer 40 and written back as one, which the last check confirms.
    document["files"][0]["fileSize"] = 40.0;

    const auto snapshot = json::decodeText<RepositoryIndexSnapshot>(json::dump(document));
    EXPECT_FALSE(snapshot.files[0].lineCount);
    EXPECT_EQ(snapshot.files[0].fileSize, 40);
    EXPECT_FALSE(snapshot.edges[0].targetLocalID);

    const auto written = snapshot.toJson();
    // contains is also true for a member that is null, so these checks demand that the key is
    // gone, not merely emptied.
    EXPECT_FALSE(written["files"][0].contains("lineCount"));
    EXPECT_FALSE(written["files"][0].contains("extra"));
    EXPECT_FALSE(written["edges"][0].contains("targetLocalID"));
    EXPECT_FALSE(written["git"].contains("newer"));
    EXPECT_TRUE(written["files"][0]["fileSize"].is_number_integer());
}

TEST(RepositoryIndexModels, EmptyListsAreWrittenAsEmptyArrays) {
    // The fields are filled by position: five empty lists, then the git record. Reordering the
    // struct's members would change what this line means.
    const RepositoryIndexSnapshot empty{{}, {}, {}, {}, {}, GitIdentity{}};
    const auto written = empty.toJson();
    for (const auto* key : {"files", "symbols", "edges", "errors", "excluded"}) {
        // Stops the test before a missing key is indexed, which a const JSON value cannot supply.
        // The key must hold [] because the decoder refuses null for a list.
        ASSERT_TRUE(written.contains(key)) << key;
        EXPECT_EQ(written[key], json::Value::array()) << key;
    }
    EXPECT_TRUE(json::decode<RepositoryIndexSnapshot>(written).symbols.empty());
}

// One file per status, one symbol per kind, one edge per kind: every raw value is written and
// read back, and every field survives.
TEST(RepositoryIndexModels, SnapshotRoundTripsEveryFieldAndRawValue) {
    RepositoryIndexSnapshot snapshot;
    // Walking the name table means a value added to it is covered without touching this test. The
    // raw name also goes into the id and path, so records that were swapped or lost show up in the
    // comparison.
    for (const auto& [status, name] : json::EnumNames<RepositoryFileStatus>::values) {
        // The file size is 2^53 + 1, which a double cannot hold: passing through one would give
        // 9007199254740992 and fail the comparison below.
        snapshot.files.push_back({"qm_" + std::string(name), "dir/" + std::string(name) + ".ts",
                                  "TYPESCRIPT", std::string(64, 'a'), 9'007'199'254'740'993, true,
                                  true, true, status, "PARSED", 42});
    }
    // The four positions 1, 9, 2 and 10 all differ, so two exchanged fields cannot go unnoticed.
    // 0.1 has no exact binary form, so it survives only if the text carries enough digits to read
    // back the same double.
    for (const auto& [kind, name] : json::EnumNames<RepositorySymbolKind>::values) {
        snapshot.symbols.push_back(symbolOf("symbol:" + std::string(name), "qm_f", kind, "n", "q.n",
                                            1, 9, 2, 10, true, "sig", "symbol:parent", 0.1,
                                            "safe"));
    }
    for (const auto& [kind, name] : json::EnumNames<RepositoryEdgeKind>::values) {
        snapshot.edges.push_back({"edge:" + std::string(name), kind, "qm_f", "qm_g", "./g", "qm_f",
                                  7, 0.3, "UNRESOLVED"});
    }
    snapshot.errors.push_back(
        {"qm_f", "decode", "binary_content", "m", 3, 4, true, "quillmere-native-parser/1.0.0"});
    snapshot.excluded.push_back({"node_modules", "mandatory_directory"});
    snapshot.git = {"main", "abc", "https://example.org/r.git", "ff", true, true, "clean"};

    const auto text = json::dump(snapshot.toJson());
    const auto back = json::decodeText<RepositoryIndexSnapshot>(text);
    // Compared list by list, so a failure names the part that changed.
    EXPECT_EQ(back.files, snapshot.files);
    EXPECT_EQ(back.symbols, snapshot.symbols);
    EXPECT_EQ(back.edges, snapshot.edges);
    EXPECT_EQ(back.errors, snapshot.errors);
    EXPECT_EQ(back.excluded, snapshot.excluded);
    EXPECT_EQ(back.git, snapshot.git);
    // Writing the decoded copy again must give the same text, which also catches a difference in a
    // written field that the equality operators might not look at.
    EXPECT_EQ(json::dump(back.toJson()), text);
}

// The raw values are part of the file format.
TEST(RepositoryIndexModels, RawValuesAreTheFileFormat) {
    // Collects the raw names in table order, so the expected lists below fix the order and number
    // of entries as well as their spelling.
    const auto names = [](const auto& table) {
        std::vector<std::string> result;
        for (const auto& entry : table) {
            result.emplace_back(entry.second);
        }
        return result;
    };
    EXPECT_EQ(names(json::EnumNames<RepositoryFileStatus>::values),
              (std::vector<std::string>{"PRESENT", "CHANGED", "ADDED", "DELETED", "EXCLUDED"}));
    EXPECT_EQ(names(json::EnumNames<RepositorySymbolKind>::values),
              (std::vector<std::string>{"MODULE", "FUNCTION", "METHOD", "CLASS", "INTERFACE",
                                        "TYPE", "ENUM", "VARIABLE", "CONSTANT", "PROPERTY", "ROUTE",
                                        "DATABASE_MODEL", "DATABASE_FIELD", "MIGRATION", "TEST",
                                        "TEST_SUITE"}));
    EXPECT_EQ(names(json::EnumNames<RepositoryEdgeKind>::values),
              (std::vector<std::string>{"FILE_IMPORTS_FILE", "FILE_EXPORTS_SYMBOL",
                                        "SYMBOL_CALLS_SYMBOL", "SYMBOL_REFERENCES_SYMBOL",
                                        "CLASS_EXTENDS_CLASS", "CLASS_IMPLEMENTS_INTERFACE",
                                        "ROUTE_USES_SYMBOL", "TEST_REFERENCES_SYMBOL",
                                        "MIGRATION_CHANGES_MODEL", "DATABASE_MODEL_HAS_FIELD"}));
    // An unknown raw value gives an empty optional here rather than an exception, and a difference
    // in case alone makes it unknown.
    EXPECT_EQ(json::fromRawValue<RepositoryFileStatus>("present"), std::nullopt);
}

TEST(RepositoryIndexModels, ParseErrorIdentityUsesZeroForAnAbsentLine) {
    // The column is set while the line is absent, which shows that it neither stands in for the
    // line nor enters the identity. The parts are file, stage, line and category, so the message
    // and parser version stay out as well.
    RepositoryParseError problem{"qm_f", "decode", "binary_content", "m", std::nullopt, 5,
                                 false,  "v"};
    EXPECT_EQ(problem.id(), "qm_f:decode:0:binary_content");
    // The identity follows the record's current fields, so changing the line after construction
    // changes it from 0 to 12.
    problem.line = 12;
    EXPECT_EQ(problem.id(), "qm_f:decode:12:binary_content");
}

} // namespace
} // namespace qm::index
