// The fast reader's leaves and members against the reference getters: for each member text, the
// same verdict and the same value; the documented corners refused only by the fast reader, and
// there decided by the reference.

#include "platform/json/FastReader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace qm::json {
namespace {

// Two values are enough here: the enumeration test needs one name that matches, and one that
// differs from it only in case.
enum class Tone { warm, cool };

} // namespace

// A specialization must be declared in a namespace that encloses the primary template, so the
// unnamed namespace is closed before it and reopened after it.
template <>
struct EnumNames<Tone> {
    static constexpr std::array<std::pair<Tone, std::string_view>, 2> values{
        {{Tone::warm, "WARM"}, {Tone::cool, "COOL"}}};
};

namespace {

template <class T>
struct Leaves {
    std::optional<T> reference;
    std::optional<T> fast;
};

// Reads member "v" of `{"v": <member>}` with the reference codec and with the fast leaf.
template <class T, class Fast>
Leaves<T> readLeaves(const std::string& member, Fast&& readFast) {
    const auto text = R"({"v":)" + member + "}";
    Leaves<T> leaves;
    try {
        leaves.reference = Codec<T>::read(parse(text)["v"], "v");
    } catch (const DecodeError&) {
    }
    try {
        const fast::Document document(text);
        leaves.fast = readFast(document.root()["v"].value(), "v");
    } catch (const DecodeError&) {
    }
    return leaves;
}

template <class T, class Fast>
void expectSameLeaf(const std::string& member, Fast&& readFast) {
    SCOPED_TRACE(member);
    const auto [reference, fastValue] = readLeaves<T>(member, readFast);
    ASSERT_EQ(reference.has_value(), fastValue.has_value());
    if (reference) {
        if constexpr (std::is_same_v<T, double>) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*reference),
                      std::bit_cast<std::uint64_t>(*fastValue));
        } else {
            EXPECT_EQ(*reference, *fastValue);
        }
    }
}

// Shared by the integer and the real test, which ask only that both readers agree, so no expected
// value is listed. 9223372036854775807 is the largest 64-bit signed integer and the entry one
// above it no longer fits. 9.223372036854775807e18 rounds to 2^63 as a double, just out of range,
// while -9.223372036854775808e18 is exactly the smallest integer. The last five entries aren't
// numbers at all.
const std::vector<std::string> numbers{"0",
                                       "-0",
                                       "1",
                                       "-1",
                                       "40.0",
                                       "4e1",
                                       "1E2",
                                       "1.5",
                                       "-0.0",
                                       "1e-400",
                                       "0.1",
                                       "5e-324",
                                       "1.7976931348623157e308",
                                       "9223372036854775807",
                                       "-9223372036854775808",
                                       "9223372036854775808",
                                       "18446744073709551615",
                                       "9.223372036854775807e18",
                                       "-9.223372036854775808e18",
                                       "1e19",
                                       "123456789.000000001",
                                       "\"1\"",
                                       "true",
                                       "[]",
                                       "{}",
                                       "\"\""};

// What the fast leaf reads, the reference reads alike; the only integers it leaves to the
// reference are those written with a fraction or an exponent.
TEST(FastReader, IntegersAsTheReferenceReadsThem) {
    for (const auto& member : numbers) {
        SCOPED_TRACE(member);
        const auto [reference, fastValue] = readLeaves<std::int64_t>(member, fast::readInt64);
        if (fastValue) {
            EXPECT_EQ(reference, fastValue);
        } else if (reference) {
            EXPECT_NE(member.find_first_of(".eE"), std::string::npos);
        }
    }
}

TEST(FastReader, RealsAsTheReferenceReadsThem) {
    for (const auto& member : numbers) {
        // Integers such as 9223372036854775807 have no exact double, so this also holds both
        // readers to the same rounding.
        expectSameLeaf<double>(member, fast::readDouble);
    }
}

TEST(FastReader, TextsFlagsAndEnumerationsAsTheReferenceReadsThem) {
    for (const std::string member :
         {R"("")", R"("caf\u00e9 \ud83d\ude00")", R"("a\u0000b")", R"("\"\\\/\b\f\n\r\t")",
          "\"\xc3\xa9\"", "1", "true", "[\"a\"]"}) {
        expectSameLeaf<std::string>(member, fast::readString);
    }
    for (const std::string member : {"true", "false", "0", "\"true\"", "[]"}) {
        expectSameLeaf<bool>(member, fast::readBool);
    }
    for (const std::string member : {R"("WARM")", R"("COOL")", R"("warm")", R"("")", "0"}) {
        expectSameLeaf<Tone>(member, fast::readEnum<Tone>);
    }
}

// Texts that are not one valid JSON value are refused by both.
TEST(FastReader, RefusesTextsThatAreNotJson) {
    // Each entry breaks one rule: a leading zero, a number too large for a double, a bare tab
    // inside a string, half a surrogate pair, or bytes that aren't valid UTF-8, such as the
    // overlong \xc0\x80.
    for (const std::string& text : std::vector<std::string>{"",
                                                            " ",
                                                            "{",
                                                            R"({"v":1} x)",
                                                            R"({"v":1}{})",
                                                            R"({"v":01})",
                                                            R"({"v":1.})",
                                                            R"({"v":.5})",
                                                            R"({"v":1e400})",
                                                            R"({"v":NaN})",
                                                            R"({"v":'a'})",
                                                            "{\"v\":\"a\tb\"}",
                                                            R"({"v":"\ud800"})",
                                                            R"({"v":"\x"})",
                                                            "{\"v\":\"\xc0\x80\"}",
                                                            "{\"v\":\"\xed\xa0\x80\"}",
                                                            R"({"v":tru})",
                                                            R"({"v":1,})",
                                                            R"([1,])",
                                                            R"({"v" 1})"}) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_THROW(parse(text), DecodeError);
        // Construction alone must throw, before a member is asked for. The braces are needed: with
        // parentheses the statement would declare a variable called text.
        EXPECT_THROW(fast::Document{text}, DecodeError);
    }
}

// Both readers fill this type, the reference through fromJson and the fast one through readPair.
// The two must keep the same rules: name is required, count may be absent or null.
struct Pair {
    std::string name;
    std::optional<std::int64_t> count;

    static Pair fromJson(const ObjectReader& reader) {
        return {reader.required<std::string>("name"), reader.optional<std::int64_t>("count")};
    }
};

Pair readPair(fast::Element value) {
    static constexpr std::array<std::string_view, 2> names{"name", "count"};
    Pair pair;
    // The index passed to the callback is the position in names, and the mask has one bit per
    // position: 0b10 sets bit 1, so count may be missing while name may not. Reordering names
    // means changing the mask and the callback too.
    fast::readMembers(value, {}, names, 0b10, [&](std::size_t index, fast::Element member) {
        if (index == 0) {
            pair.name = fast::readString(member, "name");
        } else {
            // This branch takes every index but 0, so a third name would land in count unless it
            // gets its own branch.
            pair.count = fast::readInt64(member, "count");
        }
    });
    return pair;
}

std::optional<Pair> fastPair(const std::string& text) {
    try {
        const fast::Document document(text);
        // The returned Pair owns its string, so it stays valid after document is destroyed.
        return readPair(document.root());
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

TEST(FastReader, MembersAsTheReferenceReadsThem) {
    struct Case {
        std::string text;
        bool readable;
    };
    // Each reader is checked against readable on its own, so a mistake shared by both still shows.
    // An unknown member may even appear twice, but keys are case-sensitive: "Name" doesn't supply
    // name.
    const std::vector<Case> cases{
        {R"({"name":"a","count":2})", true},
        {R"({"count":2,"name":"a"})", true},
        {R"({"name":"a"})", true},
        {R"({"name":"a","count":null})", true},
        {R"({"name":"a","other":[{}]})", true},
        {R"({"name":"a","other":1,"other":2})", true},
        {R"({"count":2})", false},
        {R"({"name":null})", false},
        {R"({"name":1})", false},
        {R"({"name":"a","count":"2"})", false},
        {R"({"Name":"a"})", false},
        {R"([])", false},
        {R"("name")", false},
        {R"(null)", false},
    };
    for (const auto& [text, readable] : cases) {
        SCOPED_TRACE(text);
        bool referenceReads = true;
        try {
            decodeText<Pair>(text);
        } catch (const DecodeError&) {
            referenceReads = false;
        }
        EXPECT_EQ(referenceReads, readable);
        EXPECT_EQ(fastPair(text).has_value(), readable);
    }
}

// An integer member reads a number only when it is exactly an integer of the range, through
// either reader: never as the nearest integer of a double that is not the number written.
TEST(FastReader, BothReadersReadOnlyExactIntegers) {
    constexpr auto smallest = std::numeric_limits<std::int64_t>::min();
    struct Case {
        std::string count;
        std::optional<std::int64_t> read; // absent: the document is refused
    };
    const std::vector<Case> cases{
        {"40", 40},
        {"40.0", 40},
        {"4e1", 40},
        {"4000E-2", 40},
        {"0.4e2", 40},
        {"0e99999999999999999999", 0},
        {"-0.0", 0},
        {"9007199254740992.0", 9007199254740992},
        {"9007199254740993", 9007199254740993},
        {"-9223372036854775808", smallest},
        {"-9.223372036854775808e18", smallest},
        {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
        {"9007199254740993.0", std::nullopt},
        {"9.007199254740993e15", std::nullopt},
        {"1.00000000000000000001", std::nullopt},
        {"123456789.000000001", std::nullopt},
        {"15e-1", std::nullopt},
        {"1.5", std::nullopt},
        {"-9223372036854775809", std::nullopt},
        {"-9223372036854775809.0", std::nullopt},
        {"9223372036854775808", std::nullopt},
        {"9223372036854775807.0", std::nullopt},
        {"9.223372036854775807e18", std::nullopt},
        {"1e19", std::nullopt},
        {"1e99999999999999999999", std::nullopt},
    };
    const auto readFast = [](std::string_view text) {
        return fast::decodeFast<Pair>(text, [](fast::Element root) { return readPair(root); });
    };
    for (const auto& c : cases) {
        const auto text = R"({"name":"n","count":)" + c.count + "}";
        SCOPED_TRACE(text);
        std::optional<std::int64_t> reference;
        std::optional<std::int64_t> fastRead;
        try {
            reference = decodeText<Pair>(text).count;
        } catch (const DecodeError&) {
        }
        try {
            fastRead = readFast(text).count;
        } catch (const DecodeError&) {
        }
        EXPECT_EQ(reference, c.read);
        EXPECT_EQ(fastRead, c.read);
    }
    // A real member reads the same numbers as the nearest doubles, negative zero with its sign
    // (the fast reader leaves integers beyond 64 bits to the reference).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        const auto [reference, fastValue] = readLeaves<double>(c.count, fast::readDouble);
        ASSERT_TRUE(reference.has_value() || !fastValue.has_value());
        if (fastValue) {
            EXPECT_EQ(std::bit_cast<std::uint64_t>(*reference),
                      std::bit_cast<std::uint64_t>(*fastValue));
        }
    }
}

// The corners the fast reader refuses though the reference reads them (a byte-order mark, a
// known key twice, integers beyond 64 bits, deep nesting, text after a NUL byte): the
// reference decides.
TEST(FastReader, TheReferenceDecidesWhatTheFastReaderRefuses) {
    const auto read = [](std::string_view text) {
        return fast::decodeFast<Pair>(text, [](fast::Element root) { return readPair(root); });
    };
    // The oversized integers and the deep nesting sit in x, a member that Pair never reads, yet
    // they make the fast reader refuse the whole text. The NUL case needs its explicit length of
    // 19, 14 bytes of object, the NUL and 4 of junk, or the string would end at the NUL.
    for (const std::string& text : std::vector<std::string>{
             "\xef\xbb\xbf{\"name\":\"bom\"}", R"({"name":"first","name":"last"})",
             R"({"name":"big","count":1,"count":2})", R"({"name":"n","x":99999999999999999999})",
             R"({"name":"n","x":-9223372036854775809})",
             // The reference ends its input at a NUL byte.
             std::string("{\"name\":\"nul\"}\0junk", 19),
             "{\"name\":\"deep\",\"x\":" + std::string(1100, '[') + std::string(1100, ']') + "}"}) {
        // Cut to 60 characters because the nested case carries 2200 brackets.
        SCOPED_TRACE(text.substr(0, 60));
        // Without this check the comparison below could pass with the fast reader alone and prove
        // nothing about the fallback.
        EXPECT_FALSE(fastPair(text));
        const auto reference = decodeText<Pair>(text);
        const auto decided = read(text);
        EXPECT_EQ(decided.name, reference.name);
        EXPECT_EQ(decided.count, reference.count);
    }
    // The loop only compares two results, so this fixes the actual value: the last duplicate wins.
    EXPECT_EQ(read(R"({"name":"first","name":"last"})").name, "last");
    // A refusal of both ends with the reference's own error.
    try {
        read(R"({"name":"a","count":1.5})");
        ADD_FAILURE() << "read a fraction as an integer";
    } catch (const DecodeError& error) {
        EXPECT_STREQ(error.what(), "count: expected integer, found 1.5");
    }
}

} // namespace
} // namespace qm::json
