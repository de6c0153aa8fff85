/*
 * Sends real requests with qm::http::send to a local scripted server and compares both ends: what
 * the server logged and what the caller received. A test scripts the answers first, then sends,
 * then reads the server's request log. Transport failures arrive as TransportError and are reduced
 * to their kind by failureKind, while HTTP statuses such as an unfollowed 302 come back as
 * ordinary responses. Held answers let the cancel and timeout tests stop a request that is surely
 * in progress; they are released afterwards.
 */
#include "platform/http/Http.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"
#include "support/workspace_server/RawReplyPeer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>

namespace {

using qm::http::HeaderField;
using qm::http::Request;
using qm::http::TransportError;
using qm::testing::FakeWorkspaceServer;
using qm::testing::ScriptedAnswer;
using Kind = TransportError::Kind;

// Leaving out the body gives nullopt, meaning no body at all, which is different from an empty
// string. Settings not named here, such as idleTimeout, keep their defaults.
Request makeRequest(std::string method, std::string url, std::vector<HeaderField> headers = {},
                    std::optional<std::string> body = std::nullopt) {
    Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.body = std::move(body);
    return request;
}

// Sends a request that is expected to fail and returns the kind of failure. If send returns
// normally, ADD_FAILURE marks the test as failed, so the Kind::other returned then cannot pass for
// a real one. The macro is used because FAIL() does not work in a function that returns a value.
Kind failureKind(const Request& request, std::stop_token stop = {}) {
    try {
        qm::http::send(request, stop);
    } catch (const TransportError& error) {
        return error.kind();
    }
    ADD_FAILURE() << "no transport error for " << request.url;
    return Kind::other;
}

// Each test gets its own server, so its request log starts empty and exact counts can be checked.
class HttpSystemTest : public ::testing::Test {
protected:
    FakeWorkspaceServer server;
    std::string url(const std::string& path) const { return server.baseURL() + path; }
};

TEST_F(HttpSystemTest, SendsExactlyTheGivenFieldsInOrder) {
    server.scriptAlways("POST", "/echo", ScriptedAnswer::json(200, "{}"));
    server.scriptAlways("GET", "/echo", ScriptedAnswer::json(200, "{}"));
    // Large enough that libcurl would otherwise ask for 100-continue.
    const std::string body(2 << 20, 'x');
    // "X-Empty" is here because libcurl takes a header line with nothing after the colon as an
    // order to leave that header out; the field must be sent all the same.
    const std::vector<HeaderField> fields{{"Accept", "application/json"},
                                          {"Cookie", "zuvo_session=abc"},
                                          {"Content-Type", "application/json"},
                                          {"X-Empty", ""}};
    EXPECT_EQ(qm::http::send(makeRequest("POST", url("/echo"), fields, body)).status, 200);
    EXPECT_EQ(qm::http::send(makeRequest("GET", url("/echo"))).status, 200);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    // The expected order is Host, then the given fields, then Content-Length. The server has its
    // own HeaderField type, so the fields are copied over one by one.
    std::vector<qm::testing::HeaderField> expected{
        {"Host", "127.0.0.1:" + std::to_string(server.port())}};
    for (const auto& field : fields) {
        expected.push_back({field.name, field.value});
    }
    expected.push_back({"Content-Length", std::to_string(body.size())});
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].headers, expected);
    EXPECT_EQ(requests[0].body, body);
    // Without given fields only Host goes out: no Accept, User-Agent or Expect of libcurl's own.
    EXPECT_EQ(requests[1].headers, (std::vector<qm::testing::HeaderField>{expected.front()}));
}

// The target goes out as given: no dot segment squashed, no escape decoded or added.
TEST_F(HttpSystemTest, SendsTheTargetExactlyAsGiven) {
    // The targets cover dot segments in the path, escaped dots, an escaped slash and percent sign,
    // and "/../" inside a query. libcurl squashes dot segments in a path unless told not to.
    for (const std::string target :
         {"/api/projects/../repositories", "/a/./b/%2E%2E/c?x=/../y", "/p%2Fq%25r?s=%2B"}) {
        qm::http::send(makeRequest("GET", url(target)));
        EXPECT_EQ(server.requests().back().target, target);
    }
}

TEST_F(HttpSystemTest, DeliversEveryAnswerFieldOnItsOwnInOrder) {
    // Three cookies with another field between them show that equal names are neither joined nor
    // regrouped. Joining would be harmful, since the Expires date itself contains a comma.
    server.scriptNext(
        "GET", "/cookies",
        ScriptedAnswer::json(201, R"({"ok":true})")
            .withHeader("Set-Cookie", "zuvo_csrf=1; Path=/")
            .withHeader("X-Between", "a, b")
            .withHeader("Set-Cookie", "zuvo_session=s; Expires=Wed, 21 Oct 2037 07:28:00 GMT")
            .withHeader("set-cookie", "zuvo_theme=light"));
    const auto response = qm::http::send(makeRequest("GET", url("/cookies")));
    EXPECT_TRUE(response.isHttp);
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body, R"({"ok":true})");
    // ElementsAre checks order and number as well. The names keep their case, so "set-cookie"
    // stays lower case, and the length 11 is that of {"ok":true}. The server adds the last two
    // fields itself.
    EXPECT_THAT(
        response.headers,
        ::testing::ElementsAre(
            HeaderField{"Content-Type", "application/json"},
            HeaderField{"Set-Cookie", "zuvo_csrf=1; Path=/"}, HeaderField{"X-Between", "a, b"},
            HeaderField{"Set-Cookie", "zuvo_session=s; Expires=Wed, 21 Oct 2037 07:28:00 GMT"},
            HeaderField{"set-cookie", "zuvo_theme=light"}, HeaderField{"Content-Length", "11"},
            HeaderField{"Connection", "close"}));
}

TEST_F(HttpSystemTest, FollowsRedirectsOnlyWithinTheSameOrigin) {
    // Listens on a different port, which makes it another origin on the same host. Its log must
    // stay empty to the end.
    FakeWorkspaceServer other;
    // 301, 302 and 303 turn a POST into a GET without a body, while 307 and 308 repeat the method
    // and the body. The last four rows change the port, the host name or the scheme, and none of
    // them may be followed.
    const struct {
        const char* name;
        const char* method;
        int status;
        std::string location;
        // What the caller gets, and what the first server saw after the redirect.
        int finalStatus;
        const char* followedMethod; // nullptr: not followed
        // Also decides about Content-Type, which must go out with the body or not at all.
        bool bodyKept;
    } cases[] = {
        {"302 after GET", "GET", 302, url("/target"), 200, "GET", false},
        {"relative location", "GET", 301, "/target", 200, "GET", false},
        {"302 after POST", "POST", 302, url("/target"), 200, "GET", false},
        {"301 after POST", "POST", 301, url("/target"), 200, "GET", false},
        {"303 after POST", "POST", 303, url("/target"), 200, "GET", false},
        {"307 after POST", "POST", 307, url("/target"), 200, "POST", true},
        {"308 after POST", "POST", 308, url("/target"), 200, "POST", true},
        {"another port", "GET", 302, other.baseURL() + "/target", 302, nullptr, false},
        {"another host name", "GET", 302,
         "http://localhost:" + std::to_string(server.port()) + "/target", 302, nullptr, false},
        {"another scheme", "GET", 302,
         "https://127.0.0.1:" + std::to_string(server.port()) + "/target", 302, nullptr, false},
        {"not http", "GET", 302, "ftp://127.0.0.1/target", 302, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the log so that the counts below cover this row alone.
        server.clearRequests();
        server.scriptNext(c.method, "/start", ScriptedAnswer::redirect(c.location, c.status));
        // Both methods are scripted because the row decides which one arrives. An answer left
        // unused does not disturb later rows, as all of them are the same.
        server.scriptNext("GET", "/target", ScriptedAnswer::json(200, R"({"at":"target"})"));
        server.scriptNext("POST", "/target", ScriptedAnswer::json(200, R"({"at":"target"})"));
        const bool post = std::string(c.method) == "POST";
        const auto response = qm::http::send(
            makeRequest(c.method, url("/start"),
                        post ? std::vector<HeaderField>{{"Cookie", "zuvo_session=secret"},
                                                        {"Content-Type", "application/json"}}
                             : std::vector<HeaderField>{{"Cookie", "zuvo_session=secret"}},
                        post ? std::optional<std::string>(R"({"a":1})") : std::nullopt));
        EXPECT_EQ(response.status, c.finalStatus);
        const auto seen = server.requests();
        if (!c.followedMethod) {
            // Only the request to /start was seen, and the caller gets the redirect itself with
            // its Location, to decide what to do.
            EXPECT_EQ(seen.size(), 1u);
            EXPECT_EQ(response.headers.front(), (HeaderField{"Location", c.location}));
            continue;
        }
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(response.body, R"({"at":"target"})");
        // Only the final answer's fields reach the caller.
        EXPECT_EQ(response.headers.front(), (HeaderField{"Content-Type", "application/json"}));
        // Content-Type, Content-Length and Connection of the final answer; fields carried over
        // from the redirect would raise the number.
        EXPECT_EQ(response.headers.size(), 3u);
        EXPECT_EQ(seen[1].method, c.followedMethod);
        EXPECT_EQ(seen[1].header("Cookie"), "zuvo_session=secret");
        // The expected text is {"a":1} for 307 and 308 and empty for the other followed rows.
        EXPECT_EQ(seen[1].body, c.bodyKept ? R"({"a":1})" : "");
        EXPECT_EQ(seen[1].header("Content-Type").has_value(), c.bodyKept);
    }
    // The other origin never heard of the session.
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(HttpSystemTest, KeepsNoCookiesOfItsOwn) {
    // The cookie is set on the redirect, so a client that stores cookies would already add
    // "stored=1" to the followed request.
    server.scriptNext("GET", "/start",
                      ScriptedAnswer::redirect("/target").withHeader("Set-Cookie", "stored=1"));
    server.scriptNext("GET", "/target",
                      ScriptedAnswer::json(200, "{}").withHeader("Set-Cookie", "stored=2"));
    qm::http::send(makeRequest("GET", url("/start"), {{"Cookie", "zuvo_session=given"}}));
    // This request names no cookie and follows two answers that set one, so any Cookie field in it
    // would come from a store kept between calls.
    qm::http::send(makeRequest("GET", url("/api/health")));
    const auto seen = server.requests();
    ASSERT_EQ(seen.size(), 3u);
    // headerValues is compared with a one-element list, which also rules out a second Cookie field
    // beside the given one.
    EXPECT_EQ(seen[1].headerValues("Cookie"), std::vector<std::string>{"zuvo_session=given"});
    EXPECT_TRUE(seen[2].headerValues("Cookie").empty());
}

TEST_F(HttpSystemTest, GivesUpFollowingAfterAFewHops) {
    server.scriptAlways("GET", "/loop", ScriptedAnswer::redirect("/loop"));
    const auto response = qm::http::send(makeRequest("GET", url("/loop")));
    EXPECT_EQ(response.status, 302);
    // The first request and five followed redirects make six. After that the last 302 is returned
    // as the answer, not thrown as an error.
    EXPECT_EQ(server.requests().size(), 6u);
}

TEST_F(HttpSystemTest, CancelsAHeldAnswerPromptly) {
    server.scriptNext("GET", "/slow", ScriptedAnswer::json(200, "{}").held());
    std::stop_source stop;
    // send blocks until it has an outcome, so it runs in a second thread while this one asks it to
    // stop.
    auto outcome = std::async(std::launch::async, [&] {
        return failureKind(makeRequest("GET", url("/slow")), stop.get_token());
    });
    // Without this wait the stop could come before the request is sent, and the test would only
    // repeat the case of a token stopped in advance.
    ASSERT_TRUE(server.waitForHeld(1));
    const auto requested = std::chrono::steady_clock::now();
    stop.request_stop();
    ASSERT_EQ(outcome.wait_for(std::chrono::seconds(1)), std::future_status::ready);
    EXPECT_LT(std::chrono::steady_clock::now() - requested, std::chrono::seconds(1));
    EXPECT_EQ(outcome.get(), Kind::cancelled);
    server.releaseHeld();

    // A token stopped before the call must give the same kind, even though the server would answer
    // this path at once.
    std::stop_source already;
    already.request_stop();
    EXPECT_EQ(failureKind(makeRequest("GET", url("/api/health")), already.get_token()),
              Kind::cancelled);
}

TEST_F(HttpSystemTest, TimesOutWhenNoByteMoves) {
    server.scriptNext("GET", "/silent", ScriptedAnswer::json(200, "{}").held());
    auto request = makeRequest("GET", url("/silent"));
    // The held answer keeps the connection open without a byte moving, so the idle limit has to
    // end the call. One second keeps the test short.
    request.idleTimeout = std::chrono::seconds(1);
    EXPECT_EQ(failureKind(request), Kind::timedOut);
    server.releaseHeld();
}

TEST_F(HttpSystemTest, ReportsBrokenPeersAndRefusedURLs) {
    // The server takes the request and closes without an answer, which counts as a connection
    // failure.
    server.scriptNext("GET", "/drop", ScriptedAnswer::dropped());
    EXPECT_EQ(failureKind(makeRequest("GET", url("/drop"))), Kind::connection);

    // The server ends when the lambda returns, so the address it leaves behind has a port on which
    // nobody listens any more.
    const auto closedPort = [] {
        FakeWorkspaceServer gone;
        return gone.baseURL();
    }();
    EXPECT_EQ(failureKind(makeRequest("GET", closedPort + "/api/health")), Kind::connection);

    // The list holds other schemes, text that is no URL and an empty string. All must be refused
    // as unsupportedURL, not reported as connection failures.
    for (const char* refused :
         {"ftp://127.0.0.1/file", "file:///etc/hostname", "gopher://x/", "not a url", ""}) {
        EXPECT_EQ(failureKind(makeRequest("GET", refused)), Kind::unsupportedURL) << refused;
    }

    // A field that would smuggle a second header line is refused before anything is sent.
    EXPECT_EQ(failureKind(makeRequest("GET", url("/api/health"), {{"X-A", "1\r\nX-B: 2"}})),
              Kind::other);
    EXPECT_TRUE(server.requests().size() == 1u); // only the dropped one
}

TEST(HttpRawPeerSystemTest, AnAnswerThatIsNotHttpIsFlagged) {
    // The peer replies with a line that does not start an HTTP answer. send returns normally here,
    // so a caller has to look at isHttp before it relies on the status.
    const qm::testing::RawReplyPeer peer("SSH-2.0-OpenSSH_9.2\r\n");
    const auto response = qm::http::send(makeRequest("GET", peer.baseURL() + "/"));
    EXPECT_FALSE(response.isHttp);
}

TEST_F(HttpSystemTest, SendsFromManyThreadsAtOnce) {
    std::vector<std::future<int>> statuses;
    for (int i = 0; i < 8; ++i) {
        // std::launch::async forces a real thread for each task; without it the work could be put
        // off until get() and run one after another. Each task counts in its own variable, so the
        // threads share only the server and send itself.
        statuses.push_back(std::async(std::launch::async, [&] {
            int ok = 0;
            for (int n = 0; n < 5; ++n) {
                ok += qm::http::send(makeRequest("GET", url("/api/health"))).status == 200 ? 1 : 0;
            }
            return ok;
        }));
    }
    // get() waits for the thread and rethrows what send threw there. Eight threads with five
    // requests each make 40 answers that must all be 200.
    for (auto& status : statuses) {
        EXPECT_EQ(status.get(), 5);
    }
}

} // namespace
