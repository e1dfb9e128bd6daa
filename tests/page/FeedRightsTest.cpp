// The feeds and exports of placed views under the rights of the page that places them, tried through the host as a
// hostile visitor would on the set-up's root site: on pages only the group "Insiders" may see, the RSS feed and the
// vCard export answer an anonymous visitor and a user outside the group exactly as the page does (to the log-on
// page), and a member with every record the member's page shows; no feed of such a page is left in the web folder.
// On a page every visitor may see, a feed restricted to the current user's records is built for each request: two
// users, in either order, each get only their own records, and nothing of it lies in the web folder.

#include "tests/page/FeedPagesFixture.h"

#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "tests/support/SiteLogOn.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr int kRecords = 12;

class FeedRightsTest : public FeedPagesTest {
protected:
    long MakeUser(Visit& visit, const std::string& name) {
        const auto user = visit.Users()->CreateUser(std::stol(site), name, kPassword, true);
        EXPECT_TRUE(user) << SiteDatabaseFixture::ErrorReports();
        return user ? user->UserId() : 0;
    }
    // The cookies of a log-on through the site's log-on page, as a browser sends them back.
    std::string LogIn(const std::string& name) {
        HttpClient client;
        std::vector<std::string> headers = RootHost();
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        const HttpResult result = client.Fetch(
            HttpRequest(Url("/" + logon + "/logon.wq"), "POST", headers,
                        "action=login&rfid=0&securitysetting=2&rqs=&username=" + platform::asp::URLEncode(name) +
                            "&password=" + kPassword));
        EXPECT_EQ(result.status, 302) << name << ": " << result.body;
        return test::CookieHeader(result.Headers("set-cookie"));
    }
    HttpResult As(const std::string& cookies, const std::string& path) {
        std::vector<std::string> headers = RootHost();
        if (!cookies.empty()) {
            headers.push_back(cookies);
        }
        return Get(path, headers);
    }
    // Where a Location header leads from the request path: the path and query on this server, dot segments resolved.
    static std::string Resolved(const std::string& location, const std::string& from) {
        std::string target = location;
        if (const auto scheme = target.find("://"); scheme != std::string::npos) {
            target = target.substr(std::min(target.find('/', scheme + 3), target.size()));
        } else if (!target.starts_with('/')) {
            target = from.substr(0, from.rfind('/') + 1) + target;
        }
        const std::string query = target.substr(std::min(target.find('?'), target.size()));
        std::vector<std::string> steps;
        std::string path = target.substr(0, target.size() - query.size());
        std::size_t at = 1;
        while (at <= path.size()) {
            const std::size_t end = std::min(path.find('/', at), path.size());
            const std::string step = path.substr(at, end - at);
            if (step == "..") {
                if (!steps.empty()) {
                    steps.pop_back();
                }
            } else if (step != "." && !(step.empty() && end < path.size())) {
                steps.push_back(step);
            }
            at = end + 1;
        }
        std::string resolved;
        for (const std::string& step : steps) {
            resolved += "/" + step;
        }
        return (resolved.empty() ? "/" : resolved) + query;
    }
    // Every file below the site's query-file folders of its web folder.
    std::vector<std::string> FeedFilesInWebFolder() const {
        std::vector<std::string> files;
        for (const char* kind : {"rss", "qf"}) {
            const std::filesystem::path folder = sitePath + "/" + kind;
            if (!std::filesystem::exists(folder)) {
                continue;
            }
            for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
                if (entry.is_regular_file()) {
                    files.push_back(entry.path().string());
                }
            }
        }
        return files;
    }

    static constexpr const char* kPassword = "Feed-Pass-12";
};

TEST_F(FeedRightsTest, TheFeedAndTheExportOfAGroupsPagesAnswerAsTheirPagesDo) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        sitePath = visit->SitePath();
        const test::view::ViewPages pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(kRecords));
        ASSERT_NO_FATAL_FAILURE(MakeFeedPages(*visit, pages));
        const long insiders = visit->UserGroups()->CreateUserGroup("Insiders");
        ASSERT_GT(insiders, 0) << SiteDatabaseFixture::ErrorReports();
        const long member = MakeUser(*visit, "insider");
        MakeUser(*visit, "outsider");
        visit->UserGroups()->AddUserToGroup(std::stol(site), insiders, member);
        const std::string visitorGroup = SiteDatabaseFixture::Admin().Scalar(
            "SELECT groupid FROM wq_" + site + ".group_table WHERE groupname = 'visitor'");
        const auto webmaster =
            visit->Users()->GetUser(std::stol(site), visit->Users()->GetUserIdByName(std::stol(site), "webmaster"));
        for (const long page : {feedPage, cardPage}) {
            visit->Permissions()->UpdatePermissionsByXmlString(
                page, SecurePageComponent, std::stol(visitorGroup),
                "<permissions><permission name=\"View Page\" deny=\"true\"/></permissions>", webmaster.get());
            visit->Permissions()->UpdatePermissionsByXmlString(
                page, SecurePageComponent, insiders,
                "<permissions><permission name=\"View Page\" deny=\"false\"/></permissions>", webmaster.get());
        }
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string feedPath = test::view::PagePath(*SiteDatabaseFixture::SiteVisit(std::stol(site)), feedPage);
    const std::string cardPath = test::view::PagePath(*SiteDatabaseFixture::SiteVisit(std::stol(site)), cardPage);

    // the member sees both pages and their addresses
    const std::string insider = LogIn("insider");
    const HttpResult memberFeedPage = As(insider, feedPath);
    ASSERT_EQ(memberFeedPage.status, 200) << SiteDatabaseFixture::ErrorReports();
    const std::string feed = Find(memberFeedPage.body, "<a class=\"feed\" href=\"\\.\\.(/rss/[^\"]+)\"");
    ASSERT_FALSE(feed.empty()) << memberFeedPage.body;
    const HttpResult memberCardPage = As(insider, cardPath);
    ASSERT_EQ(memberCardPage.status, 200);
    const std::string vcards = Find(memberCardPage.body, "<a class=\"feed\" href=\"\\.\\.(/qf/[^\"]+\\.vcf)\"");
    ASSERT_FALSE(vcards.empty()) << memberCardPage.body;

    // an anonymous visitor and a user outside the group: the feed and the export answer as the pages do
    const std::string outsider = LogIn("outsider");
    for (const auto& [who, cookies] : {std::pair{"anonymous", std::string()}, std::pair{"outsider", outsider}}) {
        for (const auto& [page, file] : {std::pair{feedPath, feed}, std::pair{cardPath, vcards}}) {
            SCOPED_TRACE(std::string(who) + " " + file);
            const HttpResult refused = As(cookies, page);
            ASSERT_THAT(refused.status, ::testing::AnyOf(302, 403));
            const HttpResult answer = As(cookies, file);
            EXPECT_EQ(answer.status, refused.status) << answer.body;
            EXPECT_EQ(Resolved(answer.Header("location"), file), Resolved(refused.Header("location"), page));
            EXPECT_THAT(answer.body, Not(HasSubstr("Item 01")));
            EXPECT_THAT(answer.body, Not(HasSubstr("BEGIN:VCARD")));
        }
    }

    // the member gets every record of the page, twice (the second from nothing kept for the first)
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const HttpResult items = As(insider, feed);
        EXPECT_EQ(items.status, 200);
        EXPECT_THAT(items.Header("content-type"), HasSubstr("application/xml"));
        EXPECT_EQ(Titles(items).size(), static_cast<std::size_t>(kRecords));
        const HttpResult cards = As(insider, vcards);
        EXPECT_EQ(cards.status, 200);
        EXPECT_EQ(Cards(cards.body), static_cast<std::size_t>(kRecords));
    }
    // and the anonymous visitor still only the log-on page: no file was left for the host to serve
    EXPECT_THAT(FeedFilesInWebFolder(), IsEmpty());
    EXPECT_EQ(As("", feed).status, As("", feedPath).status);
}

TEST_F(FeedRightsTest, AFeedOfTheCurrentUsersRecordsHoldsOnlyEachUsersOwn) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    long ann = 0, bob = 0;
    {
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        sitePath = visit->SitePath();
        const test::view::ViewPages pages = test::view::MakeViewPages(*visit, test::view::ViewRecordValues(kRecords));
        ASSERT_NO_FATAL_FAILURE(MakeFeedPages(*visit, pages));
        ann = MakeUser(*visit, "ann");
        bob = MakeUser(*visit, "bob");
        // the odd records are Ann's, the even ones Bob's
        for (std::size_t i = 0; i < pages.records.size(); ++i) {
            Exec(*visit, "UPDATE form_" + std::to_string(pages.form) +
                             " SET userid = " + std::to_string(i % 2 == 0 ? ann : bob) +
                             " WHERE replyid = " + std::to_string(pages.records[i]) + ";");
        }
        // the owner as a column of the query, and the feed's instance restricted to the current user's records
        const long owner = test::view::detail::AddField(*visit, pages.form, "username", "Owner");
        auto rs = visit->SiteDB()->RunQuery(
            "SELECT tablegroupid, querytableid FROM querytable WHERE queryid = " + std::to_string(pages.query) + ";");
        ASSERT_TRUE(rs && !rs->Eof());
        const long group = platform::CLng(rs->Fields()["tablegroupid"].Value());
        const long table = platform::CLng(rs->Fields()["querytableid"].Value());
        const long ownerColumn =
            test::view::detail::AddColumn(*visit, pages.query, group, table, owner, "Owner", 4, {});
        Exec(*visit, "INSERT INTO formtemplateinstancefield(formtemplateinstanceid, formtemplatefieldid, operator, "
                     "value, valuetype, applyto, requirevalue, saveincookie, criteriatype) VALUES(" +
                         std::to_string(feedInstance) + ", " + std::to_string(ownerColumn) +
                         ", 'CURRENTUSER', '', 0, 'ap', 0, 0, 0);");
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    const std::string feedPath = test::view::PagePath(*SiteDatabaseFixture::SiteVisit(std::stol(site)), feedPage);
    const std::string annCookies = LogIn("ann");
    const std::string bobCookies = LogIn("bob");
    const HttpResult page = As(annCookies, feedPath);
    ASSERT_EQ(page.status, 200) << SiteDatabaseFixture::ErrorReports();
    const std::string feed = Find(page.body, "<a class=\"feed\" href=\"\\.\\.(/rss/[^\"]+)\"");
    ASSERT_FALSE(feed.empty()) << page.body;
    ASSERT_EQ(Find(As(bobCookies, feedPath).body, "<a class=\"feed\" href=\"\\.\\.(/rss/[^\"]+)\""), feed)
        << "one address for every visitor of the page";

    const auto own = [](int parity) {
        std::vector<std::string> titles;
        const auto values = test::view::ViewRecordValues(kRecords);
        for (std::size_t i = parity; i < values.size(); i += 2) {
            titles.push_back(values[i].title.substr(0, 7)); // "Item NN"
        }
        return titles;
    };
    const auto shortTitles = [](const std::vector<std::string>& titles) {
        std::vector<std::string> cut;
        for (const std::string& title : titles) {
            cut.push_back(title.substr(0, 7));
        }
        std::sort(cut.begin(), cut.end());
        return cut;
    };
    for (const auto& order : {std::vector<int>{0, 1, 0}, std::vector<int>{1, 0, 1}}) {
        for (const int who : order) {
            SCOPED_TRACE(who == 0 ? "ann" : "bob");
            const HttpResult answer = As(who == 0 ? annCookies : bobCookies, feed);
            EXPECT_EQ(answer.status, 200);
            EXPECT_EQ(shortTitles(Titles(answer)), own(who));
        }
    }
    // an anonymous visitor owns nothing
    EXPECT_THAT(Titles(As("", feed)), IsEmpty());
    EXPECT_THAT(FeedFilesInWebFolder(), IsEmpty());
}

} // namespace
} // namespace wq::host::testing
