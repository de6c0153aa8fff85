#include "platform/json/Json.hpp"

#include "platform/json/ExactInteger.hpp"

namespace qm::json {
namespace {

// Builds the document as nlohmann's own parser does, deciding from its text what a number
// written with a fraction or an exponent is. One that is exactly an integer which a double holds
// without rounding ("40.0", "4e1") becomes that integer; every other one stays a real, which no
// integer member accepts. The double alone cannot tell: "9007199254740993.0" and
// "1.00000000000000000001" read as doubles that are integers, but not the integers written.
class DocumentBuilder : public nlohmann::detail::json_sax_dom_parser<Value> {
public:
    using json_sax_dom_parser::json_sax_dom_parser;

    bool number_float(double number, const std::string& text) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double limit = 9223372036854775808.0;
        // Negative zero stays a real, so that a real member keeps its sign.
        const bool negativeZero = number == 0.0 && std::signbit(number);
        if (std::trunc(number) == number && number >= -limit && number < limit && !negativeZero) {
            const auto integer = exactInteger(text);
            if (integer && static_cast<std::int64_t>(number) == *integer) {
                return number_integer(*integer);
            }
        }
        return json_sax_dom_parser::number_float(number, text);
    }
};

std::string describe(const std::string& path, const std::string& problem) {
    return (path.empty() ? std::string("document") : path) + ": " + problem;
}

std::string numberText(const Value& value) {
    return value.dump();
}

} // namespace

// The base is built before path_, so describe still sees the path that the member then moves from.
DecodeError::DecodeError(std::string path, const std::string& problem)
    : std::runtime_error(describe(path, problem))
    , path_(std::move(path)) {}

Value parse(std::string_view text) {
    try {
        Value document;
        DocumentBuilder builder(document, true);
        Value::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json,
                         true, false);
        return document;
    } catch (const Value::exception& error) {
        // A number too large for a double (1e400) is an out_of_range, not a parse_error.
        throw DecodeError({}, std::string("not valid JSON (") + error.what() + ")");
    }
}

std::string dump(const Value& value) {
    return value.dump(-1, ' ', false, Value::error_handler_t::strict);
}

std::string memberPath(const std::string& parent, std::string_view key) {
    if (parent.empty()) {
        return std::string(key);
    }
    std::string path;
    path.reserve(parent.size() + 1 + key.size());
    path.append(parent).append(".").append(key);
    return path;
}

std::string elementPath(const std::string& parent, std::size_t index) {
    return parent + "[" + std::to_string(index) + "]";
}

std::string typeName(const Value& value) {
    return value.type_name();
}

void failType(const std::string& path, std::string_view expected, const Value& found) {
    throw DecodeError(path, "expected " + std::string(expected) + ", found " + typeName(found));
}

ObjectReader::ObjectReader(const Value& value, std::string path)
    : value_(&value)
    , path_(std::move(path)) {
    if (!value.is_object()) {
        // Uses path_, since the parameter has already been moved from.
        failType(path_, "object", value);
    }
}

bool ObjectReader::has(std::string_view key) const {
    const auto found = value_->find(key);
    return found != value_->end() && !found->is_null();
}

std::string Codec<std::string>::read(const Value& value, const std::string& path) {
    if (!value.is_string()) {
        failType(path, "string", value);
    }
    return value.get<std::string>();
}

bool Codec<bool>::read(const Value& value, const std::string& path) {
    if (!value.is_boolean()) {
        failType(path, "boolean", value);
    }
    return value.get<bool>();
}

std::int64_t Codec<std::int64_t>::read(const Value& value, const std::string& path) {
    if (value.is_number_integer() && !value.is_number_unsigned()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw DecodeError(path, "integer " + numberText(value) + " is out of range");
        }
        return static_cast<std::int64_t>(number);
    }
    if (value.is_number_float()) {
        // parse() has made every real that is exactly an integer one, but for negative zero.
        if (value.get<double>() == 0.0) {
            return 0;
        }
        throw DecodeError(path, "expected integer, found " + numberText(value));
    }
    failType(path, "integer", value);
}

int Codec<int>::read(const Value& value, const std::string& path) {
    const auto number = Codec<std::int64_t>::read(value, path);
    // 2147483648 gets through the 64-bit read and is refused here, before the cast could change
    // it.
    if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
        throw DecodeError(path, "integer " + std::to_string(number) + " is out of range");
    }
    return static_cast<int>(number);
}

double Codec<double>::read(const Value& value, const std::string& path) {
    // Integers count as numbers too, so 3 reads as 3.0.
    if (!value.is_number()) {
        failType(path, "number", value);
    }
    return value.get<double>();
}

Value Codec<double>::write(double number) {
    // The library would write NaN or infinity as null, silently losing the number.
    if (!std::isfinite(number)) {
        throw std::invalid_argument("JSON cannot hold a number that is not finite");
    }
    return number;
}

} // namespace qm::json
