#pragma once

// Window property bytes turned into the UTF-8 texts WindowInfo holds.

#include <string>
#include <string_view>
#include <utility>

namespace qm::desktop {

// Valid UTF-8 as given; each byte that does not start a well-formed sequence becomes U+FFFD,
// so a window's broken title cannot break the text handling of whoever reads it.
std::string sanitizedUtf8(std::string_view bytes);

// ISO 8859-1 (the STRING type of WM_NAME) to UTF-8.
std::string latin1ToUtf8(std::string_view bytes);

// WM_CLASS holds two NUL-terminated strings, instance then class; returns {instance, class},
// each empty when missing.
std::pair<std::string, std::string> splitWmClass(std::string_view bytes);

} // namespace qm::desktop
