#pragma once
// The throttle of password log-ins: after 10 failed log-ins for one account, or 50 from one client address,
// within 15 minutes, every further attempt for that account or from that address is refused for 15 minutes
// without the password being checked. A successful log-in clears its account's count.
//
// An account is what a typed name finds: the user of a site (UserAccount), or for a name nobody has the name as
// the database compares it (NameAccount of its folded form), so that no spelling the database takes for the same
// name ("Webmaster ", "wébmaster") gets tries of its own. The caller finds the account; the throttle compares keys.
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

    static constexpr std::size_t kAccountLimit = 10;
    static constexpr std::size_t kAddressLimit = 50;
    static constexpr std::chrono::minutes kWindow{15};
    static constexpr std::chrono::minutes kRefusal{15};

    // The steady clock unless another is given.
    explicit LoginThrottle(Clock clock = {});

    // The throttle of this process, which every log-in path uses.
    static LoginThrottle& Process();

    // The account of a user of a site.
    static std::string UserAccount(long siteId, long userId);
    // The account of a name no user of the site has, by its folded form (equal for every spelling the database
    // compares as equal).
    static std::string NameAccount(long siteId, std::string_view foldedName);

    // Whether an attempt for the account, or from the address, is refused now. An empty account or address
    // counts nothing.
    bool Refused(std::string_view account, std::string_view address);
    // A failed check of a password: counts for the account and the address.
    void Failed(std::string_view account, std::string_view address);
    // A verified password: the account's failures are forgotten (the address keeps its count).
    void Succeeded(std::string_view account);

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
    using Counters = std::map<std::string, Counter, std::less<>>;
    static bool IsRefused(const Counters& counters, std::string_view key, Time now);
    static void Count(Counters& counters, std::string_view key, std::size_t limit, Time now);
    void Sweep(Time now);

    mutable std::mutex mutex_;
    Clock clock_;
    Counters accounts_;
    Counters addresses_;
    std::size_t sinceSweep_ = 0;
};

} // namespace wq
