// The inline text of the index records: the same text back for every length either side of
// the inline room, through every copy, move and assignment between an inline and a heap text
// (the sanitizer build tells a leak or a double release of the heap text).

#include "repository_index/CompactString.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace qm::index {
namespace {

std::vector<std::string> textsAroundTheInlineRoom() {
    std::vector<std::string> texts;
    for (const std::size_t length :
         {std::size_t{0}, std::size_t{1}, std::size_t{16}, CompactId::inlineCapacity - 1,
          CompactId::inlineCapacity, CompactId::inlineCapacity + 1, std::size_t{300}}) {
        std::string text;
        for (std::size_t at = 0; at < length; ++at) {
            text.push_back(static_cast<char>('a' + at % 26));
        }
        texts.push_back(text);
    }
    // A zero byte is text like any other.
    texts.push_back(std::string("symbol:\0qm", 10));
    return texts;
}

TEST(CompactStringTest, HoldsEveryTextThroughCopiesMovesAndAssignments) {
    const auto texts = textsAroundTheInlineRoom();
    for (const auto& text : texts) {
        SCOPED_TRACE(text.size());
        const CompactId held(text);
        EXPECT_EQ(held.view(), text);
        EXPECT_EQ(held.size(), text.size());

        CompactId copy(held);
        EXPECT_EQ(copy, text);
        CompactId moved(std::move(copy));
        EXPECT_EQ(moved, text);
        EXPECT_TRUE(copy.empty()); // NOLINT(bugprone-use-after-move): moved-from is empty

        for (const auto& other : texts) {
            SCOPED_TRACE(other.size());
            CompactId target(other);
            target = held;
            EXPECT_EQ(target, text);
            CompactId source(other);
            target = std::move(source);
            EXPECT_EQ(target, other);
            target = std::string_view(text);
            EXPECT_EQ(target, text);
            const CompactId& itself = target;
            target = itself;
            EXPECT_EQ(target, text);
            // A piece of its own text, which may lie on its own heap.
            const auto piece = text.substr(0, std::min(text.size(), other.size()));
            target = target.view().substr(0, piece.size());
            EXPECT_EQ(target, piece);
        }
    }
}

TEST(CompactStringTest, ComparesAndOrdersAsItsText) {
    const std::string longer(100, 'z');
    const CompactId a("file:qm_a");
    EXPECT_EQ(a, CompactId("file:qm_a"));
    EXPECT_NE(a, CompactId("file:qm_b"));
    EXPECT_LT(a, CompactId("file:qm_b"));
    EXPECT_LT(a, CompactId(longer));
    EXPECT_EQ(CompactId(longer), longer);
    EXPECT_EQ(std::string("file:qm_a"), a);
}

TEST(CompactStringTest, JsonFormIsTheText) {
    const std::string longer(100, 'x');
    for (const auto& text : {std::string("edge:qm_0123"), longer}) {
        const auto value = json::encode(CompactId(text));
        EXPECT_EQ(value, json::Value(text));
        EXPECT_EQ(json::decode<CompactId>(value), text);
    }
}

} // namespace
} // namespace qm::index
