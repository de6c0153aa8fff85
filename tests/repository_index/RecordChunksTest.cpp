// Records gathered in chunks come out whole and in order, across chunk boundaries, into an empty
// or a partly filled list, and records never moved out are destroyed once (the sanitizer build
// runs this too).

#include "repository_index/RecordChunks.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace qm::index {
namespace {

// Large enough that a chunk holds a few thousand, with a heap string so a lost or doubled
// destruction shows.
struct Record {
    std::string text;
    char padding[200] = {};
};

std::string textOf(std::size_t at) {
    return "record " + std::to_string(at) + std::string(40, 'x');
}

TEST(RecordChunks, RecordsComeOutWholeAndInOrder) {
    constexpr std::size_t perChunk = (std::size_t{1} << 20) / sizeof(Record);
    for (const std::size_t count :
         {std::size_t{0}, std::size_t{1}, perChunk - 1, perChunk, perChunk + 1, 3 * perChunk + 7}) {
        for (const std::size_t before : {std::size_t{0}, std::size_t{2}}) {
            RecordChunks<Record> chunks;
            std::vector<Record> batch;
            for (std::size_t at = 0; at < count; ++at) {
                batch.push_back(Record{textOf(at)});
                if (batch.size() == 5 || at + 1 == count) {
                    chunks.append(batch);
                    batch.clear();
                }
            }
            ASSERT_EQ(chunks.size(), count);
            std::vector<Record> into(before, Record{"already here"});
            chunks.moveInto(into);
            EXPECT_EQ(chunks.size(), 0u);
            ASSERT_EQ(into.size(), before + count) << count;
            EXPECT_EQ(into.capacity(), before + count) << count;
            for (std::size_t at = 0; at < count; ++at) {
                ASSERT_EQ(into[before + at].text, textOf(at)) << count << " at " << at;
            }
        }
    }
}

TEST(RecordChunks, RecordsNeverMovedOutAreDestroyed) {
    RecordChunks<Record> chunks;
    for (std::size_t at = 0; at < 10000; ++at) {
        chunks.push_back(Record{textOf(at)});
    }
    EXPECT_EQ(chunks.size(), 10000u);
}

} // namespace
} // namespace qm::index
