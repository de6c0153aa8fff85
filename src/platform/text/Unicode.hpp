#pragma once

// Unicode services over UTF-8 text: validation, NFC, grapheme clusters, full lower-casing and
// trimming. Every function reads an ill-formed UTF-8 sequence as U+FFFD, as a lenient decoder
// does; call isValidUtf8 first where ill-formed input must be refused.

#include <cstddef>
#include <string>
#include <string_view>

namespace qm::text {

// Strict UTF-8: no overlong forms, no surrogates (U+D800..U+DFFF), nothing above U+10FFFF,
// no truncated sequences. The empty text is valid.
bool isValidUtf8(std::string_view bytes);

// Unicode normalization form C (canonical composition).
std::string nfc(std::string_view text);

// Number of user-perceived characters (extended grapheme clusters).
std::size_t graphemeCount(std::string_view text);

// The first `count` grapheme clusters of the text (the whole text when it has fewer).
std::string firstGraphemes(std::string_view text, std::size_t count);

// Full lower-case mapping with the root locale (so "İ" becomes "i̇", never Turkish rules).
std::string lowercased(std::string_view text);

// Trimming sets, as the platform's character sets define them:
// blanks = the space separators (general category Zs) and the tab;
// blanks and newlines = the blanks plus U+000A..U+000D, U+0085, U+2028 and U+2029.
enum class TrimSet { blanks, blanksAndNewlines };

// The text with characters of the set removed from both ends; the middle keeps its bytes.
std::string trimmed(std::string_view text, TrimSet set = TrimSet::blanksAndNewlines);

} // namespace qm::text
