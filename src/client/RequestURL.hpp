#pragma once

#include <string>
#include <string_view>

namespace qm::client {

// The URL of one request: the base URL with its path replaced by the part of `path` before the
// first "?", and its query replaced by the part after it when there is a "?" (even an empty
// one). Both parts are taken as already percent-encoded and used exactly as they stand; scheme,
// user, host, port and fragment of the base stay. Throws APIError::invalidBaseURL when the base
// cannot be split or no URL can be formed.
std::string requestURL(std::string_view baseURL, std::string_view path);

} // namespace qm::client
