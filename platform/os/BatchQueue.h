#pragma once
// A bounded queue whose items a few threads take in batches, oldest first, for writers that must keep up with many
// producers (the page hits, the access log): Add never waits. The items lie in chunks of at most `batch`; a taking
// thread gets a whole chunk once it is due:
// - a full chunk is due at once, so a second taker joins in only while a full batch waits;
// - a chunk that is not full is due when no other thread is busy with a batch and its first item has waited
//   `linger` (0: at once), or after Hurry (until the queue is empty) and once the queue stops.
// At most `bound` items wait: beyond that Add refuses them (the caller counts them). Emptied chunks are kept for
// their room, so that a steady flow allocates nothing.
//
// Every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace wq::platform {

template <typename Item>
class BatchQueue {
public:
    using Clock = std::chrono::steady_clock;
    enum class Added { Queued, Full, Stopped };

    BatchQueue(std::size_t bound, std::size_t batch, std::chrono::milliseconds linger = {})
        : bound_(bound), batch_(batch), linger_(linger) {}
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    Added Add(Item item) {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            if (stopping_) {
                return Added::Stopped;
            }
            if (waiting_ >= bound_) {
                return Added::Full;
            }
            const bool first = chunks_.empty();
            if (first || chunks_.back().items.size() >= batch_) {
                chunks_.emplace_back();
                if (!spare_.empty()) {
                    chunks_.back().items = std::move(spare_.back());
                    spare_.pop_back();
                }
                chunks_.back().since = Clock::now();
            }
            chunks_.back().items.push_back(std::move(item));
            ++waiting_;
            // a taker waiting for the first item learns when the chunk's time is up
            wake = idle_ > 0 && !woken_ && (Due(Clock::now()) || (first && linger_.count() > 0));
            woken_ = woken_ || wake;
        }
        if (wake) {
            changed_.notify_one();
        }
        return Added::Queued;
    }

    // Waits at most `timeout` for a due chunk and moves it into `batch` (which must be empty; its room is kept for
    // later chunks); the thread then counts as busy until Done. False when nothing was taken: the time ran out, or
    // the queue stopped and nothing waits.
    bool Take(std::vector<Item>& batch, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const auto end = Clock::now() + timeout;
        for (;;) {
            const auto now = Clock::now();
            if (Due(now)) {
                break;
            }
            if ((stopping_ && chunks_.empty()) || now >= end) {
                return false;
            }
            auto until = end;
            if (!chunks_.empty() && busy_ == 0) {
                until = std::min(until, chunks_.front().since + linger_);
            }
            ++idle_;
            changed_.wait_until(lock, until);
            --idle_;
            woken_ = false;
        }
        batch.swap(chunks_.front().items);
        waiting_ -= batch.size();
        if (spare_.size() < kSpareChunks) {
            spare_.push_back(std::move(chunks_.front().items));
        }
        chunks_.pop_front();
        if (chunks_.empty()) {
            hurry_ = false;
        }
        ++busy_;
        if (idle_ > 0 && Due(Clock::now())) {
            woken_ = true;
            changed_.notify_one(); // another full chunk waits
        }
        return true;
    }

    // The batch taken last by this thread is dealt with.
    void Done() {
        bool wake = false;
        {
            const std::lock_guard lock(mutex_);
            --busy_;
            wake = idle_ > 0 && Due(Clock::now());
        }
        if (wake) {
            changed_.notify_one();
        }
    }

    // Waits `pause`, or less when the queue stops meanwhile (for a thread trying a batch again).
    void Pause(std::chrono::milliseconds pause) {
        std::unique_lock lock(mutex_);
        stopped_.wait_for(lock, pause, [this] { return stopping_; });
    }

    // What waits now is due.
    void Hurry() {
        {
            const std::lock_guard lock(mutex_);
            if (chunks_.empty()) {
                return;
            }
            hurry_ = true;
        }
        changed_.notify_all();
    }

    // Refuses further items; what waits is due, and Take gives false once nothing waits.
    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        changed_.notify_all();
        stopped_.notify_all();
    }

    bool Stopping() const {
        const std::lock_guard lock(mutex_);
        return stopping_;
    }

    std::size_t Waiting() const {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    static constexpr std::size_t kSpareChunks = 8;
    struct Chunk {
        std::vector<Item> items;
        Clock::time_point since; // when its first item came
    };

    bool Due(Clock::time_point now) const {
        if (chunks_.empty()) {
            return false;
        }
        if (stopping_ || hurry_ || chunks_.size() > 1 || chunks_.front().items.size() >= batch_) {
            return true;
        }
        return busy_ == 0 && now - chunks_.front().since >= linger_;
    }

    const std::size_t bound_;
    const std::size_t batch_;
    const std::chrono::milliseconds linger_;
    mutable std::mutex mutex_;
    std::condition_variable changed_; // a chunk may be due
    std::condition_variable stopped_;
    std::deque<Chunk> chunks_;
    std::vector<std::vector<Item>> spare_;
    std::size_t waiting_ = 0;
    std::size_t idle_ = 0;
    std::size_t busy_ = 0;
    bool woken_ = false; // a waiting taker was woken and has not looked yet
    bool hurry_ = false;
    bool stopping_ = false;
};

} // namespace wq::platform
