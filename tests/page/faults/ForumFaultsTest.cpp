// Every statement of the forum stand-in's requests failed in turn (tests/support/StatementFaultHarness.h), and from
// there on, for a member logged in through the log-on page: the second page of a thread of twelve postings, the
// forum's search and its list of threads each answer an error in plain text or the whole page; a reply's post
// answers an error or its redirect, and leaves the reply stored whole (published, under its thread, with its text)
// or not at all. Each succeeds again without the fault.

#include "tests/page/PageHostFixture.h"
#include "tests/page/faults/HostFaultAnswer.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "page/runner/PageHelper.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/browser/ForumStandIn.h"
#include "tests/support/StatementFaultHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace wq::host::testing {
namespace {

using test::FaultAnswer;
using test::FaultCase;
using test::SiteDatabaseFixture;

// Drives a served forum over HTTP as one logged-in member and hands the harness a FaultCase per
// request. The suite set-up makes the site, its forum and the member once; each test then starts
// the host, logs in and keeps the cookies that Post and the fetches send. The test first stores a
// thread through Post, reads its root id from the database and builds every later address and
// marker from it. Acceptance functions return an empty string for a good answer and a reason
// otherwise.
constexpr const char* kPassword = "Reed-Warbler-38";

class ForumFaultsTest : public PageHostTest {
protected:
    static std::string Site() { return std::to_string(kPageSite); }
    static std::string Db() { return "wq_" + Site(); }
    static std::string Id(long id) { return std::to_string(id); }
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        page::RegisterClasses();
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec("INSERT INTO " + Db() +
                   ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), ('visitor', "
                   "'Visitor', 2)");
        // IsShutDown is asserted before the deliberate ShutDown, so a true result points to a
        // failure during the set-up. The log-on page's id is then read in a fresh visit.
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        auto features = visit->Features();
        features->InstallMandatoryComponents(kPageSite);
        forum = features->InsertFeature2(ForumComponent, "Reed forum", 0, 0, false);
        ASSERT_GT(forum, 0) << SiteDatabaseFixture::ErrorReports();
        visit->Users()->GetOrCreateUser(kPageSite, "fay", kPassword, true);
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        visit->ShutDown();
        logon = SiteDatabaseFixture::SiteVisit(kPageSite)->Site()->LogonFeatureId();
        ASSERT_GT(logon, 0);
    }
    void SetUp() override {
        PageHostTest::SetUp();
        test::RegisterForumStandIn();
        Serve(kPageSite);
        cookies = LogIn(PathOf(logon), logon, "fay", kPassword);
        ASSERT_THAT(cookies, ::testing::HasSubstr("%2Dusername=fay"));
    }
    void TearDown() override {
        page::PageHelper::RegisterMainBody(ForumComponent, {});
        PageHostTest::TearDown();
    }
    // Only the values are URL-encoded, so field names must be plain. The fields go out in the
    // order given, and the redirect is not followed: callers see the 302 itself.
    HttpResult Post(const std::vector<std::pair<std::string, std::string>>& fields) {
        std::string body;
        for (const auto& [name, value] : fields) {
            body += (body.empty() ? "" : "&") + name + "=" + platform::asp::URLEncode(value);
        }
        HttpClient client;
        return client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + PathOf(forum), "POST",
                                        {cookies, "Content-Type: application/x-www-form-urlencoded"}, body));
    }
    // A page that answers 200 with a whole document holding every marker.
    static std::function<std::string(const FaultAnswer&)> WholePage(std::vector<std::string> markers) {
        // The markers are captured by copy because the returned function outlives this call. The
        // closing tag is looked for as well, since a page cut off after its last marker would
        // otherwise pass.
        return [markers](const FaultAnswer& answer) {
            if (answer.status != 200) {
                return "status " + std::to_string(answer.status) + ": " + answer.body.substr(0, 200);
            }
            for (const std::string& marker : markers) {
                if (answer.body.find(marker) == std::string::npos) {
                    return "a page without " + marker;
                }
            }
            return answer.body.find("</body>") == std::string::npos ? std::string("a page without its end")
                                                                     : std::string();
        };
    }

    static inline long forum = 0, logon = 0;
    std::string cookies;
};

TEST_F(ForumFaultsTest, TheThreadPageTheSearchTheListAndAReply) {
    auto& admin = SiteDatabaseFixture::Admin();
    ASSERT_EQ(Post({{"action", "post"}, {"title", "Reed beds"}, {"text", "Posting 00"}, {"threadid", "0"},
                    {"parentid", "0"}})
                  .status,
              302)
        << SiteDatabaseFixture::ErrorReports();
    const std::string root = admin.Scalar("SELECT MAX(elementid) FROM " + Db() + ".forum");
    // Eleven replies and the opening posting make twelve. The two-digit numbers keep the markers
    // distinct: an unpadded "Posting 1" would also be found in "Posting 10".
    for (int i = 1; i < 12; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        ASSERT_EQ(Post({{"action", "post"}, {"title", "Reply " + n}, {"text", "Posting " + n}, {"threadid", root},
                        {"parentid", root}})
                      .status,
                  302);
    }

    FaultCase thread;
    thread.name = "the second page of a thread";
    // The start point counts from zero: 10 skips Posting 00 to Posting 09, which leaves the
    // eleventh and twelfth, Posting 10 and Posting 11.
    thread.send = [&] { return AnswerOf(Fetch(PathOf(forum) + "?threadid=" + root + "&startpoint=10", {cookies})); };
    thread.success = WholePage({"Posting 10", "Posting 11", "11 - 12 of 12"});
    EXPECT_GT(test::FailEveryStatement(thread), 0);

    // Copying is harmless here because thread sets only the three members that are replaced; a
    // prepare or whole added to thread would be inherited by search and list.
    FaultCase search = thread;
    search.name = "the forum's search";
    search.send = [&] { return AnswerOf(Fetch(PathOf(forum) + "?searchstring=Posting", {cookies})); };
    // The ampersand is written as it stands in the page's HTML, and the marker stops before the
    // element id, which differs from one posting to the next.
    search.success = WholePage({"?threadid=" + root + "&amp;elementid="});
    EXPECT_GT(test::FailEveryStatement(search), 0);

    FaultCase list = thread;
    list.name = "the forum's threads";
    list.send = [&] { return AnswerOf(Fetch(PathOf(forum), {cookies})); };
    list.success = WholePage({"Reed beds"});
    EXPECT_GT(test::FailEveryStatement(list), 0);

    // The reply: stored whole or not at all.
    const auto replies = [&] {
        // With no such row MIN gives NULL and the result is "0|". A row with a NULL column makes
        // CONCAT NULL too, giving "1|", which matches neither state accepted below.
        return admin.Scalar("SELECT CONCAT(COUNT(*), '|', COALESCE(MIN(CONCAT(threadid, ' ', parentid, ' ', title, ' ', "
                            "text, ' ', published)), '')) FROM " +
                            Db() + ".forum WHERE title = 'Late reply'");
    };
    FaultCase reply;
    reply.name = "a member's reply";
    // Deleting by title leaves the thread's twelve postings alone and keeps the count at 0 or 1.
    reply.prepare = [&] { admin.Exec("DELETE FROM " + Db() + ".forum WHERE title = 'Late reply'"); };
    reply.send = [&] {
        return AnswerOf(Post({{"action", "post"}, {"title", "Late reply"}, {"text", "Posting 12"}, {"threadid", root},
                              {"parentid", root}}));
    };
    reply.success = [](const FaultAnswer& answer) {
        return answer.status == 302 ? std::string() : "status " + std::to_string(answer.status);
    };
    std::string whole;
    // Captures the string by reference: it is still empty here and must be filled by the clean run
    // below before the harness compares anything with it.
    reply.whole = [&] {
        const std::string now = replies();
        EXPECT_TRUE(now == "0|" || now == whole) << now;
    };
    reply.prepare();
    ASSERT_EQ(reply.success(reply.send()), "");
    whole = replies();
    // The published value is left out of this check but is part of the string, so faulted runs
    // must match what the clean run stored.
    ASSERT_THAT(whole, ::testing::StartsWith("1|" + root + " " + root + " Late reply Posting 12 "));
    EXPECT_GT(test::FailEveryStatement(reply), 0);
}

} // namespace
} // namespace wq::host::testing
