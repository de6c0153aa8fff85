// The connection list, grant and summary records: strict reading, exact local dates, strict
// Base64 bookmarks, raw values and the bookmark mode of the process.

#include "repository_index/RepositoryConnectionModels.hpp"

#include "repository_index/RecordDecodeTable.hpp"
#include "support/git/ScopedVariable.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qm::index {
namespace {

using testing::removed;
using testing::replaced;

// "AAEC/w==" is the four bytes 00 01 02 FF.
const json::Value validConnectionList = json::parse(R"json([{
  "id": "qm_0123", "organizationId": "org", "organizationName": "Org", "projectId": "p1",
  "projectName": "Project", "projectRepositoryId": "r1", "backendRepositoryName": "repo",
  "backendRepositoryRemote": "https://example.org/r.git", "localDisplayName": "repo",
  "securityScopedBookmark": "AAEC/w==", "safeLocalDisplayPath": "~/repo",
  "sanitizedLocalRemote": "https://example.org/r.git", "repositoryFingerprint": "ff",
  "branch": "main", "headCommit": "abc", "dirty": false,
  "lastSuccessfulLocalIndex": {"files": 3, "symbols": 2, "edges": 1, "exclusions": 0,
    "branch": "main", "headCommit": "abc", "dirty": false, "completedAt": 757382400.25,
    "parserVersion": "quillmere-native-parser/1.0.0", "localRevision": "l",
    "backendRevision": "b", "backendState": "s"},
  "lastAcceptedBackendRevision": "rev-7", "indexingStatus": "READY",
  "userExclusions": ["docs"], "createdAt": 757382400.5, "updatedAt": 757382401.5,
  "bookmarkMode": "nonSandboxedStandard"
}])json");

// Each row changes its own copy of the valid list, so rows do not build on one another and their
// order is free. A replacement at a pointer that does not exist yet, such as /0/unknown, adds the
// member. A member whose removal or null is accepted is optional; indexingStatus, userExclusions
// and securityScopedBookmark must be present.
TEST(RepositoryConnectionModels, ConnectionListDecodeTable) {
    // The refused bookmarks each break one Base64 rule: "AAEC/w" lacks its padding, "AAEC\n/w=="
    // has a line break inside, and "AAEC-w==" uses a character of the URL alphabet. Counts are
    // judged by value and not by notation, so files may be 40.0 but not 1.5. Status and mode names
    // must match in case as well.
    testing::expectDecodeTable<std::vector<LocalRepositoryConnection>>(
        validConnectionList,
        {
            removed("/0/bookmarkMode", true),
            replaced("/0/bookmarkMode", "SandboxedSecurityScoped", false),
            replaced("/0/bookmarkMode", "sandboxedSecurityScoped", true),
            removed("/0/userExclusions", false),
            removed("/0/indexingStatus", false),
            removed("/0/securityScopedBookmark", false),
            replaced("/0/indexingStatus", "ready", false),
            replaced("/0/indexingStatus", "STALE", true),
            replaced("/0/indexingStatus", nullptr, false),
            replaced("/0/createdAt", 0, true),
            replaced("/0/createdAt", "2001-01-01T00:00:00Z", false),
            replaced("/0/updatedAt", nullptr, false),
            replaced("/0/securityScopedBookmark", "AAEC/w", false),
            replaced("/0/securityScopedBookmark", "AAEC\n/w==", false),
            replaced("/0/securityScopedBookmark", "AAEC-w==", false),
            replaced("/0/securityScopedBookmark", "", true),
            replaced("/0/securityScopedBookmark", json::Value::array(), false),
            replaced("/0/dirty", nullptr, true),
            replaced("/0/dirty", "false", false),
            replaced("/0/branch", 7, false),
            replaced("/0/userExclusions", json::Value::array({"a", nullptr}), false),
            replaced("/0/lastSuccessfulLocalIndex", nullptr, true),
            replaced("/0/lastSuccessfulLocalIndex/files", 1.5, false),
            replaced("/0/lastSuccessfulLocalIndex/files", 40.0, true),
            replaced("/0/lastSuccessfulLocalIndex/branch", nullptr, true),
            removed("/0/lastSuccessfulLocalIndex/completedAt", false),
            removed("/0/lastSuccessfulLocalIndex/parserVersion", false),
            replaced("/0/unknown", "ignored", true),
        });
    // The top level must be an array. An object is refused and not taken for an empty list.
    EXPECT_THROW(json::decodeText<std::vector<LocalRepositoryConnection>>("{}"), json::DecodeError);
}

// The bookmark holds the same four bytes as in the list above. 1.5 has an exact binary form, so
// the test below can compare createdAt with plain equality.
const json::Value validAuthorization = json::parse(R"json({
  "id": "qm_0123", "bookmark": "AAEC/w==", "displayPath": "repo", "createdAt": 1.5,
  "userExclusions": [], "bookmarkMode": "sandboxedSecurityScoped"
})json");

// "AAEC/w=" has one padding sign where two are due. "AAEC/x==" has the right length but stray
// bits: '/' is 63 and 'w' is 48 (110000), which gives the byte FF and four zero bits left over.
// 'x' is 49 (110001), so the same byte would leave a one behind, and a strict reader must refuse
// this second spelling of the same data.
TEST(RepositoryConnectionModels, AuthorizationDecodeTable) {
    testing::expectDecodeTable<RepositoryAuthorization>(
        validAuthorization, {
                                removed("/bookmarkMode", true),
                                replaced("/bookmarkMode", "NONSANDBOXEDSTANDARD", false),
                                removed("/bookmark", false),
                                replaced("/bookmark", "AAEC/w=", false),
                                replaced("/bookmark", "AAEC/x==", false),
                                removed("/userExclusions", false),
                                replaced("/createdAt", "1.5", false),
                                removed("/displayPath", false),
                            });
    // The table shows only whether a document can be read, so the decoded values are checked here.
    const auto grant = json::decode<RepositoryAuthorization>(validAuthorization);
    // The explicit length is needed because the first byte is zero; without it the string would
    // end there and be empty.
    EXPECT_EQ(grant.bookmark, std::string("\x00\x01\x02\xff", 4));
    EXPECT_EQ(grant.createdAt.secondsSince2001, 1.5);
}

// A null and a missing key must mean the same on reading, and the writer must choose the missing
// key for both. The test covers a member of the connection itself and one of the nested summary,
// since each record is read and written on its own level.
TEST(RepositoryConnectionModels, NullAndAbsentOptionalsReadAndWriteTheSame) {
    auto withNull = validConnectionList[0];
    withNull["lastSuccessfulLocalIndex"]["branch"] = nullptr;
    withNull["bookmarkMode"] = nullptr;
    auto withoutKey = validConnectionList[0];
    withoutKey["lastSuccessfulLocalIndex"].erase("branch");
    withoutKey.erase("bookmarkMode");

    const auto fromNull = json::decode<LocalRepositoryConnection>(withNull);
    const auto fromAbsent = json::decode<LocalRepositoryConnection>(withoutKey);
    EXPECT_EQ(fromNull, fromAbsent);
    // Equal values should give equal text, so a file does not depend on which of the two forms it
    // was loaded from.
    EXPECT_EQ(json::dump(fromNull.toJson()), json::dump(fromAbsent.toJson()));
    // The comparison above would also hold if both were written as null; these two checks rule
    // that out.
    EXPECT_FALSE(fromNull.toJson().contains("bookmarkMode"));
    EXPECT_FALSE(fromNull.toJson()["lastSuccessfulLocalIndex"].contains("branch"));
}

// Every field, unset ones included, and every raw value survive a load and save of the list.
TEST(RepositoryConnectionModels, ConnectionRoundTripsEveryFieldAndRawValue) {
    // The fixture has no null members, so a field lost on reading or on writing makes the encoded
    // list differ from it.
    const auto original = json::decode<std::vector<LocalRepositoryConnection>>(validConnectionList);
    EXPECT_EQ(original[0].lastAcceptedBackendRevision, "rev-7");
    EXPECT_EQ(json::encode(original), validConnectionList);

    // The loops run over the name tables, so a status or mode added there is covered without a
    // change here. Each status is tried with each mode.
    for (const auto& [status, name] : json::EnumNames<RepositoryIndexStatus>::values) {
        for (const auto& [mode, modeName] : json::EnumNames<RepositoryBookmarkMode>::values) {
            auto connection = original[0];
            connection.indexingStatus = status;
            connection.bookmarkMode = mode;
            const auto written = connection.toJson();
            // The written name is compared with the table directly, because a round trip alone
            // would also pass if writer and reader agreed on a wrong name.
            EXPECT_EQ(written["indexingStatus"], name);
            EXPECT_EQ(written["bookmarkMode"], modeName);
            EXPECT_EQ(json::decodeText<LocalRepositoryConnection>(json::dump(written)), connection);
        }
    }
}

// The bookmark is arbitrary binary data: it has a zero byte and bytes that are not valid UTF-8,
// which a JSON string could not hold unencoded.
TEST(RepositoryConnectionModels, AuthorizationRoundTripsEveryField) {
    // The length 9 is three escaped bytes plus the six characters of " bytes". The space also ends
    // the escape \x80; a 'b' directly after it would be read as another hex digit.
    const RepositoryAuthorization grant{"qm_1",       std::string("\x00\xfe\x80 bytes", 9),
                                        "repo",       {757382400.123456789},
                                        {"a", "b/c"}, RepositoryBookmarkMode::nonSandboxedStandard};
    const auto back = json::decodeText<RepositoryAuthorization>(json::dump(grant.toJson()));
    // Comparing member by member lets a failure name the field that was lost.
    EXPECT_EQ(back.id, grant.id);
    EXPECT_EQ(back.bookmark, grant.bookmark);
    EXPECT_EQ(back.displayPath, grant.displayPath);
    EXPECT_EQ(back.createdAt, grant.createdAt);
    EXPECT_EQ(back.userExclusions, grant.userExclusions);
    EXPECT_EQ(back.bookmarkMode, grant.bookmarkMode);
}

// A round trip through the file text must not change the last bit of a date.
TEST(RepositoryConnectionModels, LocalDatesKeepTheirExactBits) {
    // The samples need all the digits a double can have. Near 757382400 neighbouring doubles are
    // about 0.00000012 apart, so the nextafter value would fall back to 757382400.5 if only 15
    // digits were written. At 4.5e15 the spacing is 0.5, so the added half is the last bit. The
    // negative sample is a date before 2001.
    const double samples[] = {0.0,
                              0.1,
                              757382400.123456789,
                              std::nextafter(757382400.5, 1e10),
                              -978307200.000001,
                              1e-300,
                              4.5e15 + 0.5};
    for (const double seconds : samples) {
        // The braces zero the plain members, so that no uninitialised number or flag is written
        // out.
        LastSuccessfulIndexSummary summary{};
        summary.completedAt = {seconds};
        const auto back =
            json::decodeText<LastSuccessfulIndexSummary>(json::dump(summary.toJson()));
        // Bits are compared because == treats 0.0 and -0.0 as equal and would miss a lost sign.
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back.completedAt.secondsSince2001),
                  std::bit_cast<std::uint64_t>(seconds))
            << seconds;
    }
    // Equality must take the date into account. One millisecond is far more than the spacing of
    // doubles at this size, so the addition really changes the value.
    auto later = json::decode<LastSuccessfulIndexSummary>(
        validConnectionList[0]["lastSuccessfulLocalIndex"]);
    const auto earlier = later;
    later.completedAt.secondsSince2001 += 0.001;
    EXPECT_NE(later, earlier);
}

// These strings are stored in files and the reader refuses unknown ones, so changing one would
// make existing lists unreadable. An enumerator may be renamed as long as its string stays.
TEST(RepositoryConnectionModels, RawValuesAreTheFileFormat) {
    std::vector<std::string> statuses;
    // The whole list is compared, which fixes the order and the number of the statuses as well as
    // their spelling.
    for (const auto status : allRepositoryIndexStatuses) {
        statuses.emplace_back(json::rawValue(status));
    }
    EXPECT_EQ(statuses,
              (std::vector<std::string>{"NOT_CONFIGURED", "READY", "SCANNING", "PARSING",
                                        "UPLOADING", "VALIDATING", "CURRENT", "PARTIALLY_INDEXED",
                                        "STALE", "FAILED", "CANCELLED"}));
    EXPECT_EQ(json::rawValue(IndexSelfCheckStatus::pass), "PASS");
    EXPECT_EQ(json::rawValue(IndexSelfCheckStatus::warning), "WARNING");
    EXPECT_EQ(json::rawValue(IndexSelfCheckStatus::fail), "FAIL");
    // The lookup is case-sensitive and answers an unknown name with nullopt; it is the decoder
    // that turns this into an error.
    EXPECT_EQ(json::fromRawValue<IndexSelfCheckStatus>("pass"), std::nullopt);
}

// The mode must be worked out anew on each call, so the test changes the variable several times
// within one process.
TEST(RepositoryConnectionModels, CurrentBookmarkModeFollowsTheEnvironmentAtEveryCall) {
    // Starting from an unset variable keeps the result independent of the environment the tests
    // are run in.
    const qm::testing::ScopedVariable sandbox(sandboxContainerVariable, std::nullopt);
    EXPECT_EQ(currentBookmarkMode(), RepositoryBookmarkMode::nonSandboxedStandard);
    sandbox.set("");
    EXPECT_EQ(currentBookmarkMode(), RepositoryBookmarkMode::sandboxedSecurityScoped);
    // Only the presence of the variable counts: a different value gives the same mode.
    sandbox.set("container");
    EXPECT_EQ(currentBookmarkMode(), RepositoryBookmarkMode::sandboxedSecurityScoped);
    // Going back to the first mode shows that no earlier answer was kept.
    sandbox.set(std::nullopt);
    EXPECT_EQ(currentBookmarkMode(), RepositoryBookmarkMode::nonSandboxedStandard);
}

} // namespace
} // namespace qm::index
