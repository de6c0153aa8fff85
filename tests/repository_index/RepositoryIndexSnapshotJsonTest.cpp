// The diagnostics file's streamed writer and fast reader against the document codec: the same
// bytes for every field, absent and present optionals, every raw value, awkward strings and
// reals, and lists long enough to be encoded in pieces; the same verdict, records and error
// text for every change of a table of broken and unusual files.

#include "repository_index/RecordDecodeTable.hpp"
#include "repository_index/RepositoryIndexModels.hpp"
#include "repository_index/SymbolOf.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <string>
#include <vector>

namespace qm::index {
namespace {

using testing::removed;
using testing::replaced;

// Collects the pieces that writeJson hands out into one string. The flush must come before the
// return, because text still held by the writer reaches the lambda only then.
std::string streamed(const RepositoryIndexSnapshot& snapshot) {
    std::string bytes;
    json::StreamWriter out([&](std::string_view piece) { bytes.append(piece); }, 4096);
    snapshot.writeJson(out);
    out.flush();
    return bytes;
}

// The expected side of the comparisons: the whole document is built as a json::Value and then
// dumped. Like the streamed writer, it throws on a string that is not valid UTF-8.
std::string referenceBytes(const RepositoryIndexSnapshot& snapshot) {
    return json::dump(snapshot.toJson());
}

// Compares list by list, so that a failure shows which kind of record differs, and then compares
// the dumped bytes of both snapshots as a whole.
void expectSameRecords(const RepositoryIndexSnapshot& read,
                       const RepositoryIndexSnapshot& expected) {
    EXPECT_EQ(read.files, expected.files);
    EXPECT_EQ(read.symbols, expected.symbols);
    EXPECT_EQ(read.edges, expected.edges);
    EXPECT_EQ(read.errors, expected.errors);
    EXPECT_EQ(read.excluded, expected.excluded);
    EXPECT_EQ(read.git, expected.git);
    // Equality cannot tell -0.0 from 0.0; the bytes can.
    EXPECT_EQ(referenceBytes(read), referenceBytes(expected));
}

// Mixes two-, three- and four-byte UTF-8 sequences with characters that JSON must or may escape.
// The second part begins with a zero byte, so its length of 6 is given explicitly; without it the
// constructor would stop at that zero and add nothing.
const std::string awkward = std::string("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \"q\" \\ /") +
                            std::string("\x00\x01\x1f\x7f\n\t", 6);

// Every field set, every optional present; its twin below leaves every optional out.
RepositoryIndexSnapshot fullSnapshot() {
    RepositoryIndexSnapshot snapshot;
    snapshot.files = {{"file:qm_1", "src/" + awkward + ".ts", "TYPESCRIPT", std::string(64, 'a'),
                       std::numeric_limits<std::int64_t>::max(), true, false, true,
                       RepositoryFileStatus::changed, "PARSED", 0},
                      {"file:qm_2", "b.md", "UNKNOWN", "", 0, false, true, false,
                       RepositoryFileStatus::excluded, "NOT_PARSED", std::nullopt}};
    const std::vector<double> reals{
        0.0,       -0.0,   1.0,  0.1,  0.75,
        1.0 / 3.0, 5e-324, 1e-5, 1e16, std::numeric_limits<double>::max(),
        -2.5e-300};
    for (std::size_t index = 0; index < json::EnumNames<RepositorySymbolKind>::values.size();
         ++index) {
        const bool optionals = index % 2 == 0;
        snapshot.symbols.push_back(
            symbolOf("symbol:" + std::to_string(index), "file:qm_1",
                     json::EnumNames<RepositorySymbolKind>::values[index].first, awkward,
                     "q." + awkward, std::numeric_limits<std::int64_t>::min(), 7,
                     optionals ? std::optional<std::int64_t>(1) : std::nullopt,
                     optionals ? std::optional<std::int64_t>(-3) : std::nullopt, optionals, "sig",
                     optionals ? std::optional<std::string>("symbol:0") : std::nullopt,
                     reals[index % reals.size()],
                     optionals ? std::optional<std::string>(awkward) : std::nullopt));
    }
    for (std::size_t index = 0; index < json::EnumNames<RepositoryEdgeKind>::values.size();
         ++index) {
        const bool optionals = index % 2 == 1;
        snapshot.edges.push_back(
            {"edge:" + std::to_string(index),
             json::EnumNames<RepositoryEdgeKind>::values[index].first, "file:qm_1",
             optionals ? std::optional<std::string>("file:qm_2") : std::nullopt,
             optionals ? std::optional<std::string>("./" + awkward) : std::nullopt, "file:qm_1",
             static_cast<std::int64_t>(index), reals[(index + 3) % reals.size()], "UNRESOLVED"});
    }
    snapshot.errors = {
        {"file:qm_2", "decode", "binary_content", "File contains unsupported binary content.", 12,
         3, true, "quillmere-native-parser/1.0.0"},
        {"file:qm_2", "parse", awkward, awkward, std::nullopt, std::nullopt, false, "x"}};
    snapshot.excluded = {{".env", "sensitive_filename"}, {awkward, "user_exclusion"}};
    snapshot.git = {
        "main", std::string(40, 'f'), "https://example.org/r.git", std::string(64, '0'), true,
        true,   "dirty (2 changes)"};
    return snapshot;
}

// Each snapshot is checked in both directions: the streamed bytes must equal the reference bytes,
// and the fast reader must turn those bytes back into the same records.
TEST(RepositoryIndexSnapshotJson, WritesTheDocumentCodecsBytes) {
    auto full = fullSnapshot();
    auto bare = full;
    for (auto& file : bare.files) {
        file.lineCount.reset();
    }
    for (auto& symbol : bare.symbols) {
        symbol.startColumn.reset();
        symbol.endColumn.reset();
        symbol.parentSymbolID.reset();
        symbol.safeSignature.reset();
    }
    // The fingerprint and the change summary are not optional, so they stay as strings while the
    // other text members are emptied.
    bare.git = {std::nullopt, std::nullopt, std::nullopt, "", false, false, "clean"};
    RepositoryIndexSnapshot empty;
    for (const RepositoryIndexSnapshot* snapshot : {&full, &bare, &empty}) {
        const auto bytes = streamed(*snapshot);
        EXPECT_EQ(bytes, referenceBytes(*snapshot));
        expectSameRecords(RepositoryIndexSnapshot::fromJsonTextFast(bytes), *snapshot);
    }
    // Comparing two writers cannot notice a change made to both, so the empty snapshot is pinned
    // as literal text. It shows sorted keys, empty lists written as [] and absent git members left
    // out.
    EXPECT_EQ(referenceBytes(RepositoryIndexSnapshot{}),
              R"({"edges":[],"errors":[],"excluded":[],"files":[],"git":{"changeSummary":"",)"
              R"("detached":false,"dirty":false,"fingerprint":""},"symbols":[]})");
}

// A qualified name is held only where it differs from the name, and ids past the inline room on
// the heap: both read back as written, with the qualified name before or after the name.
TEST(RepositoryIndexSnapshotJson, QualifiedNamesAndLongIdsReadBackInAnyMemberOrder) {
    const std::string longID = "symbol:qm_" + std::string(90, 'f');
    const struct {
        std::string name;
        std::string qualifiedName;
        std::string id;
    } cases[] = {
        {"run", "run", "symbol:qm_1"},
        {"run", "Task.run", "symbol:qm_1"},
        {"run", "Module.Namespace.Task.run", longID},
        {"", "x", "symbol:qm_1"},
        {"x", "", longID},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.qualifiedName);
        RepositoryIndexSnapshot snapshot;
        snapshot.symbols.push_back(symbolOf(testCase.id, longID, RepositorySymbolKind::method,
                                            testCase.name, testCase.qualifiedName, 1, 2,
                                            std::nullopt, std::nullopt, false, "0123456789abcdef",
                                            longID, 0.5, std::nullopt));
        EXPECT_EQ(snapshot.symbols[0].qualifiedName(), testCase.qualifiedName);
        const auto bytes = streamed(snapshot);
        EXPECT_EQ(bytes, referenceBytes(snapshot));

        const std::string member = R"(,"qualifiedName":")" + testCase.qualifiedName + R"(")";
        auto reordered = bytes;
        reordered.erase(reordered.find(member), member.size());
        const std::string opening = R"("symbols":[{)";
        reordered.insert(reordered.find(opening) + opening.size(), member.substr(1) + ",");
        for (const auto& text : {bytes, reordered}) {
            const auto fast = RepositoryIndexSnapshot::fromJsonTextFast(text);
            expectSameRecords(fast, snapshot);
            EXPECT_EQ(fast.symbols.at(0).qualifiedName(), testCase.qualifiedName);
            EXPECT_EQ(json::decodeText<RepositoryIndexSnapshot>(text).symbols, snapshot.symbols);
        }
    }
}

// Long lists are encoded in pieces on helper threads and joined in order.
TEST(RepositoryIndexSnapshotJson, LongListsGiveTheSameBytes) {
    const auto model = fullSnapshot();
    RepositoryIndexSnapshot snapshot;
    snapshot.git = model.git;
    // Each symbol and file gets its own id, so a piece that is lost, repeated or joined in the
    // wrong place changes the bytes.
    for (std::size_t index = 0; index < 9000; ++index) {
        auto symbol = model.symbols[index % model.symbols.size()];
        symbol.id = "symbol:" + std::to_string(index);
        symbol.startLine = static_cast<std::int64_t>(index);
        snapshot.symbols.push_back(std::move(symbol));
        auto file = model.files[index % model.files.size()];
        file.id = "file:" + std::to_string(index);
        snapshot.files.push_back(std::move(file));
    }
    // The edges keep the ids of the model and therefore repeat. Neither writing nor reading
    // requires ids to be unique.
    for (std::size_t index = 0; index < 4097; ++index) {
        snapshot.edges.push_back(model.edges[index % model.edges.size()]);
    }
    const auto bytes = streamed(snapshot);
    EXPECT_EQ(bytes, referenceBytes(snapshot));
    expectSameRecords(RepositoryIndexSnapshot::fromJsonTextFast(bytes), snapshot);

    // A string that cannot be written fails the whole write, wherever its piece is.
    snapshot.symbols[7000].name = "bad \xc3";
    // The byte C3 opens a two-byte sequence that the string ends without completing. The streamed
    // write must report it to the caller as std::invalid_argument, even from a symbol deep in the
    // list; for the reference the exception type is left open.
    EXPECT_THROW(streamed(snapshot), std::invalid_argument);
    EXPECT_ANY_THROW(referenceBytes(snapshot));
}

// Must stay below awkward: objects in one source file are initialised in the order of their
// definitions, and fullSnapshot reads that string. The tests change copies of this document.
const json::Value validSnapshot = fullSnapshot().toJson();

// The third value is for texts the fast reader gives up on although the reference accepts them.
// There is no value for the opposite, because the fast reader must not accept what the reference
// refuses.
enum class Verdict { bothRead, bothRefuse, onlyTheReferenceReads };

struct FileCase {
    std::string name;
    std::string text;
    Verdict verdict;
};

std::vector<FileCase> changedFiles() {
    const std::vector<std::pair<testing::DecodeCase, Verdict>> changes{
        {removed("/files/0/lineCount", true), Verdict::bothRead},
        {replaced("/files/0/lineCount", nullptr, true), Verdict::bothRead},
        {removed("/files/0/parserResult", false), Verdict::bothRefuse},
        {replaced("/files/0/parserResult", nullptr, false), Verdict::bothRefuse},
        {replaced("/files/0/fileSize", "12", false), Verdict::bothRefuse},
        {replaced("/files/0/fileSize", 12.5, false), Verdict::bothRefuse},
        {replaced("/files/0/fileSize", 40.0, true), Verdict::onlyTheReferenceReads},
        {replaced("/files/0/fileSize", 1e19, false), Verdict::bothRefuse},
        {replaced("/files/0/fileSize", 18446744073709551615u, false), Verdict::bothRefuse},
        {replaced("/files/0/generated", 0, false), Verdict::bothRefuse},
        {replaced("/files/0/status", "present", false), Verdict::bothRefuse},
        {replaced("/files/0/status", "EXCLUDED", true), Verdict::bothRead},
        {replaced("/files/0/unknownKey", {{"deep", {1, nullptr}}}, true), Verdict::bothRead},
        {replaced("/files/0", nullptr, false), Verdict::bothRefuse},
        {replaced("/files/1", "file", false), Verdict::bothRefuse},
        {replaced("/symbols/0/kind", "Function", false), Verdict::bothRefuse},
        {replaced("/symbols/0/kind", "", false), Verdict::bothRefuse},
        {replaced("/symbols/0/parserConfidence", 1, true), Verdict::bothRead},
        {replaced("/symbols/0/parserConfidence", "0.75", false), Verdict::bothRefuse},
        {replaced("/symbols/0/parserConfidence", nullptr, false), Verdict::bothRefuse},
        {replaced("/symbols/0/endColumn", nullptr, true), Verdict::bothRead},
        {replaced("/symbols/0/startLine", true, false), Verdict::bothRefuse},
        {removed("/symbols/0/qualifiedName", false), Verdict::bothRefuse},
        {replaced("/symbols/0/safeSignature", 5, false), Verdict::bothRefuse},
        {replaced("/symbols", json::Value::array(), true), Verdict::bothRead},
        {replaced("/symbols", nullptr, false), Verdict::bothRefuse},
        {replaced("/symbols", json::Value::object(), false), Verdict::bothRefuse},
        {replaced("/edges/0/kind", "file_imports_file", false), Verdict::bothRefuse},
        {replaced("/edges/0/targetLocalID", nullptr, true), Verdict::bothRead},
        {removed("/edges/0/unresolvedTarget", true), Verdict::bothRead},
        {replaced("/edges/0/sourceLine", 3.5, false), Verdict::bothRefuse},
        {replaced("/edges/0/confidence", -0.0, true), Verdict::bothRead},
        {removed("/edges/0/resolutionStatus", false), Verdict::bothRefuse},
        {replaced("/errors/0/retryable", "false", false), Verdict::bothRefuse},
        {removed("/errors/0/line", true), Verdict::bothRead},
        {replaced("/errors/0/column", json::Value::array(), false), Verdict::bothRefuse},
        {removed("/errors/0/parserVersion", false), Verdict::bothRefuse},
        {removed("/excluded/0/category", false), Verdict::bothRefuse},
        {replaced("/excluded", json::Value::object(), false), Verdict::bothRefuse},
        {removed("/git", false), Verdict::bothRefuse},
        {replaced("/git", json::Value::array(), false), Verdict::bothRefuse},
        {replaced("/git/fingerprint", nullptr, false), Verdict::bothRefuse},
        {replaced("/git/branch", nullptr, true), Verdict::bothRead},
        {removed("/git/detached", false), Verdict::bothRefuse},
        {replaced("/unknown", json::Value::array(), true), Verdict::bothRead},
        {replaced("/symbols/0/parserConfidence", 1e30, true), Verdict::bothRead},
    };
    std::vector<FileCase> cases;
    for (const auto& [change, verdict] : changes) {
        cases.push_back(
            {change.pointer + (change.replacement ? " = " + json::dump(*change.replacement)
                                                  : std::string(" removed")),
             json::dump(testing::applied(validSnapshot, change)), verdict});
    }
    const auto valid = json::dump(validSnapshot);
    const auto spliced = [&](std::string_view from, std::string_view to) {
        auto text = valid;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    cases.push_back({"pretty-printed", validSnapshot.dump(2), Verdict::bothRead});
    cases.push_back({"keys in another order",
                     R"({"git":)" + json::dump(validSnapshot["git"]) +
                         R"(,"symbols":[],"files":[],"excluded":[],)"
                         R"("errors":[],"edges":[]})",
                     Verdict::bothRead});
    cases.push_back({"escaped key and text",
                     spliced(R"({"branch":"main")", R"({"br\u0061nch":"m\u00e4in\/")"),
                     Verdict::bothRead});
    cases.push_back({"cut short", valid.substr(0, valid.size() / 2), Verdict::bothRefuse});
    cases.push_back({"trailing text", valid + " x", Verdict::bothRefuse});
    cases.push_back(
        {"trailing comma", spliced(R"("symbols":[)", R"("symbols":[{},)"), Verdict::bothRefuse});
    cases.push_back(
        {"invalid UTF-8", spliced(R"("main")", "\"ma\xc3\x28n\""), Verdict::bothRefuse});
    cases.push_back(
        {"raw control character", spliced(R"("main")", "\"ma\tin\""), Verdict::bothRefuse});
    cases.push_back({"lone surrogate", spliced(R"("main")", R"("\udc00")"), Verdict::bothRefuse});
    cases.push_back({"real too large", spliced(R"("sourceLine":0)", R"("sourceLine":1e999)"),
                     Verdict::bothRefuse});
    cases.push_back({"empty", "", Verdict::bothRefuse});
    cases.push_back({"array", "[]", Verdict::bothRefuse});
    cases.push_back({"byte-order mark", "\xef\xbb\xbf" + valid, Verdict::onlyTheReferenceReads});
    cases.push_back(
        {"git twice", spliced(R"("git":)", R"("git":{},"git":)"), Verdict::onlyTheReferenceReads});
    cases.push_back(
        {"integer beyond 64 bits as a real",
         spliced(R"("parserConfidence":0.0)", R"("parserConfidence":100000000000000000000000)"),
         Verdict::onlyTheReferenceReads});
    return cases;
}

// Folds success and refusal into one string, so that both can be compared with a single check. The
// two cannot be confused, since a dumped snapshot begins with a brace. Exceptions other than
// DecodeError pass through and fail the test.
std::string referenceOutcome(std::string_view text) {
    try {
        return referenceBytes(json::decodeText<RepositoryIndexSnapshot>(text));
    } catch (const json::DecodeError& error) {
        return std::string("refused: ") + error.what();
    }
}

TEST(RepositoryIndexSnapshotJson, ReadsAndRefusesWhatTheDocumentCodecDoes) {
    for (const auto& [name, text, verdict] : changedFiles()) {
        SCOPED_TRACE(name);
        const auto expected = referenceOutcome(text);
        // Checks the table against the reference first: a text counts as refused only under
        // bothRefuse, and the other two verdicts expect it to be read.
        EXPECT_EQ(expected.starts_with("refused: "), verdict == Verdict::bothRefuse) << expected;

        // The fast reader used directly: if it reads, its records must dump to the reference's
        // bytes. The text of its refusal is not compared here, because fromJsonText is what
        // reports errors.
        bool fastReads = true;
        try {
            const auto read = RepositoryIndexSnapshot::fromJsonTextFast(text);
            EXPECT_EQ(referenceBytes(read), expected);
        } catch (const json::DecodeError&) {
            fastReads = false;
        }
        EXPECT_EQ(fastReads, verdict == Verdict::bothRead);

        // The file's reader: the fast one, and the reference wherever it refuses.
        std::string outcome;
        try {
            outcome = referenceBytes(RepositoryIndexSnapshot::fromJsonText(text));
        } catch (const json::DecodeError& error) {
            outcome = std::string("refused: ") + error.what();
        }
        // For a refused file this compares the error texts as well, so a caller cannot tell which
        // reader was used.
        EXPECT_EQ(outcome, expected);
    }
}

TEST(RepositoryIndexSnapshotJson, ErrorTextsNameTheMember) {
    auto document = validSnapshot;
    // Index 3 and not 0, so that the message proves the real position in the list is reported.
    document["symbols"][3]["kind"] = "Route";
    try {
        RepositoryIndexSnapshot::fromJsonText(json::dump(document));
        // Reached only when nothing was thrown; without it a reader that accepts the unknown kind
        // would pass the test.
        ADD_FAILURE() << "read an unknown kind";
    } catch (const json::DecodeError& error) {
        EXPECT_STREQ(error.what(), "symbols[3].kind: unknown value \"Route\"");
    }
}

} // namespace
} // namespace qm::index
