#pragma once
// A local date and time as a clock reading, for fixed clocks (platform::SetClock(platform::FixedClock(...))).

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

} // namespace wq::test
