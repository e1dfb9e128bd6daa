// The page runner through a host started in the test process, over real HTTP: a web page of a site reaches the
// entry object, gets the visitor cookies with their attributes and an associate's referral cookie; a site without
// a database answers 404, a stopped site 503; a request without cookies makes no session. The not-found handler runs the page of a friendly URL with its three session values, else the site's
// 404 page; after the rendering (a double of it) come the redirects, the page's own output and the transfers,
// at most 4 deep.

#include "tests/page/PageHostFixture.h"

#include "host/PageFile.h"
#include "page/Page.h"
#include "page/consumer/WqWebPage.h"
#include "platform/automation/Conversions.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

class PageRunnerTest : public PageHostTest {};

TEST_F(PageRunnerTest, AWebPageGetsTheVisitorCookiesAndTheReferral) {
    Serve(kPageSite);
    // An associate's referral: its signed cookie lasts as long as the associate's account says, two months here.
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec("DELETE FROM wq_wendquill.account WHERE siteid = " + std::to_string(kPageSite));
    admin.Exec("INSERT INTO wq_wendquill.account(siteid, userid, currencyid, associatecookielife) VALUES(" +
               std::to_string(kPageSite) + ", 5, 1, '0-2-0 0:0:0')");
    const std::time_t before = std::time(nullptr);
    const HttpResult first = Fetch("/?6=5");
    admin.Exec("DELETE FROM wq_wendquill.account WHERE siteid = " + std::to_string(kPageSite));
    EXPECT_NE(first.status, 501);
    EXPECT_THAT(first.body, ::testing::Not(HasSubstr("not built yet")));
    const auto cookies = Cookies(first);
    const std::string referral = SiteCookie(kPageSite, "-7=");
    const auto found = std::find_if(cookies.begin(), cookies.end(),
                                    [&](const std::string& cookie) { return cookie.starts_with(referral); });
    ASSERT_NE(found, cookies.end());
    const std::size_t at = found->find("; expires=");
    ASSERT_NE(at, std::string::npos);
    std::tm expires{};
    ASSERT_NE(strptime(found->c_str() + at + 10, "%a, %d %b %Y %H:%M:%S GMT", &expires), nullptr) << *found;
    std::tm inTwoMonths{};
    localtime_r(&before, &inTwoMonths);
    inTwoMonths.tm_mon += 2;
    inTwoMonths.tm_isdst = -1;
    EXPECT_LE(std::abs(static_cast<long>(timegm(&expires) - std::mktime(&inTwoMonths))), 120L) << *found;
    for (const std::string suffix : {"-referer=", "-userid=-"}) {
        EXPECT_THAT(cookies, Contains(AllOf(StartsWith(SiteCookie(kPageSite, suffix)), HasSubstr("; path=/"),
                                            HasSubstr("; HttpOnly"), HasSubstr("; SameSite=Lax"))));
    }
    EXPECT_THAT(cookies, Contains(AllOf(StartsWith(SiteCookie(kPageSite, "-userid=")), HasSubstr("; expires="))));
    // A request without cookies writes no session value, so none is made.
    EXPECT_THAT(cookies, ::testing::Not(Contains(HasSubstr("SESSIONID"))));

    // The visitor comes back with the cookies as they were sent: the signed referrer stays, the signed
    // anonymous id is sent again.
    std::string sent;
    std::string userId;
    for (const std::string& header : first.Headers("set-cookie")) {
        const std::string pair = header.substr(0, header.find(';'));
        sent += (sent.empty() ? "" : "; ") + pair;
        if (platform::asp::URLDecode(pair).starts_with(SiteCookie(kPageSite, "-userid="))) {
            userId = platform::asp::URLDecode(pair);
        }
    }
    ASSERT_FALSE(userId.empty());
    const HttpResult second = Fetch("/default.wq?6=5", {"Cookie: " + sent});
    EXPECT_NE(second.status, 501);
    EXPECT_THAT(Cookies(second), Contains(StartsWith(userId + ";")));
    EXPECT_THAT(Cookies(second), ::testing::Not(Contains(StartsWith(SiteCookie(kPageSite, "-referer")))));
    // The referral the visitor carries stands: no second one.
    EXPECT_THAT(Cookies(second), ::testing::Not(Contains(StartsWith(SiteCookie(kPageSite, "-7=")))));
    // An anonymous id that is not signed is no id: a new one is given.
    const HttpResult third = Fetch("/default.wq", {"Cookie: " + SiteCookie(kPageSite, "-userid=-17")});
    EXPECT_THAT(Cookies(third), Contains(StartsWith(SiteCookie(kPageSite, "-userid=-"))));
    EXPECT_THAT(Cookies(third), ::testing::Not(Contains(StartsWith(SiteCookie(kPageSite, "-userid=-17;")))));

    // Nothing on the way is reported as not built.
    for (const auto& report : errors->Reports()) {
        EXPECT_THAT(report, ::testing::Not(HasSubstr("not built yet")));
    }
}

TEST_F(PageRunnerTest, ASiteWithoutADatabaseAnswers404AndAStoppedSite503) {
    Serve(kMissingSite);
    const HttpResult missing = Fetch("/default.wq");
    EXPECT_EQ(missing.status, 404);
    EXPECT_THAT(Cookies(missing), IsEmpty());
    host->Stop();
    host.reset();

    SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = 0 WHERE siteid = " +
                                      std::to_string(kPageSite));
    Serve(kPageSite);
    const HttpResult stopped = Fetch("/default.wq");
    SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " +
                                      std::to_string(kPageSite));
    EXPECT_EQ(stopped.status, 503);
    EXPECT_EQ(stopped.body, "This site is stopped.");
    EXPECT_THAT(stopped.Header("content-type"), StartsWith("text/plain"));
}

TEST_F(PageRunnerTest, AStatusPageAnswersItsStatusTitledWithTheSiteName) {
    SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitename = 'Ann & <Bob>' WHERE siteid = " +
                                      std::to_string(kPageSite));
    Serve(kPageSite);
    const HttpResult page = Fetch("/gs/404.wq");
    EXPECT_EQ(page.status, 404);
    EXPECT_THAT(page.body, HasSubstr("<title>Ann &amp; &lt;Bob&gt;</title></head><body><p>404</p>"));
    EXPECT_THAT(Cookies(page), IsEmpty());
}

TEST_F(PageRunnerTest, TheNotFoundHandlerRunsTheFriendlyUrlsPageElseThe404Page) {
    const std::string db = "wq_" + std::to_string(kPageSite);
    SiteDatabaseFixture::Admin().Exec(
        {"INSERT INTO " + db + ".feature(featureid, componentfile) VALUES(4242, 'text.wq')",
         "INSERT INTO " + db +
             ".directurl(type, intval1, intval2, directurl, sequence) VALUES(0, 4242, 0, "
             "'special/offer', 0)"});
    WritePage("/4242/text.wq", "PageType=0");
    // The page shows what it was given: its addresses and the session values of the friendly address.
    UseRenderer([](page::WqWebPage& web) {
        auto& session = web.ScriptingContext()->Session();
        page::RenderedPage rendered;
        rendered.html = "url=" + web.Url() + " query=" + web.FullQueryString() + " direct=" + web.DirectUrl() + "?" +
                        web.DirectUrlQueryString() + " redirect=" + platform::CStr(session.Value("redirect")) +
                        " stack=" + platform::CStr(session.Value("directUrlStack")) +
                        " directquery=" + platform::CStr(session.Value("directUrlQueryString"));
        return rendered;
    });
    Serve(kPageSite);
    struct Case {
        std::string path;
        std::string body;
    };
    const Case cases[] = {
        {"/special/offer?colour=red", "url=/4242/text.wq query= direct=special/offer?colour=red "
                                      "redirect=/4242/text.wq stack=special/offer directquery=colour=red"},
        // on the root site's server the site's pages lie below its sites folder
        {"/sites/91001/special/offer", "url=/sites/91001/4242/text.wq query= direct=special/offer? "
                                       "redirect=/sites/91001/4242/text.wq stack=special/offer directquery="},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const HttpResult found = Fetch(c.path);
        EXPECT_EQ(found.status, 200);
        EXPECT_EQ(found.body, c.body);
        // the handler's session values made the session
        EXPECT_THAT(found.Headers("set-cookie"), Contains(StartsWith("WQSESSIONID=")));
    }

    const HttpResult missing = Fetch("/no/such/page.htm?x=1");
    EXPECT_EQ(missing.status, 404);
    EXPECT_THAT(missing.body, HasSubstr("<p>404</p>"));
    EXPECT_THAT(missing.Headers("set-cookie"), IsEmpty());
    SiteDatabaseFixture::Admin().Exec({"DELETE FROM " + db + ".directurl", "DELETE FROM " + db + ".feature"});
}

TEST_F(PageRunnerTest, AfterTheRenderingComeItsRedirectItsOwnOutputOrATransfer) {
    // What the rendering asks for, by the request value "do".
    UseRenderer([](page::WqWebPage& web) {
        const std::string what = web.wqRequest("do");
        page::RenderedPage rendered;
        rendered.html = "<p>the page</p>";
        if (what == "301" || what == "302") {
            rendered.redirectTarget = "/elsewhere?x=1";
            rendered.redirectType = what == "301" ? 301 : 0;
        } else if (what == "sent") {
            web.ScriptingContext()->Response().Write("a download");
            rendered.outputSent = true;
        } else if (what == "transfer") {
            rendered.transferUrl = "/gs/404.wq";
        } else if (what == "loop") {
            rendered.transferUrl = "/default.wq?do=loop";
        }
        return rendered;
    });
    Serve(kPageSite);
    struct Case {
        std::string query;
        long status;
        std::string body;
        std::string location;
    };
    const Case cases[] = {
        {"", 200, "<p>the page</p>", ""},
        {"do=301", 301, "Object Moved", "/elsewhere?x=1"},
        {"do=302", 302, "Object Moved", "/elsewhere?x=1"},
        {"do=sent", 200, "a download", ""},
        {"do=transfer", 404, "<p>404</p>", ""},
        // each page transfers again: the fifth transfer fails the request
        {"do=loop", 500, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const HttpResult result = Fetch("/default.wq?" + c.query);
        EXPECT_EQ(result.status, c.status);
        EXPECT_THAT(result.body, HasSubstr(c.body));
        EXPECT_EQ(result.Header("location"), c.location);
        EXPECT_THAT(result.body, ::testing::Not(HasSubstr(c.query.empty() ? "-" : "<p>the page</p>")));
    }
    EXPECT_TRUE(errors->WaitFor("transfers at most 4 times"));
}

TEST(PageFileTest, TheKindsOfPageFiles) {
    struct Case {
        std::string line;
        std::optional<long> type;
    };
    const Case cases[] = {
        {"PageType=0", 0},
        {" pagetype=2 \r", 2},
        {"PageType=notfound", platform::asp::kPageKindNotFound},
        {"PageType=status 404", platform::asp::kPageKindStatus + 404},
        {"PageType=Status  500", platform::asp::kPageKindStatus + 500},
        {"PageType=status 99", std::nullopt},
        {"PageType=status 600", std::nullopt},
        {"PageType=status", std::nullopt},
        {"PageType=1404", std::nullopt},
        {"PageType=missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(PageFile::ParseFirstLine(c.line), c.type);
    }
}

} // namespace
} // namespace wq::host::testing
