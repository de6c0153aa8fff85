#pragma once

// The state of both speech services, shown by the voice screen.

#include <string>

namespace qm::voice {

struct DictationState {
    enum class Kind { idle, requestingPermission, listening, processing, failed };

    Kind kind = Kind::idle;
    std::string message; // the user-facing text of `failed`; empty otherwise

    static DictationState idle() { return {}; }
    static DictationState requestingPermission() { return {Kind::requestingPermission, {}}; }
    static DictationState listening() { return {Kind::listening, {}}; }
    static DictationState processing() { return {Kind::processing, {}}; }
    static DictationState failed(std::string text) { return {Kind::failed, std::move(text)}; }

    bool operator==(const DictationState&) const = default;
};

// "Ready", "Requesting permission", "Listening", "Processing", or the failure's message.
std::string statusText(const DictationState& state);

} // namespace qm::voice
