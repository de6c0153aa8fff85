/*
 * Listens on a free loopback port and answers connections one after another from a background
 * thread, sending each the same stored bytes and then closing it.
 */
#include "support/workspace_server/RawReplyPeer.hpp"

#include <poll.h>
#include <sys/socket.h>

namespace qm::testing {

RawReplyPeer::RawReplyPeer(std::string reply)
    : reply_(std::move(reply)) {
    auto listener = listenOnLoopback(0);
    listener_ = std::move(listener.socket);
    port_ = listener.port;
    // Started last, since serve reads the listener and the reply from the new thread.
    thread_ = std::jthread([this](std::stop_token stop) { serve(stop); });
}

std::string RawReplyPeer::baseURL() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

void RawReplyPeer::serve(std::stop_token stop) const {
    while (!stop.stop_requested()) {
        // Waking every 50 ms lets the loop notice a stop request while nobody connects.
        const auto peer = acceptWithin(listener_, 50);
        if (peer.get() < 0) {
            continue;
        }
        // Whatever the request holds, once it has begun to arrive (or a second has passed).
        pollfd entry{peer.get(), POLLIN, 0};
        static_cast<void>(::poll(&entry, 1, 1000));
        char buffer[4096];
        static_cast<void>(::recv(peer.get(), buffer, sizeof buffer, MSG_DONTWAIT));
        static_cast<void>(::send(peer.get(), reply_.data(), reply_.size(), MSG_NOSIGNAL));
    }
}

} // namespace qm::testing
