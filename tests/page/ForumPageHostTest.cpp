// The forum's stand-in page through the host on the set-up's root site: a member posts and replies and finds his
// posting; a forum only "Members" may view sends a visitor to the log-on page; on an open forum a guest must give a
// name and waits for a moderator, who sees the posting marked and publishes or removes it; the closed list of
// actions and their rights; a thread page reads its postings in two statements whatever their number; and the
// hostile values in every parameter reach the statements and the page only encoded or refused.

#include "tests/page/RootSiteHostFixture.h"

#include "tests/browser/ForumStandIn.h"
#include "tests/support/HostileValues.h"
#include "tests/support/SiteLogOn.h"
#include "tests/support/StatementLog.h"

#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"
#include "page/runner/PageHelper.h"
#include "platform/asp/HttpEncoding.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// Shared by both users. LogIn puts it into the form body without encoding, so it must keep to
// characters that need none, as these letters, digits and hyphens do.
constexpr const char* kPassword = "Forum-Pass-12";

// Two forums serve the tests: a closed one that visitors may not view and an open one. A test logs
// a user on with LogIn, passes the cookie line it gets to As and PostAs, or an empty string to act
// as a guest, and then compares the page with the rows read through the admin connection. SetUp
// makes a member and a moderator, whose rights come from their groups alone.
class ForumPageHostTest : public RootSiteHostTest {
protected:
    void SetUp() override {
        RootSiteHostTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartRootSite());
        // Registered for the whole process before the first request and taken back in TearDown.
        test::RegisterForumStandIn();
        auto visit = SiteDatabaseFixture::SiteVisit(std::stol(site));
        const long siteId = std::stol(site);
        auto features = visit->Features();
        closed = features->InsertFeature2(ForumComponent, "Kingfisher forum", 0, 0, false);
        open = features->InsertFeature2(ForumComponent, "Open forum", 0, 0, false);
        ASSERT_GT(closed, 0) << SiteDatabaseFixture::ErrorReports();
        const long members = visit->UserGroups()->CreateUserGroup("Members");
        const long moderators = visit->UserGroups()->CreateUserGroup("Moderators");
        memberId = visit->Users()->CreateUser(siteId, "member", kPassword, true)->UserId();
        const long moderatorId = visit->Users()->CreateUser(siteId, "moderator", kPassword, true)->UserId();
        visit->UserGroups()->AddUserToGroup(siteId, members, memberId);
        // The moderator joins both groups: Members brings the view right on the closed forum,
        // Moderators the right to moderate.
        visit->UserGroups()->AddUserToGroup(siteId, members, moderatorId);
        visit->UserGroups()->AddUserToGroup(siteId, moderators, moderatorId);
        const long visitor = std::stol(SiteDatabaseFixture::Admin().Scalar(
            "SELECT groupid FROM wq_" + site + ".group_table WHERE groupname = 'visitor'"));
        auto webmaster = visit->Users()->GetUser(siteId, visit->Users()->GetUserIdByName(siteId, "webmaster"));
        // Writes one right for one group on one forum, in the webmaster's name. With deny false
        // the right is given, with deny true it is refused.
        const auto grant = [&](long feature, long group, const char* right, bool deny) {
            visit->Permissions()->UpdatePermissionsByXmlString(
                feature, ForumComponent, group,
                std::string("<permissions><permission name=\"") + right + "\" deny=\"" + (deny ? "true" : "false") +
                    "\"/></permissions>",
                webmaster.get());
        };
        // The closed forum refuses visitors and admits members. The open forum gets no view rule
        // here and keeps what a new forum starts with.
        grant(closed, visitor, "View Page", true);
        grant(closed, members, "View Page", false);
        for (const long forum : {closed, open}) {
            grant(forum, moderators, "Moderate Articles", false);
        }
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    void TearDown() override {
        page::PageHelper::RegisterMainBody(ForumComponent, {});
        RootSiteHostTest::TearDown();
    }

    // The query is added as it stands, so callers encode values first. Path(12, "threadid=3")
    // gives "/12/forum.wq?threadid=3".
    std::string Path(long forum, const std::string& query = "") const {
        return "/" + std::to_string(forum) + "/forum.wq" + (query.empty() ? "" : "?" + query);
    }
    // Posts the log-on form and turns the cookies it sets into one header line for the later
    // requests. The status is checked with EXPECT because a fatal assertion cannot stand in a
    // function that returns a value.
    std::string LogIn(const std::string& name) {
        HttpClient client;
        std::vector<std::string> headers = RootHost();
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        const HttpResult result = client.Fetch(
            HttpRequest(Url("/" + logon + "/logon.wq"), "POST", headers,
                        "action=login&rfid=0&securitysetting=2&rqs=&username=" + name + "&password=" + kPassword));
        EXPECT_EQ(result.status, 302) << name << ": " << result.body;
        return test::CookieHeader(result.Headers("set-cookie"));
    }
    HttpResult As(const std::string& cookies, const std::string& path) {
        std::vector<std::string> headers = RootHost();
        // No cookie header at all makes the request a guest's.
        if (!cookies.empty()) {
            headers.push_back(cookies);
        }
        return Get(path, headers);
    }
    // A form post of the fields (each URL-encoded) to the path.
    HttpResult PostAs(const std::string& cookies, const std::string& path,
                      const std::vector<std::pair<std::string, std::string>>& fields) {
        std::vector<std::string> headers = RootHost();
        headers.push_back("Content-Type: application/x-www-form-urlencoded");
        if (!cookies.empty()) {
            headers.push_back(cookies);
        }
        std::string body;
        // Joins the pairs in their order, so action "post" and text "x" become
        // "action=post&text=x". Values are encoded here, and a caller that encoded them too would
        // have them encoded twice.
        for (const auto& [name, value] : fields) {
            body += (body.empty() ? "" : "&") + name + "=" + platform::asp::URLEncode(value);
        }
        HttpClient client;
        return client.Fetch(HttpRequest(Url(path), "POST", headers, body));
    }
    std::string Scalar(const std::string& sql) {
        return SiteDatabaseFixture::Admin().Scalar(sql);
    }
    std::string Db() const { return "wq_" + site; }

    long closed = 0, open = 0, memberId = 0;
};

TEST_F(ForumPageHostTest, AMemberPostsRepliesAndFindsHisPostingWhileAVisitorIsSentToLogOn) {
    const std::string member = LogIn("member");
    const HttpResult list = As(member, Path(closed));
    ASSERT_EQ(list.status, 200) << list.body << SiteDatabaseFixture::ErrorReports();
    // A member is known by his log-on, so the form must not ask him for a name.
    EXPECT_THAT(list.body, AllOf(HasSubstr("name=\"searchstring\""), HasSubstr("value=\"Start thread\""),
                                 Not(HasSubstr("name=\"name\""))));

    const HttpResult started =
        PostAs(member, Path(closed), {{"action", "post"}, {"title", "Garden <visitors>"}, {"text", "Line one\nline two"},
                                      {"threadid", "0"}, {"parentid", "0"}});
    ASSERT_EQ(started.status, 302) << started.body << SiteDatabaseFixture::ErrorReports();
    // The highest id is the posting just made, as nothing else writes to the forum in between.
    const std::string root = Scalar("SELECT MAX(elementid) FROM " + Db() + ".forum");
    // The first posting of a thread is the thread: both parameters carry its own id.
    EXPECT_THAT(started.Header("location"), HasSubstr("threadid=" + root + "&elementid=" + root));
    // Published is -1 at once for a member. The title's angle brackets are stored encoded, the
    // line feed as a line-break tag, and the address is the loopback the test client calls from.
    EXPECT_EQ(Scalar("SELECT CONCAT(title, '|', text, '|', published, '|', ipaddress) FROM " + Db() +
                     ".forum WHERE elementid = " + root),
              "Garden &lt;visitors&gt;|Line one<br>line two|-1|127.0.0.1");

    // Sent without a title, so that the thread page must show "Re:" with the title of the thread.
    const HttpResult replied = PostAs(member, Path(closed), {{"action", "post"}, {"text", "A kingfisher today"},
                                                             {"threadid", root}, {"parentid", root}});
    ASSERT_EQ(replied.status, 302) << replied.body;
    const std::string reply = Scalar("SELECT MAX(elementid) FROM " + Db() + ".forum");
    const HttpResult thread = As(member, Path(closed, "threadid=" + root));
    // The member sees neither the moderation mark nor the publish control, which belong to
    // moderators.
    EXPECT_THAT(thread.body, AllOf(HasSubstr("Garden &lt;visitors&gt;"), HasSubstr("Re: Garden &lt;visitors&gt;"),
                                   HasSubstr("A kingfisher today"), HasSubstr("value=\"Reply\""),
                                   Not(HasSubstr("Awaiting moderation")), Not(HasSubstr("forum-publish"))));

    const HttpResult found = As(member, Path(closed, "searchstring=kingfisher"));
    // The hit must lead to the reply inside its thread. With thread 1 and reply 2 the link is
    // "?threadid=1&amp;elementid=2#posting2", the ampersand encoded as HTML asks.
    EXPECT_THAT(found.body, HasSubstr("href=\"?threadid=" + root + "&amp;elementid=" + reply + "#posting" + reply +
                                      "\">Re: Garden &lt;visitors&gt;</a>"));
    // The separate fields are joined into one search text, with a minus before the unwanted word.
    // The one posting that speaks of a kingfisher also holds "today", so no link to a posting may
    // remain.
    const HttpResult byParts = As(member, Path(closed, "advanced=1&allwords=kingfisher&withoutwords=today"));
    EXPECT_THAT(byParts.body, AllOf(HasSubstr("kingfisher -today"), Not(HasSubstr("#posting"))));

    // A visitor who is not logged in goes to the log-on page.
    const HttpResult visitor = As("", Path(closed));
    EXPECT_EQ(visitor.status, 302) << visitor.body;
    // The log-on address carries the forum's id.
    EXPECT_THAT(visitor.Header("location"), HasSubstr("../" + logon + "/?rfid=" + std::to_string(closed)));
    EXPECT_TRUE(SiteDatabaseFixture::ErrorReports().empty()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ForumPageHostTest, AGuestGivesANameAndWaitsForAModerator) {
    const std::vector<std::pair<std::string, std::string>> post = {
        {"action", "post"}, {"title", "Hello"}, {"text", "From a guest"}, {"threadid", "0"}, {"parentid", "0"}};
    // Both ends of the rule for a guest's name: none at all, and one of 256 characters. Either
    // gets the same message.
    for (const std::string& name : {std::string(), std::string(256, 'n')}) {
        // A fresh copy each time, so that the name of one round does not stay in the next.
        auto fields = post;
        fields.emplace_back("name", name);
        const HttpResult refused = PostAs("", Path(open), fields);
        EXPECT_EQ(refused.status, 400);
        EXPECT_THAT(refused.body, HasSubstr("Please give your name."));
    }
    // The refused posts must have left no row, which also makes the posting read below the first
    // one.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + Db() + ".forum"), "0");
    auto fields = post;
    fields.emplace_back("name", "Ann <b>");
    ASSERT_EQ(PostAs("", Path(open), fields).status, 302) << SiteDatabaseFixture::ErrorReports();
    const std::string id = Scalar("SELECT MAX(elementid) FROM " + Db() + ".forum");
    // A guest's posting is stored with published 0, his name encoded and user id 0. It stays out
    // of the list until a moderator acts.
    EXPECT_EQ(Scalar("SELECT CONCAT(published, '|', postername, '|', userid) FROM " + Db() +
                     ".forum WHERE elementid = " + id),
              "0|Ann &lt;b&gt;|0");
    EXPECT_THAT(As("", Path(open)).body, Not(HasSubstr("Hello")));

    // Neither a guest nor a member may publish; a member may subscribe, a guest not.
    const std::string member = LogIn("member");
    // The empty string stands for the guest, so both go through the same two refusals.
    for (const std::string& who : {std::string(), member}) {
        EXPECT_EQ(PostAs(who, Path(open), {{"action", "publish"}, {"elementid", id}}).status, 403);
        EXPECT_EQ(PostAs(who, Path(open), {{"action", "remove"}, {"elementid", id}}).status, 403);
    }
    EXPECT_EQ(PostAs("", Path(open), {{"action", "subscribe"}}).status, 403);
    EXPECT_EQ(PostAs(member, Path(open), {{"action", "subscribe"}}).status, 302);
    // The subscription is looked up by forum and user, so a row stored for someone else would not
    // count.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + Db() + ".updatenotification WHERE featureid = " + std::to_string(open) +
                     " AND userid = " + std::to_string(memberId)),
              "1");
    EXPECT_EQ(PostAs(member, Path(open), {{"action", "unsubscribe"}}).status, 302);
    // An action outside the list is a bad request, 400, and not the 403 of a known action without
    // the right.
    EXPECT_EQ(PostAs(member, Path(open), {{"action", "delete everything"}}).status, 400);
    // Still 0 after all the refused and unknown actions, so none of them published the posting on
    // the way.
    EXPECT_EQ(Scalar("SELECT published FROM " + Db() + ".forum WHERE elementid = " + id), "0");

    const std::string moderator = LogIn("moderator");
    // The moderator can open the thread while it is unpublished and finds the control that
    // releases it.
    const HttpResult marked = As(moderator, Path(open, "threadid=" + id));
    EXPECT_THAT(marked.body, AllOf(HasSubstr("Awaiting moderation"), HasSubstr("value=\"Publish\"")));
    EXPECT_EQ(PostAs(moderator, Path(open), {{"action", "publish"}, {"elementid", id}}).status, 302);
    // Publishing turns 0 into -1, and from then on a guest finds the title in the list.
    EXPECT_EQ(Scalar("SELECT published FROM " + Db() + ".forum WHERE elementid = " + id), "-1");
    EXPECT_THAT(As("", Path(open)).body, HasSubstr("Hello"));
    EXPECT_EQ(PostAs(moderator, Path(open), {{"action", "remove"}, {"elementid", id}}).status, 302);
    // After the removal the same list, asked for by the same guest, no longer holds it.
    EXPECT_THAT(As("", Path(open)).body, Not(HasSubstr("Hello")));
    EXPECT_TRUE(SiteDatabaseFixture::ErrorReports().empty()) << SiteDatabaseFixture::ErrorReports();
}

TEST_F(ForumPageHostTest, AThreadPageReadsItsPostingsInTwoStatements) {
    const std::string member = LogIn("member");
    // Leaves out the thread and parent ids, which starts a new thread just as sending 0 does.
    ASSERT_EQ(PostAs(member, Path(open), {{"action", "post"}, {"title", "Long"}, {"text", "0"}}).status, 302);
    const std::string root = Scalar("SELECT MAX(elementid) FROM " + Db() + ".forum");
    // Makes 14 replies, so the thread holds 15 postings with the first one, and reply n stands at
    // position n counted from 0.
    for (int i = 1; i < 15; ++i) {
        ASSERT_EQ(PostAs(member, Path(open), {{"action", "post"}, {"text", "reply " + std::to_string(i)},
                                              {"threadid", root}, {"parentid", root}})
                      .status,
                  302);
    }
    // Started after the postings are made, so that their own statements are not counted with those
    // of the page.
    test::StatementLog log(SiteDatabaseFixture::Admin());
    // Start point 10 skips the first posting and replies 1 to 9. Replies 10 to 14 remain, shown to
    // the reader as 11 to 15 of 15.
    const HttpResult second = As(member, Path(open, "threadid=" + root + "&startpoint=10"));
    EXPECT_THAT(second.body, AllOf(HasSubstr("reply 10"), HasSubstr("reply 14"), Not(HasSubstr("reply 9<"))));
    EXPECT_THAT(second.body, HasSubstr("11 - 15 of 15"));
    // One statement picks the ids and the next reads those postings.
    EXPECT_EQ(log.Count("SELECT forum.elementid FROM forum"), 1u);
    EXPECT_EQ(log.Count("SELECT f.elementid, f.title AS elementtitle"), 1u);
    // Two in all, though five postings are shown: a further read for each posting would raise the
    // number.
    EXPECT_EQ(log.Containing("FROM forum").size(), 2u);
}

TEST_F(ForumPageHostTest, HostileValuesInEveryParameterAreEncodedOrRefused) {
    const std::string member = LogIn("member");
    ASSERT_EQ(PostAs(member, Path(open), {{"action", "post"}, {"title", "Kept"}, {"text", "kept text"}}).status, 302);
    const std::string root = Scalar("SELECT MAX(elementid) FROM " + Db() + ".forum");
    // The shared list grows by a quote that closes an SQL string and a bracket that closes a
    // condition.
    std::vector<std::string> values = test::HostileValues();
    values.push_back("' OR '1'='1");
    values.push_back("1) OR (1=1");
    for (const std::string& value : values) {
        SCOPED_TRACE("[" + value + "]");
        // Marked, so that the value itself can be told from the page's own markup.
        const std::string marked = "zq" + value + "zq";
        const std::string v = platform::asp::URLEncode(marked);
        // The value is tried as thread, posting, start point and search text, alone and beside a
        // real thread, and in the last query in three search fields at once.
        for (const std::string& query :
             {"threadid=" + v, "threadid=" + root + "&elementid=" + v, "startpoint=" + v,
              "threadid=" + root + "&startpoint=" + v, "searchstring=" + v, "advanced=1&allwords=" + v,
              "advanced=1&exactphrase=" + v + "&anywords=" + v + "&withoutwords=" + v}) {
            SCOPED_TRACE(query);
            const HttpResult page = As(member, Path(open, query));
            // A value that makes no sense as a number or a search must still give a normal page,
            // neither an error nor a redirect.
            EXPECT_EQ(page.status, 200) << page.body;
            // Only a value with an angle bracket or a double quote must look different once
            // encoded. Others may rightly stand in the page unchanged, so finding them would prove
            // nothing.
            if (value.find_first_of("<\"") != std::string::npos) {
                EXPECT_THAT(page.body, Not(HasSubstr(marked)));
            }
        }
        // One field at a time gets the value while the rest stay ordinary, so that a failure
        // points to that field.
        for (const char* field : {"title", "text", "threadid", "parentid", "action"}) {
            SCOPED_TRACE(field);
            std::vector<std::pair<std::string, std::string>> fields = {
                {"action", "post"}, {"title", "t"}, {"text", "x"}, {"threadid", root}, {"parentid", root}};
            // The bindings are references, so the assignment changes the list that is posted.
            for (auto& [name, current] : fields) {
                if (name == field) {
                    // The plain value and not the encoded one, because PostAs encodes it.
                    current = value;
                }
            }
            const HttpResult posted = PostAs(member, Path(open), fields);
            // Stored or refused are both right, depending on the field. A server error is not.
            EXPECT_TRUE(posted.status == 302 || posted.status == 400) << posted.status << posted.body;
        }
        for (const char* action : {"publish", "remove"}) {
            // The member may not moderate, so the answer is 403 whatever the id holds.
            EXPECT_EQ(PostAs(member, Path(open), {{"action", action}, {"elementid", value}}).status, 403);
        }
    }
    // Whatever was stored is encoded: no posting holds markup of its own (the sanitiser writes a quote of text as
    // the character, which text content may hold).
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM " + Db() + ".forum WHERE REPLACE(CONCAT(title, text, postername), '<br>', '') "
                     "REGEXP '[<>]'"),
              "0");
    // The posting made at the start has kept its title through all the posts and refused actions.
    EXPECT_EQ(Scalar("SELECT title FROM " + Db() + ".forum WHERE elementid = " + root), "Kept");
    // Uses the same condition as the count above and names the rows, so that a failure shows what
    // was stored. Line-break tags are taken out first because the forum writes them itself: "a", a
    // line-break tag and "b" become "ab" and pass, while any other angle bracket is reported.
    for (const std::string& row : SiteDatabaseFixture::Admin().Rows(
             "SELECT elementid, title, text, postername FROM " + Db() +
             ".forum WHERE REPLACE(CONCAT(title, text, postername), '<br>', '') REGEXP '[<>]'")) {
        ADD_FAILURE() << row;
    }
    // An error that was reported but did not show in a page or a status would come to light here.
    EXPECT_TRUE(SiteDatabaseFixture::ErrorReports().empty()) << SiteDatabaseFixture::ErrorReports();
}

} // namespace
} // namespace wq::host::testing
