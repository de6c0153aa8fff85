#pragma once

// Percent-encoding of the pieces the endpoints put into a request path, each exactly once.

#include <string>
#include <string_view>

namespace qm::client {

// One path segment: every byte but the unreserved characters, the sub-delimiters, ":" and "@"
// becomes %XX, so "/", "?", "#" and "%" never split or end the segment.
std::string encodePathSegment(std::string_view text);

// One query name or value: as a query may hold, except "&", "=" and "+", which become %26, %3D
// and %2B so that a form-decoding server reads neither a new item nor a blank.
std::string encodeQueryComponent(std::string_view text);

// True when the text is empty or holds only Unicode white space and line breaks (valid UTF-8).
bool isBlank(std::string_view text);

} // namespace qm::client
