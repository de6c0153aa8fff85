#pragma once

// Turns a raw spoken transcript into written text: fillers removed, spoken punctuation and list
// markers turned into marks, each line closed with "?" or ".", spacing repaired, sentences
// capitalised, then laid out by mode. Stateless; any thread may format at any time.

#include "voice/CompanionTextMode.hpp"

#include <string>
#include <string_view>

namespace qm::voice {

class CompanionTextFormatter {
public:
    // UTF-8 in and out (an ill-formed sequence reads as U+FFFD). Never fails.
    std::string format(std::string_view text, CompanionTextMode mode) const;
};

} // namespace qm::voice
