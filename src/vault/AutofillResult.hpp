#pragma once

// The outcome of pasting a secret into the remembered target window, and what the vault store
// hands secrets to (the clipboard and the autofill service, both above this layer).

#include <functional>
#include <string>

namespace qm::vault {

struct AutofillResult {
    enum class Case {
        // The text reached the clipboard, the target was activated and the paste keys were
        // sent to it; `displayName` names it.
        filled,
        // The text was blank, no window is remembered, or it is gone; nothing was done.
        noTarget,
        // This session does not allow synthesized input (no X11 display with XTest, e.g. pure
        // Wayland); nothing was done.
        needsAccessibility,
        // Right before the key press another window than the remembered one was active (or it
        // had closed): no keys were sent and the clipboard was put back; `displayName` names
        // the target that was meant.
        targetLost,
    };

    Case which = Case::noTarget;
    std::string displayName;

    bool operator==(const AutofillResult&) const = default;

    static AutofillResult filled(std::string name) { return {Case::filled, std::move(name)}; }
    static AutofillResult noTarget() { return {Case::noTarget, {}}; }
    static AutofillResult needsAccessibility() { return {Case::needsAccessibility, {}}; }
    static AutofillResult targetLost(std::string name) {
        return {Case::targetLost, std::move(name)};
    }
};

class SecretHandoff {
public:
    virtual ~SecretHandoff() = default;

    // Puts the text on the clipboard, marked so that clipboard histories do not keep it.
    virtual void copySecret(const std::string& text) = 0;

    // Pastes the text into the remembered target. `done` runs exactly once, on the caller's
    // thread, with the outcome: at once for noTarget and needsAccessibility, after the key
    // press (or its cancellation) otherwise.
    virtual void fill(const std::string& text, std::function<void(AutofillResult)> done) = 0;
};

} // namespace qm::vault
