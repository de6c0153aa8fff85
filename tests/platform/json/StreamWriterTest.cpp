// The streamed writer against dump: the same bytes for every kind of value, through buffers
// small enough that strings and numbers cross their ends; the same refusals.

#include "platform/json/StreamWriter.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace qm::json {
namespace {

// Writes `value` (no objects with unsorted keys: dump sorts them) through a writer with the
// given buffer.
void writeValue(StreamWriter& out, const Value& value) {
    // Walks the tree depth first and makes one writer call per scalar. Objects are visited in the
    // sorted key order that dump also uses, which is what makes a byte comparison possible.
    switch (value.type()) {
    case Value::value_t::object:
        out.beginObject();
        for (const auto& [key, member] : value.items()) {
            out.key(key);
            writeValue(out, member);
        }
        out.endObject();
        break;
    case Value::value_t::array:
        out.beginArray();
        for (const auto& element : value) {
            writeValue(out, element);
        }
        out.endArray();
        break;
    case Value::value_t::string:
        out.value(value.get_ref<const std::string&>());
        break;
    case Value::value_t::boolean:
        out.value(value.get<bool>());
        break;
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
        // Unsigned values go through the signed type, so a test document must not hold an integer
        // above the 64-bit signed maximum.
        out.value(value.get<std::int64_t>());
        break;
    case Value::value_t::number_float:
        out.value(value.get<double>());
        break;
    default:
        // FAIL needs a function that returns void, and it leaves only the current level of the
        // recursion.
        FAIL() << "no null in these documents";
    }
}

std::string streamed(const Value& value, std::size_t bufferSize) {
    std::string bytes;
    std::size_t largestPiece = 0;
    // The sink holds references to bytes and largestPiece, so both are declared before the writer
    // and outlive it.
    StreamWriter out(
        [&](std::string_view piece) {
            largestPiece = std::max(largestPiece, piece.size());
            bytes.append(piece);
        },
        bufferSize);
    writeValue(out, value);
    // Bytes still in the buffer reach the sink only now, so the result must not be used earlier.
    out.flush();
    // No piece may be larger than the buffer, with 256 bytes as the lower bound of that limit.
    EXPECT_LE(largestPiece, std::max<std::size_t>(bufferSize, 256));
    return bytes;
}

std::string allControlCharacters() {
    std::string text;
    // Covers 0x00 to 0x1f, the range JSON requires to be escaped. Pushing characters one by one
    // keeps the leading NUL, which would end a C string.
    for (char c = 0; c < 0x20; ++c) {
        text.push_back(c);
    }
    return text + "\x7f\"\\/";
}

TEST(StreamWriter, WritesTheBytesDumpWrites) {
    // The reals include both signs of zero, magnitudes where the notation may change between plain
    // digits and an exponent, and the limits of the type. 9007199254740993.0 is rounded to
    // 9007199254740992 before it is stored.
    const std::vector<double> reals{0.0,
                                    -0.0,
                                    1.0,
                                    -1.5,
                                    0.1,
                                    0.75,
                                    1.0 / 3.0,
                                    1e15,
                                    1e16,
                                    123456789012345678.0,
                                    1e-5,
                                    1e-4,
                                    -1.5e-7,
                                    5e-324,
                                    2.2250738585072014e-308,
                                    std::numeric_limits<double>::max(),
                                    std::numeric_limits<double>::lowest(),
                                    757382400.123456,
                                    9007199254740993.0};
    Value document = Value::object();
    document["reals"] = reals;
    document["integers"] = {0, -1, std::numeric_limits<std::int64_t>::min(),
                            std::numeric_limits<std::int64_t>::max(), 1234567890123};
    document["flags"] = {true, false};
    // The runs of 1000 and 700 characters are longer than the two small buffers, so they must be
    // split. The multi-byte entry ends with U+10FFFF, the last valid code point.
    document["texts"] = {"",
                         "plain",
                         allControlCharacters(),
                         "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \xef\xbf\xbf \xf4\x8f\xbf\xbf",
                         std::string(1000, 'x') + "\"" + std::string(700, 'y') + "\n",
                         std::string(3, '\0'),
                         "seven77\"", // a special byte as the last of an eight-byte word
                         "a\\b\\c\\d\\e\\f\\g\\h\\"};
    // A list made only of pairs that start with a string becomes an object, so nested has the keys
    // a, b and c. One inner key holds a newline, to cover escaping in keys as well as in values.
    document["nested"] = {{"b", Value::array()},
                          {"a", Value::object()},
                          {"c", {{"d", {1, {2, {3}}}}, {"\xc3\xa9\n", "key"}}}};

    const auto expected = dump(document);
    // 256 and 300 put the buffer ends at different places in the output, while 1 << 20 is larger
    // than the whole document.
    for (const std::size_t bufferSize :
         {std::size_t{256}, std::size_t{300}, std::size_t{1} << 20}) {
        EXPECT_EQ(streamed(document, bufferSize), expected) << "buffer " << bufferSize;
    }
}

TEST(StreamWriter, EncodedElementsJoinAsOneArray) {
    std::string piece;
    StreamWriter pieceOut([&](std::string_view bytes) { piece.append(bytes); });
    // Values written outside an array are still separated by commas, so piece becomes "b",2
    // without brackets.
    pieceOut.value("b").value(std::int64_t{2});
    pieceOut.flush();

    std::string bytes;
    StreamWriter out([&](std::string_view chunk) { bytes.append(chunk); });
    out.beginObject().key("list").beginArray().value("a");
    // The writer has to add the commas around each inserted piece: after "a", between the two
    // copies, and before true.
    out.encodedElements(piece).encodedElements(piece).value(true).endArray();
    // An empty optional drops the key together with the value, while an optional holding false is
    // written.
    out.member("none", std::optional<std::int64_t>{}).member("some", std::optional<bool>{false});
    out.endObject().flush();
    EXPECT_EQ(bytes, R"({"list":["a","b",2,"b",2,true],"some":false})");
}

// Invalid UTF-8 (overlong forms, surrogates, beyond U+10FFFF, cut short, stray continuation
// bytes) and numbers that are not finite are refused where dump and the codec refuse them.
TEST(StreamWriter, RefusesWhatDumpRefuses) {
    const std::vector<std::string> invalid{
        "\xc0\x80", "\xc1\xbf", "\xe0\x80\x80", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xf5\x80\x80",
        "\xe2\x82", "ok\xe2",   "\x80",         "\xff",         "\xf0\x8f\xbf\xbf", "a\xc3\x28"};
    for (const auto& text : invalid) {
        SCOPED_TRACE(testing::PrintToString(text));
        // The type that dump throws is left open; the writer's is fixed as std::invalid_argument.
        EXPECT_ANY_THROW(dump(Value(text)));
        // A fresh writer for each text, so that an earlier refusal can't influence the next one.
        // The throw must come from value itself, as flush is never called.
        StreamWriter out([](std::string_view) {});
        EXPECT_THROW(out.value(text), std::invalid_argument);
    }
    for (const double number : {std::nan(""), std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity()}) {
        EXPECT_THROW(Codec<double>::write(number), std::invalid_argument);
        StreamWriter out([](std::string_view) {});
        EXPECT_THROW(out.value(number), std::invalid_argument);
    }
}

} // namespace
} // namespace qm::json
