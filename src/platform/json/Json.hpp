#pragma once

// Strict JSON reading and writing over nlohmann/json.
//
// Reading rules: a required member that is missing, null or of the wrong JSON type fails the
// whole document; an optional member that is missing or null reads as absent; unknown keys are
// ignored; a number reads as an integer when written as one of the 64-bit range, or, written
// with a fraction or an exponent ("40.0", "4e1"), when it is exactly an integer that a double
// holds; never "1.5", "1.00000000000000000001", "9007199254740993.0" (no double holds it) or
// "-9223372036854775809". Integers keep their exact 64-bit value; a real member reads every
// number as the nearest double. Every failure names the member that failed ("tasks[2].title")
// and how.
//
// Records plug in with two members:
//     static T fromJson(const qm::json::ObjectReader& reader);
//     qm::json::Value toJson() const;
// Enumerations plug in by specializing qm::json::EnumNames<E> with a table of raw values.

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace qm::json {

using Value = nlohmann::json;

// A document or member that does not have the required shape.
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string path, const std::string& problem);

    // Where the failure is, as "member.sub[3]"; empty for the document itself.
    const std::string& path() const noexcept { return path_; }

private:
    std::string path_;
};

// Parses a complete JSON text (valid UTF-8, nothing after the value). A number written with a
// fraction or an exponent that is exactly an integer a double holds is kept as that integer.
Value parse(std::string_view text);

// Compact output, keys sorted, non-ASCII written as UTF-8.
std::string dump(const Value& value);

// The path of a member below `parent`.
std::string memberPath(const std::string& parent, std::string_view key);
std::string elementPath(const std::string& parent, std::size_t index);

// JSON's own name of a value's type: "null", "object", "array", "string", "boolean", "number".
std::string typeName(const Value& value);

[[noreturn]] void failType(const std::string& path, std::string_view expected, const Value& found);

template <class T>
struct Codec;

// The raw values of an enumeration, compared with letter case:
//     template <> struct EnumNames<Color> {
//         static constexpr std::array<std::pair<Color, std::string_view>, 2> values{{...}};
//     };
template <class E>
struct EnumNames;

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires {
    EnumNames<E>::values;
};

template <NamedEnum E>
std::string_view rawValue(E value) {
    for (const auto& [candidate, name] : EnumNames<E>::values) {
        if (candidate == value) {
            return name;
        }
    }
    throw std::logic_error("enumeration value without a raw value");
}

template <NamedEnum E>
std::optional<E> fromRawValue(std::string_view text) {
    for (const auto& [candidate, name] : EnumNames<E>::values) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

template <class T>
T decode(const Value& value, const std::string& path = {}) {
    return Codec<T>::read(value, path);
}

template <class T>
T decodeText(std::string_view text) {
    return decode<T>(parse(text));
}

template <class T>
Value encode(const T& value) {
    return Codec<T>::write(value);
}

// A JSON object being read, with the path used in error messages.
class ObjectReader {
public:
    // Fails unless `value` is an object.
    ObjectReader(const Value& value, std::string path);

    const std::string& path() const noexcept { return path_; }
    const Value& value() const noexcept { return *value_; }

    // Present and not null.
    bool has(std::string_view key) const;

    template <class T>
    T required(std::string_view key) const {
        const auto path = memberPath(path_, key);
        const auto found = value_->find(key);
        if (found == value_->end()) {
            throw DecodeError(path, "required member is missing");
        }
        if (found->is_null()) {
            throw DecodeError(path, "required member is null");
        }
        return Codec<T>::read(*found, path);
    }

    template <class T>
    std::optional<T> optional(std::string_view key) const {
        const auto found = value_->find(key);
        if (found == value_->end() || found->is_null()) {
            return std::nullopt;
        }
        return Codec<T>::read(*found, memberPath(path_, key));
    }

private:
    const Value* value_;
    std::string path_;
};

// Builds a JSON object; absent optionals are left out.
class ObjectWriter {
public:
    ObjectWriter()
        : value_(Value::object()) {}

    template <class T>
    ObjectWriter& set(std::string_view key, const T& member) {
        value_[std::string(key)] = Codec<T>::write(member);
        return *this;
    }

    template <class T>
    ObjectWriter& set(std::string_view key, const std::optional<T>& member) {
        if (member) {
            value_[std::string(key)] = Codec<T>::write(*member);
        }
        return *this;
    }

    Value take() { return std::move(value_); }

private:
    Value value_;
};

// Records.
template <class T>
struct Codec {
    static T read(const Value& value, const std::string& path) {
        return T::fromJson(ObjectReader(value, path));
    }
    static Value write(const T& record) { return record.toJson(); }
};

template <>
struct Codec<Value> {
    static Value read(const Value& value, const std::string&) { return value; }
    static Value write(const Value& value) { return value; }
};

template <>
struct Codec<std::string> {
    static std::string read(const Value& value, const std::string& path);
    static Value write(const std::string& text) { return text; }
};

template <>
struct Codec<bool> {
    static bool read(const Value& value, const std::string& path);
    static Value write(bool flag) { return flag; }
};

template <>
struct Codec<std::int64_t> {
    static std::int64_t read(const Value& value, const std::string& path);
    static Value write(std::int64_t number) { return number; }
};

template <>
struct Codec<int> {
    static int read(const Value& value, const std::string& path);
    static Value write(int number) { return number; }
};

template <>
struct Codec<double> {
    static double read(const Value& value, const std::string& path);
    static Value write(double number);
};

template <class T>
struct Codec<std::vector<T>> {
    static std::vector<T> read(const Value& value, const std::string& path) {
        if (!value.is_array()) {
            failType(path, "array", value);
        }
        std::vector<T> result;
        result.reserve(value.size());
        for (std::size_t index = 0; index < value.size(); ++index) {
            const auto& element = value[index];
            const auto at = elementPath(path, index);
            if (element.is_null()) {
                throw DecodeError(at, "element is null");
            }
            result.push_back(Codec<T>::read(element, at));
        }
        return result;
    }
    static Value write(const std::vector<T>& list) {
        Value result = Value::array();
        for (const auto& element : list) {
            result.push_back(Codec<T>::write(element));
        }
        return result;
    }
};

template <class T>
struct Codec<std::map<std::string, T>> {
    static std::map<std::string, T> read(const Value& value, const std::string& path) {
        if (!value.is_object()) {
            failType(path, "object", value);
        }
        std::map<std::string, T> result;
        for (const auto& [key, element] : value.items()) {
            const auto at = memberPath(path, key);
            if (element.is_null()) {
                throw DecodeError(at, "member is null");
            }
            result.emplace(key, Codec<T>::read(element, at));
        }
        return result;
    }
    static Value write(const std::map<std::string, T>& map) {
        Value result = Value::object();
        for (const auto& [key, element] : map) {
            result[key] = Codec<T>::write(element);
        }
        return result;
    }
};

template <NamedEnum E>
struct Codec<E> {
    static E read(const Value& value, const std::string& path) {
        const auto text = Codec<std::string>::read(value, path);
        if (const auto found = fromRawValue<E>(text)) {
            return *found;
        }
        throw DecodeError(path, "unknown value \"" + text + "\"");
    }
    static Value write(E value) { return std::string(rawValue(value)); }
};

} // namespace qm::json
