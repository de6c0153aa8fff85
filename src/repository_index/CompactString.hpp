#pragma once

// An immutable text for the identifiers a snapshot holds by the hundred thousand: a file,
// symbol or edge id ("symbol:" and 32 hexadecimal digits) or a 16-digit hash fits inline, so
// it costs no allocation of its own, where a std::string would put each on the heap. Longer
// texts (a stored file may hold any) go to the heap whole. Read as a std::string_view.

#include "platform/json/Json.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace qm::index {

class CompactString {
public:
    static constexpr std::size_t inlineCapacity = 39;

    CompactString() noexcept = default;
    CompactString(std::string_view text) { assign(text); }
    CompactString(const std::string& text)
        : CompactString(std::string_view(text)) {}
    CompactString(const char* text)
        : CompactString(std::string_view(text)) {}

    CompactString(const CompactString& other)
        : CompactString(other.view()) {}
    CompactString(CompactString&& other) noexcept = default;
    CompactString& operator=(const CompactString& other) {
        if (this != &other) {
            assign(other.view());
        }
        return *this;
    }
    CompactString& operator=(CompactString&& other) noexcept = default;
    CompactString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    CompactString& operator=(const std::string& text) { return *this = std::string_view(text); }
    CompactString& operator=(const char* text) { return *this = std::string_view(text); }
    ~CompactString() = default;

    std::string_view view() const noexcept {
        return heap_ ? std::string_view(*heap_) : std::string_view(inline_.data(), size_);
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return view().data(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return view().empty(); }

    friend bool operator==(const CompactString& a, std::string_view b) noexcept {
        return a.view() == b;
    }
    friend std::strong_ordering operator<=>(const CompactString& a, std::string_view b) noexcept {
        return a.view() <=> b;
    }
    friend std::ostream& operator<<(std::ostream& out, const CompactString& text) {
        return out << text.view();
    }

private:
    void assign(std::string_view text) {
        if (text.size() <= inlineCapacity) {
            heap_.reset();
            std::memcpy(inline_.data(), text.data(), text.size());
            size_ = static_cast<std::uint8_t>(text.size());
        } else {
            heap_ = std::make_unique<const std::string>(text);
            size_ = 0;
        }
    }

    std::unique_ptr<const std::string> heap_;
    std::array<char, inlineCapacity> inline_{};
    std::uint8_t size_ = 0;
};

} // namespace qm::index

template <>
struct std::hash<qm::index::CompactString> {
    std::size_t operator()(const qm::index::CompactString& text) const noexcept {
        return std::hash<std::string_view>{}(text.view());
    }
};

namespace qm::json {

template <>
struct Codec<index::CompactString> {
    static index::CompactString read(const Value& value, const std::string& path) {
        return Codec<std::string>::read(value, path);
    }
    static Value write(const index::CompactString& text) { return text.str(); }
};

} // namespace qm::json
