#pragma once
// A local date and time as a clock reading, for fixed clocks (platform::SetClock(platform::FixedClock(...))), and a
// clock frozen at one for the length of a scope.

#include "platform/automation/Date.h"

#include <chrono>
#include <ctime>

namespace wq::test {

inline std::chrono::system_clock::time_point LocalTime(int year, int month, int day, int hour, int minute, int second) {
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    when.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&when));
}

// The clock frozen at a local date and time for the object's life.
class FrozenClock {
public:
    explicit FrozenClock(std::chrono::system_clock::time_point when) { platform::SetClock(platform::FixedClock(when)); }
    FrozenClock(int year, int month, int day, int hour, int minute, int second)
        : FrozenClock(LocalTime(year, month, day, hour, minute, second)) {}
    FrozenClock(const FrozenClock&) = delete;
    FrozenClock& operator=(const FrozenClock&) = delete;
    ~FrozenClock() { platform::SetClock({}); }
};

} // namespace wq::test
