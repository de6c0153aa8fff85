/*
 * Checks two rules about the session cookie through tables of cases: which cookie, if any,
 * sessionCookieIn takes from a list of header fields, and whether keepsSessionCookie lets it
 * survive a change of base URL. Each table feeds one parameterised test body, so a new rule is a
 * new row. A PrintTo overload beside each case type names the failing row in the test output.
 */
#include "client/SessionCookie.hpp"

#include <gtest/gtest.h>

namespace qm::client {
namespace {

struct CaptureCase {
    const char* label;
    std::vector<http::HeaderField> fields;
    // The bare pair without attributes. An empty optional means no session cookie was found, which
    // differs from "zuvo_session=", a cookie that was found with an empty value.
    std::optional<std::string> expected;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CaptureCase; otherwise a failure would print the struct's raw bytes.
void PrintTo(const CaptureCase& c, std::ostream* os) {
    *os << c.label;
}

class CookieCapture : public testing::TestWithParam<CaptureCase> {};

TEST_P(CookieCapture, TakesTheFirstSessionCookie) {
    EXPECT_EQ(sessionCookieIn(GetParam().fields), GetParam().expected);
}

// A value is cut at semicolons only and its first non-empty piece decides: ";;zuvo_session=abc;"
// gives "zuvo_session=abc". In "theme=dark, zuvo_session=x; Expires=..." that piece is
// "theme=dark, zuvo_session=x", which is not a session cookie. Field names ignore letter case, the
// cookie's name does not.
INSTANTIATE_TEST_SUITE_P(
    Fields, CookieCapture,
    testing::Values(
        CaptureCase{"attributes stripped",
                    {{"Set-Cookie", "zuvo_session=abc; Path=/; HttpOnly; SameSite=Lax"}},
                    "zuvo_session=abc"},
        CaptureCase{
            "lower-case field name", {{"set-cookie", "zuvo_session=abc"}}, "zuvo_session=abc"},
        CaptureCase{"name with a capital letter", {{"Set-Cookie", "Zuvo_session=abc"}}, {}},
        CaptureCase{"another cookie only", {{"Set-Cookie", "theme=dark; Path=/"}}, {}},
        CaptureCase{"session in the second field",
                    {{"Set-Cookie", "theme=dark"}, {"Set-Cookie", "zuvo_session=two; Secure"}},
                    "zuvo_session=two"},
        CaptureCase{"first of two sessions wins",
                    {{"Set-Cookie", "zuvo_session=one"}, {"Set-Cookie", "zuvo_session=two"}},
                    "zuvo_session=one"},
        CaptureCase{
            "empty pieces dropped", {{"Set-Cookie", ";;zuvo_session=abc;"}}, "zuvo_session=abc"},
        CaptureCase{"never trimmed", {{"Set-Cookie", " zuvo_session=abc"}}, {}},
        CaptureCase{
            "only the first piece counts", {{"Set-Cookie", "theme=dark; zuvo_session=x"}}, {}},
        CaptureCase{"never split at commas",
                    {{"Set-Cookie", "theme=dark, zuvo_session=x; Expires=Wed, 21 Oct 2026"}},
                    {}},
        CaptureCase{"commas stay in the value",
                    {{"Set-Cookie", "zuvo_session=a,b; Expires=Wed, 21 Oct 2026 07:28:00 GMT"}},
                    "zuvo_session=a,b"},
        CaptureCase{"empty value", {{"Set-Cookie", ""}}, {}},
        CaptureCase{"other field names",
                    {{"Cookie", "zuvo_session=x"}, {"Set-Cookie2", "zuvo_session=y"}},
                    {}},
        CaptureCase{
            "empty session value", {{"Set-Cookie", "zuvo_session=; Max-Age=0"}}, "zuvo_session="}));

struct BaseCase {
    const char* previous;
    const char* next;
    bool kept;
};

void PrintTo(const BaseCase& c, std::ostream* os) {
    *os << c.previous << " -> " << c.next;
}

class BaseURLRule : public testing::TestWithParam<BaseCase> {};

TEST_P(BaseURLRule, DropsTheCookieOnlyForAnotherOrigin) {
    EXPECT_EQ(keepsSessionCookie(GetParam().previous, GetParam().next), GetParam().kept);
}

// Scheme and host are compared as written, so "HTTPS" and "H" count as changes. Ports are compared
// as numbers, so 443 equals 0443, but a port left out is not the same as 443. User info, path,
// query and fragment play no part. Two identical texts that are no URLs keep the cookie.
INSTANTIATE_TEST_SUITE_P(Changes, BaseURLRule,
                         testing::Values(BaseCase{"https://h", "https://h", true},
                                         BaseCase{"https://h/a?x=1", "https://h/b?y=2#f", true},
                                         BaseCase{"https://h", "https://user@h", true},
                                         BaseCase{"https://h:443", "https://h:0443", true},
                                         BaseCase{"https://h", "http://h", false},
                                         BaseCase{"https://h", "HTTPS://h", false},
                                         BaseCase{"https://h", "https://h:443", false},
                                         BaseCase{"https://h:8443", "https://h:9443", false},
                                         BaseCase{"https://h", "https://H", false},
                                         BaseCase{"https://h", "https://other", false},
                                         BaseCase{"https://h", "file:/h", false},
                                         BaseCase{"not a url", "not a url", true},
                                         BaseCase{"not a url", "https://h", false}));

} // namespace
} // namespace qm::client
