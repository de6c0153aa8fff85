// The transcript formatter and the voice drafts reader. The first byte chooses: 0-3 format the
// rest in that mode, anything else reads the rest as a stored draft list.
//
// Formatting never throws, gives valid UTF-8, is deterministic, gives for ASCII text exactly
// what the regular-expression pipeline gives, gives nothing for blank input,
// and in automatic mode has no blank ends and no run of three newlines; the meeting layout is
// the heading before the automatic text. A draft list that reads is written back and reads
// equal; reading never throws.

#include "fuzz/FuzzCheck.hpp"
#include "platform/text/Unicode.hpp"
#include "voice/CompanionTextFormatter.hpp"
#include "voice/TranscriptFormattingPaths.hpp"
#include "voice/VoiceCaptureDraft.hpp"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qm;
    if (size == 0) {
        return 0;
    }
    const auto text = fuzz::textOf(data + 1, size - 1);
    const unsigned selector = data[0];
    if (selector < 4) {
        const voice::CompanionTextFormatter formatter;
        const auto mode = voice::allCompanionTextModes[selector];
        const std::string written = formatter.format(text, mode);
        fuzz::require(text::isValidUtf8(written), "formatted text is not UTF-8");
        fuzz::require(formatter.format(text, mode) == written, "formatting is not deterministic");
        if (const auto ascii = voice::detail::formatAscii(text, mode)) {
            fuzz::require(*ascii == voice::detail::formatWithRegularExpressions(text, mode),
                          "the ASCII steps and the regular expressions disagree");
        }
        if (text::trimmed(text).empty()) {
            fuzz::require(written.empty(), "blank input gives text");
        }
        const std::string automatic = formatter.format(text, voice::CompanionTextMode::automatic);
        fuzz::require(text::trimmed(automatic) == automatic, "automatic text has blank ends");
        fuzz::require(automatic.find("\n\n\n") == std::string::npos,
                      "automatic text has three newlines in a row");
        if (mode == voice::CompanionTextMode::meeting && !automatic.empty()) {
            fuzz::require(written == "Meeting transcript\n\n" + automatic,
                          "the meeting layout is not the heading and the text");
        }
        return 0;
    }
    const auto drafts = voice::decodeVoiceCaptureDrafts(text);
    if (drafts.empty()) {
        return 0;
    }
    fuzz::require(drafts.size() <= text.size(), "more drafts than bytes");
    const auto stored = voice::encodeVoiceCaptureDrafts(drafts);
    fuzz::require(voice::decodeVoiceCaptureDrafts(stored) == drafts,
                  "a stored draft list reads back differently");
    return 0;
}
