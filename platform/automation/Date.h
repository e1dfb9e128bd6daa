#pragma once
// The OLE date: days since 1899-12-30 as a double. Before that day the integer part is
// negative while the time fraction still counts forward from midnight: 1000-01-01 00:00 is
// -328716.0 and 06:00 of that day is -328716.25. Valid from 100-01-01 to 9999-12-31.

#include <compare>
#include <cstdint>

namespace wq::platform {

struct DateParts {
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
    bool operator==(const DateParts&) const = default;
};

struct Date {
    double value = 0.0;

    static constexpr Date FromOle(double v) noexcept { return Date{v}; }
    // Exact calendar parts to a date; raises 5 when a part is out of its range
    // (no VB-style carrying: that is DateSerial's job).
    static Date FromParts(const DateParts& parts);
    static Date FromParts(int year, int month, int day, int hour = 0, int minute = 0, int second = 0,
                          int millisecond = 0) {
        return FromParts(DateParts{year, month, day, hour, minute, second, millisecond});
    }
    // Calendar parts, rounded to the millisecond.
    DateParts Parts() const;

    // Signed day number (days since 1899-12-30) and time of day in milliseconds.
    std::int64_t DayNumber() const;
    std::int64_t MillisecondOfDay() const;
    static Date FromDayAndTime(std::int64_t dayNumber, std::int64_t millisecondOfDay);

    constexpr auto operator<=>(const Date&) const noexcept = default;
};

inline constexpr double MinOleDate = -657434.0;   // 100-01-01
inline constexpr double MaxOleDate = 2958465.99999; // 9999-12-31 23:59:59

// Proleptic Gregorian conversions between a civil date and days since 1899-12-30.
std::int64_t DaysFromCivil(int year, int month, int day) noexcept;
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) noexcept;
bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;

} // namespace wq::platform
