/*
 * Implements VB's date functions on an OLE date, a double whose whole part counts days from
 * 1899-12-30 and whose fraction is the time of day. That form does not run evenly before day 0, so
 * the arithmetic first turns a date into a linear count of milliseconds or seconds and converts
 * back at the end, with a range check. The functions that read fields or count intervals round to
 * the nearest second first, so they agree with one another. The current time comes from a
 * replaceable clock shared by all threads, and its local form is remembered per thread for one
 * second.
 */
#include "platform/automation/Date.h"

#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"
#include "platform/os/Environment.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <mutex>

namespace wq::platform {

namespace {
constexpr std::int64_t MsPerDay = 86'400'000;
// Days from 1970-01-01 to 1899-12-30.
constexpr std::int64_t OleEpochOffset = 25569;
} // namespace

bool IsLeapYear(int y) noexcept {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

int DaysInMonth(int y, int m) noexcept {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Month 0 or 13 gives 0 days instead of reading outside the table.
    if (m < 1 || m > 12)
        return 0;
    return m == 2 && IsLeapYear(y) ? 29 : days[m - 1];
}

// Howard Hinnant's days_from_civil, shifted to the OLE epoch.
std::int64_t DaysFromCivil(int year, int month, int day) noexcept {
    // Years are counted from March, which puts the leap day at the end of the year and keeps the
    // month formula regular; January and February belong to the year before.
    std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t mp = (month + 9) % 12;
    const std::int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 2024-03-05: era 5, year of era 24, day of year 4, so 5 * 146097 + 8770 - 719468 + 25569
    // = 45356.
    return era * 146097 + doe - 719468 + OleEpochOffset;
}

// The inverse of DaysFromCivil, undoing its steps from the 400-year era down to the day. Day 45356
// gives era 5 and day of era 8770, then year 24, day of year 4 and March month 0, which is
// 2024-03-05.
void CivilFromDays(std::int64_t days, int& year, int& month, int& day) noexcept {
    const std::int64_t z = days - OleEpochOffset + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    // The leap days passed so far are taken out before dividing by 365; otherwise the last days of
    // a year would slip into the next one.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

// Expects ms from 0 to one day less 1. Before day 0 the fraction is subtracted, because its size
// alone holds the time: day -1 at 06:00 is -1.25, not -0.75.
Date Date::FromDayAndTime(std::int64_t dayNumber, std::int64_t ms) {
    const double fraction = static_cast<double>(ms) / static_cast<double>(MsPerDay);
    const double whole = static_cast<double>(dayNumber);
    return Date{dayNumber >= 0 ? whole + fraction : whole - fraction};
}

Date Date::FromParts(const DateParts& p) {
    // The month is tested before DaysInMonth is asked about the day, and nothing is carried over:
    // 30 February raises 5, unlike in DateSerial.
    if (p.year < 100 || p.year > 9999 || p.month < 1 || p.month > 12 || p.day < 1 ||
        p.day > DaysInMonth(p.year, p.month) || p.hour < 0 || p.hour > 23 || p.minute < 0 || p.minute > 59 ||
        p.second < 0 || p.second > 59 || p.millisecond < 0 || p.millisecond > 999)
        throw Error(ErrorNumber::InvalidProcedureCall, "Date", "Invalid procedure call or argument");
    const std::int64_t ms = ((p.hour * 60LL + p.minute) * 60 + p.second) * 1000 + p.millisecond;
    return FromDayAndTime(DaysFromCivil(p.year, p.month, p.day), ms);
}

std::int64_t Date::DayNumber() const {
    // The integer part is the day (truncated towards zero); the fraction's magnitude is the time.
    const double day = std::trunc(value);
    std::int64_t d = static_cast<std::int64_t>(day);
    // A fraction that rounds to a full day of milliseconds belongs to the next day at midnight.
    // MillisecondOfDay returns 0 for the same condition, so the two must change together.
    if (std::llround(std::fabs(value - day) * MsPerDay) >= MsPerDay)
        ++d;
    return d;
}

std::int64_t Date::MillisecondOfDay() const {
    const double day = std::trunc(value);
    // The sign of the fraction is dropped, so 0.25 and -0.25 are both 06:00 on day 0.
    const std::int64_t ms = std::llround(std::fabs(value - day) * MsPerDay);
    return ms >= MsPerDay ? 0 : ms;
}

// Keeps the milliseconds, unlike SecondParts, which rounds them into the seconds.
DateParts Date::Parts() const {
    DateParts p;
    CivilFromDays(DayNumber(), p.year, p.month, p.day);
    std::int64_t ms = MillisecondOfDay();
    p.millisecond = static_cast<int>(ms % 1000);
    ms /= 1000;
    p.second = static_cast<int>(ms % 60);
    ms /= 60;
    p.minute = static_cast<int>(ms % 60);
    p.hour = static_cast<int>(ms / 60);
    return p;
}

// ---------------------------------------------------------------------------------------
// Clock

namespace {

// Guards clockSource; clockSet is written under it as well.
std::mutex clockMutex;
ClockSource clockSource; // empty: the system clock
// Whether clockSource is set: the system clock, the usual case, is read without taking the lock every thread
// would share.
std::atomic<bool> clockSet{false};

std::chrono::system_clock::time_point CurrentTime() {
    if (!clockSet.load(std::memory_order_acquire)) {
        return std::chrono::system_clock::now();
    }
    ClockSource source;
    {
        // The source is copied under the lock and called after its release, so a slow source holds
        // up no other thread and one that calls SetClock does not deadlock.
        const std::lock_guard lock(clockMutex);
        source = clockSource;
    }
    // The source can be empty here when another thread restored the system clock after the flag
    // was read.
    return source ? source() : std::chrono::system_clock::now();
}

// Division rounding down, for a positive or negative dividend. Plain division truncates towards
// zero and would put -1 second on day 0; here FloorDiv(-1, 86400) is -1, the day before.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0);
}

// Milliseconds since 1899-12-30 00:00, counting forward also before that day.
std::int64_t Chrono(Date d) {
    // -1.25 becomes -86400000 + 21600000 = -64800000, which is 18 hours before day 0.
    return d.DayNumber() * MsPerDay + d.MillisecondOfDay();
}

[[noreturn]] void RaiseInvalid(const char* source) {
    throw Error(ErrorNumber::InvalidProcedureCall, source, "Invalid procedure call or argument");
}

// The first and last accepted days, as day numbers; both ends are included.
const std::int64_t FirstDay = DaysFromCivil(100, 1, 1);
const std::int64_t LastDay = DaysFromCivil(9999, 12, 31);

Date FromChrono(std::int64_t ms, const char* source) {
    const std::int64_t day = FloorDiv(ms, MsPerDay);
    if (day < FirstDay || day > LastDay)
        RaiseInvalid(source);
    // Because the day was rounded down, the rest is never negative, as FromDayAndTime requires.
    return Date::FromDayAndTime(day, ms - day * MsPerDay);
}

// The date rounded to the nearest second, in parts.
DateParts SecondParts(Date d) {
    const std::int64_t ms = Chrono(d);
    // Half a second rounds up, and the carry runs through every field: 2023-12-31 23:59:59.500
    // reads as 2024-01-01 00:00:00.
    const std::int64_t seconds = FloorDiv(ms + 500, 1000);
    const std::int64_t day = FloorDiv(seconds, 86400);
    std::int64_t rest = seconds - day * 86400;
    DateParts p;
    CivilFromDays(day, p.year, p.month, p.day);
    p.second = static_cast<int>(rest % 60);
    rest /= 60;
    p.minute = static_cast<int>(rest % 60);
    p.hour = static_cast<int>(rest / 60);
    return p;
}

// Uses the same rounding as SecondParts, so day and week counts taken from it match the fields.
std::int64_t ChronoSeconds(Date d) {
    return FloorDiv(Chrono(d) + 500, 1000);
}

int CheckFirstDay(int firstDayOfWeek, const char* source) {
    if (firstDayOfWeek < 0 || firstDayOfWeek > 7)
        RaiseInvalid(source);
    // The system setting is not looked up; vbUseSystemDayOfWeek simply counts as Sunday.
    return firstDayOfWeek == vbUseSystemDayOfWeek ? vbSunday : firstDayOfWeek;
}

// Weekday of a day number, 1 = Sunday ... 7 = Saturday (day 0, 1899-12-30, was a Saturday).
int SundayWeekday(std::int64_t day) {
    // A remainder that is never negative, so days before 1899-12-30 work too: day 0 gives 6 + 1 =
    // 7, Saturday, and day -1 gives 6, Friday.
    return static_cast<int>(day + 6 - FloorDiv(day + 6, 7) * 7) + 1;
}

int WeekdayFrom(std::int64_t day, int firstDayOfWeek) {
    // Needs a first day from 1 to 7, so CheckFirstDay must run before. With Monday (2) first,
    // Sunday gives (1 - 2 + 7) % 7 + 1 = 7.
    return (SundayWeekday(day) - firstDayOfWeek + 7) % 7 + 1;
}

// Day number of the first day of week 1 of `year`.
std::int64_t WeekOneStart(int year, int firstDayOfWeek, int firstWeekOfYear) {
    const std::int64_t jan1 = DaysFromCivil(year, 1, 1);
    const std::int64_t weekOfJan1 = jan1 - (WeekdayFrom(jan1, firstDayOfWeek) - 1);
    switch (firstWeekOfYear) {
    case vbFirstFourDays:
        // The difference is how many days of that week lie in the old year; at most 3 leaves four
        // or more in the new one. With Monday first, 2021-01-01 is a Friday, the difference is 4,
        // and week 1 starts on 4 January.
        return jan1 - weekOfJan1 <= 3 ? weekOfJan1 : weekOfJan1 + 7;
    case vbFirstFullWeek:
        return weekOfJan1 == jan1 ? jan1 : weekOfJan1 + 7;
    // Otherwise week 1 is the week that contains 1 January, even if most of it lies in the old
    // year.
    default:
        return weekOfJan1;
    }
}

enum class Interval { Year, Quarter, Month, DayOfYear, Day, Weekday, Week, Hour, Minute, Second };

// Letter case is ignored, but the text must match exactly, without blanks. Note that "m" is months
// and "n" minutes, and that "y" is the day of the year while "yyyy" is the year. Other text raises
// 5.
Interval ParseInterval(std::string_view text, const char* source) {
    const std::string lower = ascii::Lower(text);
    if (lower == "yyyy")
        return Interval::Year;
    if (lower == "q")
        return Interval::Quarter;
    if (lower == "m")
        return Interval::Month;
    if (lower == "y")
        return Interval::DayOfYear;
    if (lower == "d")
        return Interval::Day;
    if (lower == "w")
        return Interval::Weekday;
    if (lower == "ww")
        return Interval::Week;
    if (lower == "h")
        return Interval::Hour;
    if (lower == "n")
        return Interval::Minute;
    if (lower == "s")
        return Interval::Second;
    RaiseInvalid(source);
}

// The local time of one second as this thread converted it last. Every request asks for the time (and the date) a
// few times, and the C library's conversion takes a lock all threads share. The zone's rules change only when TZ
// names another zone (and tzset, or a call that makes it, applies that): the memo holds for its second while the
// environment and the zone names and offset the C library applied stay the same.
class LocalSecond {
public:
    Date Of(std::time_t seconds) {
        // Read before the conversion and stored with its result, so a change made meanwhile leaves
        // an older version in the memo and the next call converts again.
        const std::uint64_t environment = EnvironmentVersion();
        if (!valid_ || seconds != seconds_ || environment != environment_ || !SameZone()) {
            Convert(seconds, environment);
        }
        return value_;
    }

private:
    bool SameZone() const {
        return tzname[0] == names_[0] && tzname[1] == names_[1] && timezone == offset_ && daylight == daylight_;
    }

    void Convert(std::time_t seconds, std::uint64_t environment) {
        // If FromParts throws, the memo stays empty and the next call converts again.
        valid_ = false;
        std::tm tm{};
        localtime_r(&seconds, &tm);
        // The C library counts years from 1900 and months from 0. A leap second, 60, is held at 59
        // because FromParts rejects it.
        value_ = Date::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                                 tm.tm_sec > 59 ? 59 : tm.tm_sec);
        seconds_ = seconds;
        environment_ = environment;
        // read after the conversion, which sets the zone up the first time
        names_[0] = tzname[0];
        names_[1] = tzname[1];
        offset_ = timezone;
        daylight_ = daylight;
        valid_ = true;
    }

    bool valid_ = false;
    std::time_t seconds_ = 0;
    std::uint64_t environment_ = 0;
    const char* names_[2] = {nullptr, nullptr};
    long offset_ = 0;
    int daylight_ = 0;
    Date value_{};
};

Date FromTimePoint(std::chrono::system_clock::time_point when, bool local) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    // UTC needs no zone rules and keeps its milliseconds; local time is cut down to the whole
    // second, the unit the memo works in.
    if (!local)
        return FromChrono(ms + OleEpochOffset * MsPerDay, "Now");
    // One memo per thread, so it needs no lock.
    thread_local LocalSecond last;
    return last.Of(static_cast<std::time_t>(FloorDiv(ms, 1000)));
}

} // namespace

void SetClock(ClockSource source) {
    const std::lock_guard lock(clockMutex);
    // The flag has to be taken from source before the move below empties it. A reader that sees
    // the flag early still waits for the lock and then finds the new source. An empty source
    // brings back the system clock.
    clockSet.store(static_cast<bool>(source), std::memory_order_release);
    clockSource = std::move(source);
}

// A clock that stands still: once passed to SetClock, each reading gives the same instant.
ClockSource FixedClock(std::chrono::system_clock::time_point when) {
    return [when] { return when; };
}

Date Now() {
    return FromTimePoint(CurrentTime(), true);
}

Date UtcNow() {
    return FromTimePoint(CurrentTime(), false);
}

Date Today() {
    // Takes the local day and drops the time, so the result is a whole number.
    return Date::FromDayAndTime(Now().DayNumber(), 0);
}

// This and the next five functions share SecondParts, so their results fit together even when
// rounding moves a time into the next minute, day or year.
int Year(Date d) {
    return SecondParts(d).year;
}
int Month(Date d) {
    return SecondParts(d).month;
}
int Day(Date d) {
    return SecondParts(d).day;
}
int Hour(Date d) {
    return SecondParts(d).hour;
}
int Minute(Date d) {
    return SecondParts(d).minute;
}
int Second(Date d) {
    return SecondParts(d).second;
}

int Weekday(Date d, int firstDayOfWeek) {
    const int first = CheckFirstDay(firstDayOfWeek, "Weekday");
    return WeekdayFrom(FloorDiv(ChronoSeconds(d), 86400), first);
}

Date DateSerial(int year, int month, int day) {
    // Counting in months lets any month number carry into the year: month 14 of 2024 is February
    // 2025, and month 0 is December 2023.
    const std::int64_t months = static_cast<std::int64_t>(year) * 12 + (month - 1);
    const std::int64_t y = FloorDiv(months, 12);
    const int m = static_cast<int>(months - y * 12) + 1;
    // The years 99 and 10000 pass for now, because the day can lead back into range:
    // DateSerial(10000, 1, 0) is 9999-12-31. Small years are taken literally, so 24 raises 5.
    if (y < 99 || y > 10000)
        RaiseInvalid("DateSerial"); // far outside: the day count could not come back
    // The day may lie outside its month as well: day 0 of March 2024 is 29 February.
    const std::int64_t dayNumber = DaysFromCivil(static_cast<int>(y), m, 1) + day - 1;
    if (dayNumber < FirstDay || dayNumber > LastDay)
        RaiseInvalid("DateSerial");
    return Date::FromDayAndTime(dayNumber, 0);
}

Date TimeSerial(int hour, int minute, int second) {
    // Parts outside their usual range carry over. TimeSerial(0, -90, 0) is -5400 seconds, which is
    // day -1 at 22:30, stored as -1.9375.
    const std::int64_t seconds = (static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second;
    return FromChrono(seconds * 1000, "TimeSerial");
}

Date DateAdd(std::string_view interval, double number, Date date) {
    constexpr const char* source = "DateAdd";
    // The limit also keeps the products below inside 64 bits: 4e9 weeks are about 2.4e18
    // milliseconds. NaN and infinity have to go before the cast to an integer.
    if (!std::isfinite(number) || std::fabs(number) > 4e9)
        RaiseInvalid(source);
    // Fractions are cut towards zero, so 1.9 adds 1 and -1.9 subtracts 1.
    const auto n = static_cast<std::int64_t>(std::trunc(number));
    const Interval unit = ParseInterval(interval, source);
    const std::int64_t ms = Chrono(date);
    switch (unit) {
    case Interval::Year:
    case Interval::Quarter:
    case Interval::Month: {
        const std::int64_t factor = unit == Interval::Year ? 12 : unit == Interval::Quarter ? 3 : 1;
        const std::int64_t day = FloorDiv(ms, MsPerDay);
        int y = 0, m = 0, d = 0;
        CivilFromDays(day, y, m, d);
        const std::int64_t months = static_cast<std::int64_t>(y) * 12 + (m - 1) + n * factor;
        const std::int64_t newYear = FloorDiv(months, 12);
        if (newYear < 100 || newYear > 9999)
            RaiseInvalid(source);
        const int newMonth = static_cast<int>(months - newYear * 12) + 1;
        // A day the new month lacks becomes its last day: 2024-01-31 plus one month is 2024-02-29.
        // Subtracting the month again gives 29 January, not the 31st.
        const int newDay = std::min(d, DaysInMonth(static_cast<int>(newYear), newMonth));
        // The time of day is added back to the millisecond, without rounding to seconds.
        return FromChrono(DaysFromCivil(static_cast<int>(newYear), newMonth, newDay) * MsPerDay + (ms - day * MsPerDay),
                          source);
    }
    case Interval::DayOfYear:
    case Interval::Day:
    case Interval::Weekday:
        // All three intervals add plain days; "w" does not skip weekends.
        return FromChrono(ms + n * MsPerDay, source);
    case Interval::Week:
        return FromChrono(ms + n * 7 * MsPerDay, source);
    case Interval::Hour:
        return FromChrono(ms + n * 3'600'000, source);
    case Interval::Minute:
        return FromChrono(ms + n * 60'000, source);
    case Interval::Second:
        return FromChrono(ms + n * 1000, source);
    }
    RaiseInvalid(source);
}

// Counts the boundaries crossed from date1 to date2, not the time elapsed, except for "w". From
// 2023-12-31 to 2024-01-01 is one year, one quarter, one month and one day. The result is negative
// when date2 is earlier.
std::int64_t DateDiff(std::string_view interval, Date date1, Date date2, int firstDayOfWeek) {
    constexpr const char* source = "DateDiff";
    const Interval unit = ParseInterval(interval, source);
    const int first = CheckFirstDay(firstDayOfWeek, source);
    const std::int64_t s1 = ChronoSeconds(date1), s2 = ChronoSeconds(date2);
    const std::int64_t d1 = FloorDiv(s1, 86400), d2 = FloorDiv(s2, 86400);
    const DateParts p1 = SecondParts(date1), p2 = SecondParts(date2);
    switch (unit) {
    case Interval::Year:
        return p2.year - p1.year;
    case Interval::Quarter:
        return (p2.year * 4LL + (p2.month - 1) / 3) - (p1.year * 4LL + (p1.month - 1) / 3);
    case Interval::Month:
        return (p2.year * 12LL + p2.month) - (p1.year * 12LL + p1.month);
    case Interval::DayOfYear:
    case Interval::Day:
        return d2 - d1;
    case Interval::Weekday:
        // Full spans of seven days, cut towards zero, so six days give 0 whatever the weekdays.
        return (d2 - d1) / 7;
    case Interval::Week: {
        // Start of each date's week, then whole weeks between the two starts.
        const std::int64_t w1 = d1 - (WeekdayFrom(d1, first) - 1);
        const std::int64_t w2 = d2 - (WeekdayFrom(d2, first) - 1);
        return (w2 - w1) / 7;
    }
    case Interval::Hour:
        // Each time is rounded down to its hour before subtracting, so 10:59 to 11:00 counts as 1,
        // before day 0 as well.
        return FloorDiv(s2, 3600) - FloorDiv(s1, 3600);
    case Interval::Minute:
        return FloorDiv(s2, 60) - FloorDiv(s1, 60);
    case Interval::Second:
        return s2 - s1;
    }
    RaiseInvalid(source);
}

int DatePart(std::string_view interval, Date date, int firstDayOfWeek, int firstWeekOfYear) {
    constexpr const char* source = "DatePart";
    const Interval unit = ParseInterval(interval, source);
    const int first = CheckFirstDay(firstDayOfWeek, source);
    // Checked for every interval, even those that make no use of weeks.
    if (firstWeekOfYear < 0 || firstWeekOfYear > 3)
        RaiseInvalid(source);
    const DateParts p = SecondParts(date);
    // Built from the rounded parts, so a time that rounds past midnight counts for the new day
    // here too.
    const std::int64_t day = DaysFromCivil(p.year, p.month, p.day);
    switch (unit) {
    case Interval::Year:
        return p.year;
    case Interval::Quarter:
        return (p.month - 1) / 3 + 1;
    case Interval::Month:
        return p.month;
    case Interval::DayOfYear:
        return static_cast<int>(day - DaysFromCivil(p.year, 1, 1)) + 1;
    case Interval::Day:
        return p.day;
    case Interval::Weekday:
        return WeekdayFrom(day, first);
    case Interval::Week: {
        std::int64_t start = WeekOneStart(p.year, first, firstWeekOfYear);
        // A day before week 1 belongs to the last week of the previous year. With Monday first and
        // vbFirstFourDays, 2021-01-01 counts from 2019-12-30: 368 / 7 + 1 = week 53.
        if (day < start)
            start = WeekOneStart(p.year - 1, first, firstWeekOfYear);
        else if (firstWeekOfYear == vbFirstFourDays && day >= WeekOneStart(p.year + 1, first, firstWeekOfYear))
            return 1;
        return static_cast<int>((day - start) / 7) + 1;
    }
    case Interval::Hour:
        return p.hour;
    case Interval::Minute:
        return p.minute;
    case Interval::Second:
        return p.second;
    }
    // Each interval returns above; the call is marked noreturn, so no value has to follow it.
    RaiseInvalid(source);
}

} // namespace wq::platform
