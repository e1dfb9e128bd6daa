// The page library's helpers: ToLong never fails on a number out of range, script strings cannot be closed or
// broken by what they hold, keys go into patterns literally, and no embed tag comes of a request's address or text.

#include "page/PageCommon.h"
#include "platform/automation/Conversions.h"

#include "page/wqclass/WqClass.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

// The default 9 is the right conversion of no row, so a 9 can only come from the fallback. A
// `long` may hold 64 bits on the platform, yet the accepted range is that of 32 bits: 2147483647
// converts and 2147483648 gives the default.
TEST(PageCommonTest, ToLongGivesTheDefaultForAnythingThatIsNoLong) {
    struct Case {
        platform::Variant value;
        long expected;
    };
    // Halves go to the even neighbour: 2.5 becomes 2, but 3.5 becomes 4. Blanks around a number
    // are allowed, while empty text and an empty variant both count as no number.
    const Case cases[] = {
        {platform::Variant("12"), 12},
        {platform::Variant(" -17 "), -17},
        {platform::Variant("2.5"), 2},
        {platform::Variant("3.5"), 4},
        {platform::Variant("2147483647"), 2147483647},
        {platform::Variant("2147483648"), 9},
        {platform::Variant("-2147483649"), 9},
        {platform::Variant("123456789012345678901234567890"), 9},
        {platform::Variant("abc"), 9},
        {platform::Variant(""), 9},
        {platform::Variant(), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(platform::CStr(c.value));
        EXPECT_EQ(Common::ToLong(c.value, 9), c.expected);
    }
}

TEST(PageCommonTest, ScriptStringsKeepWhatTheyHold) {
    struct Case {
        std::string text, expected;
    };
    // A CR LF pair becomes one \n, whereas a lone CR stays \r. The "</" is cut into two joined
    // literals, since an HTML parser ends a script block at "</script" even inside a string. The
    // escaped text is therefore only valid between double quotes.
    const Case cases[] = {
        {"a\\b", "a\\\\b"},  {"say \"hi\"", "say \\\"hi\\\""},
        {"a\r\nb", "a\\nb"}, {"a\rb", "a\\rb"},
        {"a\nb", "a\\nb"},   {"</script><script>alert(1)</script>", "<\"+\"/script><script>alert(1)<\"+\"/script>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Common::JsEscape(c.text), c.expected);
    }
    // The value is a quote followed by "</". Its quote must be escaped before "</" is split: in
    // the reverse order the quotes of the inserted "+" would be escaped too and the string would
    // no longer be cut there.
    EXPECT_EQ(Common::JsVar("x", "\"</"), "var x = \"\\\"<\"+\"/\";");
}

TEST(PageCommonTest, QueryParametersAreRemovedByTheirLiteralName) {
    struct Case {
        std::string query, name, expected;
    };
    // Every occurrence of the name goes, together with one separator, and case matters: removing
    // "b" leaves "B=1". A leading "?" stays only while a parameter follows it. As a raw pattern
    // "a(b" would be malformed and "a.b" would also match "axb".
    const Case cases[] = {
        {"a=1&b=2&c=3", "b", "a=1&c=3"}, {"?b=2&c=3", "b", "?c=3"}, {"?b=2", "b", ""},
        {"b=1&b=2&c=3", "b", "c=3"},     {"a=1&b=2", "b", "a=1"},   {"a(b=1&ab=2", "a(b", "ab=2"},
        {"a.b=1&axb=2", "a.b", "axb=2"}, {"B=1&b=2", "b", "B=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query + " without " + c.name);
        EXPECT_EQ(Common::RemoveQueryParam(c.query, c.name), c.expected);
    }
}

TEST(PageCommonTest, RequestAddressesAndHtmlOfRequestTextHoldNoEmbedTag) {
    struct Case {
        std::string text, address, html;
    };
    // An address gets percent codes for angle brackets, "#", blanks, double quotes and control
    // characters, but "%" stays, so %3C is not encoded twice. The HTML form changes only "#",
    // which is enough to break the "<#" and "#>" marks; brackets and quotes remain as they were.
    const Case cases[] = {
        {"a=1&b=%3C%23x", "a=1&b=%3C%23x", "a=1&b=%3C%23x"},
        {"x=<#Embed.19.2#>", "x=%3C%23Embed.19.2%23%3E", "x=<&#35;Embed.19.2&#35;>"},
        {"x=&lt;#Embed.19.2#&gt;", "x=&lt;%23Embed.19.2%23&gt;", "x=&lt;&#35;Embed.19.2&#35;&gt;"},
        {"a b\"c\x01\x7f", "a%20b%22c%01%7F", "a b\"c\x01\x7f"},
        {"wébmaster/ü?q='1'", "wébmaster/ü?q='1'", "wébmaster/ü?q='1'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Common::EncodeAddressText(c.text), c.address);
        EXPECT_EQ(Common::EscapeTagMarks(c.text), c.html);
    }
}

TEST(PageCommonTest, IdListsAndReplyIds) {
    EXPECT_EQ(Common::ValidIdList("1,22,333"), "1,22,333");
    // One bad item rejects the whole list; the valid items are not salvaged.
    for (const char* bad : {"", "1,", ",1", "1, 2", "-1", "1,,2", "x"}) {
        EXPECT_EQ(Common::ValidIdList(bad), "") << bad;
    }
    EXPECT_EQ(Common::GetReplyId("7", "a=1&form_7.replyids=42"), 42);
    // A name given twice yields 0, neither the first value nor the last.
    EXPECT_EQ(Common::GetReplyId("7", "form_7.replyids=1&x=0&form_7.replyids=2"), 0);
    EXPECT_EQ(Common::GetReplyId("7(", "form_7(.replyids=3"), 3);
    // The id has to match up to the dot, so form 7 does not pick up the field of form 77.
    EXPECT_EQ(Common::GetReplyId("7", "form_77.replyids=3"), 0);
}

} // namespace
} // namespace wq::page

namespace wq::page {
namespace {

TEST(PageCommonTest, DatesInFormatsOfPlainTokens) {
    const platform::Date date = platform::Date::FromParts(2011, 12, 5, 14, 7, 9);
    struct Case {
        platform::Date date;
        std::string format, expected;
    };
    // An empty format means "d lm yyyy". Tokens are replaced inside words as well, hence "Fri5ay"
    // for day 5. With "mh" both 12:30 and 0:30 show hour 12, told apart by "mer". The year 1000
    // date stands for "not set" and gives no text.
    const Case cases[] = {
        {date, "d lm yyyy", "5 December 2011"},
        {date, "", "5 December 2011"},
        {date, "hh:mm mer", "14:07 PM"},
        {date, "d/M/yy sm ss", "5/12/11 Dec 09"},
        {platform::Date::FromParts(2011, 12, 5, 12, 30), "mh:mm mer", "12:30 PM"},
        {platform::Date::FromParts(2011, 12, 5, 0, 30), "mh:mm mer", "12:30 AM"},
        {date, "Friday", "Fri5ay"},
        {platform::Date::FromParts(1000, 1, 1), "d lm yyyy", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(Common::FormatDate(c.date, c.format), c.expected);
    }
    // The offset in hours is both added to the clock and printed: 14:07:09 with -5 gives 09:07:09
    // -0500. The date passed in is thus taken as UTC.
    EXPECT_EQ(Common::FormatRfc822Date(date, -5), "Mon, 5 Dec 2011 09:07:09 -0500");
    EXPECT_EQ(Common::FormatRfc822Date(date, 2), "Mon, 5 Dec 2011 16:07:09 +0200");
}

TEST(PageCommonTest, RelativeDates) {
    const platform::Date given = platform::Date::FromParts(2020, 2, 29);
    EXPECT_EQ(Common::RelativeDate(platform::Variant(given)), given);
    // A phrase with a count is reckoned from today's date without a time of day, unlike plain
    // "Now", which keeps the time.
    EXPECT_EQ(Common::RelativeDate(platform::Variant("Now Minus 1 Months")),
              platform::DateAdd("m", -1, platform::Today()));
    EXPECT_EQ(Common::RelativeDate(platform::Variant("Now Plus 3 Days")), platform::DateAdd("d", 3, platform::Today()));
    for (const char* now : {"Now", "now", "Now Plus x Days", "tomorrow"}) {
        SCOPED_TRACE(now);
        // Date values count days, so the factor 86400 turns the difference into seconds. The clock
        // is read twice, which is why a small gap is tolerated. Phrases that cannot be read also
        // end up at the current moment.
        const double seconds = (Common::RelativeDate(platform::Variant(now)).value - platform::Now().value) * 86400;
        EXPECT_LT(seconds < 0 ? -seconds : seconds, 5);
    }
    EXPECT_EQ(Common::DoubleOrZero(platform::Variant(2.5)), 2.5);
    // Text is not parsed here, even when it spells a number.
    EXPECT_EQ(Common::DoubleOrZero(platform::Variant("2.5")), 0);
}

TEST(PageCommonTest, ADateInputShowsItsValueOrTheRequiredDefaultAndLinksTheCalendar) {
    const platform::Variant value(platform::Date::FromParts(2011, 12, 5, 14, 7, 0));
    const platform::Variant fallback(platform::Date::FromParts(2020, 2, 29));
    const platform::Variant notSet(platform::Date::FromParts(1000, 1, 1));
    WqClass page;
    const std::string shown = Common::GetDateTimeInputHtml(page, "d", false, value, fallback, "c", true);
    EXPECT_EQ(
        shown.substr(0, shown.find("<option value=\"2\">")),
        "<input type=\"hidden\" name=\"d_Present\" value=\"1\" />"
        "<select name=\"d_Day_ID\" id=\"d_Day_ID\" class=\"c\"><option value=\"-1\"><option value=\"1\">1</option>");
    // The day is unpadded but the minute is "07". The calendar script receives the default date,
    // 29 Feb 2020, although the fields show the value from 2011.
    for (const char* part :
         {"<option value=\"5\" selected=\"selected\">5</option>",
          "<option value=\"12\" selected=\"selected\">Dec</option>",
          "<input class=\"c\" type=\"text\" name=\"d_Year_ID\" id=\"d_Year_ID\" size=\"4\" maxlength=\"4\" "
          "value=\"2011\" />",
          "name=\"d_Hour_ID\" id=\"d_Hour_ID\" size=\"2\" maxlength=\"2\" value=\"14\" />:",
          "name=\"d_Minute_ID\" id=\"d_Minute_ID\" size=\"2\" maxlength=\"2\" value=\"07\" />",
          "<script type=\"text/javascript\">wqDateInput('d', '29 Feb 2020', '../v/images/');</script>"}) {
        EXPECT_THAT(shown, ::testing::HasSubstr(part));
    }
    // the not-set date: a required input shows the default, an optional one nothing
    const std::string required = Common::GetDateTimeInputHtml(page, "r", true, notSet, fallback, "c", false);
    EXPECT_THAT(required, ::testing::HasSubstr("<option value=\"29\" selected=\"selected\">29</option>"));
    // The blank choice with value -1 belongs to optional inputs only.
    EXPECT_THAT(required, ::testing::Not(::testing::HasSubstr("value=\"-1\"")));
    EXPECT_THAT(required, ::testing::Not(::testing::HasSubstr("_Hour_ID")));
    const std::string empty = Common::GetDateTimeInputHtml(page, "o", false, notSet, fallback, "c", false);
    EXPECT_THAT(empty, ::testing::Not(::testing::HasSubstr("selected")));
    EXPECT_THAT(empty, ::testing::HasSubstr("value=\"\" />"));
    std::vector<std::string> links;
    for (const FileLink& link : page.BottomCacheBlock().FileLinks()) {
        links.push_back(link.Url());
    }
    // Three inputs were rendered on the same page, yet each file is linked once, in this order.
    EXPECT_THAT(links, ::testing::ElementsAre("../v/js/wqCalendar.js", "../v/js/Validation.js", "../v/css/wqEdit.css"));
}

TEST(PageCommonTest, ToStringArrayGivesEveryElementAsText) {
    const platform::Variant array(platform::VariantArray{platform::Variant(1L), platform::Variant("a"),
                                                         platform::Variant(true), platform::Variant()});
    EXPECT_THAT(Common::ToStringArray(array), ::testing::ElementsAre("1", "a", "True", ""));
    // A value that is no array gives an empty list, not a list of one.
    EXPECT_TRUE(Common::ToStringArray(platform::Variant("a")).empty());
}

} // namespace
} // namespace wq::page
