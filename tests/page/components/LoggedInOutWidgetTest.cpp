// The log-in box embedded in a page's text on the root site made by the set-up: a visitor gets the form with its
// four hidden fields posting to the log-on page, a user the logged-in text with its action links; the tags the box
// does not know vanish, the user's names stay for the page; the box's output varies by the log-in state; on the
// log-on page the links carry no return target. The failed log-in text shows its access-code text only while an
// access code of the visitor's groups could still admit him to a group he is not in.

#include "page/components/LoggedInOutWidget.h"
#include "core/features/Features.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/text/TextFormatter.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kLoggedInOutComponent = 3000;
// A bit number, not a mask: the tests shift 1 by it, which gives 128, and look for that bit in the
// cache block's requirements.
constexpr long kCacheRequiresLoggedIn = 7;

// Holds one box with two texts, number 0 for users and number 1 for visitors. Most tests embed it
// in page A's text and compare what the formatter returns; others drive the widget directly.
class LoggedInOutWidgetTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        box = visit->Features()->InsertFeature2(kLoggedInOutComponent, "Box", 0, 0, false);
        // The box's style sheet id is part of the class names in its HTML, as in basefont followed
        // by the id, so the expected strings need it.
        styleSheet = visit->Features()->GetFeature(box)->StyleSheetId();
        // The bars separate the tags, so that one that expands to nothing still shows as two bars
        // side by side. The first tag stands inside an href, and the three with number 3 differ
        // only in what follows the slash.
        WriteText(box, 0,
                  "<a href=\"<#Embed.25.4#>\">out</a>|<#Embed.25.3/?x=1#>|<#Embed.25.3/ab#>|<#Embed.25.3/z#>|"
                  "<#Embed.25.1#>|<#Embed.25.7#>|");
        // The visitor's text: two inputs, a button labelled Go, a tag the box does not know and a
        // log-in link.
        WriteText(box, 1, "<#Embed.26.2#><#Embed.26.3#><#Embed.26.4/Go#>|<#Embed.26.9#>|<#Embed.26.0#>");
    }
    static std::string Embed() { return "<p>x</p><#Embed.0." + Id(box) + "#>"; }

    static inline long box = 0;
    static inline long styleSheet = 0;
};

// The query appears in two encodings. The hidden field holds it HTML-encoded, q=1&amp;r=%3C,
// because the form posts it as a value; the link holds it URL-encoded, where %3C becomes %253C so
// that one decoding gives back the original.
TEST_F(LoggedInOutWidgetTest, AVisitorGetsTheFormPostingToTheLogOnPage) {
    Request request(pageA, "q=1&r=%3C");
    const std::string html = request.Format(Embed());
    const std::string ss = Id(styleSheet);
    EXPECT_THAT(html,
                HasSubstr("<div class=\"basefont" + ss + "\"><form id=\"LoginFrm" + Id(box) +
                          "\" style=\"margin: 0px;\" method=\"post\" action=\"../" + Id(login) +
                          "/logon.wq\"><div><input type=\"hidden\" name=\"action\" value=\"login\" />"
                          "<input type=\"hidden\" name=\"rfid\" value=\"" +
                          Id(pageA) +
                          "\" /><input type=\"hidden\" name=\"rqs\" value=\"q=1&amp;r=%3C\" />"
                          "<input type=\"hidden\" name=\"securitysetting\" value=\"2\" />"
                          "<input name=\"username\" type=\"text\" class=\"inputfield" +
                          ss + "\" /><input name=\"password\" type=\"password\" class=\"inputfield" + ss + "\" />"));
    EXPECT_THAT(html, HasSubstr("value=\"Go\""));
    EXPECT_THAT(html, HasSubstr("class=\"" + ss + "SubmitButton\""));
    // The two bars stand side by side because the unknown tag between them vanished.
    EXPECT_THAT(
        html, HasSubstr("||?action=showlogin&amp;rfid=" + Id(pageA) + "&amp;rqs=q%3D1%26r%3D%253C</div></form></div>"));
    // The output depends on the log-in state, so the block must carry this requirement for
    // visitors just as for users.
    EXPECT_NE(request.page.NearestCacheBlock().Required() & (1L << kCacheRequiresLoggedIn), 0);
}

TEST_F(LoggedInOutWidgetTest, TheFormsAddressIsAttributeEncoded) {
    // On the site's default page the address starts with the request's own, Host header and all.
    Request request(pageA, "");
    // Set before formatting, since the form's address is built from it. The quote in it would end
    // the action attribute if it were written unencoded.
    request.consumer->baseHref = "http://localhost:1\"><script>x()</script>/";
    const std::string html = request.Format(Embed());
    EXPECT_THAT(html, HasSubstr("action=\"http://localhost:1&quot;&gt;&lt;script&gt;x()&lt;/script&gt;/../" +
                                Id(login) + "/logon.wq\""));
    EXPECT_THAT(html, Not(HasSubstr("<script>")));
}

// What follows the slash in a tag is added to its link: ?x=1 continues the query as &amp;x=1, ab
// is added as it is, and the single letter z is dropped. The names tag comes through unchanged and
// the unknown one leaves nothing between the last two bars.
TEST_F(LoggedInOutWidgetTest, AUserGetsTheLoggedInTextWithItsActionLinks) {
    Request request(pageA, "q=1");
    request.LogInAsWebmaster();
    const std::string html = request.Format(Embed());
    const std::string back = "&amp;rfid=" + Id(pageA) + "&amp;rqs=q%3D1";
    EXPECT_THAT(html,
                HasSubstr("<a href=\"?action=logout" + back + "\">out</a>|?action=showupdate" + back +
                          "&amp;x=1|?action=showupdate" + back + "ab|?action=showupdate" + back + "|<#Embed.25.1#>||"));
    EXPECT_THAT(html, Not(HasSubstr("<form")));
    EXPECT_NE(request.page.NearestCacheBlock().Required() & (1L << kCacheRequiresLoggedIn), 0);
}

TEST_F(LoggedInOutWidgetTest, AMissingOrOddSecurityLevelPostsTwo) {
    for (const char* level : {"", "high"}) {
        SCOPED_TRACE(level);
        Request request(pageA, "");
        const auto feature = request.visit->Features()->GetFeature(box);
        // The setting is changed on this request's feature only and not saved, so the box in the
        // database keeps its level for the other tests.
        feature->SetSetting("DefaultSecurityLevel", "text", platform::Variant(std::string(level)));
        LoggedInOutWidget widget;
        // The widget is used without the formatter here, so the test itself calls Configure before
        // building anything and ShutDown at the end.
        widget.Configure(request.page, feature);
        EXPECT_THAT(widget.BuildLogInForm("t"), HasSubstr("name=\"securitysetting\" value=\"2\" />t</div>"));
        widget.ShutDown();
    }
}

// A return target here would lead back to the log-on page itself, so neither its id nor the q=1 of
// the request may appear in the links.
TEST_F(LoggedInOutWidgetTest, OnTheLogOnPageTheLinksCarryNoReturnTarget) {
    Request request(login, "q=1");
    const auto feature = request.visit->Features()->GetFeature(box);
    LoggedInOutWidget widget;
    widget.Configure(request.page, feature);
    // The expected text begins with the end of the last hidden input, which shows that nothing
    // comes between the fields and the expanded text.
    EXPECT_THAT(widget.BuildLogInForm("<#Embed.26.0#>|<#Embed.26.1/?x=1#>"),
                HasSubstr("/>?action=showlogin|?action=showregister&amp;x=1</div></form>"));
    request.LogInAsWebmaster();
    // Checking the end of the string proves that no rfid or rqs follows the action.
    EXPECT_THAT(widget.ExpandLoggedInText("<#Embed.25.4#>"), ::testing::EndsWith("?action=logout"));
    widget.ShutDown();
}

// Text 2 of the log-on page pulls in text 3 between A and B when a code could help; the second tag
// gives nothing in any case. So the result is either ABC or A, the code text and BC.
TEST_F(LoggedInOutWidgetTest, TheFailedLogInTextShowsTheAccessCodeTextOnlyWhileACodeCanAdmit) {
    WriteText(login, 2, "A<#Embed.41.3#>B<#Embed.41.1#>C");
    WriteText(login, 3, "<b>code</b>");
    // The groups are looked up by name, so the test does not depend on the ids the set-up gave
    // them.
    const std::string visitorGroup =
        Admin().Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'visitor'");
    const std::string otherGroup =
        Admin().Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'registeredvisitor'");
    const std::string ownerGroup =
        Admin().Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'owner'");
    // a user already in the group the codes lead to
    long member = 0;
    {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        member = visit->Users()->CreateUser(site, "dora", "Member-Pass-1", true)->UserId();
    }
    // The wide dates keep the membership valid on whatever day the test runs.
    Admin().Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" + Id(member) +
                 ", " + otherGroup + ", '2000-01-01', '3000-01-01')");
    // All codes start from the visitor group; the cases vary the codes, the group they lead to and
    // the user, where 0 means nobody is logged in.
    struct Case {
        std::string what;
        std::vector<std::string> codes;
        std::string objectGroup;
        long userId;
        std::string html;
    };
    // It counts that a code exists, not how long it is: an empty one shows the text too. For the
    // member a code to her own group offers nothing and gives ABC, while one to the owner group
    // brings the text back.
    for (const Case& c : {
             Case{"no code", {}, otherGroup, 0, "ABC"},
             Case{"an empty code", {""}, otherGroup, 0, "A<b>code</b>BC"},
             Case{"codes of some length", {"abc", "x"}, otherGroup, 0, "A<b>code</b>BC"},
             Case{"a code to a group the user is in", {"abc"}, otherGroup, member, "ABC"},
             Case{"the user's code to another group", {"abc"}, ownerGroup, member, "A<b>code</b>BC"},
         }) {
        SCOPED_TRACE(c.what);
        // Emptied for each case, because a code left from the one before could still admit the
        // user and change the answer.
        Admin().Exec("DELETE FROM " + Db() + ".groupaccesscode");
        for (const std::string& code : c.codes) {
            Admin().Exec("INSERT INTO " + Db() + ".groupaccesscode(accesscode, sourcegroupid, objectgroupid) VALUES('" +
                         code + "', " + visitorGroup + ", " + c.objectGroup + ")");
        }
        Request request(login, "");
        if (c.userId > 0) {
            request.visit->SetCurrentUser2(c.userId, "192.0.2.7");
        }
        const auto feature = request.visit->Features()->GetFeature(login);
        EXPECT_EQ(request.Facade().GetFeatureTextHtml(feature, 2, "", nullptr), c.html);
    }
    // Removes the last case's code, which would otherwise stay in the database for the tests that
    // follow.
    Admin().Exec("DELETE FROM " + Db() + ".groupaccesscode");
}

} // namespace
} // namespace wq::page::test
