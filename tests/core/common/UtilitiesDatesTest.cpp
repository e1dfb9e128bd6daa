/*
 * Checks how Utilities writes, reads and derives dates, mostly by turning each result into ISO
 * text and comparing it with a table. Tests that depend on the present time install a fixed clock
 * in SetUp and take it away in TearDown, so the results do not change with the day they run. The
 * date range tests go further and start a whole Visit on a fake scripting context, since the
 * bounds are built from the fields of its request.
 */
#include "core/common/Utilities.h"

#include "core/request/visit/Visit.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace wq {
namespace {

using platform::Date;
using platform::Variant;
using test::ErrorNumberOf;

// Comparing texts makes a failure readable. Fractions of a second are rounded here, so an exact
// check has to compare the Date itself.
std::string Iso(Date d) {
    return Utilities().GetIsoDateTime(d);
}

// Fixes the clock at 2026-03-04 05:06:07.089 UTC for one test.
class FixedClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        using namespace std::chrono;
        // The sum counts in milliseconds, while the clock takes the duration of system_clock,
        // hence the cast below.
        const auto when = sys_days{year{2026} / 3 / 4} + hours{5} + minutes{6} + seconds{7} + milliseconds{89};
        platform::SetClock(platform::FixedClock(time_point_cast<system_clock::duration>(when)));
    }
    void TearDown() override { platform::SetClock({}); }
};

TEST(UtilitiesDatesTest, TextForms) {
    Utilities u;
    const Date d = Date::FromParts(2010, 5, 6, 7, 8, 9);
    EXPECT_EQ(u.GetIsoDateTime(d), "2010-05-06 07:08:09");
    EXPECT_EQ(u.GetIsoDateTime(Utilities::NotSetDate()), "1000-01-01 00:00:00");
    EXPECT_EQ(u.GetIsoDateTime(Date::FromParts(999, 12, 31)), "999-12-31 00:00:00"); // year unpadded
    // The last argument is the milliseconds, always written with three digits. Zero still writes
    // ".000"; only a negative value leaves the fraction out. Without the time flag it is ignored.
    EXPECT_EQ(u.GetIso8601DateTime(d, true, 5), "2010-05-06T07:08:09.005Z");
    EXPECT_EQ(u.GetIso8601DateTime(d, true, 0), "2010-05-06T07:08:09.000Z");
    EXPECT_EQ(u.GetIso8601DateTime(d, true, -1), "2010-05-06T07:08:09Z");
    EXPECT_EQ(u.GetIso8601DateTime(d, false, 5), "2010-05-06");
    EXPECT_EQ(u.GetIso8601DateTime(d), "2010-05-06");
    EXPECT_EQ(u.ZeroPad(9, 2), "09");
    // A number longer than the width loses its leading digits: 123 in two places gives "23".
    EXPECT_EQ(u.ZeroPad(123, 2), "23");
    EXPECT_EQ(u.ZeroPad(7, 3), "007");
}

// The ISO text holds the parts that Year … Second give, the date rounded to the whole second: half a second carries
// into the next minute, day and year, also before 1899-12-30, where the OLE value runs backwards within a day.
TEST(UtilitiesDatesTest, IsoTextIsTheDateRoundedToTheSecond) {
    struct Case {
        Date date;
        const char* text;
    };
    // The pairs of 500 and 499 ms stand on both sides of the rounding limit. The last second of
    // 9999 is tried only with 499 ms, as rounding up would leave the range of dates. In -1.75 the
    // whole part names the day before 1899-12-30 and the fraction .75 still counts forward from
    // midnight, which gives 18:00.
    const Case cases[] = {
        {Date::FromParts(2026, 12, 31, 23, 59, 59, 500), "2027-01-01 00:00:00"},
        {Date::FromParts(2026, 12, 31, 23, 59, 59, 499), "2026-12-31 23:59:59"},
        {Date::FromParts(2024, 2, 28, 23, 59, 59, 700), "2024-02-29 00:00:00"},
        {Date::FromParts(1899, 12, 29, 18, 0, 0), "1899-12-29 18:00:00"},
        {Date::FromParts(1899, 12, 29, 23, 59, 59, 600), "1899-12-30 00:00:00"},
        {Date::FromParts(1000, 1, 1, 6, 30, 15, 250), "1000-01-01 06:30:15"},
        {Date::FromParts(100, 1, 1), "100-01-01 00:00:00"},
        {Date::FromParts(9999, 12, 31, 23, 59, 59, 499), "9999-12-31 23:59:59"},
        {Date::FromParts(2010, 10, 10, 10, 10, 10, 501), "2010-10-10 10:10:11"},
        {Date::FromOle(0.0), "1899-12-30 00:00:00"},
        {Date::FromOle(-1.75), "1899-12-29 18:00:00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Iso(c.date), c.text);
        char parts[40];
        // The same text is built from the single parts, so the formatter and Year to Second must
        // agree on the carry. The year has no padding, as in GetIsoDateTime.
        std::snprintf(parts, sizeof parts, "%d-%02d-%02d %02d:%02d:%02d", platform::Year(c.date),
                      platform::Month(c.date), platform::Day(c.date), platform::Hour(c.date), platform::Minute(c.date),
                      platform::Second(c.date));
        EXPECT_EQ(Iso(c.date), parts);
    }
}

TEST_F(FixedClockTest, SystemTimeIsUtc) {
    Utilities u;
    EXPECT_EQ(Iso(u.GetSystemNow()), "2026-03-04 05:06:07");
    // Compared as a Date, because Iso rounds to the second and would hide a remainder of 89 ms.
    EXPECT_EQ(u.GetSystemNow(), Date::FromParts(2026, 3, 4, 5, 6, 7)); // milliseconds dropped
    EXPECT_EQ(u.GetUTCSystemNow(), "2026-03-04T05:06:07.089Z");
    EXPECT_EQ(u.FormatSystemTime(1), "2026-03-04T05:06:07.089Z");
    // The milliseconds count from midnight UTC, not within the second: 18367089 here.
    EXPECT_EQ(u.GetMilliSeconds(), 5 * 3600000L + 6 * 60000L + 7 * 1000L + 89);
}

// The result is in UTC: an offset is subtracted, so 10:20:30+02:00 gives 08:20:30, and the day may
// change with it. Zone names work in any case, EST as -5 and PDT as -7 hours; a text without a
// zone is taken as it is. The form with "T" needs seconds, and a point needs digits behind it.
// What cannot be read gives 1000-01-01, the unset date.
TEST(UtilitiesDatesTest, ParseDateTimeForms) {
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        // ISO 8601, offsets subtracted to give UTC
        {"2010-05-06T10:20:30+02:00", "2010-05-06 08:20:30"},
        {"2010-05-06T10:20:30-03:30", "2010-05-06 13:50:30"},
        {"2010-05-06T10:20:30+05:45", "2010-05-06 04:35:30"},
        {"2010-05-06T00:20:30+01:00", "2010-05-05 23:20:30"},
        {"2010-05-06T10:20:30Z", "2010-05-06 10:20:30"},
        {"2010-05-06T10:20:30.987Z", "2010-05-06 10:20:30"}, // fractions of a second dropped
        {"2010-05-06T10:20:30.5+02:00", "2010-05-06 08:20:30"},
        {"2010-05-06T10:20:30", "2010-05-06 10:20:30"},
        {"2010-05-06", "2010-05-06 00:00:00"},
        {"2010-05-06 10:20", "2010-05-06 10:20:00"},
        // the loose ISO form: any one character between the time parts
        {"2010-05-06T10.20.30Z", "2010-05-06 10:20:30"},
        // RFC 822 with a weekday, numeric offsets and zone names
        {"Thu, 06 May 2010 10:20:30 +0100 (BST)", "2010-05-06 09:20:30"},
        {"Thu, 06 May 2010 10:20:30 +0000", "2010-05-06 10:20:30"},
        {"Thu, 06 May 2010 10:20:30 -0500", "2010-05-06 15:20:30"},
        {"Thu, 06 May 2010 10:20:30 +0530", "2010-05-06 04:50:30"},
        {"Thu, 06 May 2010 10:20:30 GMT", "2010-05-06 10:20:30"},
        {"Thu, 06 May 2010 10:20:30 EST", "2010-05-06 15:20:30"},
        {"Thu, 06 May 2010 10:20:30 pdt", "2010-05-06 17:20:30"},
        {"06 May 2010 23:20:30 -0100", "2010-05-07 00:20:30"},
        {"Thu, 06 May 2010 10:20:30", "2010-05-06 10:20:30"},
        {"Thu, 06 May 2010 10:20:30 (no zone)", "2010-05-06 10:20:30"},
        // the platform's own date forms
        {"5/6/2010 2:30:15 PM", "2010-05-06 14:30:15"},
        // nonsense gives the unset date
        {"nonsense", "1000-01-01 00:00:00"},
        {"", "1000-01-01 00:00:00"},
        {"Thu, 06 Foo 2010 10:20:30 +0100", "1000-01-01 00:00:00"}, // RFC shape, no date
        {"2010-05-06T10:20", "1000-01-01 00:00:00"},
        {"2010-05-06T10:20:30.Z", "1000-01-01 00:00:00"},
        {"10 May", "1000-01-01 00:00:00"},
    };
    Utilities u;
    for (const auto& c : cases) {
        EXPECT_EQ(Iso(u.ParseDateTime(c.text)), c.expected) << c.text;
    }
    EXPECT_EQ(u.ParseDateTime("nonsense"), Date::FromParts(1000, 1, 1));
}

// Month 13 has the shape of the ISO form but is no date, and this raises. Callers must expect it,
// as other unreadable texts, even an RFC text with a wrong month name, quietly give the unset
// date.
TEST(UtilitiesDatesTest, ParseDateTimeRaisesWhenAMatchedTextIsNoDate) {
    Utilities u;
    EXPECT_EQ(ErrorNumberOf([&] { u.ParseDateTime("2010-13-06T10:20:30Z"); }), ErrorNumber::TypeMismatch);
}

// A web visit whose request carries the given query string, on a temporary installation.
class DateRangeTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("WQ_ROOT", root_.Path().c_str(), 1);
        using namespace std::chrono;
        // The middle of 2026 makes 2026 the year that stands in for a missing one.
        const auto when = sys_days{year{2026} / 6 / 15} + hours{12};
        platform::SetClock(platform::FixedClock(time_point_cast<system_clock::duration>(when)));
    }
    void TearDown() override { platform::SetClock({}); }

    // The query string is set before OnStartPage passes the context to the visit, and the texts
    // are copied out before ShutDown ends it. "f" and "t" are the prefixes of the field names, as
    // in f_Year_ID.
    DateRangeTexts Range(std::string_view query) {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetQueryString(query);
        Visit visit;
        visit.OnStartPage(context);
        DateRangeTexts texts = visit.Utilities()->GetDateFromRequest("f", "t");
        visit.ShutDown();
        return texts;
    }

    // An empty text means that the range is open on that side, and CDate could not read it.
    static std::string AsIso(const std::string& text) {
        return text.empty() ? std::string("(none)") : Iso(platform::CDate(Variant(text)));
    }

    // WQ_ROOT points into this folder, so it has to live as long as the test.
    test::TempFolder root_;
};

// Missing parts widen the range: the lower bound takes January, day 1 and 00:00:00, the upper one
// December, the last day and 23:59:59. A day past the end of the month becomes its last day, so
// April 31 is April 30. Swapped names are put right before the parts are filled in: 2011 to 2010
// gives 2010-01-01 to 2011-12-31, both years in full.
TEST_F(DateRangeTest, RangesFromFormFields) {
    struct Case {
        const char* query;
        const char* from;
        const char* to;
    };
    const Case cases[] = {
        {"f_Year_ID=2010&f_Month_ID=2&t_Year_ID=2010&t_Month_ID=2", "2010-02-01 00:00:00", "2010-02-28 23:59:59"},
        {"f_Year_ID=2012&f_Month_ID=2&t_Year_ID=2012&t_Month_ID=2", "2012-02-01 00:00:00", "2012-02-29 23:59:59"},
        // from after to: the names are swapped
        {"f_Year_ID=2011&t_Year_ID=2010", "2010-01-01 00:00:00", "2011-12-31 23:59:59"},
        {"f_Year_ID=2010&f_Month_ID=4&f_Day_ID=31&t_Year_ID=2010&t_Month_ID=4&t_Day_ID=31", "2010-04-30 00:00:00",
         "2010-04-30 23:59:59"},
        {"f_Year_ID=2010&f_Month_ID=5&f_Day_ID=6&f_Hour_ID=7&f_Minute_ID=8", "2010-05-06 07:08:00", "(none)"},
        // hours and minutes are clamped on both sides
        {"f_Year_ID=2010&f_Hour_ID=30&f_Minute_ID=-5&t_Year_ID=2010&t_Hour_ID=-2&t_Minute_ID=75", "2010-01-01 23:00:00",
         "2010-12-31 00:59:59"},
        // one side alone keeps its place, also when it lies before the current year
        {"t_Year_ID=2010", "(none)", "2010-12-31 23:59:59"},
        {"t_Year_ID=2026&t_Month_ID=3", "(none)", "2026-03-31 23:59:59"},
        {"f_Year_ID=2030", "2030-01-01 00:00:00", "(none)"},
        // a missing year is the current one; no fields at all give no bound
        {"f_Month_ID=3&t_Day_ID=10", "2026-03-01 00:00:00", "2026-12-10 23:59:59"},
        {"", "(none)", "(none)"},
        {"f_Year_ID=abc", "(none)", "(none)"},
    };
    for (const auto& c : cases) {
        const DateRangeTexts texts = Range(c.query);
        EXPECT_EQ(AsIso(texts.fromText), c.from) << c.query;
        EXPECT_EQ(AsIso(texts.toText), c.to) << c.query;
    }
}

// The platform form leaves out a time of midnight, so the lower bound is a bare date while the
// upper one shows its time.
TEST_F(DateRangeTest, TextsAreThePlatformDateForm) {
    const DateRangeTexts texts = Range("f_Year_ID=2010&f_Month_ID=2&t_Year_ID=2010&t_Month_ID=2");
    EXPECT_EQ(texts.fromText, "2010-02-01");
    EXPECT_EQ(texts.toText, "2010-02-28 23:59:59");
}

TEST(UtilitiesDatesTest, RangeWithoutARequestHasNoBounds) {
    Utilities u; // not configured: background work has no request
    const DateRangeTexts texts = u.GetDateFromRequest("f", "t");
    EXPECT_EQ(texts.fromText, "");
    EXPECT_EQ(texts.toText, "");
}

} // namespace
} // namespace wq
