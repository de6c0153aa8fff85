#pragma once

// Computes produce(0) ... produce(count - 1) on several threads while one consumer takes the
// results strictly in index order, so whatever the consumer does with them (reports, lists,
// the first error) is what a one-thread loop would have done. With one thread the consumer
// computes each result itself when it takes it.
//
// `produce` must not throw; it runs on the helper threads. Destroying the map stops the
// helpers after the item each is working on. With a window, a helper starts an item only
// while it is fewer than `window` items ahead of the consumer, so at most that many results
// wait at once.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace qm::index {

template <class T>
class OrderedParallelMap {
public:
    OrderedParallelMap(std::size_t count, unsigned threads, std::function<T(std::size_t)> produce,
                       std::size_t window = 0)
        : produce_(std::move(produce))
        , results_(count)
        , window_(window) {
        const auto helpers = std::min<std::size_t>(threads, count);
        if (helpers <= 1) {
            return;
        }
        helpers_.reserve(helpers);
        for (std::size_t i = 0; i < helpers; ++i) {
            helpers_.emplace_back([this] { work(); });
        }
    }

    ~OrderedParallelMap() {
        {
            const std::lock_guard lock(mutex_);
            abandoned_ = true;
        }
        room_.notify_all();
        helpers_.clear(); // joins
    }

    OrderedParallelMap(const OrderedParallelMap&) = delete;
    OrderedParallelMap& operator=(const OrderedParallelMap&) = delete;

    // Each index is taken once, in ascending order.
    T take(std::size_t index) {
        if (helpers_.empty()) {
            return produce_(index);
        }
        std::unique_lock lock(mutex_);
        ready_.wait(lock, [&] { return results_[index].has_value(); });
        T result = std::move(*results_[index]);
        results_[index].reset();
        taken_ = index + 1;
        lock.unlock();
        if (window_ != 0) {
            room_.notify_all();
        }
        return result;
    }

private:
    void work() {
        while (!abandoned_) {
            const std::size_t index = next_.fetch_add(1);
            if (index >= results_.size()) {
                return;
            }
            if (window_ != 0) {
                std::unique_lock lock(mutex_);
                room_.wait(lock, [&] { return abandoned_ || index < taken_ + window_; });
                if (abandoned_) {
                    return;
                }
            }
            T result = produce_(index);
            {
                const std::lock_guard lock(mutex_);
                results_[index].emplace(std::move(result));
            }
            ready_.notify_one();
        }
    }

    std::function<T(std::size_t)> produce_;
    std::vector<std::optional<T>> results_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::size_t window_;
    std::size_t taken_ = 0; // guarded by mutex_
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> abandoned_{false};
    std::vector<std::jthread> helpers_; // last: joined before the members above go
};

} // namespace qm::index
