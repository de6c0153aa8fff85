/*
 * Rebuilds the text in one pass over the pattern's matches, copying what lies between them
 * unchanged.
 */
#include "state/CredentialScrubbing.hpp"

#include "platform/text/Regex.hpp"

namespace qm::app {

std::string scrubCredentials(std::string_view text) {
    // "token=abc, retry" becomes "token [REDACTED], retry". The longest authorization form comes
    // first, so that "bearer" isn't taken for the value.
    static const text::Regex pattern(
        R"((?i)(authorization\s*:\s*bearer|bearer|token|password|api[_-]?key)\s*[:=]?\s*[^\s,]+)");
    std::string scrubbed;
    std::size_t copied = 0;
    pattern.forEachMatch(text, [&](const text::Match& match) {
        const auto& whole = match.whole();
        scrubbed.append(text.substr(copied, whole.begin - copied));
        scrubbed.append(match.groups[1] ? match.groups[1]->text : std::string());
        scrubbed.append(" [REDACTED]");
        // Marks where the next unchanged stretch, or the tail, begins.
        copied = whole.end;
        return true;
    });
    scrubbed.append(text.substr(copied));
    return scrubbed;
}

} // namespace qm::app
