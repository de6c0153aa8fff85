#pragma once

// Blocking work awaited from a GUI-thread coroutine: a call run on the global thread pool, or
// a worker call whose std::future is ready when the returned QFuture finishes. The outcome
// carries the call's exception, so no exception crosses QtConcurrent.

#include <QFuture>
#include <QPromise>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace qm::app {

template <class T>
struct Outcome {
    std::optional<T> value;
    std::exception_ptr error;

    // The value, or the call's exception rethrown.
    T take() {
        if (error) {
            std::rethrow_exception(error);
        }
        return std::move(*value);
    }
};

// Runs `call` on the global pool.
template <class Call>
auto onPool(Call call) -> QFuture<Outcome<std::invoke_result_t<Call&>>> {
    using Result = std::invoke_result_t<Call&>;
    return QtConcurrent::run([call = std::move(call)]() mutable {
        Outcome<Result> outcome;
        try {
            outcome.value.emplace(call());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
}

// A signal that finishes a QFuture<void> from any thread: hand `finisher()` to a worker call
// as its `finished` callback, then await `future()`.
class WorkerCompletion {
public:
    WorkerCompletion()
        : promise_(std::make_shared<QPromise<void>>()) {
        promise_->start();
    }

    QFuture<void> future() const { return promise_->future(); }

    std::function<void()> finisher() const {
        return [promise = promise_] {
            promise->finish();
        };
    }

private:
    std::shared_ptr<QPromise<void>> promise_;
};

// The ready future's outcome, without blocking.
template <class T>
Outcome<T> outcomeOf(std::future<T>& future) {
    Outcome<T> outcome;
    try {
        outcome.value.emplace(future.get());
    } catch (...) {
        outcome.error = std::current_exception();
    }
    return outcome;
}

} // namespace qm::app
