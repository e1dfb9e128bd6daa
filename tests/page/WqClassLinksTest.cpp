// The page's link texts: the navigation route through a page's ancestors (hidden entries left out, dead links as
// plain names, direct addresses, the last entry's own text and target, addresses encoded), the request's
// parameters as a filtered query string (posted values first, query values in their place, names and values
// encoded), and the ranges posted by two date inputs (completed, swapped when the start is later, only for web
// pages).

#include "core/features/Feature.h"
#include "page/wqclass/WqClass.h"
#include "tests/page/PageDoubles.h"
#include "tests/support/FeatureTreeFixture.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using test::ConsumerDouble;

// Gives a test a page that has already been through Begin, over a consumer double whose request
// holds the given query and form. The consumer is declared before the page, so it is built first
// and destroyed last, and the page never outlives it.
struct Bound {
    std::shared_ptr<ConsumerDouble> consumer = std::make_shared<ConsumerDouble>();
    WqClass page;

    explicit Bound(const std::string& query, const std::string& form = {},
                   WqPageConsumerType type = WqPageConsumerWebPage, std::shared_ptr<wq::Visit> visit = nullptr) {
        // The request and the visit are filled in before Begin, so whatever Begin reads from the
        // consumer is already there. An empty form is not posted at all, which keeps a plain query
        // request apart from one with a form.
        consumer->context->Request().SetQueryString(query);
        if (!form.empty()) {
            consumer->context->Request().PostForm(form);
        }
        consumer->visit = std::move(visit);
        page.Begin(consumer, nullptr, type);
    }
};

platform::RegExp Pattern(const std::string& pattern) {
    platform::RegExp regExp;
    regExp.Pattern(pattern);
    return regExp;
}

TEST(WqClassLinksTest, TheFilteredQueryStringTakesPostedValuesFirstAndQueryValuesInTheirPlace) {
    struct Case {
        const char* what;
        std::string query, form, ignore;
        bool includeForm, formOk;
        std::string expected;
    };
    // In the first case the form gives a=1 and b=2, then the query's b=3 overwrites b where it
    // stands and c=4 is appended, hence a=1&b=3&c=4. The pattern ^$ matches only an empty name, so
    // it filters nothing here. Repeated names become one value joined by a comma, which is then
    // encoded: 1 and 2 give 1%2C2. A blank in a name comes out as a plus sign.
    const Case cases[] = {
        {"posted, then query; b keeps the form's place", "b=3&c=4", "a=1&b=2", "^$", true, true, "a=1&b=3&c=4"},
        {"ignored names", "b=3&c=4&NoScript=1", "a=1&b=2", "^(b|NoScript)$", true, true, "a=1&c=4"},
        {"without the form", "b=3&c=4", "a=1&b=2", "^$", false, true, "b=3&c=4"},
        {"a consumer that allows no form", "b=3", "a=1", "^$", true, false, "b=3"},
        {"repeated names joined, empty values left out", "x=1&x=2&e=", "", "^$", false, true, "x=1%2C2"},
        {"names and values encoded", "a%22b=%3C%2Fscript%3E%27", "n%20%3C=x%0D%0Ay", "^$", true, true,
         "n+%3C=x%0D%0Ay&a%22b=%3C%2Fscript%3E%27"},
        {"nothing left", "a=1", "", "^a$", true, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bound bound(c.query, c.form);
        // This is set after Begin has run in the constructor, so the page has to ask the consumer
        // at the time of the call. When the consumer refuses forms, includeForm = true does not
        // bring the posted values back.
        bound.consumer->requestFormOk = c.formOk;
        EXPECT_EQ(bound.page.GetFilteredQueryString(Pattern(c.ignore), c.includeForm), c.expected);
        EXPECT_EQ(bound.page.GetLinkQueryString2(Pattern(c.ignore), c.includeForm), c.expected);
    }
}

TEST(WqClassLinksTest, TwoDateInputsGiveACompletedRangeSwappedWhenTheStartIsLater) {
    // A missing or unreadable year is taken from the clock, so the time stays frozen for the whole
    // test. With 2024 the month February alone ends on the 29th.
    const wq::test::FrozenClock clock(2024, 6, 15, 10, 0, 0); // a leap year
    struct Case {
        const char* what;
        std::string query;
        std::string start, end;
    };
    // A side with no posted part stays empty, even when the other is filled. A start is completed
    // downwards (first month, first day, 00:00:00) and an end upwards (last month, last day of the
    // month, 23:59:59). The swap exchanges the posted parts, not the finished texts: start 2025
    // and end July 2020 give 2020-07-01 00:00:00 to 2025-12-31 23:59:59, where swapping finished
    // values would have given 2020-07-31 23:59:59 as the start.
    const Case cases[] = {
        {"nothing posted", "", "", ""},
        {"only February, both", "s_Month_ID=2&e_Month_ID=2", "2024-02-01 00:00:00", "2024-02-29 23:59:59"},
        {"a full start, an end year", "s_Year_ID=2023&s_Month_ID=3&s_Day_ID=4&s_Hour_ID=5&s_Minute_ID=6&e_Year_ID=2023",
         "2023-03-04 05:06:00", "2023-12-31 23:59:59"},
        {"start later than the end: swapped", "s_Year_ID=2025&e_Year_ID=2020&e_Month_ID=7", "2020-07-01 00:00:00",
         "2025-12-31 23:59:59"},
        {"a day past the month's end is its last day", "s_Year_ID=2023&s_Month_ID=2&s_Day_ID=30", "2023-02-28 00:00:00",
         ""},
        {"hours and minutes held to their ranges", "s_Year_ID=2023&s_Hour_ID=30&s_Minute_ID=-7", "2023-01-01 23:00:00",
         ""},
        {"not numbers take the defaults", "e_Year_ID=x&e_Month_ID=4&e_Hour_ID=zz", "", "2024-04-30 23:59:59"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Bound bound(c.query);
        // The two arguments are name prefixes: "s" reads s_Year_ID, s_Month_ID and so on, "e" the
        // same names for the end.
        const auto range = bound.page.GetRequestDateTime("s", "e");
        EXPECT_EQ(range[0], c.start);
        EXPECT_EQ(range[1], c.end);
    }
    // The same query gives a February range on a web page, so the empty pair here comes from the
    // page type alone.
    for (const auto type : {WqPageConsumerAjaxPage, WqPageConsumerEmailPage}) {
        Bound bound("s_Month_ID=2&e_Month_ID=2", "", type);
        EXPECT_THAT(bound.page.GetRequestDateTime("s", "e"), ::testing::ElementsAre("", ""));
    }
}

class WqClassNavRouteTest : public wq::test::FeatureTreeTest {};

TEST_F(WqClassNavRouteTest, TheRouteLeavesHiddenEntriesOutAndLinksTheOthers) {
    const std::string s = std::to_string(section), a = std::to_string(pageA);
    struct Case {
        const char* what;
        std::string sectionColumns, pageColumns, lastText, lastTarget;
        std::string expected;
        // It stands last and has a default, so that the cases without a direct address can leave
        // it out.
        std::string pageDirectUrl = {};
    };
    // The divider goes only between entries that are shown, so a hidden first entry leaves none in
    // front. The replacement text belongs to the last ancestor itself: when that entry is hidden,
    // "Now" disappears with it and is not moved to the section. A replacement target counts only
    // together with a text.
    const Case cases[] = {
        {"both linked", "", "", "", "", "<a href=\"../" + s + "/\">Section</a> > <a href=\"../" + a + "/\">Page A</a>"},
        {"a hidden first entry puts no divider", "hidden = -1", "", "", "", "<a href=\"../" + a + "/\">Page A</a>"},
        {"a dead link is its name", "deadlink = -1", "", "", "", "Section > <a href=\"../" + a + "/\">Page A</a>"},
        {"a direct address, encoded", "", "", "", "",
         "<a href=\"../" + s + "/\">Section</a> > <a href=\"../a&quot;b&lt;c&amp;d\">Page A</a>", "a\"b<c&d"},
        {"the last entry's text and target", "", "", "Now", "x.wq?1=2",
         "<a href=\"../" + s + "/\">Section</a> > <a href=\"x.wq?1=2\">Now</a>"},
        {"a target without a text changes nothing", "", "", "", "x.wq",
         "<a href=\"../" + s + "/\">Section</a> > <a href=\"../" + a + "/\">Page A</a>"},
        {"a hidden last entry keeps the route", "", "hidden = -1", "Now", "", "<a href=\"../" + s + "/\">Section</a>"},
        {"all hidden", "hidden = -1", "hidden = -1", "Now", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The rows outlive a case, so each one starts by resetting both flags and the direct
        // address. Without this the section hidden in the second case would still be missing in
        // the third.
        Admin().Exec("UPDATE " + Db() + ".feature SET hidden = 0, deadlink = 0");
        Admin().Exec("UPDATE " + Db() + ".navigation SET directurl = " +
                     (c.pageDirectUrl.empty() ? std::string("NULL") : "'" + c.pageDirectUrl + "'") +
                     " WHERE featureid = " + a);
        if (!c.sectionColumns.empty()) {
            Admin().Exec("UPDATE " + Db() + ".feature SET " + c.sectionColumns + " WHERE featureid = " + s);
        }
        if (!c.pageColumns.empty()) {
            Admin().Exec("UPDATE " + Db() + ".feature SET " + c.pageColumns + " WHERE featureid = " + a);
        }
        // A new visit is made after the updates, so no case can see feature data loaded for the
        // one before it.
        auto visit = Visit();
        Bound bound("", "", WqPageConsumerWebPage, page::test::Borrowed(visit.get()));
        // The ancestor list holds navigation ids between commas, with a comma at both ends and 0
        // for the top, while the links that come out carry feature ids.
        const std::string ancestors = ",0," + std::to_string(sectionNav) + "," + std::to_string(pageANav) + ",";
        EXPECT_EQ(bound.page.GetNavRoute2(ancestors, " > ", c.lastText, c.lastTarget), c.expected);
        // GetNavRoute takes no text or target for the last entry, so it can be compared only in
        // the cases that leave both empty.
        if (c.lastText.empty() && c.lastTarget.empty()) {
            EXPECT_EQ(bound.page.GetNavRoute(ancestors, " > "), c.expected);
        }
        // The page lets go of its request objects while the visit it was lent is still alive.
        bound.page.ShutDown();
    }
}

} // namespace
} // namespace wq::page
