/*
 * Keeps idle handles in one queue under one mutex: Give appends at the back, Take searches from
 * the back, and Trim removes from the front. Handles due for closing move into a local queue
 * declared before the lock guard. Locals are destroyed in reverse order, so the mutex is released
 * before mysql_close runs on them.
 */
#include "platform/ado/ConnectionPool.h"

#include <mysql.h>

#include <utility>

namespace wq::platform {

void MysqlHandleCloser::operator()(st_mysql* mysql) const noexcept {
    mysql_close(mysql);
}

ConnectionPool& ConnectionPool::Instance() {
    static ConnectionPool pool;
    return pool;
}

// Reads clock_, so the caller must hold mutex_.
ConnectionPool::Clock::time_point ConnectionPool::Now() const {
    return clock_ ? clock_() : Clock::now();
}

void ConnectionPool::SetCapacity(std::size_t capacity) {
    std::deque<Idle> closing;
    const std::lock_guard lock(mutex_);
    capacity_ = capacity;
    Trim(capacity_, closing);
}

std::size_t ConnectionPool::Capacity() const {
    const std::lock_guard lock(mutex_);
    return capacity_;
}

// Closes nothing itself; the new limit takes effect at the next Trim.
void ConnectionPool::SetMaxIdle(std::chrono::seconds maxIdle) {
    const std::lock_guard lock(mutex_);
    maxIdle_ = maxIdle;
}

void ConnectionPool::SetClock(std::function<Clock::time_point()> clock) {
    const std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void ConnectionPool::Trim(std::size_t capacity, std::deque<Idle>& closing) {
    const auto oldestKept = Now() - maxIdle_;
    // Entries are stamped as they are appended, so the loop can stop at the first one worth
    // keeping. With capacity 2 and three fresh entries, only the front one goes.
    while (!idle_.empty() && (idle_.size() > capacity || idle_.front().since < oldestKept)) {
        closing.push_back(std::move(idle_.front()));
        idle_.pop_front();
    }
}

MysqlHandle ConnectionPool::Take(std::string_view key, std::string_view database,
                                 const std::function<std::string(st_mysql*)>& currentDatabase) {
    std::deque<Idle> closing; // closed after the lock is released
    const std::lock_guard lock(mutex_);
    Trim(capacity_, closing);
    // The newest first: it is the most likely to be alive and warm.
    for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
        if (it->key != key) {
            continue;
        }
        // A connection asked for without a database must not arrive inside one: there is no way back to none.
        if (database.empty() && !currentDatabase(it->handle.get()).empty()) {
            continue;
        }
        MysqlHandle handle = std::move(it->handle);
        // base() of a reverse iterator refers to the element after it, so the iterator is advanced
        // first to erase the very entry whose handle was moved out.
        idle_.erase(std::next(it).base());
        return handle;
    }
    return nullptr;
}

void ConnectionPool::Give(std::string key, MysqlHandle handle) {
    std::deque<Idle> closing;
    const std::lock_guard lock(mutex_);
    if (capacity_ == 0) {
        closing.push_back(Idle{std::move(key), std::move(handle), {}});
        return;
    }
    idle_.push_back(Idle{std::move(key), std::move(handle), Now()});
    // Trimming after the append lets the newcomer push out the oldest entry.
    Trim(capacity_, closing);
}

void ConnectionPool::CloseExpired() {
    std::deque<Idle> closing;
    const std::lock_guard lock(mutex_);
    Trim(capacity_, closing);
}

void ConnectionPool::Clear() {
    std::deque<Idle> closing;
    const std::lock_guard lock(mutex_);
    closing.swap(idle_);
}

std::size_t ConnectionPool::IdleCount() const {
    const std::lock_guard lock(mutex_);
    return idle_.size();
}

} // namespace wq::platform
