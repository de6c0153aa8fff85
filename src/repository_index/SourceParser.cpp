/*
 * Turns the text of one file into symbols, import edges and at most one parse problem, line by
 * line and without a syntax tree. Each parse() call builds its own FileParse, which holds the line
 * counter, the repeat counts and the growing result, so no parse state passes between calls. For
 * each line a literal search first gives a bit mask, and only the patterns whose bit is set are
 * tried. Symbol ids are made from path, kind, name and line text, so they survive a move to
 * another line; edge ids contain the line number.
 */
#include "repository_index/SourceParser.hpp"

#include "platform/text/Unicode.hpp"
#include "repository_index/RepositorySecurity.hpp"
#include "repository_index/SourcePatterns.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace qm::index {
namespace {

constexpr std::size_t cancellationInterval = 128;
// Counted in user-perceived characters, not bytes; a longer signature is left out, not cut.
constexpr std::size_t longestSafeSignature = 299;

bool isAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A line holds no line break, so an ASCII line has one user-perceived character per byte.
std::size_t characterCount(std::string_view text) {
    return isAscii(text) ? text.size() : text::graphemeCount(text);
}

bool endsWith(std::string_view text, std::string_view suffix) {
    // The size test must come first: for a shorter text the subtraction would wrap and substr
    // would throw.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Length of the line break at `at` (0 when there is none). A carriage return followed by a
// line feed is one break, so lines of CR LF files are numbered 1, 2, 3.
std::size_t breakLength(std::string_view text, std::size_t at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte == '\r') {
        return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    }
    // Line feed, vertical tab and form feed.
    if (byte == '\n' || byte == 0x0B || byte == 0x0C) {
        return 1;
    }
    if (byte == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
        return 2; // next line, U+0085
    }
    if (byte == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[at + 2]);
        if (last == 0xA8 || last == 0xA9) {
            return 3; // line and paragraph separators
        }
    }
    return 0;
}

// Calls `visit(line)` for every line; a text that ends with a break has an empty last line.
template <class Visit>
void forEachLine(std::string_view text, Visit&& visit) {
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // Every break starts with a byte up to 0x0D or with 0xC2 or 0xE2, so other bytes are
        // passed without a call. In well-formed UTF-8 neither of those two is a continuation byte,
        // so a break is never seen in the middle of a character.
        if (byte > '\r' && byte != 0xC2 && byte != 0xE2) {
            ++at;
            continue;
        }
        const std::size_t length = breakLength(text, at);
        // A tab, or a pound sign (C2 A3), gets past the quick test but breaks no line.
        if (length == 0) {
            ++at;
            continue;
        }
        // For "a", CR, LF, "b" the break is at 1 with length 2, so "a" is visited, start becomes 3
        // and "b" is left for the last call.
        visit(text.substr(start, at - start));
        at += length;
        start = at;
    }
    // Runs for an empty text too, which therefore has one empty line.
    visit(text.substr(start));
}

// The state of one parse, used once: run() moves the result out. The file and the cancellation
// check are held by reference and must outlive it.
class FileParse {
public:
    FileParse(const RepositoryFile& file, const CancellationCheck& cancelled)
        : file_(file)
        , cancelled_(cancelled) {}

    ParsedSource run(std::string_view text) {
        forEachLine(text, [&](std::string_view line) { parseLine(line); });
        // A NUL byte adds one problem however many there are, and the symbols and edges already
        // found are kept.
        if (text.find('\0') != std::string_view::npos) {
            RepositoryParseError error;
            error.fileLocalID = file_.id;
            error.stage = "decode";
            error.category = "binary_content";
            error.message = "File contains unsupported binary content.";
            error.retryable = false;
            error.parserVersion = std::string(SourceParser::version);
            result_.errors.push_back(std::move(error));
        }
        // result_ is a member, so without the move the three lists would be copied.
        return std::move(result_);
    }

private:
    void parseLine(std::string_view line) {
        if (index_ % cancellationInterval == 0 && cancelled_ && cancelled_()) {
            throw RepositoryIndexCancelled();
        }
        ++index_;
        const auto lineNumber = static_cast<std::int64_t>(index_);
        const auto gated = patternsWithLiteralIn(line);
        if (gated == 0) {
            return;
        }
        // Each pattern gives at most one symbol per line, but several may match: `const test =
        // it('adds')` gives the constant test and the test adds, in table order.
        const auto& patterns = symbolPatterns();
        for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
            if ((gated & (std::uint32_t{1} << pattern)) == 0) {
                continue;
            }
            if (const auto name = matchSymbol(pattern, line)) {
                addSymbol(line, lineNumber, patterns[pattern].kind, *name);
            }
        }
        if ((gated & (std::uint32_t{1} << importPatternBit)) == 0) {
            return;
        }
        if (const auto target = matchImport(line)) {
            addEdge(lineNumber, *target);
        }
    }

    void addSymbol(std::string_view line, std::int64_t lineNumber, std::string_view kindName,
                   std::string_view name) {
        // The table stores the kind as text; a text the enum does not know yields no symbol and no
        // error.
        const auto kind = json::fromRawValue<RepositorySymbolKind>(kindName);
        if (!kind) {
            return;
        }
        // Trimmed before hashing, so a change of indentation alone keeps the symbol's id.
        std::string signature = text::trimmed(line, text::TrimSet::blanks);
        std::string signatureHash = RepositorySecurity::hash(signature).substr(0, 16);
        std::string key;
        // The 32 extra bytes hold three colons, 16 hash characters and a repeat number, so the key
        // normally needs one allocation.
        key.reserve(file_.relativePath.size() + kindName.size() + name.size() + 32);
        key.append(file_.relativePath)
            .append(":")
            .append(kindName)
            .append(":")
            .append(name)
            .append(":")
            .append(signatureHash);
        // A repeated declaration (same name, kind and line text) keeps the first one's id
        // and numbers the later ones, so ids stay unique in the file and stable across runs.
        const auto occurrence = ++occurrences_[key];
        // The count is kept under the key without a number, so all repeats meet at one entry: the
        // first key stays bare, the second ends in :2, the third in :3.
        if (occurrence > 1) {
            key.append(":").append(std::to_string(occurrence));
        }
        RepositorySymbol symbol;
        symbol.id = RepositorySecurity::id(key, "symbol:");
        symbol.fileLocalID = file_.id;
        symbol.kind = *kind;
        symbol.name = std::string(name);
        symbol.startLine = lineNumber;
        symbol.endLine = lineNumber;
        symbol.startColumn = 1;
        // Columns start at 1 and the end is exclusive, so a line of 10 characters ends at column
        // 11. The whole line is counted, indentation included.
        symbol.endColumn = static_cast<std::int64_t>(characterCount(line)) + 1;
        symbol.exported = line.find("export") != std::string_view::npos;
        symbol.signatureHash = std::move(signatureHash);
        symbol.parserConfidence = 0.8;
        // A signature of no more bytes than the limit has no more characters either.
        if (signature.size() <= longestSafeSignature ||
            characterCount(signature) <= longestSafeSignature) {
            // Otherwise the field keeps its default, while hash and id still stand for the full
            // text. The string is moved from here, so later code must not read it.
            symbol.safeSignature = std::move(signature);
        }
        result_.symbols.push_back(std::move(symbol));
    }

    void addEdge(std::int64_t lineNumber, std::string_view target) {
        RepositoryEdge edge;
        // The line number keeps two imports of one target in a file apart, but it also gives an
        // import a new id when it moves to another line.
        std::string key = "IMPORT:";
        key.append(file_.id).append(":").append(target).append(":").append(
            std::to_string(lineNumber));
        edge.id = RepositorySecurity::id(key, "edge:");
        edge.kind = RepositoryEdgeKind::fileImportsFile;
        edge.sourceLocalID = file_.id;
        edge.unresolvedTarget = std::string(target);
        edge.sourceFileID = file_.id;
        edge.sourceLine = lineNumber;
        edge.confidence = 0.7;
        edge.resolutionStatus = "UNRESOLVED";
        result_.edges.push_back(std::move(edge));
    }

    const RepositoryFile& file_;
    const CancellationCheck& cancelled_;
    std::size_t index_ = 0;
    std::unordered_map<std::string, int> occurrences_;
    ParsedSource result_;
};

} // namespace

std::optional<std::string> SourceParser::language(std::string_view relativePath) {
    // Each suffix has a single dot, at its start, so no path can end in two of them and the order
    // of the rows does not matter.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> table{{
        {".tsx", "TSX"},
        {".ts", "TYPESCRIPT"},
        {".jsx", "JSX"},
        {".js", "JAVASCRIPT"},
        {".mjs", "JAVASCRIPT"},
        {".cjs", "JAVASCRIPT"},
        {".prisma", "PRISMA"},
        {".sql", "SQL"},
        {".json", "JSON"},
        {".md", "MARKDOWN"},
        {".mdx", "MARKDOWN"},
    }};
    const std::string lower = text::lowercased(relativePath);
    for (const auto& [suffix, name] : table) {
        if (endsWith(lower, suffix)) {
            return std::string(name);
        }
    }
    return std::nullopt;
}

bool SourceParser::isTest(std::string_view relativePath) {
    return relativePath.find("/__tests__/") != std::string_view::npos ||
           endsWith(relativePath, ".test.ts") || endsWith(relativePath, ".spec.ts") ||
           endsWith(relativePath, ".test.tsx") || endsWith(relativePath, ".spec.tsx");
}

ParsedSource SourceParser::parse(std::string_view text, const RepositoryFile& file,
                                 const std::stop_token& stop) {
    // FileParse keeps a reference to this check, not a copy. The parse finishes within this
    // statement, so a temporary made here lives long enough.
    return parse(text, file, cancellationOf(stop));
}

ParsedSource SourceParser::parse(std::string_view text, const RepositoryFile& file,
                                 const CancellationCheck& cancelled) {
    return FileParse(file, cancelled).run(text);
}

} // namespace qm::index
