#include "ClientServerFixture.hpp"

namespace qm::client {
namespace {

using fake::ScriptedAnswer;

const char* const healthBody = R"({"status":"ok","app":true,"database":true})";

TEST_F(ClientServerTest, SignInKeepsTheSessionCookieAndSendsItBack) {
    signIn();
    const auto sessions = server.liveSessions();
    ASSERT_EQ(sessions.size(), 1U);
    EXPECT_NO_THROW(client.inbox());
    const auto request = lastRequest();
    EXPECT_EQ(request.headerValues("Cookie"),
              std::vector<std::string>{"zuvo_session=" + sessions.front()});
}

TEST_F(ClientServerTest, AWrongPasswordFailsWithTheServersText) {
    const auto error = apiErrorOf([&] { client.login(server.account().email, "wrong"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), APIError::Case::server);
    EXPECT_EQ(error->what(), fake::FakeWorkspaceServer::invalidCredentialsText);
    EXPECT_EQ(error->httpStatus(), 401);
}

// The server's 401 carries a text, so the failure is `server`; the status tells the caller
// that the session is gone. The cookie stays held.
TEST_F(ClientServerTest, AnExpiredSessionCarriesItsStatus) {
    signIn();
    const auto cookie = "zuvo_session=" + server.liveSessions().front();
    server.expireSessions();
    const auto error = apiErrorOf([&] { client.tasks("open", {}, {}); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), APIError::Case::server);
    EXPECT_EQ(error->what(), fake::FakeWorkspaceServer::unauthenticatedText);
    EXPECT_EQ(error->httpStatus(), 401);
    EXPECT_TRUE(error->isUnauthorized());

    client.health();
    EXPECT_EQ(lastRequest().header("Cookie"), cookie);
}

TEST_F(ClientServerTest, OtherFailuresAreNotUnauthorized) {
    server.scriptNext("GET", "/api/inbox", ScriptedAnswer::json(403, R"({"error":"No."})"));
    const auto error = apiErrorOf([&] { client.inbox(); });
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isUnauthorized());
}

struct CookieCase {
    const char* label;
    int status;
    std::vector<fake::HeaderField> fields;
    const char* sentNext;
};

void PrintTo(const CookieCase& c, std::ostream* os) {
    *os << c.label;
}

class CookieOnTheWire : public ClientServerTest,
                        public ::testing::WithParamInterface<CookieCase> {};

// A first answer plants "zuvo_session=held"; the case's answer follows; the request after it
// shows which cookie is held.
TEST_P(CookieOnTheWire, KeepsTheSessionCookieOfEachAnswer) {
    const auto& c = GetParam();
    server.scriptNext("GET", "/api/health",
                      ScriptedAnswer::json(200, healthBody)
                          .withHeader("Set-Cookie", "zuvo_session=held; Path=/"));
    client.health();

    auto answer = ScriptedAnswer::json(c.status, c.status == 200 ? healthBody : "");
    for (const auto& field : c.fields) {
        answer.withHeader(field.name, field.value);
    }
    server.scriptNext("GET", "/api/health", answer);
    try {
        client.health();
    } catch (const APIError&) {
        // The failure itself is the status table's concern.
    }

    client.health();
    EXPECT_EQ(lastRequest().headerValues("Cookie"), std::vector<std::string>{c.sentNext});
}

INSTANTIATE_TEST_SUITE_P(
    Answers, CookieOnTheWire,
    ::testing::Values(
        CookieCase{"attributes stripped",
                   200,
                   {{"Set-Cookie", "zuvo_session=new; Path=/; HttpOnly; Max-Age=60"}},
                   "zuvo_session=new"},
        CookieCase{
            "lower-case field name", 200, {{"set-cookie", "zuvo_session=new"}}, "zuvo_session=new"},
        CookieCase{"capital letter in the name",
                   200,
                   {{"Set-Cookie", "Zuvo_session=new"}},
                   "zuvo_session=held"},
        CookieCase{"another cookie only",
                   200,
                   {{"Set-Cookie", "theme=dark; Path=/"}},
                   "zuvo_session=held"},
        CookieCase{"no cookie at all", 200, {}, "zuvo_session=held"},
        CookieCase{"session in the second field",
                   200,
                   {{"Set-Cookie", "theme=dark; Path=/"}, {"Set-Cookie", "zuvo_session=new"}},
                   "zuvo_session=new"},
        CookieCase{"expiry date with a comma",
                   200,
                   {{"Set-Cookie", "zuvo_session=new; Expires=Wed, 21 Oct 2037 07:28:00 GMT"}},
                   "zuvo_session=new"},
        CookieCase{"a 401 that sets a cookie",
                   401,
                   {{"Set-Cookie", "zuvo_session=new"}},
                   "zuvo_session=new"},
        CookieCase{"a 500 that sets a cookie",
                   500,
                   {{"Set-Cookie", "zuvo_session=new"}},
                   "zuvo_session=new"}));

// Two servers, A and B, on other ports; each case assigns base URLs in turn (with {A} and {B}
// for their "127.0.0.1:port" and {PA} for A's port) and sends the last request to `to`.
struct BaseCase {
    const char* label;
    std::vector<std::string> assignments;
    char to;
    bool kept;
};

void PrintTo(const BaseCase& c, std::ostream* os) {
    *os << c.label;
}

class BaseURLOnTheWire : public ClientServerTest, public ::testing::WithParamInterface<BaseCase> {
protected:
    fake::FakeWorkspaceServer other;

    std::string expand(std::string text) const {
        const std::vector<std::pair<std::string, std::string>> names{
            {"{A}", authority()},
            {"{B}", "127.0.0.1:" + std::to_string(other.port())},
            {"{PA}", std::to_string(server.port())}};
        for (const auto& [name, value] : names) {
            for (auto at = text.find(name); at != std::string::npos; at = text.find(name)) {
                text.replace(at, name.size(), value);
            }
        }
        return text;
    }
};

TEST_P(BaseURLOnTheWire, DropsTheCookieOnlyForAnotherOrigin) {
    const auto& c = GetParam();
    signIn();
    const auto cookie = "zuvo_session=" + server.liveSessions().front();
    for (const auto& address : c.assignments) {
        client.setBaseURL(expand(address));
    }
    EXPECT_EQ(client.baseURL(), expand(c.assignments.back()));
    client.health();
    auto& target = c.to == 'A' ? server : other;
    const auto request = target.requests().back();
    if (c.kept) {
        EXPECT_EQ(request.header("Cookie"), cookie);
    } else {
        EXPECT_EQ(request.header("Cookie"), std::nullopt);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Changes, BaseURLOnTheWire,
    ::testing::Values(
        BaseCase{"the same address", {"http://{A}"}, 'A', true},
        BaseCase{"another path and query", {"http://{A}/prefix/?x=1"}, 'A', true},
        BaseCase{"another host name for the same server", {"http://localhost:{PA}"}, 'A', false},
        BaseCase{"another port", {"http://{B}"}, 'B', false},
        BaseCase{"another port and back", {"http://{B}", "http://{A}"}, 'A', false},
        BaseCase{"another scheme and back", {"https://{A}", "http://{A}"}, 'A', false}));

// An answer from the old server that arrives after the move must not plant its cookie for the
// new one.
TEST_F(ClientServerTest, AnAnswerFromThePreviousServerSetsNoCookieForTheNextOne) {
    fake::FakeWorkspaceServer other;
    server.scriptNext("GET", "/api/health",
                      ScriptedAnswer::json(200, healthBody)
                          .withHeader("Set-Cookie", "zuvo_session=from-a")
                          .held());
    auto pending = std::async(std::launch::async, [&] { return client.health(); });
    ASSERT_TRUE(server.waitForHeld(1));
    client.setBaseURL(other.baseURL());
    server.releaseHeld();
    ASSERT_TRUE(finished(pending));
    EXPECT_EQ(pending.get().status, "ok");

    client.health();
    EXPECT_EQ(other.requests().back().header("Cookie"), std::nullopt);
}

} // namespace
} // namespace qm::client
