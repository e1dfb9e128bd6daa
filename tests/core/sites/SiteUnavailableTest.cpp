// What a web page of a site shows instead of itself: the fixed message, the reseller's notices of an automatically
// suspended site, the layout text on a placeholder binding or for a template site outside /sites/ (texts from a
// double), and "&nbsp;" for an empty text and outside web requests.

#include "tests/core/sites/TreeFixture.h"

#include "platform/asp/FakeScriptingContext.h"

namespace wq::test {
namespace {

class SiteUnavailableTest : public TreeTest {};

TEST_F(SiteUnavailableTest, TheReplacementFollowsTheFirstMatchingCase) {
    texts_ = {{"91002/66/0", "Reseller notice"}, {"91001/67/1", "Upstream notice"}, {"91003/50/1", "Layout"}};
    Admin().Exec("INSERT INTO wq_wendquill.domain(siteid, domainname, ipaddress, tcpport, placeholder) VALUES(91003, "
                 "'parked.example', '10.0.0.1', 80, -1), (91003, 'live.example', '10.0.0.1', 80, 0)");
    constexpr const char* kUnavailable = "<p>This page is unavailable - please contact the site administrator.</p>";
    struct Case {
        const char* what;
        const char* row; // assignments to the customer's row
        const char* host;
        const char* script;
        const char* query;
        const char* expected;
    };
    const Case cases[] = {
        {"deleted", "deleted = -1", "live.example", "/page.wq", "", kUnavailable},
        {"suspended", "suspended = -1, autosuspended = -1", "live.example", "/page.wq", "", kUnavailable},
        {"expired", "expirydate = '2001-01-01'", "live.example", "/page.wq", "", kUnavailable},
        {"in a transaction", "transaction = -1", "live.example", "/page.wq", "", kUnavailable},
        {"auto-suspended, no notice", "autosuspended = -1", "live.example", "/page.wq", "", "&nbsp;"},
        {"upstream suspended", "upstreamautosuspended = -1", "live.example", "/page.wq", "", "Upstream notice"},
        {"live", "", "live.example", "/page.wq", "", ""},
        {"placeholder binding", "", "parked.example", "/page.wq", "", "Layout"},
        {"template under /sites/", "template = -1", "live.example", "/sites/91003/page.wq", "", ""},
        {"template on its domain", "template = -1", "live.example", "/page.wq", "", "Layout"},
        {"template through the 404 handler", "template = -1", "live.example", "/gs/Custom404ErrorHandler.wq",
         "404;http://live.example:80/sites/91003/missing.wq", ""},
        {"template, handler for another path", "template = -1", "live.example", "/gs/Custom404ErrorHandler.wq",
         "404;http://live.example:80/page.wq", "Layout"},
    };
    Set(kReseller, "autosuspended = -1"); // the reseller's own account above is suspended
    Set(kTop, "sitemanagerfeatureid = 67");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Set(kCustomer, "deleted = 0, suspended = 0, autosuspended = 0, upstreamautosuspended = 0, transaction = 0, "
                       "template = 0, expirydate = '3000-01-01', layoutfeatureid = 50");
        if (*c.row) {
            Set(kCustomer, c.row);
        }
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("SERVER_NAME", c.host);
        context->Request().SetServerVariable("LOCAL_ADDR", "10.0.0.1");
        context->Request().SetServerVariable("SERVER_PORT", "80");
        context->Request().SetServerVariable("SCRIPT_NAME", c.script);
        context->Request().SetServerVariable("QUERY_STRING", c.query);
        ScopedVisit visit = WithDoubles(ScopedVisit(std::make_shared<wq::Visit>()));
        visit->OnStartPage(context);
        visit->Configure2(kTop);
        EXPECT_EQ(visit->Sites()->GetSite(kCustomer)->CheckForOverrideHtml(), c.expected);
    }
    // The reseller's notice once its site-manager feature is there; and never outside a web request.
    Set(kReseller, "autosuspended = 0, sitemanagerfeatureid = 66");
    Set(kCustomer, "autosuspended = -1");
    {
        auto context = std::make_shared<platform::asp::FakeScriptingContext>();
        context->Request().SetServerVariable("SERVER_PORT", "80");
        ScopedVisit visit = WithDoubles(ScopedVisit(std::make_shared<wq::Visit>()));
        visit->OnStartPage(context);
        visit->Configure2(kTop);
        EXPECT_EQ(visit->Sites()->GetSite(kCustomer)->CheckForOverrideHtml(), "Reseller notice");
    }
    EXPECT_EQ(Visit()->Sites()->GetSite(kCustomer)->CheckForOverrideHtml(), "&nbsp;");
}

} // namespace
} // namespace wq::test
