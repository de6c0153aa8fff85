#pragma once

// Computes produce(0) ... produce(count - 1) on several threads while one consumer takes the
// results strictly in index order, so whatever the consumer does with them (reports, lists,
// the first error) is what a one-thread loop would have done. With one thread the consumer
// computes each result itself when it takes it.
//
// `produce` must not throw; it runs on the helper threads. Destroying the map stops the
// helpers after the item each is working on. With a window, a helper starts an item only
// while it is fewer than `window` items ahead of the consumer, so at most that many results
// wait at once and only that many slots are kept.
//
// When a helper cannot be started the constructor stops and joins the ones that were, then
// throws what the start threw.

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm::index {

// Starts one helper thread running `work`; the default makes a std::jthread.
using HelperStart = std::function<std::jthread(std::function<void()> work)>;

template <class T>
class OrderedParallelMap {
public:
    OrderedParallelMap(std::size_t count, unsigned threads, std::function<T(std::size_t)> produce,
                       std::size_t window = 0, const HelperStart& start = {})
        : produce_(std::move(produce))
        , count_(count)
        , window_(window) {
        const auto helpers = std::min<std::size_t>(threads, count);
        if (helpers <= 1) {
            return;
        }
        results_.resize(window_ != 0 ? std::min(window_, count_) : count_);
        helpers_.reserve(helpers);
        try {
            for (std::size_t i = 0; i < helpers; ++i) {
                auto work = [this] {
                    this->work();
                };
                helpers_.push_back(start ? start(work) : std::jthread(work));
            }
        } catch (...) {
            // The destructor does not run for a map that was never made: the helpers already
            // started would wait for room that never comes.
            abandon();
            throw;
        }
    }

    ~OrderedParallelMap() { abandon(); }

    OrderedParallelMap(const OrderedParallelMap&) = delete;
    OrderedParallelMap& operator=(const OrderedParallelMap&) = delete;

    // Each index is taken once, in ascending order.
    T take(std::size_t index) {
        if (helpers_.empty()) {
            return produce_(index);
        }
        auto& slot = results_[index % results_.size()];
        std::unique_lock lock(mutex_);
        if (!slot.has_value()) {
            wanted_ = index;
            ready_.wait(lock, [&] { return slot.has_value(); });
            wanted_ = none;
        }
        T result = std::move(*slot);
        slot.reset();
        taken_ = index + 1;
        const bool wake = waiting_ != 0;
        lock.unlock();
        if (wake) {
            room_.notify_one(); // any waiting helper can take the index that now has room
        }
        return result;
    }

private:
    static constexpr std::size_t none = static_cast<std::size_t>(-1);

    void abandon() {
        {
            const std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        room_.notify_all();
        helpers_.clear(); // joins
    }

    // The next index to compute, once it has room; absent when there is none left.
    std::optional<std::size_t> claim() {
        std::unique_lock lock(mutex_);
        const auto hasRoom = [&] {
            return abandoned_ || next_ >= count_ || window_ == 0 || next_ < taken_ + window_;
        };
        if (!hasRoom()) {
            ++waiting_;
            room_.wait(lock, hasRoom);
            --waiting_;
        }
        if (abandoned_ || next_ >= count_) {
            return std::nullopt;
        }
        return next_++;
    }

    void work() {
        while (const auto index = claim()) {
            T result = produce_(*index);
            bool wake = false;
            {
                const std::lock_guard lock(mutex_);
                results_[*index % results_.size()].emplace(std::move(result));
                wake = wanted_ == *index;
            }
            if (wake) {
                ready_.notify_one(); // only the consumer waits for results
            }
        }
    }

    std::function<T(std::size_t)> produce_;
    std::size_t count_;
    std::size_t window_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    // Guarded by mutex_:
    std::vector<std::optional<T>> results_; // index % size
    std::size_t next_ = 0;
    std::size_t taken_ = 0;
    std::size_t wanted_ = none; // the index the consumer waits for
    std::size_t waiting_ = 0;   // helpers waiting for room
    bool abandoned_ = false;
    std::vector<std::jthread> helpers_; // last: joined before the members above go
};

} // namespace qm::index
