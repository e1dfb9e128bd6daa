/*
 * Remembers recent failed password checks per account and per client address, and answers whether
 * a key is refused for the moment. A caller asks Refused before it checks a password, then reports
 * the outcome through Failed or Succeeded. The two maps, the clock and the sweep counter share one
 * mutex, which the public members take; the private helpers rely on it being held already.
 */
#include "core/users/LoginThrottle.h"

namespace wq {

namespace {

// Counters whose failures have all left the window and whose refusal has ended are dropped every so many
// failures, so that a flood of names or addresses cannot grow the tables for ever.
constexpr std::size_t kSweepEvery = 1024;

} // namespace

LoginThrottle::LoginThrottle(Clock clock) : clock_(std::move(clock)) {}

LoginThrottle& LoginThrottle::Process() {
    static LoginThrottle throttle;
    return throttle;
}

LoginThrottle::Time LoginThrottle::Now() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

std::string LoginThrottle::UserAccount(long siteId, long userId) {
    return std::to_string(siteId) + ":user:" + std::to_string(userId);
}

std::string LoginThrottle::NameAccount(long siteId, std::string_view foldedName) {
    return std::to_string(siteId) + ":name:" + std::string(foldedName);
}

bool LoginThrottle::IsRefused(const Counters& counters, std::string_view key, Time now) {
    if (key.empty()) {
        return false;
    }
    const auto it = counters.find(key);
    return it != counters.end() && now < it->second.refusedUntil;
}

void LoginThrottle::Count(Counters& counters, std::string_view key, std::size_t limit, Time now) {
    if (key.empty()) {
        return;
    }
    auto it = counters.find(key);
    if (it == counters.end()) {
        it = counters.emplace(std::string(key), Counter{}).first;
    }
    Counter& counter = it->second;
    // Times are appended as failures come, so the oldest is in front and the loop can stop at the
    // first one still inside the window. A failure at 12:00 drops out at 12:15 exactly.
    while (!counter.failures.empty() && counter.failures.front() + kWindow <= now) {
        counter.failures.pop_front();
    }
    counter.failures.push_back(now);
    // With a limit of 10, nine failures from 12:00 on and a tenth at 12:10 refuse the key until
    // 12:25.
    if (counter.failures.size() >= limit) {
        counter.refusedUntil = now + kRefusal;
        counter.failures.clear(); // after the refusal the name starts afresh
    }
}

bool LoginThrottle::Refused(std::string_view account, std::string_view address) {
    std::lock_guard lock(mutex_);
    const Time now = Now();
    return IsRefused(accounts_, account, now) || IsRefused(addresses_, address, now);
}

void LoginThrottle::Failed(std::string_view account, std::string_view address) {
    std::lock_guard lock(mutex_);
    const Time now = Now();
    Count(accounts_, account, kAccountLimit, now);
    Count(addresses_, address, kAddressLimit, now);
    if (++sinceSweep_ >= kSweepEvery) {
        Sweep(now);
    }
}

void LoginThrottle::Succeeded(std::string_view account) {
    std::lock_guard lock(mutex_);
    if (const auto it = accounts_.find(account); it != accounts_.end()) {
        accounts_.erase(it);
    }
}

void LoginThrottle::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void LoginThrottle::Clear() {
    std::lock_guard lock(mutex_);
    accounts_.clear();
    addresses_.clear();
}

// Failed calls this with mutex_ held, so it must not lock again: std::mutex is not recursive.
void LoginThrottle::Sweep(Time now) {
    sinceSweep_ = 0;
    for (auto* counters : {&accounts_, &addresses_}) {
        std::erase_if(*counters, [now](const auto& entry) {
            const Counter& counter = entry.second;
            // The newest failure is last, so once it has left the window the older ones have too.
            return now >= counter.refusedUntil &&
                   (counter.failures.empty() || counter.failures.back() + kWindow <= now);
        });
    }
}

} // namespace wq
