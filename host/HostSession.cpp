/*
 * Keeps the state of one session behind one mutex and lets its pages take turns. Names are folded
 * before they reach the map, so the four value methods agree on the key. Acquire and Release pass
 * the turn along with `busy_` and the queue, and run the callbacks outside the lock.
 */
#include "host/HostSession.h"

#include "platform/asp/RequestCollection.h"
#include "platform/automation/Error.h"

namespace wq::host {

platform::Variant HostSession::Value(std::string_view name) const {
    const std::lock_guard lock(mutex_);
    const auto it = values_.find(platform::asp::FoldName(name));
    return it == values_.end() ? platform::Variant() : it->second;
}

void HostSession::SetValue(std::string_view name, platform::Variant value) {
    const std::lock_guard lock(mutex_);
    values_[platform::asp::FoldName(name)] = std::move(value);
}

void HostSession::Remove(std::string_view name) {
    const std::lock_guard lock(mutex_);
    values_.erase(platform::asp::FoldName(name));
}

void HostSession::RemoveAll() {
    const std::lock_guard lock(mutex_);
    values_.clear();
}

long HostSession::Timeout() const {
    const std::lock_guard lock(mutex_);
    return timeoutMinutes_;
}

void HostSession::SetTimeout(long minutes) {
    if (minutes < 1) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Session", "The session timeout must be at least one minute.");
    }
    const std::lock_guard lock(mutex_);
    timeoutMinutes_ = minutes;
}

void HostSession::Abandon() {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
}

bool HostSession::Abandoned() const {
    const std::lock_guard lock(mutex_);
    return abandoned_;
}

bool HostSession::Expired(Clock::time_point now) const {
    const std::lock_guard lock(mutex_);
    // The limit itself counts as expired: with 20 minutes, a session last touched exactly 20
    // minutes ago is over.
    return abandoned_ || now - lastAccess_ >= std::chrono::minutes(timeoutMinutes_);
}

void HostSession::Touch(Clock::time_point now) {
    const std::lock_guard lock(mutex_);
    lastAccess_ = now;
}

bool HostSession::Acquire(std::function<void()> start, std::size_t maxWaiters) {
    {
        const std::lock_guard lock(mutex_);
        if (busy_) {
            if (waiting_.size() >= maxWaiters) {
                return false;
            }
            waiting_.push_back(std::move(start));
            return true;
        }
        busy_ = true;
    }
    // Called without the lock, since the callback may call Release on this session, and the mutex
    // is not recursive.
    start();
    return true;
}

void HostSession::Release() {
    std::function<void()> next;
    {
        const std::lock_guard lock(mutex_);
        if (waiting_.empty()) {
            busy_ = false;
            return;
        }
        // `busy_` stays true while the turn passes to the next request, so an Acquire coming in
        // between queues up behind it instead of running beside it.
        next = std::move(waiting_.front());
        waiting_.pop_front();
    }
    next();
}

bool HostSession::Busy() const {
    const std::lock_guard lock(mutex_);
    return busy_;
}

} // namespace wq::host
