#pragma once

// Records gathered in fixed chunks of their own pages, then moved into one vector of exactly
// their number. A vector grown record by record holds its old and its new buffer at once at
// every doubling; near the end of a large scan that is tens of megabytes over the snapshot.
// Here nothing is ever copied to grow, and each chunk's pages go back to the system as soon as
// its records have moved on, so gathering costs at most one chunk over the records themselves.

#include <cstddef>
#include <memory>
#include <new>
#include <sys/mman.h>
#include <utility>
#include <vector>

namespace qm::index {

template <class Record>
class RecordChunks {
public:
    std::size_t size() const { return size_; }

    void push_back(Record&& record) {
        if (chunks_.empty() || chunks_.back().full()) {
            chunks_.emplace_back();
        }
        chunks_.back().push(std::move(record));
        ++size_;
    }

    void append(std::vector<Record>& from) {
        for (auto& record : from) {
            push_back(std::move(record));
        }
    }

    // Moves every record, in order, to the end of `into`, which grows once to its final size.
    void moveInto(std::vector<Record>& into) {
        into.reserve(into.size() + size_);
        for (auto& chunk : chunks_) {
            for (std::size_t at = 0; at < chunk.size(); ++at) {
                into.push_back(std::move(chunk[at]));
            }
            chunk.release();
        }
        chunks_.clear();
        size_ = 0;
    }

private:
    static constexpr std::size_t chunkBytes = std::size_t{1} << 20;
    static constexpr std::size_t perChunk =
        sizeof(Record) >= chunkBytes ? 1 : chunkBytes / sizeof(Record);
    static_assert(alignof(Record) <= 4096, "chunks are page aligned");

    // One mapping of its own, so that releasing it returns its pages whatever the allocator
    // would do with a freed block of this size.
    class Chunk {
    public:
        Chunk()
            : pages_(::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1,
                            0)) {
            if (pages_ == MAP_FAILED) {
                throw std::bad_alloc();
            }
        }
        Chunk(Chunk&& other) noexcept
            : pages_(std::exchange(other.pages_, nullptr))
            , used_(std::exchange(other.used_, 0)) {}
        Chunk(const Chunk&) = delete;
        Chunk& operator=(const Chunk&) = delete;
        Chunk& operator=(Chunk&&) = delete;
        ~Chunk() { release(); }

        bool full() const { return used_ == perChunk; }
        std::size_t size() const { return used_; }
        Record& operator[](std::size_t index) { return records()[index]; }

        void push(Record&& record) {
            ::new (records() + used_) Record(std::move(record));
            ++used_;
        }

        void release() noexcept {
            if (pages_ != nullptr) {
                std::destroy_n(records(), used_);
                ::munmap(pages_, bytes);
                pages_ = nullptr;
                used_ = 0;
            }
        }

    private:
        static constexpr std::size_t bytes = perChunk * sizeof(Record);
        Record* records() const { return static_cast<Record*>(pages_); }

        void* pages_;
        std::size_t used_ = 0;
    };

    std::vector<Chunk> chunks_;
    std::size_t size_ = 0;
};

} // namespace qm::index
