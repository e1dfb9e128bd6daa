// The web page consumer's request side: the addresses of a direct and of a handed-on request, request values (a
// handed-on request's query string first, keys taken literally), the base address, the session values cleared at
// shut-down, the members that come with rendering; and the encodings of the scripting context without a web server.

#include "page/consumer/WqWebPage.h"
#include "page/consumer/BackgroundScriptingContext.h"
#include "page/consumer/WebScriptingContext.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using platform::asp::FakeScriptingContext;

// Builds fake requests that arrive at the site's 404 handler, either direct or handed on, and
// checks what the web page consumer makes of them. A redirect value in the session is what marks a
// request as handed on; address, query string and request values then come from it instead of the
// script's own variables. The consumer reads the session at Configure or later and clears part of
// it at shut-down, so the session has to be filled first. The last tests exercise the two
// scripting contexts on their own.
std::shared_ptr<FakeScriptingContext> Request(const std::string& redirect, const std::string& stack = {},
                                              const std::string& stackQuery = {}) {
    auto context = std::make_shared<FakeScriptingContext>();
    context->Request().SetServerVariable("SCRIPT_NAME", "/sites/3/gs/Custom404ErrorHandler.wq");
    context->Request().SetServerVariable("HTTP_HOST", "www.example.com");
    context->Request().SetQueryString("404;http://www.example.com/friendly");
    if (!redirect.empty()) {
        context->Session().SetValue("redirect", platform::Variant(redirect));
    }
    if (!stack.empty()) {
        context->Session().SetValue("directUrlStack", platform::Variant(stack));
    }
    if (!stackQuery.empty()) {
        context->Session().SetValue("directUrlQueryString", platform::Variant(stackQuery));
    }
    return context;
}

TEST(WqWebPageTest, AddressesOfDirectAndHandedOnRequests) {
    struct Case {
        const char* what;
        std::string redirect, stack, stackQuery;
        std::string url, query, directUrl, directQuery, fullUrl;
    };
    // The redirect is split at its question mark into address and query. The stack value is cut
    // there too, dropping old, while its query comes from the separate session value a=b. Without
    // a stack, the script's address is used with its /sites/3/ prefix removed.
    const Case cases[] = {
        {"direct", "", "", "", "/sites/3/gs/Custom404ErrorHandler.wq", "404;http://www.example.com/friendly", "", "",
         "http://www.example.com/sites/3/gs/Custom404ErrorHandler.wq"},
        {"handed on with a friendly address", "/sites/3/41/default.htm?x=1&y=2", "/friendly?old", "a=b",
         "/sites/3/41/default.htm", "x=1&y=2", "/friendly", "a=b", "http://www.example.com/sites/3/41/default.htm"},
        {"handed on without a stack takes the script's address", "/sites/3/41/default.htm", "", "",
         "/sites/3/41/default.htm", "", "gs/Custom404ErrorHandler.wq", "",
         "http://www.example.com/sites/3/41/default.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WqWebPage page;
        page.Configure(Request(c.redirect, c.stack, c.stackQuery), nullptr);
        EXPECT_EQ(page.Url(), c.url);
        EXPECT_EQ(page.FullQueryString(), c.query);
        EXPECT_EQ(page.DirectUrl(), c.directUrl);
        EXPECT_EQ(page.DirectUrlQueryString(), c.directQuery);
        EXPECT_EQ(page.FullUrl(), c.fullUrl);
        EXPECT_TRUE(page.ScriptsOk());
        EXPECT_TRUE(page.RequestFormOk());
        EXPECT_TRUE(page.WriteOutputOk());
    }
    auto secure = Request("");
    // This variable alone turns the scheme of the full address to https.
    secure->Request().SetServerVariable("SERVER_PORT_SECURE", "1");
    WqWebPage page;
    page.Configure(secure, nullptr);
    EXPECT_EQ(page.FullUrl(), "https://www.example.com/sites/3/gs/Custom404ErrorHandler.wq");
}

TEST(WqWebPageTest, RequestValuesOfAHandedOnRequestComeFromItsQueryFirst) {
    // The keys a(b and . would be an invalid pattern and a match for any one character if they
    // were used as regular expressions. The empty e tests whether the lookup goes on to other
    // sources.
    auto context = Request("/sites/3/41/default.htm?x=1&y=2&n=a&n=b%20c&e=&a(b=7&.=8");
    // The key e now has a value in the form and in a cookie as well as an empty one in the query.
    context->Request().PostForm("e=posted&f=form");
    context->Request().AddCookie("e", "cookie");
    context->Request().AddCookie("g", "cookie");
    context->Request().AddCookie("ab", "cookie");
    WqWebPage page;
    page.Configure(context, nullptr);
    struct Case {
        std::string key, expected;
    };
    // Both n values are decoded and joined to a,b c. The empty e falls through to the form, which
    // comes before the cookie, and g is found last, among the cookies. The key ab must not match
    // a(b and so gives its cookie.
    const Case cases[] = {
        {"y", "2"},   {"n", "a,b c"},   {"e", "posted"}, {"f", "form"},   {"g", "cookie"},
        {"a(b", "7"}, {"ab", "cookie"}, {".", "8"},      {"missing", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(page.wqRequest(c.key), c.expected);
    }
}

TEST(WqWebPageTest, RequestValuesOfADirectRequestTakeTheGeneralLookup) {
    auto context = Request("");
    // Replaces the 404 query string set by the helper.
    context->Request().SetQueryString("q=query");
    context->Request().AddCookie("c", "cookie");
    WqWebPage page;
    page.Configure(context, nullptr);
    EXPECT_EQ(page.wqRequest("q"), "query");
    EXPECT_EQ(page.wqRequest("c"), "cookie");
    // With no such key in the query, form or cookies, the lookup reaches the server variables.
    EXPECT_EQ(page.wqRequest("HTTP_HOST"), "www.example.com");
    // An opening bracket without its partner is an ordinary missing key here and raises no error.
    EXPECT_EQ(page.wqRequest("(unbalanced"), "");
}

TEST(WqWebPageTest, TheBaseAddressIsGivenOnlyWhereRelativeLinksNeedIt) {
    WqWebPage direct;
    direct.Configure(Request(""), nullptr);
    EXPECT_EQ(direct.GetBaseHref(false), "");
    // The argument forces the address for a direct request. The file name is cut off and the
    // closing slash kept, so relative links resolve against the folder.
    EXPECT_EQ(direct.GetBaseHref(true), "http://www.example.com/sites/3/gs/");
    WqWebPage handedOn;
    handedOn.Configure(Request("/sites/3/41/default.htm"), nullptr);
    // A handed-on request gets its base address unforced, because the browser may show another
    // address than the one the page is rendered for.
    EXPECT_EQ(handedOn.GetBaseHref(false), "http://www.example.com/sites/3/41/");
}

TEST(WqWebPageTest, ShutDownClearsTheFriendlyAddressValuesOfTheOtherKindOfRequest) {
    // A direct request with leftover stack values: it has no redirect, so these belong to the
    // other kind of request.
    auto direct = Request("", "/friendly", "a=b");
    {
        WqWebPage page;
        page.Configure(direct, nullptr);
        page.ShutDown();
    }
    // The test holds the context itself, so the session can still be read after the page is gone.
    EXPECT_TRUE(direct->Session().Value("directUrlStack").IsEmpty());
    EXPECT_TRUE(direct->Session().Value("directUrlQueryString").IsEmpty());

    auto handedOn = Request("/sites/3/41/default.htm", "/friendly", "a=b");
    {
        WqWebPage page;
        // The inner scope ends the page's life here, and its destructor does the clearing.
        page.Configure(handedOn, nullptr);
    } // released without ShutDown: the same
    EXPECT_TRUE(handedOn->Session().Value("redirect").IsEmpty());
    // A handed-on request gives up its redirect but keeps the stack value.
    EXPECT_EQ(platform::CStr(handedOn->Session().Value("directUrlStack")), "/friendly");
}

TEST(WqWebPageTest, MainNeedsAVisitAndTheBodyARunningMain) {
    WqWebPage page;
    page.Configure(Request(""), nullptr);
    // Configure got a null visit, so Main fails before it can start; CreatePage fails with the
    // same number because no Main is running.
    EXPECT_EQ(test::ErrorNumberOf([&] { page.Main(); }), 91);
    EXPECT_EQ(test::ErrorNumberOf([&] { page.CreatePage(); }), 91);
    // The two failed calls leave no trace: no redirect is recorded and no output counts as sent.
    EXPECT_EQ(page.RedirectTarget(), "");
    EXPECT_FALSE(page.OutputSent());
}

TEST(ScriptingContextTest, TheBackgroundEncodings) {
    const BackgroundScriptingContext background;
    struct Case {
        std::string text, html, url;
    };
    // HTML encoding works on characters and URL encoding on bytes: the two bytes C3 A9 are one
    // character, 233, but two escapes. Each space, even a single one, becomes a non-breaking space
    // in HTML and a plus sign in a URL.
    const Case cases[] = {
        {"", "", ""},
        {"a  b", "a&nbsp;&nbsp;b", "a++b"},
        {"\t", "&#9;", "%09"},
        {"\xC3\xA9", "&#233;", "%C3%A9"},
        {"a b&c", "a&nbsp;b&amp;c", "a+b%26c"},
        {"\n", "&#10;", "%0A"},
        {"<\"x\">", "&lt;&quot;x&quot;&gt;", "%3C%22x%22%3E"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(background.HTMLEncode(c.text), c.html);
        EXPECT_EQ(background.UrlEncode(c.text), c.url);
    }
    // Without a web request, the form and the query string are empty collections and a server
    // variable is an empty string, so callers need no special case.
    EXPECT_EQ(background.RequestForm().Count(), 0U);
    EXPECT_EQ(background.RequestQueryString().Count(), 0U);
    EXPECT_EQ(background.ServerVariables("SERVER_NAME"), "");
}

TEST(ScriptingContextTest, TheWebContextForwardsToTheRequest) {
    auto context = Request("");
    context->Request().SetQueryString("q=1");
    WebScriptingContext web;
    // Before Configure there is no request to forward to, and the call raises an error instead of
    // giving an empty string as the background context does.
    EXPECT_EQ(test::ErrorNumberOf([&] { web.ServerVariables("HTTP_HOST"); }), 91);
    web.Configure(context);
    EXPECT_EQ(web.ServerVariables("HTTP_HOST"), "www.example.com");
    EXPECT_EQ(platform::CStr(web.RequestQueryString().Item("q")), "1");
    EXPECT_EQ(web.HTMLEncode("<a>"), "&lt;a&gt;");
    EXPECT_EQ(web.UrlEncode("a b"), "a+b");
}

} // namespace
} // namespace wq::page
