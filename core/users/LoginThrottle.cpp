#include "core/users/LoginThrottle.h"

#include "platform/automation/Strings.h"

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

std::string LoginThrottle::NameKey(long siteId, std::string_view userName) {
    return std::to_string(siteId) + ":" + platform::LCase(userName);
}

bool LoginThrottle::IsRefused(const std::map<std::string, Counter>& counters, const std::string& key, Time now) {
    const auto it = counters.find(key);
    return it != counters.end() && now < it->second.refusedUntil;
}

void LoginThrottle::Count(std::map<std::string, Counter>& counters, const std::string& key, std::size_t limit,
                          Time now) {
    Counter& counter = counters[key];
    while (!counter.failures.empty() && counter.failures.front() + kWindow <= now) {
        counter.failures.pop_front();
    }
    counter.failures.push_back(now);
    if (counter.failures.size() >= limit) {
        counter.refusedUntil = now + kRefusal;
        counter.failures.clear(); // after the refusal the name starts afresh
    }
}

bool LoginThrottle::Refused(long siteId, std::string_view userName, std::string_view address) {
    std::lock_guard lock(mutex_);
    const Time now = Now();
    return IsRefused(names_, NameKey(siteId, userName), now) ||
           (!address.empty() && IsRefused(addresses_, std::string(address), now));
}

void LoginThrottle::Failed(long siteId, std::string_view userName, std::string_view address) {
    std::lock_guard lock(mutex_);
    const Time now = Now();
    Count(names_, NameKey(siteId, userName), kNameLimit, now);
    if (!address.empty()) {
        Count(addresses_, std::string(address), kAddressLimit, now);
    }
    if (++sinceSweep_ >= kSweepEvery) {
        Sweep(now);
    }
}

void LoginThrottle::Succeeded(long siteId, std::string_view userName) {
    std::lock_guard lock(mutex_);
    names_.erase(NameKey(siteId, userName));
}

void LoginThrottle::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

void LoginThrottle::Clear() {
    std::lock_guard lock(mutex_);
    names_.clear();
    addresses_.clear();
}

void LoginThrottle::Sweep(Time now) {
    sinceSweep_ = 0;
    for (auto* counters : {&names_, &addresses_}) {
        std::erase_if(*counters, [now](const auto& entry) {
            const Counter& counter = entry.second;
            return now >= counter.refusedUntil &&
                   (counter.failures.empty() || counter.failures.back() + kWindow <= now);
        });
    }
}

} // namespace wq
