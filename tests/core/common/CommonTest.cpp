#include "core/common/Common.h"

#include "platform/automation/Conversions.h"

#include <gtest/gtest.h>

#include <string>

namespace wq::Common {
namespace {

using platform::Date;
using platform::Variant;

TEST(SqlEscape, DoublesQuotesAndBackslashesAndEscapesCrLf) {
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

TEST(SqlDateTime, WritesDatesAndFallsBackForNonDates) {
    EXPECT_EQ(SqlDateTime(Date::FromParts(2024, 3, 5, 14, 7, 9)), "2024-03-05 14:07:09");
    EXPECT_EQ(SqlDateTime(Date::FromParts(999, 1, 2)), "999-01-02 00:00:00");
    EXPECT_EQ(SqlDateTime(Date::FromParts(1000, 1, 1, 6)), "1000-01-01 06:00:00");
    EXPECT_EQ(SqlDateTime(Date::FromParts(2024, 12, 31, 23, 59, 59, 600)), "2025-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime("2024-03-05 14:30"), "2024-03-05 14:30:00");
    EXPECT_EQ(SqlDateTime("no date"), "1000-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime(42), "1000-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime(Variant::Null()), "1000-01-01 00:00:00");
    EXPECT_EQ(SqlDateTime(Variant()), "1000-01-01 00:00:00");
}

TEST(SqlDate, WritesTheDayOnly) {
    EXPECT_EQ(SqlDate(Date::FromParts(2024, 3, 5, 14, 7, 9)), "2024-03-05");
    EXPECT_EQ(SqlDate(Date::FromParts(1000, 1, 1, 6)), "1000-01-01");
}

TEST(ToLong, ConvertsNumbersAndNumericTextElseDefault) {
    struct Case {
        Variant value;
        long expected;
    };
    const Case cases[] = {
        {"  ", 7},  {"", 7},  {Variant(), 7}, {Variant::Null(), 7}, {"abc", 7},      {"12", 12}, {" 12 ", 12},
        {"-3", -3}, {2.5, 2}, {3.5, 4},       {-2.5, -2},           {"1,000", 1000}, {true, -1}, {12L, 12},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToLong(c.value, 7), c.expected) << c.value.TypeName();
}

} // namespace
} // namespace wq::Common
