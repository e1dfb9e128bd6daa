/*
 * Runs submitted jobs on a fixed set of threads fed from one queue, with one mutex guarding the
 * queue, the counters and the stop flag. Submit appends a job and wakes a thread; Run takes the
 * oldest one and runs it outside the lock. Stop refuses further jobs, while those already queued
 * still run.
 */
#include "host/WorkerPool.h"

#include "platform/os/CrashReport.h"

namespace wq::host {

WorkerPool::WorkerPool(std::size_t threads, std::size_t maxWaiting) : maxWaiting_(maxWaiting) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
        threads_.emplace_back([this] { Run(); });
    }
}

WorkerPool::~WorkerPool() {
    Stop();
}

bool WorkerPool::Submit(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        // Each idle worker makes room for one job beyond the bound: with 2 idle and maxWaiting_ 3,
        // five jobs fit before a worker wakes, and the sixth is refused.
        if (stopping_ || queue_.size() >= idle_ + maxWaiting_) {
            return false;
        }
        queue_.push_back(std::move(job));
    }
    wake_.notify_one();
    return true;
}

void WorkerPool::Stop() {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) {
            return;
        }
        stopping_ = true;
    }
    wake_.notify_all();
    // Joining waits for the queued jobs too, so a job must not call Stop itself.
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

std::size_t WorkerPool::Load() const {
    const std::lock_guard lock(mutex_);
    return running_ + queue_.size();
}

void WorkerPool::Run() {
    platform::CrashReport::UseSignalStack();
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(mutex_);
            ++idle_;
            wake_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (queue_.empty()) {
                return; // stopping, and nothing left to run
            }
            job = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
        }
        try {
            job();
        } catch (...) {
            // A job handles its own failures; nothing may end a worker.
        }
        const std::lock_guard lock(mutex_);
        --running_;
    }
}

} // namespace wq::host
