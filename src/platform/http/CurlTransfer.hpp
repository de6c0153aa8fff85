#pragma once

// One HTTP exchange over one libcurl easy handle, without following redirects.

#include "platform/http/Http.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm::http::detail {

struct Exchange {
    Response response;
    // Where a 3xx answer points, resolved against the request URL; empty when nowhere.
    std::string redirectURL;
};

Exchange transfer(const Request& request, std::stop_token stop);

// Scheme (lower case), host (lower case) and port (the scheme's default when none is given).
struct Origin {
    std::string scheme;
    std::string host;
    long port = 0;

    bool operator==(const Origin&) const = default;
};

// Header field names compare this way (ASCII letters only, whatever the process locale).
bool equalsIgnoringCase(std::string_view a, std::string_view b);

// Absent when the URL does not parse.
std::optional<Origin> originOf(const std::string& url);

} // namespace qm::http::detail
