/*
 * Checks the clock readers Now, UtcNow and Today and the functions that take dates apart, build
 * them, shift them and measure between them. Tests with a fixed clock run under FixedNow, whose
 * TearDown puts the system clock back, and TimeZone switches TZ for one scope. TZ belongs to the
 * whole process and the clock setting outlasts a test, so both have to be restored. The other
 * tests write dates as text through D and often compare results as CStr text.
 */
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "tests/support/ErrorNumberOf.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>

using namespace wq::platform;

namespace {

Date D(const char* text) {
    return CDate(text);
}

using wq::test::ErrorNumberOf;

// Runs the test body under the given TZ and restores the previous one.
class TimeZone {
public:
    explicit TimeZone(const char* tz) {
        // The value is copied because setenv may invalidate the pointer from getenv. old_ stays
        // without a value when TZ was unset, so that the destructor unsets it again.
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", tz, 1);
        // localtime_r need not reread TZ by itself, so tzset applies the change.
        tzset();
    }
    ~TimeZone() {
        if (old_)
            setenv("TZ", old_->c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    std::optional<std::string> old_;
};

class FixedNow : public ::testing::Test {
protected:
    void TearDown() override { SetClock({}); }
};

} // namespace

TEST_F(FixedNow, NowAndUtcNowFollowTheClock) {
    // 2024-03-05 14:30:15.123 UTC
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1709649015123LL));
    SetClock(FixedClock(when));
    EXPECT_EQ(UtcNow().Parts(), (DateParts{2024, 3, 5, 14, 30, 15, 123}));
    {
        const TimeZone tz("EST5");
        // EST5 is five hours behind UTC, so 14:30 reads 09:30, and Now drops the 123 milliseconds
        // that UtcNow keeps.
        EXPECT_EQ(Now().Parts(), (DateParts{2024, 3, 5, 9, 30, 15}));
        EXPECT_EQ(CStr(Variant(Today())), "2024-03-05");
    }
    // Before 1970 and before 1899 as well.
    SetClock(FixedClock(std::chrono::system_clock::time_point(std::chrono::milliseconds(-2209161600000LL - 1))));
    // The instant is one millisecond before 1899-12-30, so the split into day and time has to
    // round down, not towards zero.
    EXPECT_EQ(UtcNow().Parts(), (DateParts{1899, 12, 29, 23, 59, 59, 999}));
}

TEST_F(FixedNow, LocalTimeFollowsTheSecondAndTheZone) {
    // Each thread keeps its last local conversion: a new second, or another zone at the same second, converts anew.
    const TimeZone utc("UTC0");
    const auto beforeMidnight =
        std::chrono::system_clock::time_point(std::chrono::seconds(1735689599)); // 2024-12-31 23:59:59 UTC
    SetClock(FixedClock(beforeMidnight));
    EXPECT_EQ(CStr(Variant(Today())), "2024-12-31");
    EXPECT_EQ(Now().Parts(), (DateParts{2024, 12, 31, 23, 59, 59}));
    SetClock(FixedClock(beforeMidnight + std::chrono::milliseconds(999)));
    EXPECT_EQ(CStr(Variant(Today())), "2024-12-31");
    SetClock(FixedClock(beforeMidnight + std::chrono::seconds(1)));
    EXPECT_EQ(CStr(Variant(Today())), "2025-01-01");
    EXPECT_EQ(Now().Parts(), (DateParts{2025, 1, 1, 0, 0, 0}));
    {
        const TimeZone tokyo("JST-9");
        EXPECT_EQ(Now().Parts(), (DateParts{2025, 1, 1, 9, 0, 0}));
        // Built while tokyo is alive and at an unchanged second, so only the zone differs. The two
        // are destroyed in reverse order, which brings back JST-9 and then UTC0.
        const TimeZone est("EST5");
        EXPECT_EQ(Now().Parts(), (DateParts{2024, 12, 31, 19, 0, 0}));
        EXPECT_EQ(CStr(Variant(Today())), "2024-12-31");
    }
    EXPECT_EQ(Now().Parts(), (DateParts{2025, 1, 1, 0, 0, 0}));
}

TEST_F(FixedNow, EmptySourceRestoresTheSystemClock) {
    SetClock(FixedClock(std::chrono::system_clock::time_point{}));
    EXPECT_EQ(Year(UtcNow()), 1970);
    SetClock({});
    EXPECT_GE(Year(UtcNow()), 2024);
}

TEST(DateFunctions, PartsRoundToTheSecond) {
    const Date d = D("2024-12-31 23:59:59");
    EXPECT_EQ(Year(d), 2024);
    EXPECT_EQ(Month(d), 12);
    EXPECT_EQ(Day(d), 31);
    EXPECT_EQ(Hour(d), 23);
    EXPECT_EQ(Minute(d), 59);
    EXPECT_EQ(Second(d), 59);
    // The 600 milliseconds round up to the next second, and the carry runs through to the year
    // 2025.
    const Date almost = Date::FromParts(2024, 12, 31, 23, 59, 59, 600);
    EXPECT_EQ(Year(almost), 2025);
    EXPECT_EQ(Second(almost), 0);
    const Date early = Date::FromOle(-328716.25);
    EXPECT_EQ(Year(early), 1000);
    EXPECT_EQ(Hour(early), 6);
}

// The day given as first counts as 1: Sunday 2024-03-03 is 1 in a week that starts on Sunday and 7
// in one that starts on Monday. Negative day numbers still give 1 to 7.
TEST(DateFunctions, Weekday) {
    struct Case {
        const char* date;
        int first;
        int result;
    } cases[] = {
        {"2024-03-03", vbSunday, 1},       {"2024-03-09", vbSunday, 7},
        {"2024-03-04", vbMonday, 1},       {"2024-03-03", vbMonday, 7},
        {"2024-03-09", vbSaturday, 1},     {"1899-12-30", vbSunday, 7},
        {"1000-01-01 06:00", vbSunday, 4}, {"2024-03-03", vbUseSystemDayOfWeek, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Weekday(D(c.date), c.first), c.result) << c.date << " " << c.first;
    EXPECT_EQ(ErrorNumberOf([] { Weekday(D("2024-03-03"), 8); }), wq::ErrorNumber::InvalidProcedureCall);
}

// Month and day may lie outside their usual range and carry over: month 14 of 2024 is February
// 2025, whose day 0 is 31 January. Month 0 is the December before.
TEST(DateFunctions, DateSerialCarries) {
    struct Case {
        int y, m, d;
        const char* result;
    } cases[] = {
        {2024, 2, 29, "2024-02-29"},  {2024, 14, 0, "2025-01-31"},  {2024, 1, 0, "2023-12-31"},
        {2024, 0, 1, "2023-12-01"},   {2024, -11, 1, "2023-01-01"}, {2023, 2, 29, "2023-03-01"},
        {2024, 1, 366, "2024-12-31"}, {2024, 3, -1, "2024-02-28"},  {1000, 1, 1, "1000-01-01"},
        {100, 1, 1, "0100-01-01"},    {9999, 12, 31, "9999-12-31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(Variant(DateSerial(c.y, c.m, c.d))), c.result) << c.result;
    EXPECT_EQ(DateSerial(1000, 1, 1).value, -328716.0);
    EXPECT_EQ(ErrorNumberOf([] { DateSerial(99, 12, 31); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { DateSerial(9999, 12, 32); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { DateSerial(2000000000, 1, 1); }), wq::ErrorNumber::InvalidProcedureCall);
}

// The total may leave day zero in either direction: 25 hours reach 01:00 on 1899-12-31, and minus
// one minute gives 23:59 on the 29th.
TEST(DateFunctions, TimeSerialCarries) {
    struct Case {
        int h, n, s;
        const char* result;
    } cases[] = {
        {14, 30, 0, "14:30:00"},
        {0, 0, 0, "00:00:00"},
        {0, 90, 0, "01:30:00"},
        {0, 0, 3661, "01:01:01"},
        {25, 0, 0, "1899-12-31 01:00:00"},
        {0, -1, 0, "1899-12-29 23:59:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(Variant(TimeSerial(c.h, c.n, c.s))), c.result) << c.result;
    EXPECT_DOUBLE_EQ(TimeSerial(6, 0, 0).value, 0.25);
}

// Month, quarter and year steps fall back to the last day of a shorter target month, so 31 January
// 2024 plus one month is 29 February. Time steps cannot simply be added to the stored value:
// 1899-12-30 06:00 is 0.25, and 0.25 less half a day is -0.25, which reads as 06:00 again, while
// 18:00 the day before is -1.75.
TEST(DateFunctions, DateAdd) {
    struct Case {
        const char* interval;
        double number;
        const char* date;
        const char* result;
    } cases[] = {
        {"yyyy", 1, "2024-02-29", "2025-02-28"},
        {"YYYY", -4, "2024-02-29 10:00", "2020-02-29 10:00:00"},
        {"q", 1, "2024-11-30", "2025-02-28"},
        {"m", 1, "2024-01-31", "2024-02-29"},
        {"m", -1, "2024-03-31 08:15", "2024-02-29 08:15:00"},
        {"m", 13, "2023-01-15", "2024-02-15"},
        {"m", 1.9, "2024-01-15", "2024-02-15"}, // truncated
        {"y", 1, "2024-12-31", "2025-01-01"},
        {"d", -1, "2024-03-01", "2024-02-29"},
        {"w", 3, "2024-03-01", "2024-03-04"},
        {"ww", 2, "2024-12-25", "2025-01-08"},
        {"h", 25, "2024-03-01 00:00", "2024-03-02 01:00:00"},
        {"n", -1, "2024-03-01", "2024-02-29 23:59:00"},
        {"s", 86400, "2024-03-01 12:00", "2024-03-02 12:00:00"},
        {"h", 6, "1000-01-01", "1000-01-01 06:00:00"},
        {"d", 1, "1899-12-29 18:00", "18:00:00"}, // day 0: the time alone
        {"h", -12, "1899-12-30 06:00", "1899-12-29 18:00:00"},
        {"n", 30, "23:45", "1899-12-31 00:15:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CStr(Variant(DateAdd(c.interval, c.number, D(c.date)))), c.result)
            << c.interval << " " << c.number << " " << c.date;
    EXPECT_DOUBLE_EQ(DateAdd("h", 6, D("1000-01-01")).value, -328716.25);
    EXPECT_EQ(ErrorNumberOf([] { DateAdd("x", 1, D("2024-01-01")); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { DateAdd("d", 1, D("9999-12-31")); }), wq::ErrorNumber::InvalidProcedureCall);
    EXPECT_EQ(ErrorNumberOf([] { DateAdd("yyyy", -1, D("0100-06-01")); }), wq::ErrorNumber::InvalidProcedureCall);
    // The number is far outside the range of a 64-bit integer, so it has to be refused before it
    // is converted to one.
    EXPECT_EQ(ErrorNumberOf([] { DateAdd("s", 1e300, D("2024-01-01")); }), wq::ErrorNumber::InvalidProcedureCall);
}

// Counts boundaries crossed, not time elapsed: 31 December to 1 January is one year. The exception
// is "w", which counts whole seven-day spans, 13 days giving 1 and 14 giving 2, whereas "ww"
// counts the week starts passed. Stored values cannot be subtracted: 1899-12-29 23:00 to 01:00 the
// next day is 2 hours, though the raw numbers lie 2.0 days apart.
TEST(DateFunctions, DateDiffCountsBoundaries) {
    struct Case {
        const char* interval;
        const char* from;
        const char* to;
        std::int64_t result;
        int first = vbSunday;
    } cases[] = {
        {"yyyy", "2023-12-31", "2024-01-01", 1},
        {"yyyy", "2024-01-01", "2024-12-31", 0},
        {"yyyy", "2024-06-01", "2020-01-01", -4},
        {"q", "2024-03-31", "2024-04-01", 1},
        {"m", "2024-01-31", "2024-02-01", 1},
        {"m", "2024-01-01", "2024-01-31", 0},
        {"m", "2023-11-15", "2024-02-14", 3},
        {"d", "2024-03-01 23:59", "2024-03-02 00:01", 1},
        {"d", "2024-03-02 00:01", "2024-03-01 23:59", -1},
        {"y", "2024-01-01", "2024-12-31", 365},
        {"d", "1899-12-29 18:00", "1899-12-30 06:00", 1},
        {"d", "1000-01-01 23:00", "1000-01-02 01:00", 1},
        {"w", "2024-03-01", "2024-03-14", 1},
        {"w", "2024-03-01", "2024-03-15", 2},
        {"ww", "2024-03-09", "2024-03-10", 1}, // Saturday to Sunday
        {"ww", "2024-03-10", "2024-03-16", 0}, // Sunday to Saturday
        {"ww", "2024-03-10", "2024-03-11", 1, vbMonday},
        {"ww", "2024-03-16", "2024-03-02", -2},
        {"h", "2024-03-01 10:59", "2024-03-01 11:00", 1},
        {"h", "2024-03-01 10:00", "2024-03-01 10:59:59", 0},
        {"n", "2024-03-01 10:00:59", "2024-03-01 10:01:00", 1},
        {"s", "2024-03-01", "2024-03-02", 86400},
        {"h", "1899-12-29 23:00", "1899-12-30 01:00", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DateDiff(c.interval, D(c.from), D(c.to), c.first), c.result)
            << c.interval << " " << c.from << " " << c.to;
    EXPECT_EQ(ErrorNumberOf([] { DateDiff("hh", D("2024-01-01"), D("2024-01-02")); }),
              wq::ErrorNumber::InvalidProcedureCall);
}

// Week numbers depend on both settings. By default week 1 is the one that holds 1 January. With
// vbFirstFourDays a week belongs to the year that has at least four of its days, so 2024-12-30 is
// in week 1 of 2025. With vbFirstFullWeek the first whole week of 2024 starts on 7 January, and
// the 6th still counts as week 53 of 2023.
TEST(DateFunctions, DatePart) {
    struct Case {
        const char* interval;
        const char* date;
        int result;
        int firstDay = vbSunday;
        int firstWeek = vbFirstJan1;
    } cases[] = {
        {"yyyy", "2024-08-15 13:14:15", 2024},
        {"q", "2024-08-15", 3},
        {"m", "2024-08-15", 8},
        {"y", "2024-12-31", 366},
        {"d", "2024-08-15", 15},
        {"w", "2024-08-15", 5},
        {"w", "2024-08-15", 4, vbMonday},
        {"h", "2024-08-15 13:14:15", 13},
        {"n", "2024-08-15 13:14:15", 14},
        {"s", "2024-08-15 13:14:15", 15},
        {"ww", "2024-01-01", 1},
        {"ww", "2024-01-07", 2}, // 2024-01-01 was a Monday; the 7th a Sunday
        {"ww", "2024-12-31", 53},
        {"ww", "2021-01-03", 53, vbMonday, vbFirstFourDays}, // ISO: week 53 of 2020
        {"ww", "2024-12-30", 1, vbMonday, vbFirstFourDays},
        {"ww", "2024-01-06", 53, vbSunday, vbFirstFullWeek}, // 2023 began on a Sunday
        {"ww", "2024-01-07", 1, vbSunday, vbFirstFullWeek},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DatePart(c.interval, D(c.date), c.firstDay, c.firstWeek), c.result) << c.interval << " " << c.date;
    EXPECT_EQ(ErrorNumberOf([] { DatePart("x", D("2024-01-01")); }), wq::ErrorNumber::InvalidProcedureCall);
}
