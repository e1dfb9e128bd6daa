#pragma once
// The OLE date: days since 1899-12-30 as a double. Before that day the integer part is
// negative while the time fraction still counts forward from midnight: 1000-01-01 00:00 is
// -328716.0 and 06:00 of that day is -328716.25. Valid from 100-01-01 to 9999-12-31.

#include <chrono>
#include <compare>
#include <cstdint>
#include <functional>
#include <string_view>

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

    // Dates compare in time order. Before 1899-12-30 the OLE value falls as the time of day rises
    // (-1.25 is 06:00 and -1.75 is 18:00 of 1899-12-29), so the raw values cannot be compared.
    constexpr std::partial_ordering operator<=>(const Date& other) const noexcept {
        return TimeKey() <=> other.TimeKey();
    }
    constexpr bool operator==(const Date& other) const noexcept = default;

private:
    // A key that rises with time: the day plus the time of day as a positive fraction.
    constexpr double TimeKey() const noexcept {
        const double day = static_cast<double>(static_cast<long long>(value)); // towards zero
        return value < 0 ? day + (day - value) : value;
    }
};

inline constexpr double MinOleDate = -657434.0;     // 100-01-01
inline constexpr double MaxOleDate = 2958465.99999; // 9999-12-31 23:59:59

// Proleptic Gregorian conversions between a civil date and days since 1899-12-30.
std::int64_t DaysFromCivil(int year, int month, int day) noexcept;
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) noexcept;
bool IsLeapYear(int year) noexcept;
int DaysInMonth(int year, int month) noexcept;

// ---------------------------------------------------------------------------------------
// The clock behind Now and UtcNow. Process-wide and thread-safe; tests set a fixed one.
using ClockSource = std::function<std::chrono::system_clock::time_point()>;
// Replaces the clock; an empty source restores the system clock.
void SetClock(ClockSource source);
// A clock that always answers `when`.
ClockSource FixedClock(std::chrono::system_clock::time_point when);

// The current local time (the process's time zone) to the second, as VB's Now.
Date Now();
// The current UTC time with milliseconds.
Date UtcNow();
// The current local date at midnight (VB's Date function).
Date Today();

// VB's date parts. The date is first rounded to the nearest second, as VB does (so
// 23:59:59.6 is the next day's 00:00:00).
int Year(Date d);
int Month(Date d);
int Day(Date d);
int Hour(Date d);
int Minute(Date d);
int Second(Date d);

// VB's first-day-of-week constants: vbUseSystemDayOfWeek (0) means Sunday here.
inline constexpr int vbUseSystemDayOfWeek = 0;
inline constexpr int vbSunday = 1;
inline constexpr int vbMonday = 2;
inline constexpr int vbSaturday = 7;
// First week of the year: the one holding January 1 (default), the first with four days,
// the first full week. vbUseSystem (0) means January 1.
inline constexpr int vbUseSystem = 0;
inline constexpr int vbFirstJan1 = 1;
inline constexpr int vbFirstFourDays = 2;
inline constexpr int vbFirstFullWeek = 3;

// Day of the week, 1 to 7, counted from `firstDayOfWeek` (Sunday is 1 by default).
// A first day outside 0..7 raises 5.
int Weekday(Date d, int firstDayOfWeek = vbSunday);

// VB's DateSerial: a month outside 1..12 carries into the year and a day outside the month
// carries into the months around it (DateSerial(2024, 14, 0) is 2025-01-31). Years are taken
// as given (no widening of two-digit years). A result outside 100-01-01..9999-12-31 raises 5.
Date DateSerial(int year, int month, int day);
// VB's TimeSerial: the time of day h:n:s on day 0, where every part may overflow into the
// others and into the days around day 0 (TimeSerial(25, 0, 0) is 1899-12-31 01:00:00 and
// TimeSerial(0, -1, 0) is 1899-12-29 23:59:00).
Date TimeSerial(int hour, int minute, int second);

// VB's DateAdd. Intervals (any case): "yyyy" years, "q" quarters, "m" months, "y", "d" and
// "w" days, "ww" weeks, "h" hours, "n" minutes, "s" seconds. `number` is truncated to a whole
// number. Adding months keeps the day where the month has it and clamps it to the last day
// otherwise (2024-01-31 plus one month is 2024-02-29); the time of day is kept. An unknown
// interval or a result outside 100-01-01..9999-12-31 raises 5.
Date DateAdd(std::string_view interval, double number, Date date);

// VB's DateDiff: how many interval boundaries lie between `date1` and `date2` (negative when
// date2 is earlier). "yyyy" counts year boundaries (2023-12-31 to 2024-01-01 is 1), "q" quarter
// boundaries, "m" month boundaries, "y" and "d" midnights, "w" whole weeks (days / 7,
// truncated), "ww" the first days of the week (Sundays by default) crossed, "h", "n" and "s"
// the hour, minute and second boundaries (each date truncated to the unit, then subtracted;
// dates are first rounded to the second). An unknown interval raises 5.
std::int64_t DateDiff(std::string_view interval, Date date1, Date date2, int firstDayOfWeek = vbSunday);

// VB's DatePart: "yyyy" year, "q" quarter (1-4), "m" month, "y" day of the year, "d" day,
// "w" weekday (as Weekday), "ww" week of the year (by `firstWeekOfYear`; a day before week 1
// of its year belongs to the last week of the year before; with vbFirstFourDays the last days of
// December can be week 1 of the next year, as in ISO 8601), "h", "n", "s".
// An unknown interval raises 5.
int DatePart(std::string_view interval, Date date, int firstDayOfWeek = vbSunday, int firstWeekOfYear = vbFirstJan1);

} // namespace wq::platform
