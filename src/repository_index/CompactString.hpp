#pragma once

// An immutable text for what a snapshot holds by the hundred thousand: a file, symbol or edge
// id ("symbol:qm_" and 32 hexadecimal digits) or a 16-digit signature hash fits inline, so it
// costs no allocation of its own, where a std::string would put each on the heap. A longer
// text (a stored file may hold any) goes to the heap whole. Read as a std::string_view.

#include "platform/json/Json.hpp"

#include <array>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace qm::index {

template <std::size_t Capacity>
class CompactString {
    static_assert(Capacity >= sizeof(const std::string*) && Capacity < 255);

public:
    static constexpr std::size_t inlineCapacity = Capacity;

    CompactString() noexcept = default;
    CompactString(std::string_view text) { assign(text); }
    CompactString(const std::string& text)
        : CompactString(std::string_view(text)) {}
    CompactString(const char* text)
        : CompactString(std::string_view(text)) {}

    CompactString(const CompactString& other)
        : CompactString(other.view()) {}
    CompactString(CompactString&& other) noexcept
        : bytes_(other.bytes_)
        , tag_(std::exchange(other.tag_, 0)) {}
    CompactString& operator=(const CompactString& other) {
        if (this != &other) {
            assign(other.view());
        }
        return *this;
    }
    CompactString& operator=(CompactString&& other) noexcept {
        if (this != &other) {
            release();
            bytes_ = other.bytes_;
            tag_ = std::exchange(other.tag_, 0);
        }
        return *this;
    }
    CompactString& operator=(std::string_view text) {
        assign(text);
        return *this;
    }
    CompactString& operator=(const std::string& text) { return *this = std::string_view(text); }
    CompactString& operator=(const char* text) { return *this = std::string_view(text); }
    ~CompactString() { release(); }

    std::string_view view() const noexcept {
        return tag_ == onHeap ? std::string_view(*heapText())
                              : std::string_view(bytes_.data(), tag_);
    }
    operator std::string_view() const noexcept { return view(); }
    std::string str() const { return std::string(view()); }
    const char* data() const noexcept { return view().data(); }
    std::size_t size() const noexcept { return view().size(); }
    bool empty() const noexcept { return view().empty(); }

    friend bool operator==(const CompactString& a, const CompactString& b) noexcept {
        return a.view() == b.view();
    }
    friend std::strong_ordering operator<=>(const CompactString& a,
                                            const CompactString& b) noexcept {
        return a.view() <=> b.view();
    }
    // Any other text, compared as its view, without making a CompactString of it.
    template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> &&
             !std::is_same_v<Text, CompactString>) friend bool
    operator==(const CompactString& a, const Text& b) noexcept {
        return a.view() == std::string_view(b);
    }
    template <class Text>
    requires(std::is_convertible_v<const Text&, std::string_view> &&
             !std::is_same_v<Text, CompactString>) friend std::strong_ordering
    operator<=>(const CompactString& a, const Text& b) noexcept {
        return a.view() <=> std::string_view(b);
    }
    friend std::ostream& operator<<(std::ostream& out, const CompactString& text) {
        return out << text.view();
    }

private:
    // The tag is the inline length, or onHeap when the bytes hold the address of a heap text
    // this value owns.
    static constexpr std::uint8_t onHeap = 255;

    const std::string* heapText() const noexcept {
        const std::string* text = nullptr;
        std::memcpy(&text, bytes_.data(), sizeof text);
        return text;
    }
    void release() noexcept {
        if (tag_ == onHeap) {
            const std::unique_ptr<const std::string> owned(heapText());
        }
        tag_ = 0;
    }
    void assign(std::string_view text) {
        if (text.size() <= Capacity) {
            // The text may be a piece of this value's own heap text: that goes after the copy.
            const std::unique_ptr<const std::string> old(tag_ == onHeap ? heapText() : nullptr);
            std::memmove(bytes_.data(), text.data(), text.size());
            tag_ = static_cast<std::uint8_t>(text.size());
        } else {
            auto owned = std::make_unique<const std::string>(text);
            release();
            const std::string* held = owned.release();
            std::memcpy(bytes_.data(), &held, sizeof held);
            tag_ = onHeap;
        }
    }

    std::array<char, Capacity> bytes_{};
    std::uint8_t tag_ = 0;
};

// Ids: "symbol:qm_" and 32 digits is 42 characters.
using CompactId = CompactString<47>;
// The 16-digit signature hash.
using CompactHash = CompactString<23>;

static_assert(sizeof(CompactId) == 48);
static_assert(sizeof(CompactHash) == 24);

} // namespace qm::index

namespace qm::json {

template <std::size_t Capacity>
struct Codec<index::CompactString<Capacity>> {
    static index::CompactString<Capacity> read(const Value& value, const std::string& path) {
        return Codec<std::string>::read(value, path);
    }
    static Value write(const index::CompactString<Capacity>& text) { return text.str(); }
};

} // namespace qm::json
