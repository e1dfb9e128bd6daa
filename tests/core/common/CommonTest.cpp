/*
 * Compares the helpers of the Common module with texts and numbers written out in tables, with no
 * database server. Most tests walk a table of cases and pass the input as the failure message, so
 * a failing row names itself. Where a table would not reach far enough, the expected value comes
 * from a second source: a regular expression for the id lists, CDate for the date texts, crypt_r
 * for the hashes. The fixtures hold what a test needs around it: an in-memory recordset, a fixed
 * clock in UTC, or a registry file that the environment points to.
 */
#include "core/common/Common.h"

#include "core/common/Patterns.h"
#include "crypt/Crypt.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/ClassFactory.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/MatchCollection.h"
#include "platform/regexp/RegExp.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <crypt.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace wq::Common {
namespace {

using platform::Date;
using platform::Variant;

// SqlEscape gives the inside of a literal only; the caller writes the quotes around it.
// Backslashes have to be doubled before CR LF becomes \r\n, or the new backslashes would be
// doubled as well. Only the pair CR LF is rewritten, a lone CR or LF passes as it is. Null and
// Empty both give an empty text.
TEST(CommonSqlEscape, DoublesQuotesAndBackslashesAndEscapesCrLf) {
    struct Case {
        Variant value;
        std::string expected;
    };
    const Case cases[] = {
        {Variant::Null(), ""},
        {Variant(), ""},
        {"", ""},
        {"O'Neil", "O''Neil"},
        {"a\r\nb", "a\\r\\nb"},
        {"a\\b", "a\\\\b"},
        {"\\'", "\\\\''"},            // the doubled backslash cannot swallow the quote
        {"a\\\r\nb", "a\\\\\\r\\nb"}, // the CR LF escape's own backslashes stay single
        {"lone\rcr\nlf", "lone\rcr\nlf"},
        {"2\xE2\x80\xB2", "2\xE2\x80\xB2"}, // the prime is kept single
        {12, "12"},
        {2.5, "2.5"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SqlEscape(c.value), c.expected) << c.expected;
}

TEST(CommonSqlDateTime, WritesDatesAndFallsBackForNonDates) {
    EXPECT_EQ(SqlDateTime(Date::FromParts(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09");
    EXPECT_EQ(SqlDateTime(Date::FromParts(999, 1, 2)), "999-01-02 00:00:00");
    EXPECT_EQ(SqlDateTime(Date::FromParts(1000, 1, 1, 6)), "1000-01-01 06:00:00");
    // The 600 ms round up to a whole second, and the carry runs through minute, hour, day and
    // month into the next year.
    EXPECT_EQ(SqlDateTime(Date::FromParts(2024, 12, 31, 23, 59, 59, 600)), "2025-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime("2024-03-05 14:30"), "2024-03-05 14:30:00");
    EXPECT_EQ(SqlDateTime("no date"), "1000-01-01 00:00:00");
    // A number is not taken as a day count, although 42 as an OLE date would be 1900-02-10. Only
    // dates and texts that read as dates are written, the rest gives the fallback.
    EXPECT_EQ(SqlDateTime(42), "1000-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime(Variant::Null()), "1000-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime(Variant()), "1000-01-01 00:00:00");
}

// Both times must vanish without moving the day: 14:07 is past noon, so rounding to the nearest
// day would show as 2024-03-06.
TEST(CommonSqlDate, WritesTheDayOnly) {
    EXPECT_EQ(SqlDate(Date::FromParts(2024, 3, 5, 14, 7, 9)), "2024-03-05");
    EXPECT_EQ(SqlDate(Date::FromParts(1000, 1, 1, 6)), "1000-01-01");
}

// Halves go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4, and True is -1 as in
// Automation. Text follows the same rule once it reads as a number: "12.5" gives 12.
TEST(CommonToLong, ConvertsNumbersAndNumericTextElseDefault) {
    struct Case {
        Variant value;
        long expected;
    };
    // The Long range ends at 2147483647, so "2147483648" gives the default while "-2147483648"
    // still fits. That lowest value is written as -2147483647 - 1, since C++ has no negative
    // literals and 2147483648 alone does not fit a 32-bit long.
    const Case cases[] = {
        {"  ", 7},
        {"", 7},
        {Variant(), 7},
        {Variant::Null(), 7},
        {"abc", 7},
        {"12", 12},
        {" 12 ", 12},
        {"-3", -3},
        {2.5, 2},
        {3.5, 4},
        {-2.5, -2},
        {"1,000", 1000},
        {true, -1},
        {12L, 12},
        // plain digits of every length near the fast path's end, signs, and what only looks plain
        {"007", 7},
        {"-0", 0},
        {"999999999", 999999999},
        {"-999999999", -999999999},
        {"2147483647", 2147483647},
        {"2147483648", 7},
        {"-2147483648", -2147483647 - 1},
        {"123456789012345678901234567890", 7},
        {"-", 7},
        {"+5", 5},
        {"5-", 7},
        {"1e3", 1000},
        {"12.5", 12},
    };
    // The message is the type name, because a case may hold Null or Empty and so has no text of
    // its own to show.
    for (const auto& c : cases)
        EXPECT_EQ(ToLong(c.value, 7), c.expected) << c.value.TypeName();
}

TEST(CommonToLong, RangeAndDoubleConversions) {
    // The arguments are value, default, lowest and highest. A value outside the range gives the
    // default and is not moved to the nearer end: 12 in 1 to 10 gives 0, not 10. Both ends belong
    // to the range, and the default itself may lie outside it.
    EXPECT_EQ(ToLongInRange("12", 0, 1, 10), 0);
    EXPECT_EQ(ToLongInRange("10", 0, 1, 10), 10);
    EXPECT_EQ(ToLongInRange("1", 5, 1, 10), 1);
    EXPECT_EQ(ToLongInRange("0", 5, 1, 10), 5);
    EXPECT_EQ(ToLongInRange("x", 5, 1, 10), 5);

    // Past the Long range a request value is no usable number: the default, not an error.
    EXPECT_EQ(ToLong("99999999999", 7), 7);
    EXPECT_EQ(ToLongInRange("-99999999999", 3, 1, 10), 3);

    // The limits are the same on both sides, so -2147483648 gives 0 although a Long could hold it.
    // The range is judged before rounding: 2147483647.4 would round to the highest Long, yet gives
    // 0. NaN gives 0 too.
    EXPECT_EQ(DoubleToLong(2147483647.0), 2147483647);
    EXPECT_EQ(DoubleToLong(-2147483647.0), -2147483647);
    EXPECT_EQ(DoubleToLong(2147483647.4), 0);
    EXPECT_EQ(DoubleToLong(-2147483648.0), 0);
    EXPECT_EQ(DoubleToLong(2.5), 2);
    EXPECT_EQ(DoubleToLong(-3.5), -4);
    EXPECT_EQ(DoubleToLong(std::nan("")), 0);
}

// The result passes two readers, first the SQL literal and then the pattern. Most metacharacters
// become a class of one character, such as [+], which needs no backslash. A caret cannot, since [^
// opens a negated class, so it takes a backslash, doubled for the literal. A backslash in the text
// becomes two in the pattern and four in the literal; the C++ source doubles them once more.
TEST(CommonSqlRegExpEscape, BracketsOrEscapesEveryMetacharacterAndKeepsTheLiteralClosed) {
    struct Case {
        std::string text, excluded, expected;
    };
    const Case cases[] = {
        {"a+b", "", "a[+]b"},
        {"a+b", "+", "a+b"},
        {"(x)[y]{z}?*-", "", "[(]x[)][[]y[]][{]z[}][?][*][-]"},
        {"a-b+c", "-", "a-b[+]c"},
        {"a.b|c$", "", "a[.]b[|]c[$]"},
        {"a.b|c$", ".|", "a.b|c[$]"}, // every excluded character keeps its meaning
        {"^x", "", "\\\\^x"},         // the literal \\^ is the pattern \^
        {"\\d", "", "\\\\\\\\d"},     // the literal \\\\d is the pattern \\d
        {"O'Neil", "", "O''Neil"},
        {"a\r\nb", "", "a\\r\\nb"},
        {"\\'", "", "\\\\\\\\''"}, // input \' cannot close the literal
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text + " excluding " + c.excluded);
        EXPECT_EQ(SqlRegExpEscape(c.text, c.excluded), c.expected);
    }
}

// Spaces go first, then one pass turns ",," into ",", then one leading comma is skipped and the
// run of whole numbers is taken. " 1, 2,,3," becomes "1,2,,3,", then "1,2,3,", and ends as
// "1,2,3". ",,,1" still starts with two commas after the pass, so no run begins and the default is
// returned. The default comes back as given.
TEST(CommonCleanIdList, KeepsTheLeadingRunOfWholeNumbers) {
    struct Case {
        std::string list, defaultValue, expected;
    };
    const Case cases[] = {
        {" 1, 2,,3,", "", "1,2,3"},
        {",5,-6", "", "5,-6"},
        {"abc", "", ""},
        {"", "", ""},
        {"abc", "0", "0"},
        {"", "-1", "-1"},
        {"1,x,2", "0", "1"},
        {"1;DROP TABLE site", "0", "1"},
        {"1,,,2", "", "1"}, // one pass of ",," to "," leaves a doubled comma that ends the run
        {"7", "0", "7"},
        {"--1", "0", "0"},
        {"1,-,2", "0", "1"},
        {"12a,3", "0", "12"},
        {"1,2,", "0", "1,2"},
        {",,,1", "0", "0"},
        {"1,\u0662", "0", "1"}, // a digit of another script is no digit
    };
    for (const auto& c : cases)
        EXPECT_EQ(CleanIdList(c.list, c.defaultValue), c.expected) << c.list;
}

// The lists are scanned by hand; every text of ids, signs, commas, spaces and other characters gives what the
// pattern of the lists gives.
TEST(CommonCleanIdList, ScansAsThePatternMatches) {
    // The anchor and the optional comma stand outside the first group, so that group is exactly
    // the list that CleanIdList has to return. The repetition gives back an incomplete tail: on
    // "1,x" the group is "1".
    const auto pattern = wq::patterns::MakeRegExp(R"(^,?((-?\d+,)*-?\d+))");
    // Commas, minus signs and spaces are repeated to make them more frequent: 3 of the 18
    // characters are commas, so doubled and tripled commas turn up often.
    const std::string alphabet = "0123456789,,,--  x";
    // The fixed start value makes every run produce the same 5000 texts, so a failure can be
    // repeated. The arithmetic relies on unsigned 32-bit wrap-around.
    std::uint32_t state = 12345;
    for (int i = 0; i < 5000; ++i) {
        std::string text;
        // Lengths run from 0 to 11, so the empty text is among the possible inputs.
        for (int n = static_cast<int>(state % 12); n > 0; --n) {
            state = state * 1103515245u + 12345u;
            // The character is picked by the upper bits, because the low bits of such a generator
            // repeat after short periods.
            text += alphabet[(state >> 16) % alphabet.size()];
        }
        // This extra step keeps the generator moving. If the state gives length 0, the inner loop
        // does not run, and without this line all later texts would be empty too.
        state = state * 1103515245u + 12345u;
        std::string cleaned;
        for (const char c : text) {
            // Spaces have to go before the commas are merged, so that ", ," counts as a doubled
            // comma.
            if (c != ' ') {
                cleaned += c;
            }
        }
        // one pass of ",," to ",", as the lists are cleaned
        for (std::size_t at = 0; (at = cleaned.find(",,", at)) != std::string::npos; ++at) {
            // One comma is erased and the search then goes on behind the one that stays, so ",,,"
            // becomes ",," and not ",". Searching again from the same place would merge the whole
            // run.
            cleaned.erase(at, 1);
        }
        const auto matches = pattern.Execute(cleaned);
        // A lone "-" can stand for no match, because a matched list contains at least one digit.
        const std::string expected = matches.Count() == 0 ? "-" : matches.Item(0).SubMatchText(0);
        EXPECT_EQ(CleanIdList(text, "-"), expected) << text;
    }
}

// A recordset built in memory with one row, one field for each kind of type the helpers tell
// apart. GoogleTest makes a new fixture for each test, so moving past the row in one test does not
// disturb another.
class CommonRecordsetFields : public ::testing::Test {
protected:
    CommonRecordsetFields() {
        rs.Fields().Append("c", platform::adChar, 10);
        rs.Fields().Append("vc", platform::adVarChar, 10);
        rs.Fields().Append("blob", platform::adLongVarBinary);
        rs.Fields().Append("n", platform::adInteger);
        rs.Fields().Append("wchar", platform::adWChar);
        rs.Fields().Append("d", platform::adDBTimeStamp);
        // The fields are appended before Open, as ADO requires for a recordset that is not filled
        // from a connection.
        rs.Open();
        // The values follow the order in which the fields were appended. The row has a Null in
        // "vc" and a date at midnight in "d", which reads back without a time.
        rs.AddNew({"x", Variant::Null(), platform::Bytes{'h', 'i'}, 42, "w", Date::FromParts(2024, 3, 5)});
    }
    platform::Recordset rs;
};

// The expected flags follow the order of the fixture's fields. adChar is 129 and adVarChar 200;
// the binary field counts as text too, as adLongVarBinary is 205. adWChar, 130, does not, although
// it holds characters.
TEST_F(CommonRecordsetFields, IsTextFieldForCharAndTypesFrom200) {
    const std::vector<bool> expected = {true, true, true, false, false, false};
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(IsTextField(rs.Fields()[i]), expected[i]) << i;
}

TEST_F(CommonRecordsetFields, GetFieldStrReadsTextAndGivesEmptyForNullOrNoRow) {
    EXPECT_EQ(GetFieldStr(rs.Fields()["c"]), "x");
    EXPECT_EQ(GetFieldStr(rs.Fields()["vc"]), "");
    EXPECT_EQ(GetFieldStr(rs.Fields()["blob"]), "hi");
    EXPECT_EQ(GetFieldStr(rs.Fields()["n"]), "42");
    EXPECT_EQ(GetFieldStr(rs.Fields()["d"]), "2024-03-05");
    rs.MoveNext(); // EOF: the field cannot be read
    EXPECT_EQ(GetFieldStr(rs.Fields()["c"]), "");
}

// Tokens are whole words and case decides between them: MM is the month and mm the minutes, while
// "Mm" is no token and is copied, as is "on". Doubled letters pad to two digits; mh is the hour on
// a 12-hour clock and mer its AM or PM.
TEST(CommonFormatDate, ReplacesCaseSensitiveTokens) {
    const Date date = Date::FromParts(2024, 3, 5, 14, 7, 9); // a Tuesday
    struct Case {
        std::string format, expected;
    };
    const Case cases[] = {
        {"d lm yyyy", "5 March 2024"},
        {"dd/MM/yy", "05/03/24"},
        {"ld sd, sm M", "Tuesday Tue, Mar 3"},
        {"hh:mm:ss", "14:07:09"},
        {"mh:mm mer", "2:07 PM"},
        {"yyyy-MM-dd hh:mm", "2024-03-05 14:07"},
        {"on d lm", "on 5 March"}, // unknown words are copied
        {"D Mm", "D Mm"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDate(date, c.format), c.expected) << c.format;
    // Without a format the date is written as "d lm yyyy".
    EXPECT_EQ(FormatDate(date), "5 March 2024");
    // On the 12-hour clock both hour 0 and hour 12 are written as 12; only mer tells midnight from
    // noon.
    EXPECT_EQ(FormatDate(Date::FromParts(2024, 12, 1, 0, 5), "mh:mm mer ld"), "12:05 AM Sunday");
    EXPECT_EQ(FormatDate(Date::FromParts(2024, 12, 1, 12, 0), "mh mer"), "12 PM");
    // The page's own names stand in for the English ones; a missing name is written as it is given.
    MonthNames months;
    DayNames days;
    // Row 0 holds the short names and row 1 the long ones, both counted from 0, so March is entry
    // 2.
    for (int n = 0; n < 12; ++n)
        months[0][n] = "m" + std::to_string(n), months[1][n] = "Month" + std::to_string(n);
    // Days count from Sunday as 0, so the Tuesday of this test is entry 2.
    for (int n = 0; n < 7; ++n)
        days[0][n] = "d" + std::to_string(n), days[1][n] = "Day" + std::to_string(n);
    // The long name of Sunday is emptied to show that there is no way back to English: 2024-12-01
    // is a Sunday, and "[ld]" gives "[]".
    days[1][0] = "";
    EXPECT_EQ(FormatDate(date, "sd ld sm lm d", months, days), "d2 Day2 m2 Month2 5");
    EXPECT_EQ(FormatDate(Date::FromParts(2024, 12, 1), "[ld] sd lm", months, days), "[] d0 Month11");
    EXPECT_EQ(FormatDate(Date::FromParts(2005, 1, 2), "yy"), "05");
    // Parts are rounded to the second, the weekday with them.
    EXPECT_EQ(FormatDate(Date::FromParts(2024, 3, 5, 23, 59, 59, 600), "ld d hh:mm:ss"), "Wednesday 6 00:00:00");
}

// A format read once writes every date as FormatDate writes it, and says which names it needs.
TEST(CommonFormatDate, AKeptFormatWritesWhatFormatDateWrites) {
    // The dates cover the edges: the fallback date of year 1000, the last second of 9999, a time
    // before the OLE zero day 1899-12-30, where the stored value is negative, and an hour 0 for
    // the 12-hour clock.
    const Date dates[] = {Date::FromParts(2024, 3, 5, 14, 7, 9), Date::FromParts(1000, 1, 1),
                          Date::FromParts(9999, 12, 31, 23, 59, 59), Date::FromParts(1899, 12, 29, 18),
                          Date::FromParts(2024, 12, 1, 0, 5)};
    struct Case {
        const char* format;
        bool months, days;
    };
    const Case cases[] = {{"d lm yyyy", true, false}, {"dd/MM/yy hh:mm:ss", false, false}, {"ld, sm d", true, true},
                          {"sd mh mer", false, true}, {"on d x lm;yyyy", true, false},     {"", false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        // The format is read once here and then used for all dates, so a state left over from one
        // date would show in the next.
        const DateFormat format(c.format);
        EXPECT_EQ(format.NamesMonths(), c.months);
        EXPECT_EQ(format.NamesDays(), c.days);
        for (const Date& date : dates) {
            // The leading "<" shows that Append adds to the text it is given and does not replace
            // it.
            std::string out = "<";
            format.Append(out, SecondParts(date), {}, {});
            EXPECT_EQ(out, "<" + FormatDate(date, c.format, {}, {}));
            // Append never clears its target, so the text of the first comparison has to go before
            // the second.
            out.clear();
            // These are the English names that FormatDate uses when no names are passed, so the
            // two results can be compared directly. They are static, and thus built only once for
            // all passes.
            static const MonthNames months = {
                {{"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"},
                 {"January", "February", "March", "April", "May", "June", "July", "August", "September", "October",
                  "November", "December"}}};
            static const DayNames days = {
                {{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"},
                 {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"}}};
            format.Append(out, SecondParts(date), months, days);
            EXPECT_EQ(out, FormatDate(date, c.format));
        }
    }
}

// The expected result is asked from CDate and not written down, so the test also holds for odd
// texts such as hour 24 or a leading space. Where both succeed, the stored numbers are compared,
// which is stricter than comparing formatted texts.
TEST(CommonDateOfText, ReadsAsCDateDoes) {
    // The system's own form and its near misses: each the same date as CDate gives, or the same error.
    for (const char* text : {"2024-03-05 14:07:09", "2024-02-29 23:59:59", "1000-01-01 00:00:00",
                             "9999-12-31 23:59:59", "1899-12-30 00:00:00", "1899-12-29 18:00:00",
                             "0100-01-01 00:00:00", "2023-02-29 00:00:00", "2024-13-01 00:00:00",
                             "2024-03-05 24:00:00", "2024-03-05 12:60:00", "2024-03-05 12:00:60",
                             "2024-00-05 12:00:00", "2024-03-00 12:00:00", " 2024-03-05 14:07:09",
                             "2024-03-05T14:07:09", "2024-03-05",          "3/5/2024 14:07",
                             "2024-3-5 14:07:09",   "20a4-03-05 14:07:09", "nonsense"}) {
        SCOPED_TRACE(text);
        const Variant value{std::string(text)};
        const long expected = test::ErrorNumberOf([&] { (void)platform::CDate(value); });
        EXPECT_EQ(test::ErrorNumberOf([&] { (void)DateOfText(text); }), expected);
        // DateOfText is called unguarded here, so this must run only for texts that raise nothing.
        if (expected == 0) {
            EXPECT_EQ(DateOfText(text).value, platform::CDate(value).value);
        }
    }
}

// A period is "years-months-days hours:minutes:seconds", and parts that are zero are left out.
// FormatPeriod keeps a negative part but gives it no plural, so -2 months reads "-2 month".
// GetPluralText differs: zero and negative counts give an empty text.
TEST(CommonPeriods, FormatAndPluralText) {
    EXPECT_EQ(FormatPeriod("0-1-0 2:0:0"), "1 month, 2 hours");
    EXPECT_EQ(FormatPeriod("1-0-3 0:1:45"), "1 year, 3 days, 1 minute, 45 seconds");
    EXPECT_EQ(FormatPeriod("0-0-0 0:0:0"), "");
    EXPECT_EQ(FormatPeriod("0--2-0 0:0:0"), "-2 month");
    EXPECT_THROW(FormatPeriod("1 day"), Error);

    EXPECT_EQ(GetPluralText(0, "day"), "");
    EXPECT_EQ(GetPluralText(-3, "day"), "");
    EXPECT_EQ(GetPluralText(1, "day"), "1 day");
    EXPECT_EQ(GetPluralText(3, "day"), "3 days");
}

// Parts are applied from years down to seconds, and a day past the end of a month falls back to
// its last day. "1-1-1 1:1:1" takes 2024-01-31 10:00 to 2025-01-31, 2025-02-28, 2025-03-01 and
// then 11:01:01. Order matters: with months first, 2023-01-31 plus "1-1-0" would end on
// 2024-02-28.
TEST(CommonPeriods, AddAndSubtractEveryPartInOrder) {
    const Date start = Date::FromParts(2024, 1, 31, 10, 0, 0);
    EXPECT_EQ(AddPeriod(start, "0-1-0 0:0:0", false), Date::FromParts(2024, 2, 29, 10, 0, 0));
    EXPECT_EQ(AddPeriod(start, "1-1-1 1:1:1", false), Date::FromParts(2025, 3, 1, 11, 1, 1));
    // Subtracting turns the sign of each part: one day back gives January 30, and minus two hours
    // taken away adds two, so 10:00 becomes 12:00.
    EXPECT_EQ(AddPeriod(start, "0-0-1 -2:0:0", true), Date::FromParts(2024, 1, 30, 12, 0, 0));
    EXPECT_EQ(AddPeriod(Date::FromParts(2024, 3, 31), "0-1-0 0:0:0", true), Date::FromParts(2024, 2, 29));
    // Years come before months: 2023-01-31 plus one year is 2024-01-31, plus a month 2024-02-29.
    EXPECT_EQ(AddPeriod(Date::FromParts(2023, 1, 31), "1-1-0 0:0:0", false), Date::FromParts(2024, 2, 29));

    // One expression serves several calls, so a loop over many periods need not build it each
    // time. Every part may carry its own minus sign, but all six must be there.
    auto regExp = NewPeriodRegExp();
    Date d = start;
    for (int i = 0; i < 3; ++i)
        d = AddPeriodWithRegExp(d, "0-0-0 0:30:0", false, *regExp);
    EXPECT_EQ(d, Date::FromParts(2024, 1, 31, 11, 30, 0));
    EXPECT_TRUE(regExp->Test("-1-2-3 4:5:-6"));
    EXPECT_FALSE(regExp->Test("1-2-3 4:5"));
    EXPECT_THROW(AddPeriodWithRegExp(start, "soon", false, *regExp), Error);
}

// A space becomes "+", so a plus sign in the text must become %2B or it would decode as a space.
// The table is checked in both directions.
TEST(CommonUrl, EncodesEveryUtf8ByteAndDecodesBack) {
    struct Case {
        std::string text, encoded;
    };
    const Case cases[] = {
        {"a b", "a+b"},
        {"Az09", "Az09"},
        {"a&b=c/d?e", "a%26b%3Dc%2Fd%3Fe"},
        {"^+%", "%5E%2B%25"},
        {"caf\xC3\xA9", "caf%C3%A9"},
        {"\xE2\x82\xAC 5", "%E2%82%AC+5"},
        {"\xF0\x9F\x98\x80", "%F0%9F%98%80"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UrlEncode(c.text), c.encoded) << c.text;
        EXPECT_EQ(UrlDecode(c.encoded), c.text) << c.encoded;
    }
    EXPECT_EQ(UrlDecode("caf%c3%a9+x"), "caf\xC3\xA9 x");
    // A percent sign without two hex digits behind it is no escape and is copied as it stands;
    // decoding does not raise.
    EXPECT_EQ(UrlDecode("100%"), "100%");
    EXPECT_EQ(UrlDecode("%zz%4"), "%zz%4");
    EXPECT_EQ(UrlDecode("%FFa"), "\xEF\xBF\xBD"
                                 "a"); // not UTF-8: the replacement character
}

// Only a text of exactly 13 characters, the length of a DES crypt hash, is changed. The digits 0
// and 1 and the letters l, I, o and O are replaced by other letters, and one more character is
// appended, so the result has 14. Texts of 12 or 14 characters keep even their "1".
TEST(CommonGetReadableHash, ReplacesLookAlikesOfThirteenCharacterHashes) {
    EXPECT_EQ(GetReadableHash("ab1lI0oOxyzQr"), "abAbCdEfxyzQrz");
    EXPECT_EQ(GetReadableHash("abcdefghij1kl"), "abcdefghijAkbA");
    EXPECT_EQ(GetReadableHash("abcdefghij1k"), "abcdefghij1k");
    EXPECT_EQ(GetReadableHash("abcdefghij1klm"), "abcdefghij1klm");
    EXPECT_EQ(GetReadableHash(""), "");
}

// RoundUp goes towards positive and RoundDown towards negative infinity, so -2.5 gives -2 and -3;
// the sign does not turn them around.
TEST(CommonNumbers, RoundingMinMaxAndInvariantText) {
    struct Case {
        double value, up, down;
    };
    const Case cases[] = {
        {2.0, 2.0, 2.0},    {2.1, 3.0, 2.0},    {2.5, 3.0, 2.0}, {2.9, 3.0, 2.0},
        {-2.1, -2.0, -3.0}, {-2.5, -2.0, -3.0}, {0.0, 0.0, 0.0}, {0.5, 1.0, 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RoundUp(c.value), c.up) << c.value;
        EXPECT_EQ(RoundDown(c.value), c.down) << c.value;
    }
    EXPECT_EQ(MaxDouble(1.5, -2.0), 1.5);
    EXPECT_EQ(MinDouble(1.5, -2.0), -2.0);

    // With style 1 the points are grouping and are dropped, and the comma becomes the decimal
    // point. Styles 0 and 3 return the text unchanged, grouping commas included.
    EXPECT_EQ(ToInvariantNumberStr("1.234.567,89", 1), "1234567.89");
    EXPECT_EQ(ToInvariantNumberStr("1,234.5", 0), "1,234.5");
    EXPECT_EQ(ToInvariantNumberStr("1,5", 3), "1,5");
}

TEST(CommonToVariantArray, CopiesAsLongs) {
    EXPECT_TRUE(ToVariantArray({}).empty());
    const auto array = ToVariantArray({1, -2, 2147483647});
    // An assertion and not an expectation: with a wrong size the indexes below would read past the
    // end.
    ASSERT_EQ(array.size(), 3u);
    EXPECT_EQ(array[0].Type(), platform::VarType::Long);
    EXPECT_EQ(array[1].AsLong(), -2);
    EXPECT_EQ(array[2].AsLong(), 2147483647);
}

TEST(CommonBase64, EncodesWithoutLineBreaksAndDecodesIgnoringWhitespace) {
    // 100 bytes give 136 characters, longer than the 64 or 76 at which Base64 encoders commonly
    // break lines.
    const platform::Bytes bytes(100, 0xAB);
    const std::string text = ToBase64(bytes);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(FromBase64(text), bytes);
    EXPECT_EQ(ToBase64({'h', 'i', '!'}), "aGkh");
    EXPECT_EQ(FromBase64("aG\r\nkh"), (platform::Bytes{'h', 'i', '!'}));
    EXPECT_EQ(ToBase64({}), "");
    EXPECT_THROW(FromBase64("a*b="), Error);
}

// Now under a fixed clock, read in UTC.
class CommonFixedNow : public ::testing::Test {
protected:
    void SetUp() override {
        // The C library reads TZ only when told to, so tzset follows each change of the variable.
        tz_.emplace("TZ", "UTC");
        tzset();
        // 2024-01-31 22:30:15 UTC
        platform::SetClock(
            platform::FixedClock(std::chrono::system_clock::time_point(std::chrono::seconds(1706740215))));
    }
    void TearDown() override {
        platform::SetClock({});
        // ScopedEnv has to end before tzset runs, or the C library would keep UTC for the tests
        // that follow.
        tz_.reset();
        tzset();
    }

private:
    // Optional, so that TearDown can end it early; a plain member would live until after TearDown
    // and its tzset.
    std::optional<test::ScopedEnv> tz_;
};

// The expression is "Now Plus" or "Now Minus", a count and a plural unit, in exactly this case;
// other texts count as now and raise nothing. The clock stands late on January 31 on purpose: two
// hours more cross into February, and a month more falls back to February 29.
TEST_F(CommonFixedNow, RelativeSqlDateMovesNow) {
    struct Case {
        std::string text;
        bool withTime;
        std::string expected;
    };
    const Case cases[] = {
        {"Now", true, "2024-01-31 22:30:15"},
        {"Now", false, "2024-01-31"},
        {"Now Plus 2 Hours", true, "2024-02-01 00:30:15"},
        {"Now Minus 31 Days", false, "2023-12-31"},
        {"Now Plus 1 Months", true, "2024-02-29 22:30:15"},
        {"Now Minus 1 Years", true, "2023-01-31 22:30:15"},
        {"Now Plus 0 Days", true, "2024-01-31 22:30:15"},
        {"later", true, "2024-01-31 22:30:15"}, // not an expression: now
        {"now plus 1 days", true, "2024-01-31 22:30:15"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GetRelativeSqlDate(c.text, c.withTime), c.expected) << c.text;
}

// crypt(3) of libxcrypt under the salt's first two characters.
std::string SystemCrypt(const std::string& text, std::string_view salt) {
    crypt_data data;
    // crypt_r expects its work area to be zeroed before the first use.
    std::memset(&data, 0, sizeof data);
    // A setting of two plain salt characters selects the traditional DES hash. The copy also
    // supplies the closing zero that a string_view does not promise.
    const std::string setting(salt.substr(0, 2));
    const char* hash = crypt_r(text.c_str(), setting.c_str(), &data);
    // The hash lies inside data, which ends with this function, so it is returned as a copy. A
    // failed call gives an empty text.
    return hash ? hash : "";
}

// A registry file of its own under $WQ_REGISTRY for each test.
class CommonCryptHash : public ::testing::Test {
protected:
    void WriteSalt(std::string_view salt) {
        folder_.Put("registry.conf", "[Software\\Kestrova\\wendquill]\n\"CRYPT_SALT\"=\"" + std::string(salt) + "\"\n");
    }

private:
    // Must stay above registry_, whose initializer asks this folder for its path: members are
    // built in the order of declaration.
    test::TempFolder folder_;
    // The variable points to a path where no file exists until WriteSalt is called.
    test::ScopedEnv registry_{"WQ_REGISTRY", folder_.At("registry.conf").c_str()};
};

// The hash is 13 characters: two of salt, then eleven of the hash proper. Only the first two of
// the 24 salt characters count. DES crypt reads no more than eight characters of the text, which
// the longer texts here exercise.
TEST_F(CommonCryptHash, GivesTheDesHashUnderTheInstallationSalt) {
    const std::string salt = "Xk4q9LmZ2pR7vT1wB8nC3dF6";
    WriteSalt(salt);
    for (const std::string text : {"secret", "", "p@ss w0rd", "longer than eight characters", "caf\xC3\xA9"}) {
        const std::string hash = CryptHash(text);
        EXPECT_EQ(hash.size(), 13u) << text;
        EXPECT_EQ(hash, SystemCrypt(text, salt)) << text;
    }
    EXPECT_EQ(CryptHash("secret").substr(0, 2), "Xk");
    EXPECT_NE(CryptHash("secret"), CryptHash("Secret"));
    EXPECT_EQ(GetReadableHash(CryptHash("secret")).size(), 14u);
}

// The registry is rewritten between two calls in one process, so a salt remembered from the first
// call would make the second hash fail.
TEST_F(CommonCryptHash, FollowsAChangedSalt) {
    WriteSalt("ab0000000000000000000000");
    const std::string first = CryptHash("secret");
    WriteSalt("cd0000000000000000000000");
    const std::string second = CryptHash("secret");
    EXPECT_EQ(first, SystemCrypt("secret", "ab"));
    EXPECT_EQ(second, SystemCrypt("secret", "cd"));
}

TEST_F(CommonCryptHash, RaisesWithoutAUsableSalt) {
    auto expectRaise = [](std::string_view needle) {
        const std::string description = test::ErrorDescriptionOf([] { CryptHash("secret"); });
        EXPECT_NE(description.find(needle), std::string::npos) << description;
    };
    // Has to come before the first WriteSalt, which creates the file.
    expectRaise("CRYPT_SALT"); // no registry file at all
    WriteSalt("");
    expectRaise("missing");
    WriteSalt("x");
    expectRaise("at least two characters");
}

TEST(CommonCryptRegistration, MakesTheComponentCreatableByProgId) {
    // The class must be registered before CreateObject can find it by name. The names below differ
    // in case and in the version suffix, and each must lead to the same class.
    crypt::RegisterClasses();
    for (const char* progId : {"wqCrypt.Crypt", "WqCrypt.Crypt", "WqCrypt.Crypt.1", "WQCRYPT.CRYPT"}) {
        const auto object = platform::CreateObject(progId);
        const auto crypt = std::dynamic_pointer_cast<crypt::Crypt>(object);
        ASSERT_NE(crypt, nullptr) << progId;
        // CryptText takes the salt first and the text second, the reverse of SystemCrypt.
        EXPECT_EQ(crypt->CryptText("ab", "secret"), SystemCrypt("secret", "ab"));
    }
}

} // namespace
} // namespace wq::Common
