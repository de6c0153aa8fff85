#pragma once

// A table of small changes to one valid JSON document, each expected to leave the document
// readable or not. A change replaces the member at a JSON pointer, or removes it.

#include "platform/json/Json.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace qm::index::testing {

struct DecodeCase {
    std::string pointer;
    // Absent: the member is removed.
    std::optional<json::Value> replacement;
    bool readable;
};

inline DecodeCase removed(std::string pointer, bool readable) {
    return {std::move(pointer), std::nullopt, readable};
}

inline DecodeCase replaced(std::string pointer, json::Value value, bool readable) {
    return {std::move(pointer), std::move(value), readable};
}

inline json::Value applied(json::Value document, const DecodeCase& change) {
    const json::Value::json_pointer pointer(change.pointer);
    if (change.replacement) {
        document[pointer] = *change.replacement;
    } else {
        document[pointer.parent_pointer()].erase(pointer.back());
    }
    return document;
}

// Each document is read as the text of a file: how a number is written (40 or 40.0) is part of
// what decides.
template <class T>
void expectDecodeTable(const json::Value& valid, const std::vector<DecodeCase>& cases) {
    ASSERT_NO_THROW(json::decodeText<T>(json::dump(valid))) << json::dump(valid);
    for (const auto& change : cases) {
        const auto text = json::dump(applied(valid, change));
        SCOPED_TRACE(change.pointer + (change.replacement ? " = " + json::dump(*change.replacement)
                                                          : std::string(" removed")));
        if (change.readable) {
            EXPECT_NO_THROW(json::decodeText<T>(text));
        } else {
            EXPECT_THROW(json::decodeText<T>(text), json::DecodeError);
        }
    }
}

} // namespace qm::index::testing
