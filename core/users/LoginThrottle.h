#pragma once
// The throttle of password log-ins: after 10 failed log-ins for one user name of a site, or 50 from one
// client address, within 15 minutes, every further attempt for that name or from that address is refused
// for 15 minutes without the password being checked. A successful log-in clears its name's count.
//
// Counts live in memory, one throttle per process (LoginThrottle::Process): an installation served by
// several host processes throttles in each of them. Thread-safe. The clock is injectable for tests.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace wq {

class LoginThrottle {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr std::size_t kNameLimit = 10;
    static constexpr std::size_t kAddressLimit = 50;
    static constexpr std::chrono::minutes kWindow{15};
    static constexpr std::chrono::minutes kRefusal{15};

    // The steady clock unless another is given.
    explicit LoginThrottle(Clock clock = {});

    // The throttle of this process, which every log-in path uses.
    static LoginThrottle& Process();

    // Whether an attempt for the name in the site, or from the address, is refused now. Names count without
    // regard to letter case; an empty address counts nothing.
    bool Refused(long siteId, std::string_view userName, std::string_view address);
    // A failed check of a password: counts for the name and the address.
    void Failed(long siteId, std::string_view userName, std::string_view address);
    // A verified password: the name's failures are forgotten (the address keeps its count).
    void Succeeded(long siteId, std::string_view userName);

    void SetClock(Clock clock);
    // Forgets every count (tests).
    void Clear();

private:
    using Time = std::chrono::steady_clock::time_point;
    struct Counter {
        std::deque<Time> failures; // within the window, oldest first
        Time refusedUntil{};
    };

    Time Now() const;
    static std::string NameKey(long siteId, std::string_view userName);
    static bool IsRefused(const std::map<std::string, Counter>& counters, const std::string& key, Time now);
    static void Count(std::map<std::string, Counter>& counters, const std::string& key, std::size_t limit, Time now);
    void Sweep(Time now);

    mutable std::mutex mutex_;
    Clock clock_;
    std::map<std::string, Counter> names_;
    std::map<std::string, Counter> addresses_;
    std::size_t sinceSweep_ = 0;
};

} // namespace wq
