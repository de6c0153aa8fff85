// The ordered map hands results over in index order whatever the threads, keeps its helpers
// within the window (the consumer's count lags by one, hence "at most"), and, when a helper thread
// cannot be started, throws instead of hanging on the helpers that did start.

#include "repository_index/OrderedParallelMap.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <system_error>

namespace qm::index {
namespace {

struct Shape {
    std::size_t count;
    unsigned threads;
    std::size_t window;
};

TEST(OrderedParallelMap, HandsOverEveryResultInOrderWithinTheWindow) {
    for (const auto shape : {Shape{0, 4, 0}, Shape{1, 4, 0}, Shape{500, 1, 0}, Shape{500, 8, 0},
                             Shape{500, 8, 1}, Shape{500, 8, 7}, Shape{5, 8, 64}}) {
        std::atomic<std::size_t> taken{0};
        std::atomic<std::size_t> furthestAhead{0};
        OrderedParallelMap<std::size_t> map(
            shape.count, shape.threads,
            [&](std::size_t index) {
                const std::size_t ahead = index - taken.load();
                std::size_t seen = furthestAhead.load();
                while (ahead > seen && !furthestAhead.compare_exchange_weak(seen, ahead)) {
                }
                return index * 3;
            },
            shape.window);
        for (std::size_t index = 0; index < shape.count; ++index) {
            ASSERT_EQ(map.take(index), index * 3) << shape.count << "/" << shape.threads;
            taken = index + 1;
        }
        if (shape.window != 0) {
            EXPECT_LE(furthestAhead.load(), shape.window) << shape.count << "/" << shape.threads;
        }
    }
}

// Runs `construct` on its own thread; a construction that hangs ends the test program, which
// could not join that thread.
template <class Construct>
void finishesInTime(Construct construct) {
    auto done = std::async(std::launch::async, construct);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        std::fprintf(stderr, "the construction hung\n");
        std::abort();
    }
    done.get();
}

TEST(OrderedParallelMap, AHelperThatCannotStartEndsTheConstructionWithItsError) {
    // With a window the helpers already started wait for room; without one they run on.
    for (const std::size_t window : {std::size_t{0}, std::size_t{2}}) {
        std::atomic<unsigned> started{0};
        std::atomic<std::size_t> produced{0};
        const HelperStart failsThird = [&](std::function<void()> work) {
            if (started == 2) {
                throw std::system_error(
                    std::make_error_code(std::errc::resource_unavailable_try_again));
            }
            ++started;
            return std::jthread(std::move(work));
        };
        bool threw = false;
        finishesInTime([&] {
            try {
                OrderedParallelMap<int> map(
                    1000, 4,
                    [&](std::size_t) {
                        ++produced;
                        return 1;
                    },
                    window, failsThird);
            } catch (const std::system_error& error) {
                threw = error.code() == std::errc::resource_unavailable_try_again;
            }
        });
        EXPECT_TRUE(threw) << "window " << window;
        EXPECT_EQ(started.load(), 2u);
        if (window != 0) {
            EXPECT_LE(produced.load(), window) << "the helpers ran past the window";
        }
    }
}

} // namespace
} // namespace qm::index
