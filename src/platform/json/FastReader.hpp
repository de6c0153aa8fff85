#pragma once

// A fast strict reader for large files (tens of megabytes), over simdjson's DOM parser: the
// whole text is validated first (syntax, UTF-8, escapes, nothing after the value), then records
// are read from the parsed tape by the same rules as ObjectReader's getters: a required member
// missing, null or of the wrong type, a fraction where an integer is due, an integer out of
// range, an unknown enumeration value or a null list element refuses the document; an optional
// member missing or null is absent; unknown keys are ignored.
//
// It refuses more than the reference reader (parse/decode over nlohmann/json) in a few corners
// that never occur in files this system writes: a byte-order mark, integers beyond 64 bits
// written without a fraction, an integer member written with a fraction or an exponent (the
// reference reads "40.0" and "4e1" as 40, from the text, which the tape no longer holds),
// nesting deeper than 1024, a known key given twice (the reference keeps the last) and bytes
// after a NUL (where the reference ends its input). `decodeFast` therefore hands every refusal to
// the reference reader, which decides: what the fast reader accepts it reads to the same values,
// and what it refuses ends exactly as the reference ends, with the reference's error text.

#include "platform/json/Json.hpp"

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <simdjson.h>
#include <string>
#include <string_view>
#include <vector>

namespace qm::json::fast {

using Element = simdjson::dom::element;

// One parsed text. Holds the parser's buffers, so elements live as long as it does.
class Document {
public:
    // Throws DecodeError unless `text` is one complete, valid JSON value.
    explicit Document(std::string_view text);
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    Element root() const noexcept { return root_; }

private:
    simdjson::dom::parser parser_;
    Element root_;
};

// The leaf readers; `name` is the member or element named in the error.
std::string readString(Element value, std::string_view name);
std::string_view readStringView(Element value, std::string_view name);
std::int64_t readInt64(Element value, std::string_view name);
bool readBool(Element value, std::string_view name);
double readDouble(Element value, std::string_view name);

template <NamedEnum E>
E readEnum(Element value, std::string_view name) {
    if (const auto found = fromRawValue<E>(readStringView(value, name))) {
        return *found;
    }
    throw DecodeError(std::string(name), "unknown value");
}

[[noreturn]] void refuse(std::string_view name, const char* problem);

// The members of a record named in `names` (at most 64). Calls visit(index, value) for each
// known member that is not null; refuses a document that is not an object, a known key given
// twice, and a required member (not in `optional`, a bit per index) missing or null.
template <std::size_t N, class Visit>
void readMembers(Element value, std::string_view name, const std::array<std::string_view, N>& names,
                 std::uint64_t optional, Visit&& visit) {
    static_assert(N <= 64);
    simdjson::dom::object object;
    if (value.get_object().get(object) != simdjson::SUCCESS) {
        refuse(name, "expected object");
    }
    std::uint64_t seen = 0;
    std::uint64_t present = 0;
    for (const auto member : object) {
        const std::string_view key = member.key;
        std::size_t index = 0;
        while (index < N && names[index] != key) {
            ++index;
        }
        if (index == N) {
            continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << index;
        if ((seen & bit) != 0) {
            refuse(key, "member given twice");
        }
        seen |= bit;
        if (member.value.is_null()) {
            continue;
        }
        present |= bit;
        visit(index, member.value);
    }
    constexpr std::uint64_t all = N == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << N) - 1;
    if (const auto missing = all & ~optional & ~present; missing != 0) {
        refuse(names[static_cast<std::size_t>(std::countr_zero(missing))],
               "required member is missing or null");
    }
}

// The elements of an array in order, each read by read(element); a null element refuses the
// document.
template <class T, class ReadElement>
std::vector<T> readList(Element value, std::string_view name, ReadElement&& readElement) {
    simdjson::dom::array array;
    if (value.get_array().get(array) != simdjson::SUCCESS) {
        refuse(name, "expected array");
    }
    std::vector<T> list;
    list.reserve(array.size());
    for (const auto element : array) {
        if (element.is_null()) {
            refuse(name, "element is null");
        }
        list.push_back(readElement(element));
    }
    return list;
}

// Reads `text` with `read` (a function of the root element); any refusal is handed to the
// reference reader, which either throws its own DecodeError or reads the document itself.
template <class T, class Read>
T decodeFast(std::string_view text, Read&& read) {
    try {
        const Document document(text);
        return read(document.root());
    } catch (const DecodeError&) {
        return decodeText<T>(text);
    }
}

} // namespace qm::json::fast
