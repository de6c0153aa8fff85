#pragma once

// A UUID kept as its canonical upper-case hyphenated text, which is also how it is stored.

#include "platform/json/Json.hpp"

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace qm::vault {

class Uuid {
public:
    // The nil UUID.
    Uuid();

    // A new random (version 4) UUID.
    static Uuid random();

    // Reads 8-4-4-4-12 hexadecimal digits in either letter case; anything else is absent.
    static std::optional<Uuid> parse(std::string_view text);

    // Upper case with hyphens: "E621E1F8-C36C-495A-93FC-0C247A3E6E5F".
    const std::string& string() const noexcept { return text_; }

    bool operator==(const Uuid&) const = default;
    auto operator<=>(const Uuid&) const = default;

private:
    explicit Uuid(std::string text)
        : text_(std::move(text)) {}

    std::string text_;
};

} // namespace qm::vault

namespace qm::json {

template <>
struct Codec<vault::Uuid> {
    static vault::Uuid read(const Value& value, const std::string& path) {
        const auto text = Codec<std::string>::read(value, path);
        if (const auto uuid = vault::Uuid::parse(text)) {
            return *uuid;
        }
        throw DecodeError(path, "not a UUID: \"" + text + "\"");
    }
    static Value write(const vault::Uuid& uuid) { return uuid.string(); }
};

} // namespace qm::json
