#pragma once

// Compact JSON written straight to an output as it is produced, with no document in memory:
// for files of tens of megabytes, where building a Value first costs several times the bytes.
//
// The bytes are those `dump` gives for the same values: strings escaped the same way (quote,
// backslash and control characters; everything else, non-ASCII included, as UTF-8), integers in
// decimal, reals in the same shortest round-trip form ("1.0", "0.1", "1e+20"). `dump` sorts
// object keys; a writer that must give the same bytes writes its keys in byte order. Invalid
// UTF-8 and numbers that are not finite are refused with std::invalid_argument, as `dump` and
// Codec<double> refuse them.

#include "platform/json/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace qm::json {

class StreamWriter {
public:
    // Receives the output in order, in pieces of at most the buffer's size.
    using Sink = std::function<void(std::string_view)>;

    explicit StreamWriter(Sink sink, std::size_t bufferSize = 1 << 20);
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    StreamWriter& beginObject() { return open('{'); }
    StreamWriter& endObject() { return close('}'); }
    StreamWriter& beginArray() { return open('['); }
    StreamWriter& endArray() { return close(']'); }

    // The key of the next member of the open object.
    StreamWriter& key(std::string_view name) {
        separate();
        putString(name);
        reserve(1);
        put(':');
        needsComma_ = false;
        return *this;
    }

    StreamWriter& value(std::string_view text) {
        separate();
        putString(text);
        needsComma_ = true;
        return *this;
    }
    StreamWriter& value(const char* text) { return value(std::string_view(text)); }
    StreamWriter& value(std::int64_t number);
    StreamWriter& value(int number) { return value(static_cast<std::int64_t>(number)); }
    StreamWriter& value(bool flag);
    StreamWriter& value(double number);
    template <NamedEnum E>
    StreamWriter& value(E raw) {
        return value(rawValue(raw));
    }

    // A key and its value; an absent optional writes nothing, as ObjectWriter leaves it out.
    template <class T>
    StreamWriter& member(std::string_view name, const T& member) {
        key(name);
        return value(member);
    }
    template <class T>
    StreamWriter& member(std::string_view name, const std::optional<T>& member) {
        if (member) {
            key(name);
            value(*member);
        }
        return *this;
    }

    // Values already encoded, one or several joined by commas (what another writer gave for
    // them), written as the next elements of the open array.
    StreamWriter& encodedElements(std::string_view encoded) {
        separate();
        putRaw(encoded);
        needsComma_ = true;
        return *this;
    }

    // Hands what is buffered to the sink; call once the document is complete.
    void flush();

private:
    // A comma is due before a key or value unless it is the first of its container or the
    // value of a key.
    void separate() {
        if (needsComma_) {
            reserve(1);
            put(',');
        }
    }
    StreamWriter& open(char bracket) {
        separate();
        reserve(1);
        put(bracket);
        needsComma_ = false;
        return *this;
    }
    StreamWriter& close(char bracket) {
        reserve(1);
        put(bracket);
        needsComma_ = true;
        return *this;
    }
    void reserve(std::size_t bytes) {
        if (static_cast<std::size_t>(end_ - cursor_) < bytes) {
            flush();
        }
    }
    void put(char c) { *cursor_++ = c; }
    void putRaw(std::string_view bytes);
    void putString(std::string_view text);

    Sink sink_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_;
    char* cursor_;
    char* end_;
    bool needsComma_ = false;
};

} // namespace qm::json
