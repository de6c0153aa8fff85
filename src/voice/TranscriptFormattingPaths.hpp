#pragma once

// The two ways the transcript formatter runs its pipeline: the ICU regular expressions for any
// text, and a hand-written pass per step for ASCII text (what the recognizer produces), which
// gives the very same result much faster. CompanionTextFormatter picks the ASCII one whenever
// it can; the fuzz target holds the two to the same output.

#include "voice/CompanionTextMode.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace qm::voice::detail {

std::string formatWithRegularExpressions(std::string_view text, CompanionTextMode mode);

// None when the text holds a byte outside ASCII.
std::optional<std::string> formatAscii(std::string_view text, CompanionTextMode mode);

} // namespace qm::voice::detail
