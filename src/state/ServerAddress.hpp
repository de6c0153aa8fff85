#pragma once

// What the state does with the server address text: whether it parses as a URL (relative ones
// included), whether requests may be sent to it, and the web workspace's page addresses.

#include <QUrl>

#include <optional>
#include <string>

namespace qm::app {

// True for any text QUrl accepts strictly, a bare host name included; false for empty text.
bool parsesAsURL(const std::string& address);
// True only for an absolute http or https URL with a host.
bool isRequestableServerAddress(const std::string& address);
// The address with `path` (trimmed of "/" at both ends) appended as one path component;
// absent when the address does not parse.
std::optional<QUrl> webWorkspaceURL(const std::string& address, const std::string& path);

} // namespace qm::app
