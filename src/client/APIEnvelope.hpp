#pragma once

// The wrapper around every server answer except the health check.

#include "platform/json/Json.hpp"

#include <optional>
#include <string>

namespace qm::client {

template <class T>
struct APIEnvelope {
    // Read, so a wrong type fails the answer, but never consulted.
    std::optional<bool> ok;
    std::optional<T> data;
    std::optional<std::string> error;

    static APIEnvelope fromJson(const json::ObjectReader& reader) {
        return {reader.optional<bool>("ok"), reader.optional<T>("data"),
                reader.optional<std::string>("error")};
    }
};

// The data of an error answer: accepts any JSON value and reads nothing, so that the "data"
// member of an error answer can never make its reading fail.
struct EmptyResponse {
    bool operator==(const EmptyResponse&) const = default;
};

} // namespace qm::client

namespace qm::json {

template <>
struct Codec<client::EmptyResponse> {
    static client::EmptyResponse read(const Value&, const std::string&) { return {}; }
    static Value write(const client::EmptyResponse&) { return Value::object(); }
};

} // namespace qm::json
