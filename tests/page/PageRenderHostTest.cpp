// Pages rendered by the page library through a host started in the test process, on a site made as the
// administrator makes one (its mandatory pages, a section and two text pages with their texts, the layout's
// first-time configuration and a top element with a text zone): the whole document of a text page with its
// breadcrumb, the site's root address serving its default page (the log-on page) whose layout logs a user out, and with
// the page cache on, a text page kept and answered from memory while a page that shows the visitor's id is not.

#include "core/request/visit/SignedCookies.h"
#include "tests/page/PageHostFixture.h"

#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "core/sites/IIS.h"
#include "core/sites/Site.h"
#include "core/styles/Permissions.h"
#include "core/styles/style.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/Page.h"
#include "page/runner/PageCache.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Strings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <regex>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

constexpr const char* kAlicePassword = "Quiet-Lantern-27";

class PageRenderHostTest : public PageHostTest {
protected:
    static std::string Site() { return std::to_string(kPageSite); }
    static std::string Db() { return "wq_" + Site(); }
    static void SetUpTestSuite() {
        PageHostTest::SetUpTestSuite();
        page::RegisterClasses();
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec({"UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'",
                    "UPDATE wq_wendquill.site SET querycachettl = 10 WHERE siteid = " + Site(),
                    "INSERT INTO " + Db() +
                        ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', "
                        "1), ('visitor', 'Visitor', 2)"});
        auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
        auto features = visit->Features();
        features->InstallMandatoryComponents(kPageSite);
        section = features->InsertFeature2(SectionComponent, "Section", 0, 0, false);
        const long sectionNav = std::stol(
            admin.Scalar("SELECT navigationid FROM " + Db() + ".navigation WHERE featureid = " + Id(section)));
        textPage = features->InsertFeature2(SecurePageComponent, "Text one", sectionNav, 0, false);
        secondPage = features->InsertFeature2(SecurePageComponent, "Text two", sectionNav, 0, false);
        admin.Exec({"UPDATE " + Db() + ".text SET text = '<p>The first text.</p>' WHERE featureid = " + Id(textPage),
                    "UPDATE " + Db() + ".text SET text = '<p>Shown to &lt;#Embed.33.0#&gt;.</p>' WHERE featureid = " +
                        Id(secondPage)});
        const long layout =
            std::stol(admin.Scalar("SELECT layoutfeatureid FROM wq_wendquill.site WHERE siteid = " + Site()));
        // the page's breadcrumb
        auto page = features->GetFeature(textPage);
        page->SetSetting("ShowNavRoute", "boolean", platform::Variant("True"));
        page->UpdateSettings();
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        // a top element with a text zone (the layout's first-time configuration comes with the first page)
        auto element = visit->Features()->Layout()->CreateElement(layout, "Top");
        ASSERT_TRUE(element) << SiteDatabaseFixture::ErrorReports();
        element->Update();
        visit->Features()->Layout()->CreateZone(element->ElementId(), 1, "text", "vertical", "");
        // the permission set of the pages is computed (and stored) by its first question
        visit->SetCurrentUser2(-17, "127.0.0.1");
        ASSERT_TRUE(visit->CurrentUser()->HasPermission(textPage, "View Page"));
        ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
    static std::string Id(long id) { return std::to_string(id); }
    HttpResult Visitor(const std::string& path) {
        // the anonymous visitor id as the page entry sends it: signed
        return Fetch(path, {"Cookie: " + SiteCookie(kPageSite, "-userid=") +
                            SignedCookies::Sign(SiteCookie(kPageSite, "-userid"), "-17")});
    }
    static std::string SiteCookie(long site, const std::string& suffix) { return std::to_string(site) + suffix; }

    static inline long section = 0, textPage = 0, secondPage = 0;
};

TEST_F(PageRenderHostTest, ATextPageIsAWholeDocument) {
    Serve(kPageSite);
    const HttpResult page = Visitor(PathOf(textPage));
    ASSERT_EQ(page.status, 200) << page.body << SiteDatabaseFixture::ErrorReports();
    const std::string& html = page.body;
    const std::string siteName =
        SiteDatabaseFixture::Admin().Scalar("SELECT sitename FROM wq_wendquill.site WHERE siteid = " + Site());
    EXPECT_THAT(html, StartsWith("<"));
    EXPECT_THAT(html, HasSubstr("<title>" + siteName + " - Text one</title>"));
    EXPECT_THAT(html, HasSubstr("<meta http-equiv=\"Content-Type\""));
    EXPECT_THAT(html, HasSubstr("var wqSiteId = " + Site() + ", wqFeatureId = " + Id(textPage)));
    for (const char* part : {"id=\"container\"", "LOpage", "LOEl", "LOZone", "id=\"pseudobody\""}) {
        EXPECT_THAT(html, HasSubstr(part));
    }
    EXPECT_THAT(html, HasSubstr("<p>The first text.</p>"));
    EXPECT_THAT(html, HasSubstr("<p class=\"navroute\">"));
    EXPECT_THAT(html, HasSubstr(">Text one</a>"));
    EXPECT_THAT(html, HasSubstr("window.onload"));
    EXPECT_THAT(html, HasSubstr("<!-- Created: "));
    EXPECT_THAT(platform::LCase(page.Header("content-type")), HasSubstr("charset=utf-8"));
}

// A visitor from the site search: the section's page asked with search words in "13" marks them as whole words in its
// text, never inside a tag, a link's address or an embed, and a page asked without them is unmarked.
TEST_F(PageRenderHostTest, TheSectionPageMarksTheSearchWordsOfItsRequest) {
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec("UPDATE " + Db() + ".text SET text = '<p class=\\'lantern\\'>A Lantern by the river; lanterns and " +
               "<a href=\\'river.htm\\' title=\\'lantern\\'>the River</a> &amp; amp.</p>' WHERE featureid = " +
               Id(section) + " AND subfeatureid = 0");
    Serve(kPageSite);
    const std::string span = "<span class=\"highlight\">";
    const HttpResult marked = Visitor(PathOf(section) + "?13=lantern+river+amp");
    ASSERT_EQ(marked.status, 200) << marked.body << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(marked.body, HasSubstr("<p class='lantern'>A " + span + "Lantern</span> by the " + span +
                                       "river</span>; lanterns and <a href='river.htm' title='lantern'>the " + span +
                                       "River</span></a> &amp; " + span + "amp</span>.</p>"));
    const HttpResult plain = Visitor(PathOf(section) + "?13=%20");
    ASSERT_EQ(plain.status, 200) << plain.body << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(plain.body, HasSubstr("<p class='lantern'>A Lantern by the river;"));
    EXPECT_THAT(plain.body, Not(HasSubstr(span)));
}

// The site's web server as the web-server configuration writes it: its default document "<log-on id>/logon.wq"
// before the fixed list. The root address runs the log-on page as its own address, so the page has its feature, its
// base address is the log-on page's folder, and the layout's "Log out" link, which names the site's root ("../" from
// there), reaches the log-on page with its action and logs the user out.
TEST_F(PageRenderHostTest, TheRootAddressServesTheDefaultPageAndTheLayoutsLogOutLinkLogsOut) {
    auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
    const std::string logon = Id(visit->Site()->LogonFeatureId());
    const std::string document = visit->Site()->DefaultDocument();
    ASSERT_EQ(document, logon + "/logon.wq");
    visit->Users()->GetOrCreateUser(kPageSite, "alice", kAlicePassword, true);
    ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    visit->ShutDown("");
    Serve(kPageSite, platform::Split(IIS::GetDefaultDocumentList(document), ","));
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/" + logon + "/";

    const HttpResult home = Visitor("/");
    ASSERT_EQ(home.status, 200) << home.Header("location") << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(home.body, HasSubstr("wqFeatureId = " + logon));
    EXPECT_THAT(home.body, HasSubstr("<base href=\"" + base + "\" />"));
    EXPECT_THAT(home.body, HasSubstr("<input type=\"hidden\" name=\"action\" value=\"login\" />"));

    // alice logs in on the form of "/" (its action is relative to the base address)
    const std::string posted = "action=login&rfid=" + logon + "&rqs=&securitysetting=2&username=alice&password=" +
                               platform::asp::URLEncode(kAlicePassword);
    HttpClient client;
    const HttpResult login =
        client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + "/" + logon + "/logon.wq", "POST",
                                 {"Content-Type: application/x-www-form-urlencoded"}, posted));
    ASSERT_EQ(login.status, 302) << login.body;
    const std::string cookies = test::CookieHeader(login.Headers("set-cookie"));
    const HttpResult loggedIn = Fetch("/", {cookies});
    ASSERT_EQ(loggedIn.status, 200);
    EXPECT_THAT(loggedIn.body, Not(HasSubstr("value=\"login\"")));
    // the layout's link to the log-on page, the site's default page: the site's root, with the log-out action
    const std::string logoutLink = "../?rfid=" + logon + "&amp;action=logout";
    ASSERT_THAT(loggedIn.body, HasSubstr(logoutLink)) << loggedIn.body;

    // followed from the base address, it reaches "/" with its query, and the log-on page logs alice out
    const HttpResult logout = Fetch("/?rfid=" + logon + "&action=logout", {cookies});
    EXPECT_EQ(logout.status, 302);
    EXPECT_EQ(logout.Header("location"), "../" + logon + "/");
    // the three log-in cookies emptied and expired
    std::vector<std::string> expired;
    for (const std::string& cookie : Cookies(logout)) {
        if (cookie.find("=;") == cookie.find('=') && cookie.find("expires=") != std::string::npos) {
            expired.push_back(cookie.substr(0, cookie.find('=')));
        }
    }
    EXPECT_THAT(expired,
                ::testing::IsSupersetOf({SiteCookie(kPageSite, "-username"), SiteCookie(kPageSite, "-password"),
                                         SiteCookie(kPageSite, "-security")}));
    // the remember-me token is gone: the old cookies log nobody in
    const HttpResult after = Fetch("/", {cookies});
    EXPECT_THAT(after.body, HasSubstr("<input type=\"hidden\" name=\"action\" value=\"login\" />"));
}

TEST_F(PageRenderHostTest, WithThePageCacheATextPageIsKeptAndAPageShowingTheVisitorIsNot) {
    Serve(kPageSite);
    // the site's first page gives the layout its first-time configuration, a write that keeps that page out
    ASSERT_EQ(Visitor(PathOf(textPage)).status, 200);
    auto cache = std::make_shared<page::PageCache>(64 << 20);
    UseRenderer({}, cache);
    const HttpResult first = Visitor(PathOf(textPage));
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(cache->Entries(), 1U) << SiteDatabaseFixture::ErrorReports();
    const HttpResult again = Visitor(PathOf(textPage));
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(cache->Entries(), 1U);
    const HttpResult visitorPage = Visitor(PathOf(secondPage));
    ASSERT_EQ(visitorPage.status, 200) << visitorPage.body;
    EXPECT_THAT(visitorPage.body, HasSubstr("Shown to -17."));
    EXPECT_EQ(cache->Entries(), 1U);
}

// No stale answer: with the query cache and the page cache on, a save through each manager that writes what a text
// page reads (its text, its settings, its styles, its permissions, its navigation name, the layout) is shown by the
// next request, which gives what a rendering without any cache gives.
TEST_F(PageRenderHostTest, EverySaveOfWhatATextPageShowsIsShownByTheNextRequest) {
    Serve(kPageSite);
    ASSERT_EQ(Visitor(PathOf(textPage)).status, 200); // the layout's first-time configuration
    QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec("INSERT INTO " + Db() + ".security(username, password, created) VALUES('editor', 'x', NOW())");
    const long editor = std::stol(admin.Scalar("SELECT MAX(userid) FROM " + Db() + ".security"));
    const long owner =
        std::stol(admin.Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'owner'"));
    const long visitorGroup =
        std::stol(admin.Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = 'visitor'"));
    admin.Exec("INSERT INTO " + Db() + ".usergroup(userid, groupid, validfrom, validuntil) VALUES(" + Id(editor) +
               ", " + Id(owner) + ", '1000-01-01', '3000-01-01')");
    const long layout =
        std::stol(admin.Scalar("SELECT layoutfeatureid FROM wq_wendquill.site WHERE siteid = " + Site()));
    // the answer without the time it was made
    const auto body = [](const HttpResult& result) {
        return std::to_string(result.status) + " " +
               std::regex_replace(result.body, std::regex("<!-- Created: [^>]*-->"), "");
    };
    struct Case {
        const char* what;
        std::function<void(wq::Visit& visit)> save;
    };
    const Case cases[] = {
        {"a text saved",
         [](wq::Visit& visit) {
             visit.Features()->Texts()->GetTextByFeatureId(textPage, 0)->SaveTextDirect("<p>The saved text.</p>");
         }},
        {"a setting (the breadcrumb off)",
         [](wq::Visit& visit) {
             auto page = visit.Features()->GetFeature(textPage);
             page->SetSetting("ShowNavRoute", "boolean", platform::Variant("False"));
             page->UpdateSettings();
         }},
        {"a style",
         [layout](wq::Visit& visit) {
             visit.Style()->UpdateTagXml2(
                 layout, LayoutComponent,
                 "<style><tag name=\".LOpage\"><attribute name=\"color\" value=\"red\"/></tag></style>", false);
         }},
        {"the page's navigation name",
         [](wq::Visit& visit) {
             auto page = visit.Features()->GetFeature(textPage);
             page->FeatureName("Text renamed");
             page->Update();
         }},
        {"the layout (a new element with a text zone)",
         [layout](wq::Visit& visit) {
             auto element = visit.Features()->Layout()->CreateElement(layout, "Bottom");
             element->Update();
             visit.Features()->Layout()->CreateZone(element->ElementId(), 1, "text", "vertical", "");
         }},
        {"a permission (View Page denied to visitors)",
         [editor, visitorGroup](wq::Visit& visit) {
             auto user = visit.Users()->GetUser(kPageSite, editor);
             visit.Permissions()->UpdatePermissionsByXmlString(
                 textPage, SecurePageComponent, visitorGroup,
                 "<permissions><permission name=\"View Page\" deny=\"true\"/></permissions>", user.get());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto cache = std::make_shared<page::PageCache>(64 << 20);
        UseRenderer({}, cache);
        const std::string before = body(Visitor(PathOf(textPage)));
        ASSERT_EQ(body(Visitor(PathOf(textPage))), before);
        ASSERT_EQ(cache->Entries(), 1U) << SiteDatabaseFixture::ErrorReports();
        {
            auto visit = SiteDatabaseFixture::SiteVisit(kPageSite);
            c.save(*visit);
            ASSERT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
        }
        const std::string next = body(Visitor(PathOf(textPage)));
        EXPECT_NE(next, before); // the save shows
        // what the page is without any cache
        QueryCache::Instance().Clear();
        UseRenderer({}, nullptr);
        EXPECT_EQ(body(Visitor(PathOf(textPage))), next);
    }
    QueryCache::Instance().Configure(0, std::chrono::seconds(30));
}

} // namespace
} // namespace wq::host::testing
