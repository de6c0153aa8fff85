/*
 * Maps each state kind to its display text, passing a failure's message through unchanged.
 */
#include "voice/DictationState.hpp"

namespace qm::voice {

std::string statusText(const DictationState& state) {
    switch (state.kind) {
    case DictationState::Kind::idle:
        return "Ready";
    case DictationState::Kind::requestingPermission:
        return "Requesting permission";
    case DictationState::Kind::listening:
        return "Listening";
    case DictationState::Kind::processing:
        return "Processing";
    case DictationState::Kind::failed:
        return state.message;
    }
    // Reached only for a kind value outside the enumerators, since the switch has no default.
    return state.message;
}

} // namespace qm::voice
