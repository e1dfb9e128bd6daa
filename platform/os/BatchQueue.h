#pragma once
// A bounded queue whose items a few threads take in batches, oldest first, for writers that must keep up with many
// producers (the page hits, the access log): Add never waits. The items lie in chunks of at most `batch`; a taking
// thread gets a whole chunk once it is due:
// - a full chunk is due at once, so a second taker joins in only while a full batch waits;
// - a chunk that is not full is due when no other thread is busy with a batch and its first item has waited
//   `linger` (0: at once), or after Hurry (until the queue is empty) and once the queue stops.
// At most `bound` items wait: beyond that Add refuses them (the caller counts them). Emptied chunks are kept for
// their room, so that a steady flow allocates nothing. A spilling thread (SetExcess, TakeExcess) may take the oldest
// full chunks while more than a given number of items wait, so that what is beyond that goes to the disk.
//
// Every member may be called from any thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <vector>

namespace wq::platform {

template <typename Item> class BatchQueue {
public:
    using Clock = std::chrono::steady_clock;
    enum class Added { Queued, Full, Stopped };

    BatchQueue(std::size_t bound, std::size_t batch, std::chrono::milliseconds linger = {})
        : bound_(bound), batch_(batch), linger_(linger) {}
    BatchQueue(const BatchQueue&) = delete;
    BatchQueue& operator=(const BatchQueue&) = delete;

    Added Add(Item item) {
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
                if (waiting_ > excess_ && chunks_.size() > 1) {
                    excessChanged_.notify_one();
                }
            }
            chunks_.back().items.push_back(std::move(item));
            ++waiting_;
            // (the main taker waiting for the first item learns when the chunk's time is up)
            WakeLocked(first && linger_.count() > 0);
        }
        return Added::Queued;
    }

    // Waits at most `timeout` for a chunk due to this taker (`main`: the main one) and moves it into `batch` (which
    // must be empty; its room is kept for later chunks); the thread then counts as busy until Done. False when
    // nothing was taken: the time ran out, or the queue stopped and nothing waits.
    bool Take(std::vector<Item>& batch, std::chrono::milliseconds timeout, bool main) {
        std::unique_lock lock(mutex_);
        const auto end = Clock::now() + timeout;
        Waiters& waiters = main ? main_ : others_;
        for (;;) {
            const auto now = Clock::now();
            if (Due(now, main)) {
                break;
            }
            if ((stopping_ && chunks_.empty()) || now >= end) {
                return false;
            }
            auto until = end;
            if (main && !chunks_.empty() && busy_ == 0) {
                until = std::min(until, chunks_.front().since + linger_);
            }
            ++waiters.idle;
            waiters.changed.wait_until(lock, until);
            --waiters.idle;
            waiters.woken = false;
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
        WakeLocked(false); // another full chunk may wait
        return true;
    }

    // Items beyond `above` waiting are for TakeExcess (none by default).
    void SetExcess(std::size_t above) {
        const std::lock_guard lock(mutex_);
        excess_ = above;
    }

    // Waits at most `timeout` until more than the excess bound wait and the oldest chunk is full, and moves that chunk
    // into `batch` (which must be empty); false when the time ran out or the queue stopped. The taker does not count
    // as busy.
    bool TakeExcess(std::vector<Item>& batch, std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        const bool due = excessChanged_.wait_for(lock, timeout, [this] {
            return stopping_ || (waiting_ > excess_ && chunks_.size() > 1);
        });
        if (!due || stopping_) {
            return false;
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
        return true;
    }

    // The batch taken last by this thread is dealt with (the thread comes back for the next itself).
    void Done() {
        const std::lock_guard lock(mutex_);
        --busy_;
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
        main_.changed.notify_all();
        others_.changed.notify_all();
    }

    // Refuses further items; what waits is due, and Take gives false once nothing waits.
    void Stop() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        main_.changed.notify_all();
        others_.changed.notify_all();
        stopped_.notify_all();
        excessChanged_.notify_all();
    }

    // The loop of a writing thread, until the queue stops and nothing waits: each batch due to this taker goes to
    // `write(batch, lastTry)`, which leaves in the batch what is to be tried again (none when `lastTry`: the queue is
    // stopping), and that is tried again after `retry`; `after()` runs after each batch and after every ten seconds
    // without one (where the writers report their losses).
    template <typename Write, typename After>
    void Serve(bool main, std::chrono::milliseconds retry, Write write, After after) {
        std::vector<Item> batch;
        for (;;) {
            if (!Take(batch, std::chrono::seconds(10), main)) {
                if (Stopping() && Waiting() == 0) {
                    return;
                }
                after();
                continue;
            }
            for (;;) {
                write(batch, Stopping());
                if (batch.empty()) {
                    break;
                }
                Pause(retry);
            }
            Done();
            after();
        }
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

    struct Waiters {
        std::condition_variable changed;
        std::size_t idle = 0; // takers waiting
        bool woken = false;   // one was woken and has not looked yet
    };

    bool Due(Clock::time_point now, bool main) const {
        if (chunks_.empty()) {
            return false;
        }
        if (stopping_ || hurry_ || chunks_.size() > 1 || chunks_.front().items.size() >= batch_) {
            return true;
        }
        return main && busy_ == 0 && now - chunks_.front().since >= linger_;
    }

    // Wakes a waiting taker a chunk is due to: the main one first. `always`: the main one in any case.
    void WakeLocked(bool always) {
        const auto now = Clock::now();
        for (Waiters* waiters : {&main_, &others_}) {
            if (waiters->idle > 0 && !waiters->woken &&
                ((always && waiters == &main_) || Due(now, waiters == &main_))) {
                waiters->woken = true;
                waiters->changed.notify_one();
                return;
            }
        }
    }

    const std::size_t bound_;
    const std::size_t batch_;
    const std::chrono::milliseconds linger_;
    mutable std::mutex mutex_;
    Waiters main_, others_;
    std::condition_variable stopped_;
    std::condition_variable excessChanged_;
    std::size_t excess_ = static_cast<std::size_t>(-1);
    std::deque<Chunk> chunks_;
    std::vector<std::vector<Item>> spare_;
    std::size_t waiting_ = 0;
    std::size_t busy_ = 0;
    bool hurry_ = false;
    bool stopping_ = false;
};

} // namespace wq::platform
