#include "repository_index/RepositorySecurity.hpp"

#include "platform/text/Regex.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/IndexCancellation.hpp"

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace qm::index {
namespace {

using Case = RepositorySecurityError::Case;

TEST(RepositorySecurityError, CarriesTheUserFacingTexts) {
    const std::pair<Case, const char*> cases[] = {
        {Case::invalidRoot, "Choose an existing directory."},
        {Case::notGitRepository, "Choose a Git repository."},
        {Case::unsafeRoot, "System and credential directories cannot be indexed."},
        {Case::pathEscapesRoot, "A path resolves outside the authorized repository."},
        {Case::staleBookmark,
         "This repository permission has expired. Reselect the repository to continue."},
        {Case::repositoryUnavailable,
         "The authorized repository is no longer available. Reconnect it and try again."},
        {Case::authorizationNeedsMigration,
         "Quillmere Companion could not restore access to this local folder."},
        {Case::invalidBookmark,
         "Quillmere Companion could not restore access to this local folder."},
        {Case::securityScopeDenied,
         "Quillmere Companion could not restore access to this local folder."},
    };
    for (const auto& [errorCase, text] : cases) {
        const RepositorySecurityError error(errorCase);
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.errorCase(), errorCase);
    }
    EXPECT_EQ(RepositorySecurityError(Case::invalidBookmark),
              RepositorySecurityError(Case::invalidBookmark));
    EXPECT_FALSE(RepositorySecurityError(Case::invalidBookmark) ==
                 RepositorySecurityError(Case::securityScopeDenied));
}

TEST(RepositorySecurity, ExcludesByPathAlone) {
    struct Row {
        const char* path;
        std::optional<std::string> category;
    };
    const Row rows[] = {
        {"Node_Modules/pkg/index.js", "mandatory_directory"},
        {"a/.GIT/config", "mandatory_directory"},
        {"src/build/out.ts", "mandatory_directory"},
        {"web/.next.bak/x.js", "mandatory_directory"},
        {"tmp/notes.md", "mandatory_directory"},
        {"src/build.ts", std::nullopt}, // only whole components match
        {"tmpl/page.html", std::nullopt},
        {"dist_older/x.js", std::nullopt},
        {".env", "sensitive_filename"},
        {"docs/.env.local", "sensitive_filename"},
        {"keys/server.PEM", "sensitive_filename"},
        {"ssl/site.key", "sensitive_filename"},
        {"a/store.JKS", "sensitive_filename"},
        {"certs/ca.crt", "sensitive_filename"},
        {"src/tokenizer.ts", "sensitive_filename"}, // substring rule
        {"secret_santa.md", "sensitive_filename"},
        {"home/ID_RSA.pub", "sensitive_filename"},
        {"credentials/readme.md", std::nullopt}, // names, not folders
        {"src/env.ts", std::nullopt},
        {"src/keyboard.ts", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RepositorySecurity::exclusion(row.path, std::nullopt), row.category) << row.path;
        EXPECT_EQ(RepositorySecurity::exclusion(row.path, "plain text"), row.category) << row.path;
    }
}

TEST(RepositorySecurity, FindsEachContentPatternButNotItsNearMisses) {
    const std::string akia16 = "AKIA" + std::string("ABCDEFGHIJ012345");
    struct Row {
        std::string contents;
        bool secret;
    };
    const Row rows[] = {
        {"x\n-----BEGIN PRIVATE KEY-----\n", true},
        {"-----BEGIN RSA PRIVATE KEY-----", true},
        {"-----BEGIN EC PRIVATE KEY-----", true},
        {"-----BEGIN OPENSSH PRIVATE KEY-----", true},
        {"-----BEGIN DSA PRIVATE KEY-----", false},
        {"-----BEGIN ENCRYPTED PRIVATE KEY-----", false},
        {"-----begin private key-----", false}, // case-sensitive
        {"-----BEGIN PUBLIC KEY-----", false},
        {"id = " + akia16, true},
        {"id = " + akia16.substr(0, 19), false}, // 15 characters after the prefix
        {"id = akia" + akia16.substr(4), false},
        {"id = AKIAabcdefghij012345", false},
        {"password = \"hunter2hunter\"", true},
        {"PASSWORD:'abcdefgh'", true},
        {"api-key=\"12345678\"", true},
        {"Authorization: \"Bearer abc\"", true},
        {"cookie = 'a=1; b=2'", true},
        {"password = \"short\"", false},     // fewer than 8 characters
        {"password = hunter2hunter", false}, // no quote
        {"password = \"abc\"def\"", false},  // quote inside the first 8
        {"postgres://u:p@db/app", true},
        {"MongoDB+srv://cluster0", true},
        {"mysql://x", true},
        {"postgres:// spaced", false},
        {"postgresql://db/app", false},
        {"see https://s3.example/obj?X-Amz-Signature=abc", true},
        {"http://h/p?a=1&token=2", true},
        {"HTTPS://H/P?SIGNATURE=1", true},
        {"https://h/p?tokens=1", false},
        {"https://h/p#token=1", false},
        {"https://h/p ?token=1", false}, // a blank ends the address
        {"https://?token=1", false},     // nothing between "://" and "?"
        {"ftp://h/p?token=1", false},
        {"https://a https://b/c?token=1", true},
        {"plain source code", false},
        {"", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RepositorySecurity::exclusion("src/a.ts", row.contents),
                  row.secret ? std::optional<std::string>("sensitive_content") : std::nullopt)
            << row.contents;
    }
}

TEST(RepositorySecurity, LinearSignedAddressTestAgreesWithThePattern) {
    const text::Regex pattern(R"((?i)https?://[^\s]+[?&](signature|token|x-amz-signature)=)");
    const std::string samples[] = {
        "https://a/b?token=",         "xhttp://a&signature=",    "http://&token=",
        "http://\xE2\x80\xA8?token=", "http://a\xC2\xA0?token=", "http://a\xC2\x85?token=",
        "http://a\t&token=",          "http://a\x0B?token=",     "https://http://?token=",
        "hTtPs://x?X-AMZ-SIGNATURE=", "https://x?signatur=",     "http:/x?token=",
    };
    for (const auto& sample : samples) {
        EXPECT_EQ(RepositorySecurity::exclusion("a.ts", sample).has_value(),
                  pattern.matches(sample))
            << testing::PrintToString(sample);
    }
}

// The five content patterns run by ICU over the whole text, with nothing skipped.
bool unfilteredSecretSearch(std::string_view contents) {
    static const std::vector<text::Regex> patterns = [] {
        std::vector<text::Regex> compiled;
        for (const char* pattern : {
                 R"(-----BEGIN (?:RSA |EC |OPENSSH )?PRIVATE KEY-----)",
                 R"(AKIA[A-Z0-9]{16})",
                 R"((?i)(api[_-]?key|password|authorization|cookie)\s*[:=]\s*['"][^'"]{8,})",
                 R"((?i)(postgres|mysql|mongodb(?:\+srv)?)://[^\s]+)",
                 R"((?i)https?://[^\s]+[?&](signature|token|x-amz-signature)=)",
             }) {
            compiled.emplace_back(pattern);
        }
        return compiled;
    }();
    return std::any_of(patterns.begin(), patterns.end(),
                       [&](const text::Regex& pattern) { return pattern.matches(contents); });
}

// The search skips ICU where a needed literal is missing; it must still find what ICU finds
// where case folding brings characters other than ASCII in (KELVIN SIGN, LONG S, SHARP S, the
// ligatures) or ICU's \s takes blanks other than ASCII.
TEST(RepositorySecurity, ContentSearchFindsWhatThePatternsFind) {
    const std::vector<std::string> keywords{
        "password",      "PassWord",           "pa\u017F\u017Fword",
        "pa\u00DFword",  "pa\u1E9Eword",       "api_key",
        "API-KEY",       "api\u212Aey",        "apikey",
        "Authorization", "authori\u017Fation", "cookie",
        "coo\u212Aie",   "co\u0130kie",        "passwor",
        "apikee"};
    const std::vector<std::string> assignments{
        " = 'abcdefgh'", ":\"abcdefghij\"", "\u00A0:\u2028'abcdefgh'", "\u0085= \"12345678",
        " = 'abc'",      "= 'abcdefg'",     " -> 'abcdefgh'"};
    const std::vector<std::string> addresses{
        "postgres://db",           "MySQL://h",
        "mongo\u212Adb+srv://c",   "mongodb+\u017Frv://c",
        "po\u017Ftgre\u017F://x",  "postgres:// x",
        "https://h/p?token=1",     "http://h/p&\u017Fignature=",
        "https://h/p?to\u212Aen=", "https://h/p?x-amz-\u017Fignature=",
        "ht\uFB06p://h?token=",    "https://h/p?token",
        "https://h/p\u2028?token="};
    const std::vector<std::string> literals{
        "-----BEGIN EC PRIVATE KEY-----", "-----BEGIN DSA PRIVATE KEY-----", "AKIAABCDEFGHIJKLMNOP",
        "AKIAabcdefghijklmnop", "\uFB00AKIA0123456789012345"};
    std::vector<std::string> samples;
    for (const auto& keyword : keywords) {
        for (const auto& assignment : assignments) {
            samples.push_back("const x = 1;\n" + keyword + assignment + "\n");
        }
    }
    for (const auto& address : addresses) {
        samples.push_back("see " + address + " here");
        samples.push_back(address);
    }
    samples.insert(samples.end(), literals.begin(), literals.end());
    for (const auto& sample : samples) {
        EXPECT_EQ(RepositorySecurity::exclusion("src/a.ts", sample).has_value(),
                  unfilteredSecretSearch(sample))
            << testing::PrintToString(sample);
    }
}

// The characters the search treats as able to match ASCII under case folding are exactly those
// whose folding or case mappings in ICU hold an ASCII character.
TEST(RepositorySecurity, KnowsEveryCharacterThatFoldsToAscii) {
    const auto holdsAscii = [](const icu::UnicodeString& text) {
        for (int32_t at = 0; at < text.length(); ++at) {
            if (text.charAt(at) < 0x80) {
                return true;
            }
        }
        return false;
    };
    for (UChar32 c = 0x80; c <= 0x10FFFF; ++c) {
        if (c >= 0xD800 && c <= 0xDFFF) {
            continue;
        }
        icu::UnicodeString folded(c);
        icu::UnicodeString lower(c);
        icu::UnicodeString upper(c);
        icu::UnicodeString title(c);
        folded.foldCase();
        lower.toLower();
        upper.toUpper();
        title.toTitle(nullptr, icu::Locale::getRoot(), U_TITLECASE_WHOLE_STRING);
        const bool expected = holdsAscii(folded) || holdsAscii(lower) || holdsAscii(upper) ||
                              holdsAscii(title) || u_foldCase(c, U_FOLD_CASE_DEFAULT) < 0x80 ||
                              u_foldCase(c, U_FOLD_CASE_EXCLUDE_SPECIAL_I) < 0x80;
        std::string utf8;
        icu::UnicodeString(c).toUTF8String(utf8);
        if (detail::holdsNonAsciiCaseVariantOfAscii("ab" + utf8) != expected) {
            ADD_FAILURE() << "U+" << std::hex << c;
        }
    }
    // A lead byte cut off at the end of the text is no such character.
    EXPECT_FALSE(detail::holdsNonAsciiCaseVariantOfAscii("\xE2\x84"));
}

// The quick validity test passes over ASCII in blocks; a bad sequence anywhere, before, across
// or after a block's edge, must still be seen as the full test sees it.
TEST(RepositorySecurity, QuickUtf8TestAgreesWithTheFullOne) {
    const std::vector<std::string> pieces{
        "\xFF",
        "\xC3\xA9",
        "\xC3",
        "\xE2\x82\xAC",
        "\xE2\x82",
        "\xED\xA0\x80",
        "\xC0\xAF",
        "\xF0\x9F\x98\x80",
        "\xF4\x90\x80\x80",
        "\x80",
        "",
    };
    for (const auto& piece : pieces) {
        for (std::size_t before = 0; before <= 17; ++before) {
            for (const std::size_t after : {0u, 1u, 9u}) {
                const std::string sample =
                    std::string(before, 'a') + piece + std::string(after, 'b');
                EXPECT_EQ(detail::isValidUtf8(sample), text::isValidUtf8(sample))
                    << testing::PrintToString(sample);
            }
        }
    }
}

TEST(RepositorySecurity, SearchesEveryFileTheScannerParses) {
    const std::string secret = "-----BEGIN PRIVATE KEY-----";
    const auto ofSize = [&](std::size_t size) {
        return std::string(size - secret.size(), 'a') + secret;
    };
    struct Row {
        std::size_t size;
        bool searched;
    };
    for (const auto& row :
         {Row{999'999, true}, Row{1'000'000, true}, Row{2'000'000, true}, Row{2'000'001, false}}) {
        EXPECT_EQ(RepositorySecurity::exclusion("src/a.ts", ofSize(row.size)).has_value(),
                  row.searched)
            << row.size;
    }
    // Bytes that are not UTF-8 are not searched.
    EXPECT_EQ(RepositorySecurity::exclusion("src/a.ts", "\xFF" + secret), std::nullopt);
}

TEST(RepositorySecurity, LongLinesOfAddressesAreSearchedToTheEnd) {
    std::string line;
    while (line.size() < 1'900'000) {
        line += "http://a.b/c&tok";
    }
    EXPECT_EQ(RepositorySecurity::exclusion("dist.min.js", line), std::nullopt);
    EXPECT_EQ(RepositorySecurity::exclusion("dist.min.js", line + "?token="), "sensitive_content");
}

// A content search ends when the scan is stopped instead of running on to its time limit.
TEST(RepositorySecurity, StoppedContentSearchEndsTheRun) {
    std::string contents;
    while (contents.size() < 1'900'000) {
        contents += "password = x; ";
    }
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(RepositorySecurity::exclusion("src/a.ts", contents, stop.get_token()),
                 RepositoryIndexCancelled);
    EXPECT_EQ(RepositorySecurity::exclusion("src/a.ts", contents, std::stop_token()), std::nullopt);
}

TEST(RepositorySecurity, ScrubsUserInformationFromTheAuthorityOnly) {
    struct Row {
        std::optional<std::string> remote;
        std::optional<std::string> scrubbed;
    };
    const Row rows[] = {
        {std::nullopt, std::nullopt},
        {"", std::nullopt},
        {"https://user:pw@github.com/org/repo.git", "https://github.com/org/repo.git"},
        {"https://token@github.com/org/repo.git", "https://github.com/org/repo.git"},
        {"https://u:p@ss@host/x", "https://host/x"}, // up to the authority's last "@"
        {"https://github.com/org/pkg@v2.git", "https://github.com/org/pkg@v2.git"},
        {"https://u@host/org/pkg@v2.git", "https://host/org/pkg@v2.git"},
        {"https://host?ref=a@b", "https://host?ref=a@b"},
        {"ssh://git@host:2222/repo.git", "ssh://host:2222/repo.git"},
        {"file:///srv/repo@x", "file:///srv/repo@x"},
        {"git@github.com:org/repo.git", "git@github.com:org/repo.git"},
        {"https://host/mirror?from=//u@other/x", "https://host/mirror?from=//other/x"},
        {"https://host/m?from=//u:p@ss w@other/x", "https://host/m?from=//other/x"},
        {"https://host", "https://host"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(RepositorySecurity::sanitizedRemote(row.remote), row.scrubbed)
            << row.remote.value_or("(absent)");
    }
}

TEST(RepositorySecurity, HashesAndIdentifiers) {
    EXPECT_EQ(RepositorySecurity::hash(""),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(RepositorySecurity::id(""), "qm_e3b0c44298fc1c149afbf4c8996fb924");
    EXPECT_EQ(RepositorySecurity::id("abc"), "qm_ba7816bf8f01cfea414140de5dae2223");
}

} // namespace
} // namespace qm::index
