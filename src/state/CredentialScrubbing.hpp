#pragma once

// Masks credentials in an error text before it is shown: a keyword (authorization: bearer,
// bearer, token, password, api key), an optional ":" or "=", and the value up to the next blank
// or comma become the keyword, one blank and "[REDACTED]".

#include <string>
#include <string_view>

namespace qm::app {

std::string scrubCredentials(std::string_view text);

} // namespace qm::app
