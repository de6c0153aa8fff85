/*
 * Callers push jobs under the mutex and one worker thread pops them, so jobs never overlap.
 */
#include "repository_index/SerialExecutor.hpp"

namespace qm::index {

SerialExecutor::SerialExecutor()
    : thread_([this] { run(); }) {}

SerialExecutor::~SerialExecutor() {
    {
        const std::lock_guard lock(mutex_);
        // Set under the mutex so the worker cannot miss it between check and sleep.
        stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
}

void SerialExecutor::enqueue(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    queued_.notify_one();
}

void SerialExecutor::run() {
    while (true) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            queued_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            // Empty after the wait means stopping.
            if (jobs_.empty()) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Runs unlocked, so a job can submit more without deadlock.
        job();
    }
}

} // namespace qm::index
