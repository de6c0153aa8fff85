#include "ClientServerFixture.hpp"

#include <array>

namespace qm::client {
namespace {

using fake::ScriptedAnswer;

TEST_F(ClientServerTest, RefusesARedirectToAnotherOriginAndSendsItNoCookie) {
    fake::FakeWorkspaceServer other;
    signIn();
    for (const int status : {301, 302, 303, 307, 308}) {
        server.scriptNext("GET", "/api/inbox",
                          ScriptedAnswer::redirect(other.baseURL() + "/api/inbox", status));
        // The redirect is not followed but reported as a server error that carries its own status,
        // for example 302.
        const auto error = apiErrorOf([&] { client.inbox(); });
        ASSERT_TRUE(error) << status;
        EXPECT_EQ(error->errorCase(), APIError::Case::server);
        EXPECT_EQ(error->what(), "Request failed with status " + std::to_string(status) + ".");
        EXPECT_EQ(error->httpStatus(), status);
    }
    EXPECT_TRUE(other.requests().empty());
}

TEST_F(ClientServerTest, FollowsARedirectWithinTheSameOriginWithTheCookie) {
    signIn();
    const auto cookie = "zuvo_session=" + server.liveSessions().front();
    for (const auto& location : {server.baseURL() + "/api/inbox", std::string("/api/inbox")}) {
        // Drops the requests of the sign-in and of the previous pass, so the count below is
        // exactly two: the redirected request and the one that follows it.
        server.clearRequests();
        server.scriptNext("GET", "/api/inbox", ScriptedAnswer::redirect(location, 307));
        EXPECT_FALSE(client.inbox().empty()) << location;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2U) << location;
        EXPECT_EQ(requests[1].header("Cookie"), cookie);
    }
}

TEST_F(ClientServerTest, AStopRequestCancelsAHeldRequest) {
    signIn();
    server.scriptNext("GET", "/api/inbox", ScriptedAnswer::serverOwn().held());
    std::stop_source stop;
    auto pending = std::async(std::launch::async, [&] { return client.inbox(stop.get_token()); });
    // Stopping before the server holds the request could cancel a call that was never sent.
    ASSERT_TRUE(server.waitForHeld(1));
    stop.request_stop();
    ASSERT_TRUE(finished(pending));
    try {
        pending.get();
        FAIL() << "the request was not cancelled";
    } catch (const http::TransportError& error) {
        EXPECT_EQ(error.kind(), http::TransportError::Kind::cancelled);
    }
    server.releaseHeld();
    // The client is still usable.
    EXPECT_FALSE(client.inbox().empty());
}

// Quitting: requests made without a token of their own are aborted too, and nothing is sent
// afterwards.
TEST_F(ClientServerTest, StopAllCancelsEveryRequestInFlightAndEveryLaterOne) {
    signIn();
    server.scriptAlways("GET", "/api/inbox", ScriptedAnswer::serverOwn().held());
    server.scriptAlways("GET", "/api/health", ScriptedAnswer::serverOwn().held());
    auto inbox = std::async(std::launch::async, [&] { return client.inbox(); });
    auto health = std::async(std::launch::async, [&] { return client.health(); });
    ASSERT_TRUE(server.waitForHeld(2));
    client.stopAll();
    const auto cancelled = [](const std::function<void()>& call) {
        try {
            call();
        } catch (const http::TransportError& error) {
            return error.kind() == http::TransportError::Kind::cancelled;
        }
        return false;
    };
    ASSERT_TRUE(finished(inbox));
    ASSERT_TRUE(finished(health));
    EXPECT_TRUE(cancelled([&] { inbox.get(); }));
    EXPECT_TRUE(cancelled([&] { health.get(); }));
    server.releaseHeld();
    server.clearRequests();
    EXPECT_TRUE(cancelled([&] { client.projects(false); }));
    EXPECT_TRUE(server.requests().empty());
}

// Four requests held by the server at the same time: none waits for another, and the lock is
// free meanwhile.
TEST_F(ClientServerTest, RunsFourRequestsAtOnce) {
    signIn();
    server.scriptAlways("GET", "/api/inbox", ScriptedAnswer::serverOwn().held());
    std::array<std::future<std::vector<InboxEntry>>, 4> pending;
    for (auto& call : pending) {
        // A deferred call would not start until get(), and the wait for four held requests would
        // fail.
        call = std::async(std::launch::async, [&] { return client.inbox(); });
    }
    ASSERT_TRUE(server.waitForHeld(4));
    auto address = std::async(std::launch::async, [&] {
        client.setBaseURL(server.baseURL() + "/");
        return client.baseURL();
    });
    // This has to end before releaseHeld(); afterwards, a lock kept during the transfers would be
    // free as well and the check would prove nothing.
    ASSERT_TRUE(finished(address, std::chrono::seconds(5)));
    EXPECT_EQ(address.get(), server.baseURL() + "/");

    server.releaseHeld();
    for (auto& call : pending) {
        ASSERT_TRUE(finished(call));
        EXPECT_FALSE(call.get().empty());
    }
}

} // namespace
} // namespace qm::client
