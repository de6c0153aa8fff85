#pragma once

// Cooperative cancellation of an index run: the caller holds a std::stop_source, the engine
// tests the token at fixed points and then throws RepositoryIndexCancelled.

#include <functional>
#include <stdexcept>
#include <stop_token>

namespace qm::index {

class RepositoryIndexCancelled : public std::runtime_error {
public:
    RepositoryIndexCancelled()
        : std::runtime_error("The index run was cancelled.") {}
};

// Asked at each cancellation point; true ends the work with RepositoryIndexCancelled.
using CancellationCheck = std::function<bool()>;

inline CancellationCheck cancellationOf(std::stop_token stop) {
    return [stop = std::move(stop)] {
        return stop.stop_requested();
    };
}

inline void throwIfCancelled(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw RepositoryIndexCancelled();
    }
}

} // namespace qm::index
