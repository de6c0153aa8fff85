/*
 * Drives the client against a loopback server and checks what each answer turns into: a decoded
 * value, an APIError, a DecodeError or a transport failure. A table of scripted answers covers the
 * inbox call, where each row pairs an answer with the expected ending. The other tests read the
 * server's recorded requests to check headers and bodies, or to prove that nothing was sent. An
 * answer has to be queued before the call that should receive it. The last test replaces the
 * server with a peer that does not speak HTTP.
 */
#include "ClientServerFixture.hpp"
#include "support/workspace_server/RawReplyPeer.hpp"

namespace qm::client {
namespace {

using fake::ScriptedAnswer;

// What a call ends with.
struct Outcome {
    // The kind decides which other members count: the size for a list, the case, text and status
    // for an APIError, and none for a decode error.
    enum class Kind { list, apiError, decodeError } kind;
    APIError::Case errorCase = APIError::Case::server;
    std::string text;
    std::optional<int> status;
    std::size_t listSize = 0;
};

// The empty braces zero the error members instead of taking their defaults, which has no effect
// because they are compared only for an APIError.
Outcome readsList(std::size_t size) {
    return {Outcome::Kind::list, {}, {}, {}, size};
}
// The status is a plain int, so each APIError in the table is expected to carry one. Failures
// before any answer, which have none, are tested separately.
Outcome fails(APIError::Case errorCase, std::string text, int status) {
    return {Outcome::Kind::apiError, errorCase, std::move(text), status, 0};
}
Outcome failsReading() {
    return {Outcome::Kind::decodeError, {}, {}, {}, 0};
}

struct StatusCase {
    const char* label;
    ScriptedAnswer answer;
    Outcome outcome;
};

// GoogleTest finds this through the argument's namespace and prints the label in place of the raw
// bytes of the case.
void PrintTo(const StatusCase& c, std::ostream* os) {
    *os << c.label;
}

// The fixture is already a Test, so only the parameter interface is added; TestWithParam would
// bring in a second Test base. Each row gets its own server and client.
class StatusMapping : public ClientServerTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(StatusMapping, MapsTheAnswerToItsResultOrFailure) {
    const auto& [label, answer, outcome] = GetParam();
    server.scriptNext("GET", "/api/inbox", answer);
    try {
        const auto entries = client.inbox();
        // The kind is asserted first in each branch, so a wrong ending stops here and does not go
        // on to compare members the row never set.
        ASSERT_EQ(outcome.kind, Outcome::Kind::list) << "the call succeeded";
        EXPECT_EQ(entries.size(), outcome.listSize);
    } catch (const APIError& error) {
        ASSERT_EQ(outcome.kind, Outcome::Kind::apiError) << error.what();
        EXPECT_EQ(error.errorCase(), outcome.errorCase);
        EXPECT_EQ(error.what(), outcome.text);
        EXPECT_EQ(error.httpStatus(), outcome.status);
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(outcome.kind, Outcome::Kind::decodeError) << error.what();
    }
}

constexpr auto serverError = APIError::Case::server;
constexpr auto unauthenticated = APIError::Case::unauthenticated;
constexpr auto invalidResponse = APIError::Case::invalidResponse;

// A record the inbox can read. The last row puts it before one that lacks sourceType and
// processingStatus, and the good record does not save the list.
const char* const entry = R"({"id":"i","rawContent":"r","sourceType":"NOTE",
                              "processingStatus":"NEW"})";

// On a failure status, an error text in the body wins, even an empty one and even for 401:
// "Expired." gives a server error, not unauthenticated. Without a readable text, 401 asks for
// sign-in and other statuses name their number. 1e400 is too large for a double and spoils the
// whole body, so the "Expired." beside it is lost. On a success status, data wins over an error,
// an error over nothing, and null data counts as missing. A success body that cannot be decoded
// gives a DecodeError.
INSTANTIATE_TEST_SUITE_P(
    Answers, StatusMapping,
    ::testing::Values(
        StatusCase{"401 with an error text", ScriptedAnswer::json(401, R"({"error":"Expired."})"),
                   fails(serverError, "Expired.", 401)},
        StatusCase{"401 with an empty error text",
                   ScriptedAnswer::json(401, R"({"ok":false,"error":""})"),
                   fails(serverError, "", 401)},
        StatusCase{"401 with an empty body", ScriptedAnswer::raw(401, ""),
                   fails(unauthenticated, "Sign in to continue.", 401)},
        StatusCase{"401 with an HTML page",
                   ScriptedAnswer::raw(401, "<html>login</html>", "text/html"),
                   fails(unauthenticated, "Sign in to continue.", 401)},
        StatusCase{"401 without an error text", ScriptedAnswer::json(401, R"({"ok":false})"),
                   fails(unauthenticated, "Sign in to continue.", 401)},
        StatusCase{"401 whose body holds a number beyond range",
                   ScriptedAnswer::json(401, R"({"error":"Expired.","n":1e400})"),
                   fails(unauthenticated, "Sign in to continue.", 401)},
        StatusCase{"503 whose body holds a number beyond range",
                   ScriptedAnswer::json(503, R"({"error":"Down.","n":-1e400})"),
                   fails(serverError, "Request failed with status 503.", 503)},
        StatusCase{"500 with an error text",
                   ScriptedAnswer::json(500, R"({"ok":false,"error":"Boom","data":{"x":1}})"),
                   fails(serverError, "Boom", 500)},
        StatusCase{"502 with an HTML page", ScriptedAnswer::raw(502, "<h1>Bad</h1>", "text/html"),
                   fails(serverError, "Request failed with status 502.", 502)},
        StatusCase{"404 without an error text", ScriptedAnswer::json(404, R"({"ok":false})"),
                   fails(serverError, "Request failed with status 404.", 404)},
        StatusCase{"403 whose error is no text", ScriptedAnswer::json(403, R"({"error":5})"),
                   fails(serverError, "Request failed with status 403.", 403)},
        StatusCase{"400 with data that no record reads",
                   ScriptedAnswer::json(400, R"({"data":[null,1],"error":"Bad input."})"),
                   fails(serverError, "Bad input.", 400)},
        StatusCase{"200 with data and an error",
                   ScriptedAnswer::json(200, R"({"ok":false,"data":[],"error":"x"})"),
                   readsList(0)},
        StatusCase{"201 with data",
                   ScriptedAnswer::json(201, std::string(R"({"data":[)") + entry + "]}"),
                   readsList(1)},
        StatusCase{"200 with an error only",
                   ScriptedAnswer::json(200, R"({"ok":false,"error":"Nope"})"),
                   fails(serverError, "Nope", 200)},
        StatusCase{"200 with ok only", ScriptedAnswer::json(200, R"({"ok":true})"),
                   fails(invalidResponse, "The server returned an unexpected response.", 200)},
        StatusCase{"200 with data null", ScriptedAnswer::json(200, R"({"data":null})"),
                   fails(invalidResponse, "The server returned an unexpected response.", 200)},
        StatusCase{"200 with an empty body", ScriptedAnswer::raw(200, ""), failsReading()},
        StatusCase{"200 with ok as text", ScriptedAnswer::json(200, R"({"ok":"yes","data":[]})"),
                   failsReading()},
        StatusCase{"200 with one bad element",
                   ScriptedAnswer::json(200, std::string(R"({"data":[)") + entry +
                                                 R"(,{"id":"j","rawContent":"r"}]})"),
                   failsReading()}));

TEST_F(ClientServerTest, OneBadElementFailsTheWholeList) {
    signIn();
    auto good = json::parse(R"({"id":"p-good","name":"Good","slug":"good","status":"ACTIVE",
                                "health":"ON_TRACK","priority":"LOW","progress":10})");
    // The copy differs from the good record only in its id and progress, so progress alone can be
    // the cause of the failure.
    auto bad = good;
    bad["id"] = "p-bad";
    // A fraction is refused, not rounded. The record is second in the list, hence index 1 in the
    // expected path.
    bad["progress"] = 40.5;
    server.seed({{good, bad}, {}, {}, {}});
    try {
        client.projects(false);
        FAIL() << "the list was read";
    } catch (const json::DecodeError& error) {
        EXPECT_EQ(error.path(), "data[1].progress");
    }
}

// The health answer is read from the top level, without the data wrapper the inbox uses. A wrapped
// answer therefore fails, and so does a text where "database" should be a boolean.
TEST_F(ClientServerTest, ReadsTheHealthAnswerBare) {
    EXPECT_EQ(client.health().status, "ok");
    server.scriptNext("GET", "/api/health",
                      ScriptedAnswer::json(200, R"({"ok":true,"data":{"status":"ok","app":true,
                                                    "database":true}})"));
    EXPECT_THROW(client.health(), json::DecodeError);
    server.scriptNext("GET", "/api/health",
                      ScriptedAnswer::json(200, R"({"status":"ok","app":true,"database":"up"})"));
    EXPECT_THROW(client.health(), json::DecodeError);
}

TEST_F(ClientServerTest, SendsHeadersInOrderAndTheBodyAsJSON) {
    signIn();
    client.capture({{}, "note", "NOTE", {}});
    const auto post = lastRequest();
    // The names come back in the order received, so this one comparison checks presence, order and
    // absence of repeats. Other headers are ignored.
    EXPECT_EQ(fieldOrder(post, {"Accept", "Cookie", "Content-Type"}),
              (std::vector<std::string>{"Accept", "Cookie", "Content-Type"}));
    EXPECT_EQ(post.header("Accept"), "application/json");
    EXPECT_EQ(post.header("Content-Type"), "application/json");
    EXPECT_EQ(json::parse(post.body), json::parse(R"({"content":"note","sourceType":"NOTE"})"));

    client.inbox();
    const auto get = lastRequest();
    EXPECT_EQ(get.method, "GET");
    // A GET has no body, so Content-Type is left out while the cookie from signing in is still
    // sent.
    EXPECT_EQ(fieldOrder(get, {"Accept", "Cookie", "Content-Type"}),
              (std::vector<std::string>{"Accept", "Cookie"}));
    EXPECT_TRUE(get.body.empty());
}

TEST_F(ClientServerTest, AFreshClientSendsNoCookie) {
    client.health();
    EXPECT_EQ(lastRequest().header("Cookie"), std::nullopt);
}

TEST_F(ClientServerTest, SendsNothingForAnAddressThatCannotBeUsed) {
    // A space in the path, a missing scheme and a second port. Two of them name the running
    // server, so a request that slipped out would be recorded there.
    for (const auto& address : {"http://" + authority() + "/a b", std::string("127.0.0.1"),
                                "http://" + authority() + ":80"}) {
        // Setting the address does not fail; the error comes with the first call that uses it.
        client.setBaseURL(address);
        const auto error = apiErrorOf([&] { client.health(); });
        ASSERT_TRUE(error) << address;
        EXPECT_EQ(error->errorCase(), APIError::Case::invalidBaseURL);
        EXPECT_STREQ(error->what(), "The server address is not valid.");
        EXPECT_EQ(error->httpStatus(), std::nullopt);
    }
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientServerTest, SendsNothingForABodyThatCannotBeWritten) {
    signIn();
    // Signing in is itself a recorded request, so it is cleared to let an empty list mean that the
    // capture sent nothing.
    server.clearRequests();
    // The byte 0xff is never valid UTF-8, so writing the JSON throws, and that exception reaches
    // the caller without being turned into an APIError.
    EXPECT_THROW(client.capture({{}, "bad \xff byte", "NOTE", {}}), json::Value::type_error);
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ClientServerTest, PassesTransportFailuresOnUnchanged) {
    server.scriptNext("GET", "/api/health", ScriptedAnswer::dropped());
    EXPECT_THROW(client.health(), http::TransportError);

    // This address is well formed, so it is not reported as invalid; the transport refuses the
    // scheme instead.
    client.setBaseURL("ftp://" + authority());
    EXPECT_THROW(client.health(), http::TransportError);
}

// The peer is reached and does reply, but not with an HTTP status line. That counts as an
// unexpected response, unlike a dropped connection, which stays a transport error.
TEST(NotHttpAnswer, FailsAsAnUnexpectedResponse) {
    const fake::RawReplyPeer peer("SSH-2.0-OpenSSH_9.2\r\n\r\n");
    APIClient client(peer.baseURL());
    const auto error = apiErrorOf([&] { client.health(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), APIError::Case::invalidResponse);
    EXPECT_STREQ(error->what(), "The server returned an unexpected response.");
}

} // namespace
} // namespace qm::client
