/*
 * Builds UUID values whose text has one spelling, upper case, so that comparing the strings
 * compares the UUIDs.
 */
#include "vault/Uuid.hpp"

#include "platform/files/Files.hpp"

namespace qm::vault {
namespace {

// ASCII only, whatever the locale.
std::optional<char> upperHexDigit(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) {
        return c;
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<char>(c - 'a' + 'A');
    }
    return std::nullopt;
}

} // namespace

Uuid::Uuid()
    : text_("00000000-0000-0000-0000-000000000000") {}

Uuid Uuid::random() {
    // Skips parse, so the text from randomUUID must already be in canonical form.
    return Uuid(files::randomUUID());
}

std::optional<Uuid> Uuid::parse(std::string_view text) {
    if (text.size() != 36) {
        return std::nullopt;
    }
    std::string canonical;
    canonical.reserve(36);
    for (std::size_t index = 0; index < text.size(); ++index) {
        const char c = text[index];
        // Hyphens fit these four places and no others, since upperHexDigit refuses them. Version
        // and variant digits are not checked, so the nil UUID parses too.
        if (index == 8 || index == 13 || index == 18 || index == 23) {
            if (c != '-') {
                return std::nullopt;
            }
            canonical.push_back(c);
        } else if (const auto digit = upperHexDigit(c)) {
            canonical.push_back(*digit);
        } else {
            return std::nullopt;
        }
    }
    return Uuid(std::move(canonical));
}

} // namespace qm::vault
