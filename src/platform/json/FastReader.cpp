#include "platform/json/FastReader.hpp"

namespace qm::json::fast {

void refuse(std::string_view name, const char* problem) {
    throw DecodeError(std::string(name), problem);
}

Document::Document(std::string_view text) {
    // The parser copies the text into its own padded buffer; the caller's stays as it is.
    if (const auto error = parser_.parse(text.data(), text.size()).get(root_);
        error != simdjson::SUCCESS) {
        throw DecodeError({},
                          std::string("not valid JSON (") + simdjson::error_message(error) + ")");
    }
}

// The view points into the parser's buffers and is valid only while the Document lives; readString
// makes a copy that outlasts it.
std::string_view readStringView(Element value, std::string_view name) {
    std::string_view text;
    if (value.get_string().get(text) != simdjson::SUCCESS) {
        refuse(name, "expected string");
    }
    return text;
}

std::string readString(Element value, std::string_view name) {
    return std::string(readStringView(value, name));
}

bool readBool(Element value, std::string_view name) {
    bool flag = false;
    if (value.get_bool().get(flag) != simdjson::SUCCESS) {
        refuse(name, "expected boolean");
    }
    return flag;
}

std::int64_t readInt64(Element value, std::string_view name) {
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        return value.get_int64().value_unsafe();
    case simdjson::dom::element_type::UINT64:
        // Only integers above the signed range are stored unsigned.
        refuse(name, "integer is out of range");
    default:
        // A real among them, written with a fraction or an exponent: whether it is exactly an
        // integer only its text tells, which the tape no longer holds; decodeFast hands it to
        // the reference.
        refuse(name, "expected integer");
    }
}

// Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
double readDouble(Element value, std::string_view name) {
    switch (value.type()) {
    case simdjson::dom::element_type::INT64:
        return static_cast<double>(value.get_int64().value_unsafe());
    case simdjson::dom::element_type::UINT64:
        return static_cast<double>(value.get_uint64().value_unsafe());
    case simdjson::dom::element_type::DOUBLE:
        return value.get_double().value_unsafe();
    default:
        refuse(name, "expected number");
    }
}

} // namespace qm::json::fast
