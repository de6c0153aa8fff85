/*
 * Feeds short source texts to the parser and checks the symbols, import edges and errors that come
 * back. Expected ids and hashes are rebuilt here with the same RepositorySecurity calls, so a
 * change in how keys are put together fails these tests even if the ids still look well formed.
 * The cases move from single lines, through texts with mixed line breaks, to id stability, a very
 * long line and cancellation. They share no state: a test builds its own file record, and the
 * parser is called through static functions.
 */
#include "repository_index/SourceParser.hpp"

#include "repository_index/RepositorySecurity.hpp"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace qm::index {
namespace {

// Fills in just the id and the path. The id is derived from the path alone, so two calls with the
// same path give records with equal ids, while "a.ts" and "b.ts" give different ones.
RepositoryFile fileAt(const std::string& relativePath) {
    RepositoryFile file;
    file.id = "file:" + RepositorySecurity::id(relativePath);
    file.relativePath = relativePath;
    return file;
}

// Appends whole pieces, so a multi-byte character is never cut in the middle. A count of 0 gives
// an empty string.
std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// The part of a symbol that the line table compares. The kind is held as text, so a failed
// comparison reads like the table.
struct Declared {
    std::string kind;
    std::string name;
    bool exported;
    // Comparing two vectors with EXPECT_EQ needs this operator; it covers kind, name and the
    // exported flag together.
    bool operator==(const Declared&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and prints, for instance, "CLASS Foo
// exported" when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Declared& declared) {
    return out << declared.kind << " " << declared.name << (declared.exported ? " exported" : "");
}

// One line of source with what it must yield. An empty importTarget is a claim too: the line must
// then give no edge.
struct LineCase {
    std::string line;
    std::vector<Declared> symbols;
    std::optional<std::string> importTarget;
};

TEST(SourceParserLines, EachLineGivesItsSymbolsAndImport) {
    // Some rows pin results that may surprise. "submit('form')" counts as a test because its tail
    // reads "it('form')", and "remodel x" as a model, so these keywords need no word boundary
    // before them. When a line holds two imports, the leftmost one wins, whichever form it has:
    // "./a" in one row and "./b" in the row with the halves swapped.
    const std::vector<LineCase> cases = {
        {"export async function loadUser(id) {", {{"FUNCTION", "loadUser", true}}, {}},
        {"export default class Foo extends Bar", {{"CLASS", "Foo", true}}, {}},
        {"interface Props {", {{"INTERFACE", "Props", false}}, {}},
        {"export type Id = string", {{"TYPE", "Id", true}}, {}},
        {"enum Color { Red }", {{"ENUM", "Color", false}}, {}},
        {"let counter = 0", {{"CONSTANT", "counter", false}}, {}},
        {"model User {", {{"DATABASE_MODEL", "User", false}}, {}},
        {"describe(\"the store\", () => {", {{"TEST", "the store", false}}, {}},
        {"const x = require('./y')", {{"CONSTANT", "x", false}}, "./y"},
        {"import a from './b'", {}, "./b"},
        {"export * from './c'", {}, "./c"},
        {"import {from} from './x'", {}, "./x"},
        {"const a = require('./a'); import b from './b'", {{"CONSTANT", "a", false}}, "./a"},
        {"import b from './b'; const a = require('./a')", {{"CONSTANT", "a", false}}, "./b"},
        {"submit('form')", {{"TEST", "form", false}}, {}},
        {"remodel x", {{"DATABASE_MODEL", "x", false}}, {}},
        // Several patterns on one line, in pattern order; "export" marks all of them.
        {"export const Widget = class Impl {}",
         {{"CLASS", "Impl", true}, {"CONSTANT", "Widget", true}},
         {}},
        // ICU's \w goes past ASCII after the first letter; \s takes the no-break space.
        {"const caf\u00e9 = 1", {{"CONSTANT", "caf\u00e9", false}}, {}},
        {"function na\u0131ve\u0301()", {{"FUNCTION", "na\u0131ve\u0301", false}}, {}},
        {"var\u00a0spaced = 2", {{"CONSTANT", "spaced", false}}, {}},
        {"const \u00e9t\u00e9 = 1", {}, {}},
        {"import x from \"quoted\" // 'later'", {}, "quoted"},
        {"plain text, nothing here", {}, {}},
    };
    const auto file = fileAt("src/a.ts");
    for (const auto& testCase : cases) {
        // The case is parsed as a whole text of one line, which is why the line numbers below are
        // 1.
        const auto parsed = SourceParser::parse(testCase.line, file);
        std::vector<Declared> found;
        for (const auto& symbol : parsed.symbols) {
            found.push_back(
                {std::string(json::rawValue(symbol.kind)), symbol.name, symbol.exported});
            EXPECT_EQ(symbol.startLine, 1);
            EXPECT_EQ(symbol.endLine, 1);
            EXPECT_EQ(symbol.qualifiedName(), symbol.name);
            EXPECT_EQ(symbol.fileLocalID, file.id);
        }
        // Order counts in this comparison. "export const Widget = class Impl {}" must list Impl
        // before Widget, although Widget stands first in the text.
        EXPECT_EQ(found, testCase.symbols) << testCase.line;
        if (testCase.importTarget) {
            // ASSERT rather than EXPECT, because the next line reads edges[0] and must not run on
            // an empty vector.
            ASSERT_EQ(parsed.edges.size(), 1u) << testCase.line;
            EXPECT_EQ(parsed.edges[0].unresolvedTarget, testCase.importTarget) << testCase.line;
        } else {
            EXPECT_TRUE(parsed.edges.empty()) << testCase.line;
        }
        EXPECT_TRUE(parsed.errors.empty());
    }
}

TEST(SourceParserLines, SymbolAndEdgeFieldsFollowTheFixedValues) {
    const auto file = fileAt("src/user.ts");
    // Two leading spaces and a trailing tab tell the trimmed values from the untrimmed ones. The
    // signature drops the blanks, but the columns count them: the line has 39 characters, so it
    // starts at column 1, not 3, and ends at column 40.
    const std::string line = "  export async function loadUser(id) {\t";
    const auto parsed = SourceParser::parse("import x from './x'\n" + line, file);
    ASSERT_EQ(parsed.symbols.size(), 1u);
    const auto& symbol = parsed.symbols[0];
    const std::string signature = "export async function loadUser(id) {";
    // The hash covers the trimmed text, and its first 16 characters are kept. The same shortened
    // value goes into the key of the symbol's id, so new indentation alone leaves the id as it
    // was.
    const auto signatureHash = RepositorySecurity::hash(signature).substr(0, 16);
    // The key is path, kind, name and signature hash joined by colons. The line number, 2 here,
    // has no place in it.
    EXPECT_EQ(symbol.id,
              "symbol:" + RepositorySecurity::id("src/user.ts:FUNCTION:loadUser:" + signatureHash));
    EXPECT_EQ(symbol.signatureHash, signatureHash);
    EXPECT_EQ(symbol.safeSignature, signature);
    EXPECT_EQ(symbol.startLine, 2);
    EXPECT_EQ(symbol.startColumn, 1);
    EXPECT_EQ(symbol.endColumn, static_cast<std::int64_t>(line.size()) + 1);
    EXPECT_EQ(symbol.parserConfidence, 0.8);
    EXPECT_FALSE(symbol.parentSymbolID.has_value());

    ASSERT_EQ(parsed.edges.size(), 1u);
    const auto& edge = parsed.edges[0];
    // Unlike a symbol's key, an edge's key ends with the line number, here 1.
    EXPECT_EQ(edge.id, "edge:" + RepositorySecurity::id("IMPORT:" + file.id + ":./x:1"));
    EXPECT_EQ(edge.kind, RepositoryEdgeKind::fileImportsFile);
    EXPECT_EQ(edge.sourceLocalID, file.id);
    EXPECT_EQ(edge.sourceFileID, file.id);
    // The parser only records the text of the target. The edge stays without a target id and is
    // marked "UNRESOLVED", even for a relative path such as "./x".
    EXPECT_FALSE(edge.targetLocalID.has_value());
    EXPECT_EQ(edge.sourceLine, 1);
    EXPECT_EQ(edge.confidence, 0.7);
    EXPECT_EQ(edge.resolutionStatus, "UNRESOLVED");
}

// "e" + combining acute is one user-perceived character but two code points and three bytes.
TEST(SourceParserLines, SafeSignatureKeepsAtMost299Characters) {
    const auto file = fileAt("a.ts");
    // Lengths on both sides of the limit, counted without the surrounding blanks. The prefix has
    // 11 characters and the closing quote is one more, so 299 needs 287 accented letters. That
    // text takes 873 bytes and 586 code points, so a limit counted in either unit would drop the
    // signature at 299 as well and fail the test.
    for (const std::size_t length : {299u, 300u}) {
        const std::string prefix = "const x = '";
        const std::string line =
            "\t" + prefix + repeated("e\u0301", length - prefix.size() - 1) + "'  ";
        const auto parsed = SourceParser::parse(line, file);
        ASSERT_EQ(parsed.symbols.size(), 1u);
        const auto& symbol = parsed.symbols[0];
        EXPECT_EQ(symbol.safeSignature.has_value(), length == 299) << length;
        // The 3 stands for the leading tab and the two trailing spaces, the 1 for an end column
        // just past the last character. For 299 that makes 303, again in user-perceived characters
        // rather than bytes.
        EXPECT_EQ(symbol.endColumn, static_cast<std::int64_t>(length + 3 + 1)) << length;
        // Removes the tab in front and the two spaces behind, 3 bytes in all. The hash is expected
        // at both lengths, so it must come from the full trimmed text even when safeSignature is
        // left empty.
        EXPECT_EQ(symbol.signatureHash,
                  RepositorySecurity::hash(line.substr(1, line.size() - 3)).substr(0, 16));
    }
}

TEST(SourceParserText, LineBreaksNumberLinesWithCrLfAsOneBreak) {
    const auto file = fileAt("a.ts");
    const std::string text = "const a = 1\r\nconst b = 2\r\n\r\nconst c = 3\rconst d = 4\n"
                             "const e = 5\u2028const f = 6\u0085const g = 7\fconst h = 8";
    const auto parsed = SourceParser::parse(text, file);
    std::vector<std::pair<std::string, std::int64_t>> lines;
    for (const auto& symbol : parsed.symbols) {
        lines.emplace_back(symbol.name, symbol.startLine);
    }
    const std::vector<std::pair<std::string, std::int64_t>> expected = {
        {"a", 1}, {"b", 2}, {"c", 4}, {"d", 5}, {"e", 6}, {"f", 7}, {"g", 8}, {"h", 9}};
    EXPECT_EQ(lines, expected);
}

// Each line of a text yields what it yields alone, whichever lines around it hold the
// patterns' words: the parser looks for those words once over the whole text.
TEST(SourceParserText, EachLineOfATextYieldsWhatItYieldsAlone) {
    const std::vector<std::string> lines{
        "const a = require('x')",
        "plain words only",
        "it('works', () => {",
        "",
        "  with iterator; // no call after it",
        "export class B extends C {}",
        "type T = U; interface I {}",
        "import { x } from './y'",
        "from nowhere",
        "enum E { A }  model M {}  var v = 1",
        "import z",
        "  from './split' // the keyword is on the line before",
        "async function f() { test(\"t\") }",
        "describe (`suite`, x)",
        "let last = require( \"end\" )",
    };
    const std::vector<std::string> breaks{"\n", "\r\n", "\r", "\u2028", "\f", "\u0085"};
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lines[i];
        // The last line gets no break, so the text also covers a line that ends with the input.
        if (i + 1 < lines.size()) {
            text += breaks[i % breaks.size()];
        }
    }
    const auto file = fileAt("src/a.ts");
    const auto whole = SourceParser::parse(text, file);
    std::vector<std::tuple<std::int64_t, RepositorySymbolKind, std::string>> expectedSymbols;
    std::vector<std::pair<std::int64_t, std::string>> expectedEdges;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto alone = SourceParser::parse(lines[i], file);
        const auto line = static_cast<std::int64_t>(i + 1);
        for (const auto& symbol : alone.symbols) {
            expectedSymbols.emplace_back(line, symbol.kind, symbol.name);
        }
        for (const auto& edge : alone.edges) {
            expectedEdges.emplace_back(line, *edge.unresolvedTarget);
        }
    }
    std::vector<std::tuple<std::int64_t, RepositorySymbolKind, std::string>> symbols;
    for (const auto& symbol : whole.symbols) {
        symbols.emplace_back(symbol.startLine, symbol.kind, symbol.name);
    }
    std::vector<std::pair<std::int64_t, std::string>> edges;
    for (const auto& edge : whole.edges) {
        edges.emplace_back(edge.sourceLine, *edge.unresolvedTarget);
    }
    EXPECT_EQ(symbols, expectedSymbols);
    EXPECT_EQ(edges, expectedEdges);
    EXPECT_EQ(expectedEdges.size(), 3u); // the split import gives none
}

TEST(SourceParserText, ZeroCharacterAddsOneProblemAndKeepsTheSymbols) {
    const auto file = fileAt("bin/a.js");
    // The explicit length of 33 bytes is needed: a view made from the literal alone would end at
    // the first zero character, after 12 bytes. Recount it when the text changes.
    const auto parsed =
        SourceParser::parse(std::string_view("const a = 1\n\0\0\nimport b from 'b'\n", 33), file);
    ASSERT_EQ(parsed.symbols.size(), 1u);
    ASSERT_EQ(parsed.edges.size(), 1u);
    // Two zero characters still add a single error, and the declarations before and after them are
    // kept.
    ASSERT_EQ(parsed.errors.size(), 1u);
    const auto& error = parsed.errors[0];
    EXPECT_EQ(error.fileLocalID, file.id);
    EXPECT_EQ(error.stage, "decode");
    EXPECT_EQ(error.category, "binary_content");
    EXPECT_EQ(error.message, "File contains unsupported binary content.");
    // The problem concerns the file as a whole, so it carries no position.
    EXPECT_FALSE(error.line.has_value());
    EXPECT_FALSE(error.column.has_value());
    EXPECT_FALSE(error.retryable);
    EXPECT_EQ(error.parserVersion, "quillmere-native-parser/1.0.0");
}

TEST(SourceParserIds, IdsDependOnPathAndTextNotOnTheLineNumber) {
    const std::string line = "export function shared() {}";
    const auto inA = SourceParser::parse(line, fileAt("a.ts"));
    const auto inB = SourceParser::parse(line, fileAt("b.ts"));
    const auto movedDown = SourceParser::parse("\n\n" + line, fileAt("a.ts"));
    EXPECT_NE(inA.symbols.at(0).id, inB.symbols.at(0).id);
    EXPECT_EQ(inA.symbols.at(0).id, movedDown.symbols.at(0).id);

    // The opposite rule holds for imports: the same statement one line further down is a different
    // edge.
    const auto edgeFirst = SourceParser::parse("import x from 'x'", fileAt("a.ts"));
    const auto edgeLater = SourceParser::parse("\nimport x from 'x'", fileAt("a.ts"));
    EXPECT_NE(edgeFirst.edges.at(0).id, edgeLater.edges.at(0).id);
}

TEST(SourceParserIds, RepeatedDeclarationsGetDistinctStableIds) {
    const std::string text = "const a = 1\nconst a = 1\nfunction f() {}\nconst a = 1\n";
    const auto parsed = SourceParser::parse(text, fileAt("dup.ts"));
    ASSERT_EQ(parsed.symbols.size(), 4u);
    // The repeated lines share path, kind, name and hash, so their keys would collide. The first
    // keeps the plain key and later ones get ":2" and ":3". Index 2 is the function f, which does
    // not disturb the count for a.
    const auto hash = RepositorySecurity::hash("const a = 1").substr(0, 16);
    const std::string key = "dup.ts:CONSTANT:a:" + hash;
    EXPECT_EQ(parsed.symbols[0].id, "symbol:" + RepositorySecurity::id(key));
    EXPECT_EQ(parsed.symbols[1].id, "symbol:" + RepositorySecurity::id(key + ":2"));
    EXPECT_EQ(parsed.symbols[3].id, "symbol:" + RepositorySecurity::id(key + ":3"));
    // The count starts afresh with a new parse, so parsing the same text again gives the same ids.
    EXPECT_EQ(SourceParser::parse(text, fileAt("dup.ts")).symbols[3].id, parsed.symbols[3].id);
}

// Many "export" words and no from-clause: ICU's lazy search is quadratic here.
TEST(SourceParserText, LongPathologicalImportLineIsLinear) {
    // 34000 pieces of 9 bytes plus the final clause make 306011 bytes. No time is asserted: a
    // quadratic search would show as a very slow run, not as a failed check.
    const std::string line = repeated("export a ", 34000) + "from 'late'";
    ASSERT_GT(line.size(), 300000u);
    // The second line has no from-clause at all, the case where a search from each "export" would
    // run to the end in vain. It must add no edge, nor borrow the one from the first line.
    const auto parsed =
        SourceParser::parse(line + "\n" + repeated("export b ", 34000), fileAt("min.js"));
    ASSERT_EQ(parsed.edges.size(), 1u);
    EXPECT_EQ(parsed.edges[0].unresolvedTarget, "late");
}

TEST(SourceParserCancellation, TestedBeforeLines1And129) {
    const auto file = fileAt("long.ts");
    int checks = 0;
    // Counts its calls and asks to cancel on the second one only. The counter is captured by
    // reference, so it can be read and reset from the test.
    const CancellationCheck cancelOnSecondCheck = [&] {
        return ++checks == 2;
    };
    // 128 lines are all covered by the check before line 1.
    EXPECT_NO_THROW(
        SourceParser::parse(repeated("const a = 1\n", 127) + "x", file, cancelOnSecondCheck));
    EXPECT_EQ(checks, 1);
    checks = 0;
    EXPECT_THROW(
        SourceParser::parse(repeated("const a = 1\n", 128) + "x", file, cancelOnSecondCheck),
        RepositoryIndexCancelled);
    EXPECT_EQ(checks, 2);

    // A stop token works in place of a callback. It is already stopped here, so even a single line
    // must not be parsed.
    std::stop_source stopped;
    stopped.request_stop();
    EXPECT_THROW(SourceParser::parse("const a = 1", file, stopped.get_token()),
                 RepositoryIndexCancelled);
}

TEST(SourceParserClassifiers, LanguageAndTestRules) {
    // Only the last extension counts, in either letter case: "types.d.ts" is TypeScript, while
    // "a.ts.bak" has no known language. Letters outside ASCII in the name do not get in the way.
    const std::vector<std::pair<std::string, std::optional<std::string>>> languages = {
        {"a.tsx", "TSX"},
        {"types.d.ts", "TYPESCRIPT"},
        {"A.JSX", "JSX"},
        {"x.mjs", "JAVASCRIPT"},
        {"x.cjs", "JAVASCRIPT"},
        {"schema.PRISMA", "PRISMA"},
        {"db/1.sql", "SQL"},
        {"package.json", "JSON"},
        {"README.md", "MARKDOWN"},
        {"doc.mdx", "MARKDOWN"},
        {"Makefile", std::nullopt},
        {"a.ts.bak", std::nullopt},
        {"\u00c9T\u00c9.TS", "TYPESCRIPT"},
    };
    for (const auto& [path, language] : languages) {
        EXPECT_EQ(SourceParser::language(path), language) << path;
    }
    // These rules are narrower than they look. The folder needs a slash before it, so
    // "__tests__/a.ts" at the root does not count; the suffixes are case-sensitive, and ".test.js"
    // is not among them.
    const std::vector<std::pair<std::string, bool>> tests = {
        {"src/__tests__/a.ts", true}, {"a.spec.tsx", true}, {"b.test.ts", true},
        {"c.spec.ts", true},          {"d.test.tsx", true}, {"__tests__/a.ts", false},
        {"a.TEST.ts", false},         {"a.test.js", false},
    };
    for (const auto& [path, isTest] : tests) {
        EXPECT_EQ(SourceParser::isTest(path), isTest) << path;
    }
}

} // namespace
} // namespace qm::index
