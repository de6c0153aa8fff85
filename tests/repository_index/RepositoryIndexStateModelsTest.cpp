// The state file's records, its streamed writer, and the texts of RepositoryStateError.

#include "repository_index/RepositoryIndexStateModels.hpp"

#include "repository_index/RecordDecodeTable.hpp"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace qm::index {
namespace {

using testing::removed;
using testing::replaced;

// A complete envelope that decodes as it stands, so each row of the table below tests the effect
// of its single change.
const json::Value validEnvelope = json::parse(R"json({
  "schemaVersion": 1, "parserVersion": "quillmere-native-parser/1.0.0", "protocolVersion": "1.0",
  "repositoryFingerprint": "ff", "createdAt": 757382400.5,
  "payload": {"lastAcceptedRevision": "r", "lastIndexedCommit": "abc",
              "parserVersion": "quillmere-native-parser/1.0.0", "protocolVersion": "1.0",
              "files": {"src/a.ts": "aa"},
              "pendingBatches": [{"id": "b1", "endpoint": "/api/x", "checksum": "c",
                                  "body": "aGVsbG8=", "attempts": 2}]}
})json");

TEST(RepositoryIndexStateModels, EnvelopeDecodeTable) {
    // Each row names a place, its new value and whether decoding should still succeed. In a JSON
    // Pointer ~1 stands for a slash, so src~1a.ts is the key src/a.ts. Schema version 2 decodes,
    // because judging the version is left to the store, and 1.0 counts as the integer 1. The body
    // must be strict Base64: dropping the padding or inserting a space is refused.
    testing::expectDecodeTable<RepositoryIndexStateEnvelope>(
        validEnvelope, {
                           replaced("/schemaVersion", "1", false),
                           replaced("/schemaVersion", 2, true),
                           replaced("/schemaVersion", 1.0, true),
                           replaced("/schemaVersion", 1.5, false),
                           replaced("/schemaVersion", nullptr, false),
                           replaced("/createdAt", "2025-01-01T00:00:00Z", false),
                           removed("/repositoryFingerprint", false),
                           removed("/payload", false),
                           replaced("/payload", json::Value::array(), false),
                           replaced("/payload/files", json::Value::object(), true),
                           replaced("/payload/files/src~1a.ts", 5, false),
                           replaced("/payload/files/src~1a.ts", nullptr, false),
                           replaced("/payload/files", json::Value::array(), false),
                           removed("/payload/pendingBatches", false),
                           replaced("/payload/pendingBatches", json::Value::array(), true),
                           replaced("/payload/lastAcceptedRevision", nullptr, true),
                           removed("/payload/lastIndexedCommit", true),
                           removed("/payload/parserVersion", false),
                           removed("/payload/protocolVersion", false),
                           replaced("/payload/pendingBatches/0/body", "aGVsbG8", false),
                           replaced("/payload/pendingBatches/0/body", "aGVs bG8=", false),
                           replaced("/payload/pendingBatches/0/attempts", "2", false),
                           replaced("/payload/pendingBatches/0/attempts", 2.5, false),
                           removed("/payload/pendingBatches/0/checksum", false),
                           replaced("/payload/pendingBatches/0/extra", true, true),
                       });
}

// A null revision is read like an absent one and is left out when written, so null does not
// survive a round trip. An empty files object is different: it is written as {} and not dropped.
TEST(RepositoryIndexStateModels, AbsentRevisionIsLeftOutAndEmptyManifestWritten) {
    auto document = validEnvelope;
    document["payload"]["lastAcceptedRevision"] = nullptr;
    document["payload"]["files"] = json::Value::object();
    const auto envelope = json::decode<RepositoryIndexStateEnvelope>(document);
    EXPECT_FALSE(envelope.payload.lastAcceptedRevision);
    EXPECT_TRUE(envelope.payload.files.empty());

    const auto written = envelope.toJson();
    EXPECT_FALSE(written["payload"].contains("lastAcceptedRevision"));
    EXPECT_EQ(written["payload"]["files"], json::Value::object());
}

TEST(RepositoryIndexStateModels, EnvelopeRoundTripsEveryField) {
    // Picks values that are easily damaged: a time with microseconds, a file name outside ASCII
    // used as an object key, and a body with a zero byte and FF, which is not UTF-8. The body's
    // length of 4 is explicit because the zero byte would otherwise end it. The second batch has
    // an empty body and no attempts.
    const RepositoryIndexStateEnvelope envelope{
        1,
        "p",
        "1.0",
        "fingerprint",
        {757382400.000123},
        {"accepted",
         "commit",
         "quillmere-native-parser/1.0.0",
         "1.0",
         {{"a.ts", std::string(64, 'a')}, {"dir/\xc3\xa9.ts", std::string(64, 'b')}},
         {{"b1", "/api/batches", "sum", std::string("\x00\xff\r\n", 4), 3},
          {"b2", "/api/other", "sum2", "", 0}}}};
    // Goes through text and not just a json::Value, so number formatting, escaping and the
    // encoding of the body are part of the round trip.
    const auto text = json::dump(envelope.toJson());
    EXPECT_EQ(json::decodeText<RepositoryIndexStateEnvelope>(text), envelope);
}

std::string streamed(const RepositoryIndexStateEnvelope& envelope) {
    std::string bytes;
    // A small buffer, so long manifests cross many pieces.
    json::StreamWriter out([&](std::string_view piece) { bytes.append(piece); }, 64);
    envelope.writeJson(out, envelope.payload);
    out.flush();
    return bytes;
}

RepositoryIndexStateEnvelope envelopeOf(RepositoryIndexState state, double createdAt = 1.5) {
    return {stateSchemaVersion,
            std::string(stateParserVersion),
            std::string(stateProtocolVersion),
            "fingerprint \"quoted\"",
            time::LocalDate{createdAt},
            std::move(state)};
}

// What the store saves is streamed: the same bytes as the document codec it replaced, for
// absent and present optionals, awkward paths, binary bodies, reals and a long manifest.
TEST(RepositoryIndexStateModels, StreamedBytesAreTheDocumentsBytes) {
    RepositoryIndexState longManifest;
    for (int at = 0; at < 2000; ++at) {
        longManifest.files.emplace("src/file-" + std::to_string(at) + ".ts",
                                   std::string(64, static_cast<char>('a' + at % 6)));
    }
    const struct {
        const char* name;
        RepositoryIndexStateEnvelope envelope;
    } cases[] = {
        {"empty state", envelopeOf({})},
        {"optionals present",
         envelopeOf({"rev-1", "0123abcd", "parser", "1.0", {{"a.ts", "h"}}, {}})},
        {"one optional only", envelopeOf({std::nullopt, "0123abcd", "p", "1.0", {}, {}})},
        {"awkward paths", envelopeOf({std::nullopt,
                                      std::nullopt,
                                      "p",
                                      "1.0",
                                      {{"dir/\"quoted\"\\back.ts", "1"},
                                       {"tab\there\nnewline.ts", "2"},
                                       {"\x01\x1f control.ts", "3"},
                                       {"caf\xc3\xa9/\xe2\x80\xa8line.ts", "4"},
                                       {"Z-upper-before-lower.ts", "5"},
                                       {"\xf0\x9f\x98\x80.ts", "6"}},
                                      {}})},
        {"upload queue",
         envelopeOf({"r",
                     "c",
                     "p",
                     "1.0",
                     {},
                     {{"b1", "/api/batches", "sum", std::string("\x00\xff\x80 bytes", 9), 4},
                      {"b2", "/api/other", "", "", 0}}})},
        {"reals", envelopeOf({}, 820000000.123456789)},
        {"whole real", envelopeOf({}, 3.0)},
        {"long manifest", envelopeOf(longManifest, 1e20)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(streamed(c.envelope), json::dump(c.envelope.toJson())) << c.name;
        EXPECT_EQ(json::decodeText<RepositoryIndexStateEnvelope>(streamed(c.envelope)), c.envelope)
            << c.name;
    }
}

TEST(RepositoryIndexStateModels, StateErrorTextsAndCases) {
    using Case = RepositoryStateError::Case;
    // Shared by two cases, legacyFormat and corrupt, so a caller that has to tell them apart must
    // use errorCase and not the text.
    const std::string olderFormat = "The saved local index is from an older or invalid format. "
                                    "Discard it and run a full reindex.";
    const std::vector<std::pair<Case, std::string>> table{
        {Case::legacyFormat, olderFormat},
        {Case::corrupt, olderFormat},
        {Case::versionUnsupported, "Local index state was created by an unsupported companion "
                                   "version. Discard it and run a full reindex."},
        {Case::repositoryMismatch, "Local index state belongs to a different repository. Discard "
                                   "it and run a full reindex."},
        {Case::parserIncompatible,
         "Local index state uses an incompatible parser version. Run a full reindex."},
        {Case::protocolIncompatible,
         "Local index state uses an incompatible protocol version. Run a full reindex."},
    };
    for (const auto& [errorCase, text] : table) {
        const RepositoryStateError error(errorCase);
        // The expected side is a std::string, so this compares the characters and not two
        // pointers.
        EXPECT_EQ(error.what(), text);
        EXPECT_EQ(error.errorCase(), errorCase);
    }
    // Both errors have the same text, so this shows that equality looks at the case.
    EXPECT_FALSE(RepositoryStateError(Case::legacyFormat) == RepositoryStateError(Case::corrupt));
    EXPECT_TRUE(RepositoryStateError(Case::corrupt) == RepositoryStateError(Case::corrupt));
}

} // namespace
} // namespace qm::index
