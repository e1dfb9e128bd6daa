// The log-on page of the root site made by the installation set-up, through the request objects a page gets: a
// right log-in sets the three cookies (a remember-me token, never the password) with the page library's attributes
// and redirects on the site; every kind of failure gives one and the same answer with no cookie; a GET never logs
// in; the return target stays on the site whatever rfid and rqs hold; log-out expires the cookies and ends the
// tokens; a visitor gets the form and a user the logged-in text.

#include "page/components/LogonPage.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Date.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The wrong password tried below shares a word with this one, so a single search of the page finds
// either of them.
constexpr const char* kPassword = "Right-Horse-81";

// Each test hands a request to LogonPage and then looks at three things: the returned body, the
// page's redirect target and the cookies of the response. What must last beyond the request, the
// log-in token, is checked through a new visit.
class LogonPageTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto users = visit->Users();
        alice = users->CreateUser(site, "alice", kPassword, true)->UserId();
        removed = users->CreateUser(site, "gone", kPassword, true)->UserId();
        // The removed user keeps the right password, so that only the removal, stored as -1, can
        // be what turns him away.
        Admin().Exec("UPDATE " + Db() + ".security SET removed = -1 WHERE userid = " + Id(removed));
    }

    // Builds the body as a browser would post it. Name and password are encoded here, but rqs must
    // come already encoded: a%3D1 arrives as a=1. The return page is fixed to page A.
    static std::string Form(const std::string& name, const std::string& password, const std::string& rqs = "a%3D1",
                            const std::string& securitySetting = "2") {
        return "action=login&rfid=" + Id(pageA) + "&rqs=" + rqs + "&securitysetting=" + securitySetting +
               "&username=" + platform::asp::URLEncode(name) + "&password=" + platform::asp::URLEncode(password);
    }
    static std::map<std::string, platform::asp::ResponseCookie> Cookies(Request& request) {
        return request.consumer->context->Response().SetCookies();
    }
    // A cookie's name starts with the site's id, so for a site 12 the token is kept in
    // 12-password.
    static std::string Cookie(long suffixSite, const std::string& suffix) { return Id(suffixSite) + suffix; }

    static inline long alice = 0;
    static inline long removed = 0;
};

// The posted rqs decodes to b=2&action=logout. The action is dropped, leaving ?b=2, so that the
// page returned to is not asked to log the user out again. The name is posted with a capital
// letter to show that the case does not matter and that the cookie gets the stored spelling.
TEST_F(LogonPageTest, ARightLogInSetsATokenCookieAndRedirectsToTheReturnPage) {
    Request request(login, "", Form("Alice", kPassword, "b%3D2%26action%3Dlogout"));
    EXPECT_EQ(LogonPage(request.page), "");
    EXPECT_EQ(request.page.RedirectTarget(), "../" + Id(pageA) + "/?b=2");
    const auto cookies = Cookies(request);
    // Stops the test here if the cookie is missing, as the lookups with at below would throw.
    ASSERT_EQ(cookies.count(Cookie(site, "-password")), 1U);
    EXPECT_EQ(cookies.at(Cookie(site, "-username")).value, "alice"); // the stored name
    const std::string token = cookies.at(Cookie(site, "-password")).value;
    EXPECT_EQ(token.size(), 43U);
    EXPECT_THAT(token, Not(HasSubstr(kPassword)));
    EXPECT_EQ(cookies.at(Cookie(site, "-security")).value, "");
    for (const auto& [name, cookie] : cookies) {
        SCOPED_TRACE(name);
        EXPECT_EQ(cookie.path, "/");
        EXPECT_TRUE(cookie.httpOnly);
        EXPECT_EQ(cookie.sameSite, "Lax");
        // The request did not come over TLS; the next test covers the other case.
        EXPECT_FALSE(cookie.secure);
    }
    EXPECT_FALSE(cookies.at(Cookie(site, "-password")).expires.has_value()); // a session cookie
    // A new visit knows nothing of the log-in request, so finding Alice by the token proves that
    // it was stored.
    auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
    EXPECT_EQ(visit->Users()->GetUserByLoginToken(site, token).userId, alice);
}

// Setting 1 gives cookies that last and the value min, setting 3 session cookies, the value max
// and a response that is not cached. Setting 2 and anything unknown, such as x, give session
// cookies with an empty value.
TEST_F(LogonPageTest, SecuritySettingsGiveTheirCookieLivesAndOverTlsSecureCookies) {
    struct Case {
        std::string setting;
        std::string security;
        bool expires;
        std::string cacheControl;
    };
    for (const Case& c : {Case{"1", "min", true, "private"}, Case{"3", "max", false, "no-cache"},
                          Case{"2", "", false, "private"}, Case{"x", "", false, "private"}}) {
        SCOPED_TRACE(c.setting);
        Request request(login, "", Form("alice", kPassword, "a%3D1", c.setting));
        // Must be set before the page runs, because the cookies get their secure attribute when
        // they are written.
        request.consumer->context->Request().SetServerVariable("SERVER_PORT_SECURE", "1");
        LogonPage(request.page);
        const auto cookies = Cookies(request);
        ASSERT_EQ(cookies.count(Cookie(site, "-security")), 1U);
        EXPECT_EQ(cookies.at(Cookie(site, "-security")).value, c.security);
        for (const auto& [name, cookie] : cookies) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(cookie.secure);
            EXPECT_EQ(cookie.expires.has_value(), c.expires);
            if (cookie.expires) {
                // The lower limit of 364 days leaves room for the time between the log-in and this
                // line; no upper limit is checked.
                EXPECT_GT(cookie.expires->value, platform::DateAdd("d", 364, platform::Now()).value);
            }
        }
        EXPECT_EQ(request.consumer->context->Response().CacheControl(), c.cacheControl);
    }
}

// The same answer for an unknown name, a removed user and a wrong password keeps the page from
// telling which names exist. Status, message and form are checked for each case and the whole body
// is then compared with that of the first.
TEST_F(LogonPageTest, EveryFailureGivesTheOneFailureAnswerWithoutCookies) {
    struct Case {
        std::string what, name, password;
    };
    std::string first;
    for (const Case& c : {Case{"wrong password", "alice", "Wrong-Horse-81"}, Case{"unknown name", "nobody", kPassword},
                          Case{"removed user", "gone", kPassword}, Case{"empty password", "alice", ""},
                          Case{"empty name", "", kPassword}}) {
        SCOPED_TRACE(c.what);
        Request request(login, "", Form(c.name, c.password));
        const std::string body = LogonPage(request.page);
        EXPECT_EQ(request.page.RedirectTarget(), "");
        EXPECT_EQ(request.consumer->context->Response().Status().substr(0, 3), "200");
        EXPECT_THAT(body, HasSubstr("The user name or the password is not right."));
        EXPECT_THAT(body, HasSubstr("name=\"password\" type=\"password\""));
        EXPECT_THAT(body, Not(HasSubstr("wqStyleCacheId")));
        EXPECT_THAT(body, Not(HasSubstr("Horse")));
        for (const char* suffix : {"-username", "-password", "-security"}) {
            EXPECT_EQ(Cookies(request).count(Cookie(site, suffix)), 0U) << suffix;
        }
        // The first case's body becomes the standard for the others, so a difference shows up from
        // the second case on.
        if (first.empty()) {
            first = body;
        }
        EXPECT_EQ(body, first); // nothing of the attempt is shown again
    }
}

// Name and password are right, so only the request method can be why nothing happens. The form
// comes without the failure message, since a GET does not count as an attempt.
TEST_F(LogonPageTest, AGetNeverLogsIn) {
    Request request(login, "action=login&username=alice&password=" + std::string(kPassword));
    const std::string body = LogonPage(request.page);
    EXPECT_EQ(request.page.RedirectTarget(), "");
    EXPECT_EQ(Cookies(request).count(Cookie(site, "-password")), 0U);
    EXPECT_THAT(body, HasSubstr("<input type=\"hidden\" name=\"action\" value=\"login\" />"));
    EXPECT_THAT(body, Not(HasSubstr("is not right")));
}

// The target is built from a checked feature id and a re-encoded query, so it begins with ../ and
// cannot name another host. An rfid that is empty, not a number or of no feature of the site falls
// back to the log-on page, and an empty rqs adds no question mark.
TEST_F(LogonPageTest, TheReturnTargetStaysOnTheSite) {
    struct Case {
        std::string what, rfid, rqs, target;
    };
    const std::string logon = "../" + Id(login) + "/";
    // The query is decoded and encoded again: %0d%0a comes out as %0D%0A and %20 as a plus sign.
    // Parameters named rfid, action or rqs are taken out, so rfid=999&action=logout&rqs=q&k=v
    // leaves just k=v.
    for (const Case& c : {
             Case{"a page of the site", Id(pageA), "", "../" + Id(pageA) + "/"},
             Case{"no rfid", "", "a=1", logon + "?a=1"},
             Case{"a feature of no site", "987654", "", logon},
             Case{"not a number", "http://evil.example/", "", logon},
             Case{"line breaks", Id(pageB), "x=%0d%0aSet-Cookie:%20a=b",
                  "../" + Id(pageB) + "/?x=%0D%0ASet%2DCookie%3A+a%3Db"},
             Case{"another rfid and action in rqs", Id(top), "rfid=999&action=logout&rqs=q&k=v",
                  "../" + Id(top) + "/?k=v"},
             Case{"a scheme in a value", Id(top), "u=//evil.example", "../" + Id(top) + "/?u=%2F%2Fevil%2Eexample"},
         }) {
        SCOPED_TRACE(c.what);
        Request request(login, "");
        const std::string target = LogonReturnTarget(request.page, c.rfid, c.rqs);
        EXPECT_EQ(target, c.target);
        // The target goes into a redirect, where a raw line break could start a header of its own.
        EXPECT_EQ(target.find_first_of("\r\n"), std::string::npos);
    }
}

// Logs in first to get a real token, with setting 1 so that the cookies to be expired are lasting
// ones, and then logs out in a second request.
TEST_F(LogonPageTest, LogOutExpiresTheCookiesEndsTheTokensAndRedirects) {
    std::string token;
    {
        Request request(login, "", Form("alice", kPassword, "a%3D1", "1"));
        LogonPage(request.page);
        token = Cookies(request).at(Cookie(site, "-password")).value;
    }
    Request request(login, "action=logout&rfid=" + Id(pageA) + "&rqs=c%3D3");
    // The user is set by hand, as this request carries no cookies; the page needs him to know
    // whose tokens to end.
    request.visit->SetCurrentUser2(alice, "192.0.2.7");
    EXPECT_EQ(LogonPage(request.page), "");
    EXPECT_EQ(request.page.RedirectTarget(), "../" + Id(pageA) + "/?c=3");
    const auto cookies = Cookies(request);
    for (const char* suffix : {"-username", "-password", "-security"}) {
        SCOPED_TRACE(suffix);
        ASSERT_EQ(cookies.count(Cookie(site, suffix)), 1U);
        const auto& cookie = cookies.at(Cookie(site, suffix));
        EXPECT_EQ(cookie.value, "");
        ASSERT_TRUE(cookie.expires.has_value());
        // An expiry in the past makes the browser delete the cookie, which clearing the value
        // alone would not do.
        EXPECT_LT(cookie.expires->value, platform::Now().value);
        EXPECT_TRUE(cookie.httpOnly);
    }
    auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
    // User id 0 means no user was found: a copy of the token kept elsewhere no longer logs anyone
    // in.
    EXPECT_EQ(visit->Users()->GetUserByLoginToken(site, token).userId, 0);
}

// The rqs of the first request decodes to a quote, a bracket and a script tag, which must stay
// inside the hidden field's value. An rfid that only begins with digits, like 12abc, is not cut to
// 12 but becomes 0. For the user the log-out link carries no return target, as the request has
// none.
TEST_F(LogonPageTest, AVisitorGetsTheFormReturningToTheRequestAndAUserTheLoggedInText) {
    {
        Request request(login, "rfid=" + Id(pageA) + "&rqs=%22%3E%3Cscript%3E");
        const std::string body = LogonPage(request.page);
        EXPECT_THAT(body, HasSubstr("action=\"../" + Id(login) + "/logon.wq\""));
        EXPECT_THAT(body, HasSubstr("name=\"rfid\" value=\"" + Id(pageA) + "\""));
        EXPECT_THAT(body, HasSubstr("name=\"rqs\" value=\"&quot;&gt;&lt;script&gt;\""));
        EXPECT_THAT(body, HasSubstr("name=\"securitysetting\" value=\"2\""));
        EXPECT_THAT(body, Not(HasSubstr("<script>")));
    }
    {
        Request request(login, "rfid=12abc");
        EXPECT_THAT(LogonPage(request.page), HasSubstr("name=\"rfid\" value=\"0\""));
    }
    Request request(login, "");
    request.visit->SetCurrentUser2(alice, "192.0.2.7");
    const std::string body = LogonPage(request.page);
    EXPECT_THAT(body, HasSubstr("You are logged in. <a href=\"?action=logout\">Log out</a>"));
    EXPECT_THAT(body, Not(HasSubstr("<form")));
}

// The reset mail's link reaches the users' confirmation with its token and gets the log-in form, logged in or not.
class ConfirmingUsers : public wq::Users {
public:
    // Keeps a pointer to the test's list without owning it, so the list must live longer than this
    // object.
    explicit ConfirmingUsers(std::vector<std::string>* tokens) : tokens_(tokens) {}
    // Notes the token and reports success without touching the database. The view is copied into a
    // string, because it need not be valid after the call.
    bool ConfirmPasswordReset(std::string_view token, ISiteFeature&) override {
        tokens_->emplace_back(token);
        return true;
    }

private:
    std::vector<std::string>* tokens_;
};

TEST_F(LogonPageTest, TheResetLinkConfirmsItsTokenAndShowsTheForm) {
    // Declared before the request, so it is destroyed after it; the factory and the users object
    // refer to it until then.
    std::vector<std::string> tokens;
    // The callback replaces the users factory while the request is being set up, before the page
    // first asks the visit for its users.
    Request request(login, "action=confirmreset&resettoken=abc-DEF_12", "", [&tokens](wq::Visit& visit) {
        visit.SetUsersFactory([&tokens] { return std::make_shared<ConfirmingUsers>(&tokens); });
    });
    const std::string html = LogonPage(request.page);
    // Matches exactly one call, with the dash and the underscore of the token unchanged.
    EXPECT_THAT(tokens, ::testing::ElementsAre("abc-DEF_12"));
    EXPECT_THAT(html, HasSubstr("name=\"password\""));
    EXPECT_EQ(request.page.RedirectTarget(), "");
}

} // namespace
} // namespace wq::page::test
