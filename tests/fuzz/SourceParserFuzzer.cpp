// The source parser over one text of any bytes. It never throws; everything it yields belongs
// to the file and lies within the text's lines; ids are unique within the file; a text with a
// NUL byte, and only such a text, has the one binary-content problem; the same text parses the
// same; and for a UTF-8 text every value it yields survives its JSON form unchanged.

#include "fuzz/RoundTrip.hpp"
#include "platform/text/Unicode.hpp"
#include "repository_index/SourceParser.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
#include <string>

namespace {

using namespace qm;
using namespace qm::index;

constexpr std::array<std::string_view, 6> paths{
    "src/app/page.tsx",     "src/lib/util.ts", "web/index.js",
    "prisma/schema.prisma", "db/001_init.sql", "src/__tests__/util.test.ts",
};

template <class T>
void requireSameThroughJson(const T& value) {
    const auto text = json::dump(value.toJson());
    const auto back = fuzz::decodeOrNothing<T>(text);
    fuzz::require(back.has_value() && *back == value, "a parsed value changes through JSON");
}

} // namespace

// Byte 0 chooses the path; the rest is the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    RepositoryFile file;
    file.relativePath = std::string(paths[data[0] % paths.size()]);
    file.id = "file:" + file.relativePath;
    const auto text = fuzz::textOf(data + 1, size - 1);

    const auto parsed = SourceParser::parse(text, file);
    const auto lastLine = static_cast<std::int64_t>(text.size()) + 1;

    std::set<std::string> ids;
    for (const auto& symbol : parsed.symbols) {
        fuzz::require(symbol.fileLocalID == file.id, "a symbol of another file");
        fuzz::require(1 <= symbol.startLine && symbol.startLine <= symbol.endLine &&
                          symbol.endLine <= lastLine,
                      "a symbol outside the text's lines");
        fuzz::require(!symbol.name.empty(), "a symbol without a name");
        fuzz::require(ids.insert(symbol.id.str()).second, "two symbols share an id");
    }
    for (const auto& edge : parsed.edges) {
        fuzz::require(edge.sourceFileID == file.id && edge.sourceLocalID == file.id,
                      "an edge of another file");
        fuzz::require(1 <= edge.sourceLine && edge.sourceLine <= lastLine,
                      "an edge outside the text's lines");
        fuzz::require(ids.insert(edge.id.str()).second, "two edges share an id");
    }
    const bool binary = text.find('\0') != std::string_view::npos;
    fuzz::require(parsed.errors.size() == (binary ? 1U : 0U),
                  "binary-content problem without a NUL byte, or missing with one");

    const auto again = SourceParser::parse(text, file);
    fuzz::require(again.symbols == parsed.symbols && again.edges == parsed.edges &&
                      again.errors == parsed.errors,
                  "the same text parses differently");

    if (text::isValidUtf8(text)) {
        std::for_each(parsed.symbols.begin(), parsed.symbols.end(),
                      requireSameThroughJson<RepositorySymbol>);
        std::for_each(parsed.edges.begin(), parsed.edges.end(),
                      requireSameThroughJson<RepositoryEdge>);
        std::for_each(parsed.errors.begin(), parsed.errors.end(),
                      requireSameThroughJson<RepositoryParseError>);
    }
    return 0;
}
