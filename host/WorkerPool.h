#pragma once
// The page workers: a fixed number of threads that run page requests one at a time each, fed from one queue with
// a bound. A request that finds the bound reached is refused (the host answers 503), so a flood of requests waits
// nowhere but in the kernel's backlog.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace wq::host {

class WorkerPool {
public:
    WorkerPool(std::size_t threads, std::size_t maxWaiting);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues the job; false (and nothing queued) when every worker is busy and `maxWaiting` jobs wait already.
    bool Submit(std::function<void()> job);
    // Runs what is queued, then ends the threads.
    void Stop();
    // Jobs running or waiting.
    std::size_t Load() const;

private:
    void Run();

    const std::size_t maxWaiting_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    std::size_t running_ = 0;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace wq::host
