// The strict JSON layer itself, through a small set of records that uses every codec it has:
// the first byte chooses the shape, the rest is the document.

#include "fuzz/RoundTrip.hpp"
#include "platform/time/Time.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace qm;

enum class Shade { light, dark };

} // namespace

// Stands outside the unnamed namespace because a specialization must be declared in a namespace
// that encloses its template, and before Leaf, whose codec uses it.
template <>
struct qm::json::EnumNames<Shade> {
    static constexpr std::array<std::pair<Shade, std::string_view>, 2> values{
        {{Shade::light, "light"}, {Shade::dark, "dark"}}};
};

namespace {

// Puts the scalar codecs side by side: text, two integer widths, a double, and optional boolean,
// integer and enum values.
struct Leaf {
    std::string name;
    std::optional<bool> flag;
    std::int64_t count = 0;
    std::optional<int> small;
    double ratio = 0;
    std::optional<Shade> shade;

    // A new field joins this comparison by itself, but has to be added by hand to both fromJson
    // and toJson.
    bool operator==(const Leaf&) const = default;

    static Leaf fromJson(const json::ObjectReader& r) {
        // Values fill the fields by position, so this order must follow the declarations above,
        // and each key must match the one in toJson.
        return {r.required<std::string>("name"),   r.optional<bool>("flag"),
                r.required<std::int64_t>("count"), r.optional<int>("small"),
                r.required<double>("ratio"),       r.optional<Shade>("shade")};
    }
    json::Value toJson() const {
        return json::ObjectWriter()
            .set("name", name)
            .set("flag", flag)
            .set("count", count)
            .set("small", small)
            .set("ratio", ratio)
            .set("shade", shade)
            .take();
    }
};

// Nests Leaf in a list and as an optional member, next to a map, a free-form JSON value and a
// date. With tags, an absent list (no value) stays distinct from an empty one.
struct Tree {
    std::string id;
    std::vector<Leaf> leaves;
    std::map<std::string, std::int64_t> tallies;
    std::optional<std::vector<std::string>> tags;
    std::optional<Leaf> main;
    std::optional<json::Value> extra;
    std::optional<time::LocalDate> at;

    bool operator==(const Tree&) const = default;

    static Tree fromJson(const json::ObjectReader& r) {
        return {r.required<std::string>("id"),
                r.required<std::vector<Leaf>>("leaves"),
                r.required<std::map<std::string, std::int64_t>>("tallies"),
                r.optional<std::vector<std::string>>("tags"),
                r.optional<Leaf>("main"),
                r.optional<json::Value>("extra"),
                r.optional<time::LocalDate>("at")};
    }
    json::Value toJson() const {
        return json::ObjectWriter()
            .set("id", id)
            .set("leaves", leaves)
            .set("tallies", tallies)
            .set("tags", tags)
            .set("main", main)
            .set("extra", extra)
            .set("at", at)
            .take();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Without a first byte there is no shape to choose, and size - 1 would wrap around to a huge
    // length.
    if (size == 0) {
        return 0;
    }
    const auto text = fuzz::textOf(data + 1, size - 1);
    // The remainder maps any byte to a shape, so seeds can be typed as text: '0' is 48 and gives
    // 0, a bare value, and '1' to '3' give the other three.
    switch (data[0] % 4) {
    case 0:
        fuzz::requireRoundTrip<json::Value>(text);
        break;
    case 1:
        fuzz::requireRoundTrip<Tree>(text);
        break;
    case 2:
        fuzz::requireRoundTrip<std::vector<Leaf>>(text);
        break;
    default:
        // A map at the top level, so its keys come from the input instead of from a record's fixed
        // names.
        fuzz::requireRoundTrip<std::map<std::string, Tree>>(text);
        break;
    }
    return 0;
}
