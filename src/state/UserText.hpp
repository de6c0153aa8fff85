#pragma once

// Text rules of the state's operations: trimming, blankness, the capitalized source type, and
// the user-facing description of a failure.

#include <exception>
#include <string>

namespace qm::app {

// Without the whitespace and line ends at either end.
std::string trimmed(const std::string& text);
bool isBlank(const std::string& text);
// In each word (separated by blanks, tabs or line ends) the first character upper case and the
// rest lower case: "MEETING" gives "Meeting".
std::string capitalizedWords(const std::string& text);
// The failure's own text (what()); a fixed text for a failure that is no std::exception.
std::string describeError(const std::exception_ptr& error);

} // namespace qm::app
