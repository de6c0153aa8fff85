/*
 * Checks the JSON codec through Sample, a small record that reads itself with fromJson and writes
 * itself with toJson. A table of texts goes through decodeText, each paired with the exact error
 * it must give. Other tests write values with dump, read them back and compare. The last one
 * requires parse to refuse malformed texts with DecodeError.
 */
#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

namespace qm::json {
namespace {

enum class Shade { light, dark };

} // namespace

template <>
struct EnumNames<Shade> {
    static constexpr std::array<std::pair<Shade, std::string_view>, 2> values{
        {{Shade::light, "LIGHT"}, {Shade::dark, "DARK"}}};
};

namespace {

struct Sample {
    std::string name;
    std::int64_t count = 0;
    std::optional<double> weight;
    std::optional<Shade> shade;
    std::vector<std::string> tags;

    // Compares doubles exactly, so the round trip below fails on a change in the last bit of
    // weight.
    bool operator==(const Sample&) const = default;

    static Sample fromJson(const ObjectReader& reader) {
        // The list fills the fields by position, so it must follow the order in which they are
        // declared.
        return {reader.required<std::string>("name"), reader.required<std::int64_t>("count"),
                reader.optional<double>("weight"), reader.optional<Shade>("shade"),
                reader.required<std::vector<std::string>>("tags")};
    }
    Value toJson() const {
        return ObjectWriter()
            .set("name", name)
            .set("count", count)
            .set("weight", weight)
            .set("shade", shade)
            .set("tags", tags)
            .take();
    }
};

struct DecodeCase {
    const char* text;
    const char* failure; // empty when the text must read
};

class SampleDecoding : public testing::TestWithParam<DecodeCase> {};

TEST_P(SampleDecoding, ReadsOrNamesTheFailingMember) {
    const auto& [text, failure] = GetParam();
    // Returning here keeps texts that must read away from the FAIL below.
    if (std::string_view(failure).empty()) {
        EXPECT_NO_THROW(decodeText<Sample>(text));
        return;
    }
    try {
        decodeText<Sample>(text);
        FAIL() << "expected a failure for " << text;
    } catch (const DecodeError& error) {
        // The whole message is compared, including the path to the value: the 2 in ["x",2] is
        // reported as tags[1].
        EXPECT_EQ(std::string(error.what()), failure);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, SampleDecoding,
    testing::Values(
        DecodeCase{R"({"name":"a","count":1,"tags":[]})", ""},
        DecodeCase{R"({"name":"a","count":40.0,"tags":[]})", ""},
        DecodeCase{R"({"name":"a","count":1,"tags":[],"weight":null,"shade":null})", ""},
        DecodeCase{R"({"name":"a","count":1,"tags":[],"unknown":{"x":[1]}})", ""},
        DecodeCase{R"({"count":1,"tags":[]})", "name: required member is missing"},
        DecodeCase{R"({"name":null,"count":1,"tags":[]})", "name: required member is null"},
        DecodeCase{R"({"name":5,"count":1,"tags":[]})", "name: expected string, found number"},
        DecodeCase{R"({"name":"a","count":1.5,"tags":[]})", "count: expected integer, found 1.5"},
        DecodeCase{R"({"name":"a","count":"1","tags":[]})",
                   "count: expected integer, found string"},
        DecodeCase{R"({"name":"a","count":9223372036854775808,"tags":[]})",
                   "count: integer 9223372036854775808 is out of range"},
        DecodeCase{R"({"name":"a","count":1,"tags":["x",2]})",
                   "tags[1]: expected string, found number"},
        DecodeCase{R"({"name":"a","count":1,"tags":[null]})", "tags[0]: element is null"},
        DecodeCase{R"({"name":"a","count":1,"tags":[],"shade":"light"})",
                   "shade: unknown value \"light\""},
        DecodeCase{R"({"name":"a","count":1,"tags":[],"weight":"1"})",
                   "weight: expected number, found string"},
        DecodeCase{R"([1])", "document: expected object, found array"}));

TEST(Json, LargeIntegersStayExact) {
    // 9007199254740993 is 2^53 + 1, which a double can't hold. A detour through double would give
    // 9007199254740992.
    const auto sample = decodeText<Sample>(R"({"name":"a","count":9007199254740993,"tags":[]})");
    EXPECT_EQ(sample.count, 9007199254740993);
    EXPECT_NE(dump(sample.toJson()).find("9007199254740993"), std::string::npos);
}

TEST(Json, RoundTripKeepsEveryFieldAndLeavesAbsentOptionalsOut) {
    // 0.1 + 0.2 is not the double nearest to 0.3, so writing too few digits would break the
    // equality.
    const Sample full{"n\u00e9", -3, 0.1 + 0.2, Shade::dark, {"a", "b"}};
    EXPECT_EQ(decodeText<Sample>(dump(full.toJson())), full);
    const Sample bare{"x", 0, std::nullopt, std::nullopt, {}};
    // Keys come out sorted, not in the order toJson sets them. The empty tags are still written,
    // because fromJson requires that member.
    EXPECT_EQ(dump(bare.toJson()), R"({"count":0,"name":"x","tags":[]})");
}

TEST(Json, DoublesRoundTripToTheLastBit) {
    // The last two values are the smallest positive double and the largest finite one.
    for (const double value : {0.1, 1.0 / 3.0, 7.873621862e8, 5e-324, 1.7976931348623157e308}) {
        const auto text = dump(encode(value));
        EXPECT_EQ(decodeText<double>(text), value) << text;
    }
}

TEST(Json, RefusesTextsThatAreNotJson) {
    // The byte \xff can't occur in UTF-8, and 1e400 is beyond the range of a double, so it must be
    // refused and not read as infinity.
    for (const char* text :
         {"", "{", "{} x", "{\"a\":\"\xff\"}", "\"\\ud800\"", "NaN", "1e400", "[-1e400]"}) {
        EXPECT_THROW(parse(text), DecodeError) << text;
    }
}

} // namespace
} // namespace qm::json
