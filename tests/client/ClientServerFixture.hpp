#pragma once

// A fake workspace server on loopback with one client pointed at it.

#include "client/APIClient.hpp"
#include "support/workspace_server/FakeWorkspaceServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace qm::client {

namespace fake = qm::testing;

// The failure a call ends with, when it is an APIError.
inline std::optional<APIError> apiErrorOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const APIError& error) {
        return error;
    }
    return std::nullopt;
}

// The names of the fields of `request` among `names`, in received order.
inline std::vector<std::string> fieldOrder(const fake::RecordedRequest& request,
                                           const std::vector<std::string>& names) {
    std::vector<std::string> order;
    for (const auto& field : request.headers) {
        for (const auto& name : names) {
            if (field.name == name) {
                order.push_back(field.name);
            }
        }
    }
    return order;
}

class ClientServerTest : public ::testing::Test {
protected:
    fake::FakeWorkspaceServer server{makeOptions()};
    APIClient client{server.baseURL()};

    static fake::ServerOptions makeOptions() {
        fake::ServerOptions options;
        options.seed = fake::demoWorkspace();
        return options;
    }

    void signIn() { client.login(server.account().email, server.account().password); }

    fake::RecordedRequest lastRequest() const {
        const auto requests = server.requests();
        if (requests.empty()) {
            throw std::logic_error("no request was recorded");
        }
        return requests.back();
    }

    // Waits at most `limit` for a call started with std::async. On time-out the server is
    // stopped, which ends every held answer, so the test fails instead of hanging.
    template <class T>
    bool finished(std::future<T>& future, std::chrono::seconds limit = std::chrono::seconds(20)) {
        if (future.wait_for(limit) == std::future_status::ready) {
            return true;
        }
        server.stop();
        return false;
    }

    // "host:port" of the server, for building other addresses of it.
    std::string authority() const { return "127.0.0.1:" + std::to_string(server.port()); }
};

} // namespace qm::client
