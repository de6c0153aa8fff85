#pragma once

// Tells a request of a local tool from one a web browser was made to send. A page the user
// visits can POST to a loopback port without a preflight, and DNS rebinding lets a page under
// another name reach it too; browsers mark every such request with Origin, Referer,
// Sec-Fetch-Site, Sec-Fetch-Dest or Sec-Fetch-User, or with the page's own name in Host.
// Sec-Fetch-Mode alone tells nothing: Node's built-in fetch sends it on every request.

#include "vault/HttpRequestHead.hpp"

#include <cstdint>

namespace qm::vault {

// True when the headers carry none of the browser's marks above, and exactly one Host that is
// 127.0.0.1:PORT, localhost:PORT or [::1]:PORT (PORT = `port`); host names are compared
// without regard to case. A malformed head is never a local tool's request.
bool isLocalToolRequest(const RequestHead& head, std::uint16_t port);

} // namespace qm::vault
