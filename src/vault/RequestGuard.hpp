#pragma once

// Tells a request of a local tool from one a web browser was made to send. A page the user
// visits can POST to a loopback port without a preflight, and DNS rebinding lets a page under
// another name reach it too; browsers always mark such requests with Origin, Referer or
// Sec-Fetch-* headers, or with the page's own name in Host.

#include <cstdint>
#include <string_view>

namespace qm::vault {

// True when the header section carries none of Origin, Referer or Sec-Fetch-*, and exactly one
// Host that is 127.0.0.1:PORT, localhost:PORT or [::1]:PORT (PORT = `port`). Header lines may end
// with CR LF or a bare LF; header names and host names are compared without regard to case.
bool isLocalToolRequest(std::string_view request, std::uint16_t port);

} // namespace qm::vault
