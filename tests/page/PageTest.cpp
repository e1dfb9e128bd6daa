// The page entry object: where a request's site and feature come from when the page does not name them, the first
// referrer kept in a signed cookie, the log-in from cookies (a remember-me token of the named user logs in, anything
// else, a password hash too, falls back to the visitor's anonymous id in a signed cookie, a new one when the cookie
// holds no signed negative number), and the errors Configure leaves.
// Every cookie set here is for path "/", HttpOnly, SameSite=Lax and Secure only over TLS.

#include "page/Page.h"
#include "core/billing/Accounts.h"
#include "core/common/Common.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/consumer/WqAjaxPage.h"
#include "page/consumer/WqWebPage.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Date.h"
#include "platform/registry/Registry.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"
#include "tests/support/LocalTime.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"

#include <filesystem>
#include <fstream>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using platform::asp::FakeScriptingContext;
using test::SiteDatabaseFixture;

// Each test builds its own request with Context, runs the page on it through Configured, looks at
// the page and at the cookies in the fake response, and ends with Finish. The suite shares one
// site in the database, so a test that adds rows has to mind what later checks will count.
class PageTest : public test::SiteDatabaseTest {
protected:
    // This static function hides the base class's one, so the base set-up runs only because it is
    // called here. The salt is written once, before the first test hashes a password or signs a
    // cookie.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "CRYPT_SALT",
                                               "Xy12345678901234567890ab");
    }
    // The number as text, since it goes into both cookie names and database names: site 12 would
    // give "12-userid" and "wq_12.security".
    static std::string Site() { return std::to_string(SiteId()); }

    std::shared_ptr<FakeScriptingContext> Context() const {
        auto context = std::make_shared<FakeScriptingContext>();
        auto& request = context->Request();
        request.SetServerVariable("SERVER_NAME", "www.example.com");
        request.SetServerVariable("HTTP_HOST", "www.example.com");
        request.SetServerVariable("URL", "/default.wq");
        request.SetServerVariable("SCRIPT_NAME", "/default.wq");
        request.SetServerVariable("REMOTE_ADDR", "192.0.2.7");
        return context;
    }
    // A web page configured for the test's site.
    static std::shared_ptr<Page> Configured(const std::shared_ptr<FakeScriptingContext>& context, long pageType = 0,
                                            long siteId = SiteId()) {
        auto page = std::make_shared<Page>();
        // OnStartPage hands over the context and has to come before Configure, which reads the
        // request and sets cookies through it.
        page->OnStartPage(context);
        // Page type 0 gives a web page, 1 an Ajax page and 2 a visit without either. The empty
        // text is the referrer override, so here the request alone decides the referrer.
        page->Configure(pageType, siteId, 0, "", nullptr);
        return page;
    }
    // The consumer, or the bare visit of a helper page, is shut down before the page that holds
    // it. Not for Ajax pages: WebPage raises error 13 on them, so their test shuts down by hand.
    static void Finish(const std::shared_ptr<Page>& page) {
        if (auto web = page->WebPage()) {
            web->ShutDown();
        } else if (auto visit = page->Visit()) {
            visit->ShutDown();
        }
        page->ShutDown();
    }
    static long AddUser(const std::string& name, const std::string& password) {
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec("INSERT INTO wq_" + Site() + ".security(username, password, created) VALUES('" + name + "', '" +
                   wq::Common::CryptHash(password) + "', NOW())");
        // The new id is read back as the highest one, which relies on ids growing with each insert
        // and on nobody else adding a user in between.
        return std::stol(admin.Scalar("SELECT MAX(userid) FROM wq_" + Site() + ".security"));
    }
    // A remember-me token of the user, valid for that many days.
    static std::string IssueToken(long userId, double days) {
        // The token is issued through a visit of its own, so it is already stored when the page
        // under test opens its visit and looks at the cookies.
        auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
        return visit->Users()->IssueLoginToken(SiteId(), userId, platform::DateAdd("d", days, platform::Now()));
    }
    // Looks only at what the response sets, not at what the request brought, so null means the
    // page sent no such cookie. The pointer reaches into the context's response; the context must
    // outlive it.
    static const platform::asp::ResponseCookie* Cookie(FakeScriptingContext& context, const std::string& name) {
        const auto& jar = context.Response().CookieJar();
        const auto found = jar.find(name);
        return found == jar.end() ? nullptr : &found->second;
    }
};

TEST_F(PageTest, TheSiteAndFeatureComeFromTheSessionTheFolderOrTheSystemAddress) {
    struct Case {
        const char* what;
        std::string redirect, siteRoot, pageFolder, url;
        long site, feature;
    };
    // The redirect in the session comes first: "/sites/7/99/x.htm" gives site 7 and feature 99
    // although the folders say 12 and 345. If it names no feature, the page folder still supplies
    // 345. Without a redirect the site is the number in the root folder, and for a system page
    // under a root without one, the number in the URL, here 5. Thirty digits do not fit a long and
    // count as no site instead of overflowing.
    const Case cases[] = {
        {"a feature folder of a site", "", "/srv/wq/wwwroot/sites/12", "/345/", "/345/default.wq", 12, 345},
        {"the site folder itself", "", "/srv/wq/wwwroot/sites/12", "/", "/default.wq", 12, 0},
        {"a handed-on request names both", "/sites/7/99/x.htm", "/srv/wq/wwwroot/sites/12", "/345/", "/x.wq", 7, 99},
        {"a handed-on request without a feature takes the folder's", "/sites/7/x.htm", "/srv/wq/wwwroot/sites/12",
         "/345/", "/x.wq", 7, 345},
        {"a site number of 30 digits is no site", "", "/srv/wq/wwwroot/sites/123456789012345678901234567890", "/",
         "/default.wq", 0, 0},
        {"a system page of a numbered site", "", "/srv/wq/wwwroot/v", "/wq/", "/sites/5/v/wq/logon.wq", 5, 0},
        {"outside the sites and no system page", "", "/srv/wq/wwwroot/v", "/css/", "/v/css/x.wq", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = Context();
        context->Server().SetSiteRoot(c.siteRoot);
        context->Server().SetPageFolder(c.pageFolder);
        context->Request().SetServerVariable("URL", c.url);
        if (!c.redirect.empty()) {
            // Set only when the case has one, so the other cases run with the value missing from
            // the session and not merely empty.
            context->Session().SetValue("redirect", platform::Variant(c.redirect));
        }
        Page page;
        page.OnStartPage(context);
        // Starting from -1 shows that both results are written even when nothing is found, where 0
        // is expected.
        long site = -1;
        long feature = -1;
        page.ResolveSiteAndFeature(site, feature);
        EXPECT_EQ(site, c.site);
        EXPECT_EQ(feature, c.feature);
    }
}

TEST_F(PageTest, NoSiteLeavesErrorFourAndNoVisit) {
    auto context = Context();
    context->Server().SetSiteRoot("/srv/wq/wwwroot/v");
    // Site 0 makes Configure look for the site itself, and this root folder carries no site
    // number. The web page object is made all the same, so that Finish still goes through it
    // although there is no visit.
    auto page = Configured(context, 0, 0);
    EXPECT_EQ(page->VisitErrorCode(), 4);
    EXPECT_EQ(page->Visit(), nullptr);
    ASSERT_NE(page->WebPage(), nullptr);
    EXPECT_EQ(page->WebPage()->Visit(), nullptr);
    EXPECT_TRUE(context->Response().CookieJar().empty());
    Finish(page);
}

TEST_F(PageTest, AHelperPageGetsAVisitAndNoConsumer) {
    auto context = Context();
    auto page = Configured(context, 2);
    EXPECT_EQ(page->VisitErrorCode(), 0);
    // With page type 2 the visit hangs on the page itself, which is the case the second branch of
    // Finish is for.
    ASSERT_NE(page->Visit(), nullptr);
    EXPECT_FALSE(page->Visit()->IsShutDown());
    EXPECT_EQ(page->WebPage(), nullptr);
    Finish(page);
}

TEST_F(PageTest, AWebPageIsNoAjaxPage) {
    auto context = Context();
    auto page = Configured(context);
    // Asking a web page for its Ajax side raises an error, unlike a helper page, where WebPage
    // simply gives null.
    EXPECT_EQ(test::ErrorNumberOf([&] { page->AjaxPage(); }), 13);
    Finish(page);
}

TEST_F(PageTest, AnAjaxPageTakesItsSiteAndFeatureFromThePostedDocument) {
    struct Case {
        const char* what;
        std::string body;
        long givenSite;
        long expectedError;
        // The defaults describe a request that came in for the test's site, so only the cases
        // about a mismatch between document and server name a root folder or a URL.
        std::string siteRoot = "/srv/wq/wwwroot/sites/" + Site();
        std::string url = "/v/wq/ajax.wq";
    };
    // A given site that is not 0 is used as it stands, so the 999999 in the document does not
    // matter. Otherwise the document's site must match the request. With the root folder of site 1
    // and a URL under /sites/N/v/, a document naming N is accepted and one naming 1 is refused:
    // the number in the URL counts before that of the root folder.
    const Case cases[] = {
        {"the document names the site", "<r siteid=\"" + Site() + "\" featureid=\"0\">a=1</r>", 0, 0},
        {"a body that is no XML finds no site", "siteid=" + Site(), 0, 4},
        {"a document without a site finds none", "<r featureid=\"5\"/>", 0, 4},
        {"a site of 30 digits is none", "<r siteid=\"123456789012345678901234567890\"/>", 0, 4},
        {"a given site wins over the document", "<r siteid=\"999999\"/>", SiteId(), 0},
        // Only the site the request came in for: the server's root folder, or a numbered site's shared folder.
        {"a site the request did not come in for", "<r siteid=\"900001\"/>", 0, 4},
        {"the site of another server", "<r siteid=\"" + Site() + "\"/>", 0, 4, "/srv/wq/wwwroot/sites/1"},
        {"a server rooted outside the site folders", "<r siteid=\"" + Site() + "\"/>", 0, 4, "/srv/wq/wwwroot/v"},
        {"a numbered site's shared folder on an ancestor's server", "<r siteid=\"" + Site() + "\"/>", 0, 0,
         "/srv/wq/wwwroot/sites/1", "/sites/" + Site() + "/v/wq/ajax.wq"},
        {"another site than the shared folder's", "<r siteid=\"1\"/>", 0, 4, "/srv/wq/wwwroot/sites/1",
         "/sites/" + Site() + "/v/wq/ajax.wq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = Context();
        context->Server().SetSiteRoot(c.siteRoot);
        context->Server().SetPageFolder("/v/wq/");
        context->Request().SetServerVariable("URL", c.url);
        // Every body is sent as text/xml, the one that is no XML too, so it is the content and not
        // the declared type that fails there.
        context->Request().PostBody(platform::Bytes(c.body.begin(), c.body.end()), "text/xml");
        // The log has to start before Configure runs, as it is Configure that must not send a
        // statement for a refused site.
        test::StatementLog log(SiteDatabaseFixture::Admin());
        auto page = Configured(context, 1, c.givenSite);
        if (c.expectedError != 0) {
            // refused before anything was asked of a database
            EXPECT_THAT(log.Statements(), ::testing::IsEmpty());
        }
        EXPECT_EQ(page->VisitErrorCode(), c.expectedError);
        ASSERT_NE(page->AjaxPage(), nullptr);
        EXPECT_EQ(page->AjaxPage()->Visit() != nullptr, c.expectedError == 0);
        EXPECT_EQ(test::ErrorNumberOf([&] { page->WebPage(); }), 13);
        // Done by hand in the order Finish keeps, consumer first and page second, because Finish
        // would call WebPage and raise error 13.
        page->AjaxPage()->ShutDown();
        page->ShutDown();
    }
    // A refused site is an ordinary outcome, so none of the cases may leave an error report
    // behind.
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

TEST_F(PageTest, TheFirstRefererOfTheBrowserSessionIsKeptSigned) {
    // The cookie name takes part in the signature. That is why the same address signed for the
    // "-userid" cookie does not pass here.
    const std::string name = Site() + "-referer";
    struct Case {
        const char* what;
        std::string cookie, httpReferer, query, secure;
        std::string expected; // "" : no cookie sent
    };
    // Without a referrer the address is put together from the request: scheme, host and URL, then
    // "?" and the query only if there is one. So "a=1&b=2" ends up behind /default.wq?, while the
    // TLS case without a query ends at /default.wq. A cookie whose signature holds stops all this,
    // and the second referrer is ignored.
    const Case cases[] = {
        {"the referring page", "", "http://search.example/?q=x", "", "0", "http://search.example/?q=x"},
        {"the request itself with its query", "", "", "a=1&b=2", "0", "http://www.example.com/default.wq?a=1&b=2"},
        {"the request itself over TLS", "", "", "", "1", "https://www.example.com/default.wq"},
        {"a signed cookie already there", SignedCookies::Sign(name, "http://first.example/"), "http://second.example/",
         "", "0", ""},
        {"an unsigned cookie of before is set anew", "http://first.example/", "http://second.example/", "", "0",
         "http://second.example/"},
        {"an altered cookie is set anew", SignedCookies::Sign(name, "http://first.example/") + "x",
         "http://second.example/", "", "0", "http://second.example/"},
        {"another cookie's signature does not hold", SignedCookies::Sign(Site() + "-userid", "http://first.example/"),
         "http://second.example/", "", "0", "http://second.example/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = Context();
        auto& request = context->Request();
        if (!c.cookie.empty()) {
            request.AddCookie(name, c.cookie);
        }
        if (!c.httpReferer.empty()) {
            request.SetServerVariable("HTTP_REFERER", c.httpReferer);
        }
        request.SetQueryString(c.query);
        request.SetServerVariable("SERVER_PORT_SECURE", c.secure);
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        const auto* cookie = Cookie(*context, name);
        if (c.expected.empty()) {
            EXPECT_EQ(cookie, nullptr);
        } else {
            ASSERT_NE(cookie, nullptr);
            // Verify gives the value back only if the signature fits this name, so one comparison
            // checks both signature and content.
            EXPECT_EQ(SignedCookies::Verify(name, cookie->value), c.expected);
            // Without an expiry date the browser drops the cookie at the end of its session, so
            // the next session records a new first referrer.
            EXPECT_FALSE(cookie->expires.has_value());
            EXPECT_EQ(cookie->path, "/");
            EXPECT_TRUE(cookie->httpOnly);
            EXPECT_EQ(cookie->sameSite, "Lax");
            EXPECT_EQ(cookie->secure, c.secure == "1");
        }
        Finish(page);
    }
    // The caller's override stands in for a missing referrer.
    auto context = Context();
    // Built by hand because Configured leaves the override empty. This request has no referrer, so
    // without the override its own address would be stored, as in the second case above.
    auto page = std::make_shared<Page>();
    page->OnStartPage(context);
    page->Configure(0, SiteId(), 0, "http://override.example/", nullptr);
    ASSERT_NE(Cookie(*context, name), nullptr);
    EXPECT_EQ(SignedCookies::Verify(name, Cookie(*context, name)->value), "http://override.example/");
    Finish(page);
}

TEST_F(PageTest, ARememberMeTokenLogsTheVisitorInElseTheSignedAnonymousIdIsKept) {
    const long ann = AddUser("ann@example.com", "Ann-pass1");
    // Bob exists so that a token which is valid in itself can be tried under Ann's name; it must
    // fail for its owner, not for its age.
    const long bob = AddUser("bob@example.com", "Bob-pass1");
    const std::string hash = wq::Common::CryptHash("Ann-pass1");
    const std::string token = IssueToken(ann, 10);
    const std::string bobToken = IssueToken(bob, 10);
    const std::string idName = Site() + "-userid";
    // Dates count in days, so 365 more is a year from today without a time of day.
    const double inAYear = platform::Today().value + 365;
    struct Case {
        const char* what;
        std::string userName, password, security, userIdCookie;
        long expectedUser; // 0: a new negative id
        bool anonymousCookie;
    };
    // The altered id swaps the leading "-17" for "-18" and leaves the signature as it was, so it
    // no longer fits. A correct signature is not enough either: "5" is signed properly but
    // refused, since positive numbers are those of real users. Text and a number too long for a
    // long are refused in the same way. When a log-in fails, a good anonymous id of -17 is still
    // kept.
    const Case cases[] = {
        {"the remember-me token logs in", "ann@example.com", token, "", "", ann, false},
        {"the name compares without letter case", "ANN@example.com", token, "", "", ann, false},
        {"the stored hash is no token", "ann@example.com", hash, "", SignedCookies::Sign(idName, "-17"), -17, true},
        {"the typed password is no token", "ann@example.com", "Ann-pass1", "", SignedCookies::Sign(idName, "-17"), -17,
         true},
        {"another user's token", "ann@example.com", bobToken, "", SignedCookies::Sign(idName, "-17"), -17, true},
        {"a signed anonymous id is kept", "", "", "", SignedCookies::Sign(idName, "-17"), -17, true},
        {"an unsigned id of before is replaced", "", "", "", "-17", 0, true},
        {"an altered id is replaced", "", "", "", SignedCookies::Sign(idName, "-17").replace(0, 3, "-18"), 0, true},
        {"a signed positive id is replaced", "", "", "", SignedCookies::Sign(idName, "5"), 0, true},
        {"a signed non-numeric id is replaced", "", "", "", SignedCookies::Sign(idName, "abc"), 0, true},
        {"an id of 30 digits is replaced", "", "", "", SignedCookies::Sign(idName, "-123456789012345678901234567890"),
         0, true},
        {"no cookie at all", "", "", "", "", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = Context();
        auto& request = context->Request();
        for (const auto& [suffix, value] : {std::pair<std::string, std::string>{"-username", c.userName},
                                            {"-password", c.password},
                                            {"-security", c.security},
                                            {"-userid", c.userIdCookie}}) {
            // An empty value means the cookie is not sent at all, so those cases test a missing
            // cookie and not an empty one.
            if (!value.empty()) {
                request.AddCookie(Site() + suffix, value);
            }
        }
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        const auto* userCookie = Cookie(*context, idName);
        // The two outcomes exclude each other: the anonymous id goes out, or the log-in cookies
        // do. A kept id is sent again as well, which moves its end to a year from now.
        EXPECT_EQ(userCookie != nullptr, c.anonymousCookie);
        EXPECT_EQ(Cookie(*context, Site() + "-username") != nullptr, !c.anonymousCookie);
        if (userCookie) {
            const std::string value = SignedCookies::Verify(idName, userCookie->value);
            ASSERT_FALSE(value.empty()) << "the id goes out signed";
            const long id = std::stol(value);
            if (c.expectedUser == 0) {
                EXPECT_LT(id, 0);
                // The id from a refused cookie must not come back as the new one.
                EXPECT_NE(id, -17);
            } else {
                EXPECT_EQ(id, c.expectedUser);
            }
            ASSERT_TRUE(userCookie->expires.has_value());
            EXPECT_DOUBLE_EQ(userCookie->expires->value, inAYear);
            EXPECT_TRUE(userCookie->httpOnly);
            EXPECT_EQ(userCookie->sameSite, "Lax");
            EXPECT_LT(page->Visit()->CurrentUser()->UserId(), 1);
        } else {
            // The same token goes back to the browser. There is no security cookie in this test,
            // so the cookie gets no expiry date.
            EXPECT_EQ(Cookie(*context, Site() + "-password")->value, token);
            EXPECT_FALSE(Cookie(*context, Site() + "-password")->expires.has_value());
            EXPECT_EQ(page->Visit()->CurrentUser()->UserId(), c.expectedUser);
        }
        Finish(page);
    }
}

TEST_F(PageTest, TheSecurityCookieChoosesHowLongTheLogInCookiesLast) {
    const long bob = AddUser("bob@example.com", "Bob-pass1");
    // Worked out just before the token is issued, so the token's real end lies slightly later; the
    // comparison below allows for that.
    const double tokenEnd = platform::DateAdd("d", 20, platform::Now()).value;
    const std::string token = IssueToken(bob, 20);
    // "min" gives the cookies the token's own end, "max" makes them session cookies and forbids
    // caching, and an unknown word gives session cookies with ordinary private caching. The word
    // itself is written back unchanged, unknown or not.
    for (const std::string security : {"min", "max", "other"}) {
        SCOPED_TRACE(security);
        auto context = Context();
        context->Request().AddCookie(Site() + "-username", "bob@example.com");
        context->Request().AddCookie(Site() + "-password", token);
        context->Request().AddCookie(Site() + "-security", security);
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        auto& response = context->Response();
        for (const std::string suffix : {"-username", "-password", "-security"}) {
            const auto* cookie = Cookie(*context, Site() + suffix);
            ASSERT_NE(cookie, nullptr);
            ASSERT_EQ(cookie->expires.has_value(), security == "min");
            if (cookie->expires) {
                // Dates count in days, so 5.0 / 86400 is a tolerance of five seconds.
                EXPECT_NEAR(cookie->expires->value, tokenEnd, 5.0 / 86400) << "the cookie ends with its token";
            }
        }
        EXPECT_EQ(Cookie(*context, Site() + "-security")->value, security);
        if (security == "max") {
            EXPECT_EQ(response.CacheControl(), "no-cache");
            EXPECT_THAT(response.Headers(),
                        ::testing::Contains(std::pair<std::string, std::string>("Pragma", "no-cache")));
            EXPECT_EQ(response.Expires(), -1);
        } else {
            EXPECT_EQ(response.CacheControl(), "private");
        }
        Finish(page);
    }
}

TEST_F(PageTest, TheSavedQueryCookieIsReadAndWrittenBackUnlessTheRequestClearsIt) {
    // Only the exact value 1 clears the saved query. With "x", or without the parameter, the
    // cookie is read as usual.
    for (const std::string clear : {"", "1", "x"}) {
        SCOPED_TRACE("15=" + clear);
        auto context = Context();
        context->Request().AddCookie(Site() + "-query", "q1=a&q2=b");
        if (!clear.empty()) {
            context->Request().SetQueryString("15=" + clear);
        }
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        {
            // The inner block ends the WqClass object before Finish shuts down the web page it was
            // begun on. The tests below do the same.
            WqClass wq;
            wq.Begin(page->WebPage(), nullptr, WqPageConsumerWebPage);
            wq.LoadQueryCookie();
            const std::string expected = clear == "1" ? "" : "q1=a&q2=b";
            EXPECT_EQ(wq.QueryCookie(), expected);
            // Adding works on what LoadQueryCookie has read, so the load has to come first. A name
            // already there gets the new value and the others stay: "q1=a&q2=b" becomes
            // "q1=a&q2=c". After a clear there is nothing to merge with, and "q2=c" stands alone.
            wq.AddQueryCookie("q2=c");
            wq.WriteQueryCookie();
            const auto* cookie = Cookie(*context, Site() + "-query");
            ASSERT_NE(cookie, nullptr);
            EXPECT_EQ(cookie->value, clear == "1" ? "q2=c" : "q1=a&q2=c");
            EXPECT_EQ(cookie->sameSite, "Lax");
            // without a feature the visit is on the site's default page, which gets a base element
            EXPECT_EQ(wq.GetBaseHref(), "http://www.example.com/");
        }
        Finish(page);
    }
}

TEST_F(PageTest, ADownloadOpensOnlyFilesOfTheSitesFolders) {
    auto context = Context();
    auto page = Configured(context);
    ASSERT_EQ(page->VisitErrorCode(), 0);
    const std::string siteFolder = page->Visit()->SitePath();
    // The site's folder need not exist yet, and without it the file below could not be written.
    std::filesystem::create_directories(siteFolder);
    const std::string big(1200000, 'x');
    std::ofstream(siteFolder + "/big.bin", std::ios::binary) << big;
    // This file really exists, so the refusal below can only come from where it lies and not from
    // its being absent.
    const std::string outside = std::filesystem::temp_directory_path().string() + "/wq-page-outside.txt";
    std::ofstream(outside) << "secret";
    {
        WqClass wq;
        wq.Begin(page->WebPage(), nullptr, WqPageConsumerWebPage);
        EXPECT_EQ(test::ErrorNumberOf([&] { wq.WriteFileDownload("text/plain", outside); }), 75);
        // The path begins with the site's folder but climbs out of it, so comparing the beginnings
        // of the two paths would not be enough. A missing file inside the folder gives the
        // different error 53.
        EXPECT_EQ(test::ErrorNumberOf([&] { wq.WriteFileDownload("text/plain", siteFolder + "/../../x"); }), 75);
        EXPECT_EQ(test::ErrorNumberOf([&] { wq.WriteFileDownload("text/plain", siteFolder + "/none.bin"); }), 53);
        // The refusals must come before any raw output, so that the page can still answer in its
        // normal way.
        EXPECT_FALSE(wq.RawOutputSent());
        wq.WriteFileDownload("application/octet-stream", siteFolder + "/big.bin");
        EXPECT_TRUE(wq.RawOutputSent());
        wq.WriteFileDownload("application/octet-stream", siteFolder + "/big.bin"); // a second one does nothing
    }
    // Equal to exactly one copy of the file: the whole length was sent, and the second call added
    // nothing.
    EXPECT_EQ(context->Response().Output(), big);
    EXPECT_EQ(context->Response().ContentType(), "application/octet-stream");
    std::filesystem::remove(outside);
    Finish(page);
}

// An accounts manager whose associates' referral cookies end on a fixed day.
class AccountsDouble : public Accounts {
public:
    // Notes which associate was asked for, so the test can tell that the 77 of the query arrived
    // here, and gives a day that the real cookie life could not produce.
    platform::Date GetReferalCookieExpiryDate(long, long associateId) override {
        asked = associateId;
        return platform::Date::FromParts(2031, 5, 6);
    }
    bool IsBuilt(std::string_view) const override { return true; }
    long asked = 0;
};

TEST_F(PageTest, AnAssociatesVisitorGetsAReferralCookieThatLastsTheAssociatesCookieLife) {
    // The clock stands still so that the real accounts' expiry can be compared with a fixed time.
    test::FrozenClock clock(2030, 6, 1, 12, 0, 0);
    auto& admin = SiteDatabaseFixture::Admin();
    // A cookie life of 10 days and 1 hour: from 1 June 2030 12:00 it ends on 11 June 2030 13:00,
    // the time expected below.
    admin.Exec("INSERT INTO wq_wendquill.account(siteid, userid, associatecookielife) VALUES(" + Site() +
               ", 77, '0-0-10 1:0:0')");
    const auto referrals = [&] { return admin.Scalar("SELECT COUNT(*) FROM wq_" + Site() + ".referal"); };
    struct Case {
        const char* what;
        std::string query, cookie;
        bool accounts; // the double (its fixed day); else the real accounts
        bool referral; // a referral row and its cookie
    };
    // Parameter 6 of the query names the associate. A visitor who already carries a signed
    // referral, here 3, gets neither a second row nor a new cookie, and "x" is no associate.
    const Case cases[] = {
        {"the real accounts: the associate's cookie life", "6=77", "", false, true},
        {"an associate's visitor", "6=77", "", true, true},
        {"a visitor with a referral already", "6=77", "3", true, false},
        {"no associate", "6=x", "", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto context = Context();
        context->Request().SetQueryString(c.query);
        if (!c.cookie.empty()) {
            context->Request().AddCookie(Site() + "-7", SignedCookies::Sign(Site() + "-7", c.cookie));
        }
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        auto accounts = std::make_shared<AccountsDouble>();
        if (c.accounts) {
            // The visit exists only after Configure, and the factory must be in place before
            // RecordReferal asks for the accounts. The lambda shares the double, so the test can
            // read it afterwards.
            page->Visit()->SetAccountsFactory([accounts] { return accounts; });
        }
        // Counted after Configure, so that a difference can only come from RecordReferal.
        const std::string before = referrals();
        {
            WqClass wq;
            wq.Begin(page->WebPage(), nullptr, WqPageConsumerWebPage);
            wq.RecordReferal();
        }
        const auto* cookie = Cookie(*context, Site() + "-7");
        EXPECT_EQ(referrals() != before, c.referral);
        EXPECT_EQ(cookie != nullptr, c.referral);
        if (c.referral && cookie) {
            // signed, as every cookie naming money
            EXPECT_EQ(SignedCookies::Verify(Site() + "-7", cookie->value),
                      admin.Scalar("SELECT MAX(referalid) FROM wq_" + Site() + ".referal"));
            if (c.accounts) {
                EXPECT_EQ(cookie->expires, platform::Date::FromParts(2031, 5, 6));
                EXPECT_EQ(accounts->asked, 77);
            } else {
                ASSERT_TRUE(cookie->expires.has_value());
                // Compared as text, so a tiny rounding difference in the fraction of the day does
                // not matter.
                EXPECT_EQ(platform::CStr(platform::Variant(*cookie->expires)),
                          platform::CStr(platform::Variant(platform::Date::FromParts(2030, 6, 11, 13, 0, 0))));
            }
        }
        Finish(page);
    }
    // Hostile referral values are no associate: no referral, no cookie, and no statement fails.
    for (const std::string& value : test::HostileValues()) {
        SCOPED_TRACE(value);
        auto context = Context();
        // Encoded so that the value arrives whole as parameter 6; a raw "&" or "#" in it would cut
        // it short.
        context->Request().SetQueryString("6=" + platform::asp::URLEncode(value));
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        const std::string before = referrals();
        {
            WqClass wq;
            wq.Begin(page->WebPage(), nullptr, WqPageConsumerWebPage);
            wq.RecordReferal();
        }
        EXPECT_EQ(referrals(), before);
        EXPECT_EQ(Cookie(*context, Site() + "-7"), nullptr);
        EXPECT_FALSE(page->Visit()->IsShutDown());
        Finish(page);
    }
    // This row lies outside the site's own database, so it is removed here by the user number used
    // above.
    admin.Exec("DELETE FROM wq_wendquill.account WHERE userid = 77");
}

TEST_F(PageTest, APageTheVisitorMayNotSeeTransfersToTheCatchAllElseThe404Page) {
    auto& admin = SiteDatabaseFixture::Admin();
    const std::string db = "wq_" + Site();
    struct Case {
        std::string scriptName;
        bool catchAll;
        std::string target;
    };
    // The order matters: the catch-all rows of the last case stay until the end of the test, so
    // the cases that expect the 404 page have to come first. A /sites/N prefix is carried over to
    // the target. With the catch-all the target is made of its feature and that feature's file,
    // 4243 and text.wq.
    const Case cases[] = {
        {"/41/text.wq", false, "/gs/404.wq"},
        {"/sites/" + Site() + "/41/text.wq", false, "/sites/" + Site() + "/gs/404.wq"},
        {"/sites/" + Site() + "/41/text.wq", true, "/sites/" + Site() + "/4243/text.wq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scriptName);
        if (c.catchAll) {
            admin.Exec({"INSERT INTO " + db + ".feature(featureid, componentfile) VALUES(4243, 'text.wq')",
                        "INSERT INTO " + db +
                            ".directurl(type, intval1, intval2, directurl, sequence) "
                            "VALUES(0, 4243, 0, '*', 0)"});
        }
        auto context = Context();
        // Only SCRIPT_NAME changes and URL stays /default.wq, so the prefix in the target can come
        // only from the script name.
        context->Request().SetServerVariable("SCRIPT_NAME", c.scriptName);
        auto page = Configured(context);
        ASSERT_EQ(page->VisitErrorCode(), 0);
        {
            WqClass wq;
            wq.Begin(page->WebPage(), nullptr, WqPageConsumerWebPage);
            EXPECT_EQ(wq.GetPermissionTransferUrl(), c.target);
        }
        Finish(page);
    }
    // The feature is removed by its number, while the table of direct URLs is emptied completely.
    admin.Exec({"DELETE FROM " + db + ".directurl", "DELETE FROM " + db + ".feature WHERE featureid = 4243"});
}

} // namespace
} // namespace wq::page
