#pragma once

// The integer a JSON number's text denotes exactly, whatever its form: "40", "40.0", "4e1" and
// "4000e-2" all denote 40; "1.5", "1.00000000000000000001" and "15e-1" denote no integer.

#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::json {

// `text` is one valid JSON number. Absent when it is not an integer or lies outside the 64-bit
// signed range.
std::optional<std::int64_t> exactInteger(std::string_view text);

} // namespace qm::json
