// Request values at the ends of their ranges never reach a server error, tried through the host on the set-up's
// root site: the list page (25 records, 20 a page) given start points from the top and the bottom of the 32-bit
// range, and past its records, shows its last page with figures that match it; the pages placing an RSS and a vCard
// view, and the list page, asked for with addresses far longer than the query-file lookup keeps, answer 200 with
// their records, write no error report, and link only feeds that answer; the public page's feed is kept in the web
// folder.

#include "tests/page/FeedPagesFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;

class ClampedRequestValuesTest : public FeedPagesTest {
protected:
    // "Item NN" of each record the list shows, in order.
    static std::vector<std::string> Shown(const std::string& html) {
        platform::RegExp re;
        re.Pattern(">(Item \\d\\d)");
        re.Global(true);
        std::vector<std::string> items;
        for (const auto& match : re.Execute(html)) {
            items.push_back(match.SubMatchText(0));
        }
        return items;
    }
};

TEST_F(ClampedRequestValuesTest, StartPointsPastTheRecordsShowTheLastPage) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    test::view::ViewPages pages;
    std::string listPath;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(25));
        listPath = test::view::PagePath(*visit, pages.listPage);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string key = "startpointt" + std::to_string(pages.query) + "i" + std::to_string(pages.listInstance);
    const std::vector<std::string> lastPage = {"Item 21", "Item 22", "Item 23", "Item 24", "Item 25"};
    std::vector<std::string> firstPage;
    for (int n = 1; n <= 20; ++n) {
        firstPage.push_back((n < 10 ? "Item 0" : "Item ") + std::to_string(n));
    }
    struct Case {
        const char* start;
        const std::vector<std::string>& shown;
        const char* header;
    };
    const Case cases[] = {
        // past the records, at the top of the range or its bottom (the start point's size counts): the last page
        {"2147483647", lastPage, " 21 - 25 "},
        {"2147483628", lastPage, " 21 - 25 "},
        {"2147483640", lastPage, " 21 - 25 "},
        {"-2147483648", lastPage, " 21 - 25 "},
        {"-2147483647", lastPage, " 21 - 25 "},
        {"25", lastPage, " 21 - 25 "},
        {"1000", lastPage, " 21 - 25 "},
        {"20", lastPage, " 21 - 25 "},
        // a text that is no 32-bit whole number is no start point
        {"2147483648", firstPage, " 1 - 20 "},
        {"99999999999", firstPage, " 1 - 20 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const HttpResult answer = Get(listPath + "?" + key + "=" + c.start, RootHost());
        ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 500);
        EXPECT_EQ(Shown(answer.body), c.shown);
        EXPECT_THAT(Find(answer.body, "<p class=\"RecordsHeader\\d+\">([^<]*)</p>"), HasSubstr(c.header));
    }
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

TEST_F(ClampedRequestValuesTest, AddressesLongerThanTheLookupKeepsAnswerThePage) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    constexpr int kRecords = 12;
    std::string feedPath, cardPath, listPath;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        sitePath = visit->SitePath();
        const test::view::ViewPages pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(kRecords));
        ASSERT_NO_FATAL_FAILURE(MakeFeedPages(*visit, pages));
        feedPath = test::view::PagePath(*visit, feedPage);
        cardPath = test::view::PagePath(*visit, cardPage);
        listPath = test::view::PagePath(*visit, pages.listPage);
    }
    const std::string words(1100, 'w');
    const std::string wide(700, 'x');
    struct Case {
        const char* what;
        std::string query;
    };
    const std::vector<Case> cases = {
        {"search words past the lookup", "searchstring=" + words},
        {"search words that fill it only with the address", "searchstring=" + std::string(1000, 's')},
        {"advanced words", "advanced=1&allwords=" + wide + "&anywords=" + wide},
        {"a value the instance does not read", "other=" + std::string(3000, 'o')},
        {"a start point of many digits", "startpoint=" + std::string(1200, '9')},
    };
    for (const Case& c : cases) {
        for (const std::string& path : {feedPath, cardPath, listPath}) {
            SCOPED_TRACE(std::string(c.what) + " on " + path);
            const HttpResult answer = Get(path + "?" + c.query, RootHost());
            ASSERT_EQ(answer.status, 200) << answer.body.substr(0, 500);
            // a feed the page links answers
            const std::string feed = Find(answer.body, "<a class=\"feed\" href=\"\\.\\.(/(?:rss|qf)/[^\"]+)\"");
            if (!feed.empty()) {
                EXPECT_EQ(Get(feed, RootHost()).status, 200) << feed;
            }
        }
    }
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
    // the page's own feed still answers with every record
    const std::string feed = Find(Get(feedPath, RootHost()).body, "<a class=\"feed\" href=\"\\.\\.(/rss/[^\"]+)\"");
    ASSERT_FALSE(feed.empty());
    EXPECT_EQ(Titles(Get(feed, RootHost())).size(), static_cast<std::size_t>(kRecords));
    // every visitor may see the page and its records are everyone's: the feed is kept where the host serves it
    EXPECT_TRUE(std::filesystem::exists(sitePath + feed)) << sitePath + feed;
}

} // namespace
} // namespace wq::host::testing
