// The page's main routine over a served page tree: no-script mode, a site reached through a foreign host sent to
// its own domain (the root site not), the first configuration, the override page (no "Created" comment), a refused
// visitor sent to the log-on page with the page and its encoded query (or the page the setting names) or
// transferred, the log-on page shown without a check, no-script mode's page calling none of the scripts it left
// out, and the request objects let go at the end.

#include "core/features/Feature.h"
#include "core/request/installation/Installation.h"
#include "core/sites/Site.h"
#include "platform/registry/Registry.h"
#include "tests/page/RenderFixture.h"
#include "tests/support/ErrorNumberOf.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class WqClassMainTest : public test::RenderTest {};

TEST_F(WqClassMainTest, ARefusedVisitorIsSentToTheLogOnPageOrTransferred) {
    struct Case {
        const char* what;
        std::string setting, value;
        std::string redirect, transfer;
    };
    const std::string base = "http://www.example.com/sites/" + Id(kSite) + "/" + Id(e) + "/";
    const Case cases[] = {
        {"to the log-on page with the page and its query", "", "",
         base + "../" + Id(logon) + "/?rfid=" + Id(e) + "&rqs=a%3D1%26b%3D%253C%252Fscript%253E%2522", ""},
        {"to the log-on page with the page the setting names", "SuccessRedirectFeatureId", "77",
         base + "../" + Id(logon) + "/?rfid=77", ""},
        {"transferred to the not-found page", "PermissionRedirectType", "1", "", "/sites/" + Id(kSite) + "/gs/404.wq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(e, "a=1&b=%3C%2Fscript%3E%22");
        request.consumer->baseHref = base;
        if (!c.setting.empty()) {
            request.visit->CurrentFeature()->SetSetting(c.setting, "", platform::Variant(c.value));
        }
        const std::string html = request.Main();
        EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        EXPECT_EQ(request.page.RedirectTarget(), c.redirect);
        EXPECT_EQ(request.page.TransferUrl(), c.transfer);
        EXPECT_THAT(html, Not(HasSubstr("<html")));
        EXPECT_EQ(request.page.Visit(), nullptr); // let go at the end
    }
}

TEST_F(WqClassMainTest, AForeignHostGoesToTheSitesDomainExceptForTheRootSite) {
    for (const bool root : {false, true}) {
        SCOPED_TRACE(root ? "the root site" : "a site below the root");
        Admin().Exec("UPDATE wq_wendquill.site SET parentsiteid = " + std::string(root ? "0" : "99999") +
                     " WHERE siteid = " + Id(kSite));
        Request request(e, "", "foreign.example.org");
        request.Main();
        if (root) {
            // the root site renders for any host: here its refused visitor goes to the log-on page
            EXPECT_THAT(request.page.RedirectTarget(), HasSubstr("/?rfid="));
        } else {
            EXPECT_EQ(request.page.RedirectTarget(), request.visit->DomainName());
            EXPECT_THAT(request.page.RedirectTarget(), HasSubstr("foreign.example.org"));
        }
    }
}

TEST_F(WqClassMainTest, TheRootSiteOfANewInstallationAskedLocallyGoesToItsFirstConfiguration) {
    Request request(e, "", "localhost");
    request.consumer->context->Request().SetServerVariable("REMOTE_ADDR", "127.0.0.1");
    const auto installation = request.visit->Installation();
    const std::string webmaster = installation->WebmasterUsername();
    if (!webmaster.empty()) {
        GTEST_SKIP() << "the test installation has a webmaster";
    }
    request.Main();
    EXPECT_EQ(request.page.RedirectTarget(), "../InitConfig.wq");
}

TEST_F(WqClassMainTest, AnOverridePageReplacesTheWholeOutputWithoutTheCreatedComment) {
    Admin().Exec("UPDATE wq_wendquill.site SET suspended = -1, sitename = 'A <b>site</b>' WHERE siteid = " + Id(kSite));
    for (const auto type : {WqPageConsumerWebPage, WqPageConsumerAjaxPage}) {
        Request request(a, "");
        const std::string html = request.Main(type);
        EXPECT_THAT(html, ::testing::StartsWith("<html><head><title>A &lt;b&gt;site&lt;/b&gt;</title></head><body>"));
        EXPECT_THAT(html, ::testing::EndsWith("</body>"));
        EXPECT_THAT(html, Not(HasSubstr("Created")));
    }
}

TEST_F(WqClassMainTest, NoScriptModeComesFromTheRequestOrAConsumerWithoutScripts) {
    struct Case {
        const char* what;
        std::string query;
        bool scriptsOk, noScript;
    };
    const Case cases[] = {
        {"NoScript=1", "NoScript=1", true, true},
        {"NoScript=0", "NoScript=0", true, false},
        {"a consumer without scripts", "", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Request request(e, c.query);
        request.consumer->scriptsOk = c.scriptsOk;
        request.Main();
        EXPECT_EQ(request.page.NoScript(), c.noScript);
    }
}

TEST_F(WqClassMainTest, InNoScriptModeThePageCallsNoScriptItLeftOut) {
    // a list navigation zone whose alignment script is an onload call into the layout's script file
    const long element = AddLayoutElement("Top");
    AddZone(element, 1, "nav", "horizontal", "|");
    SetZone(ZoneIdOf(element, 1), "navdepth = 2");
    SetSettings(layout, {{"NavRendering", "0"}});
    for (const bool noScript : {false, true}) {
        SCOPED_TRACE(noScript ? "NoScript=1" : "with scripts");
        Request request(a, noScript ? "NoScript=1" : "");
        const std::string html = request.Main();
        ASSERT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
        ASSERT_THAT(html, HasSubstr("LOZone"));
        if (noScript) {
            EXPECT_THAT(html, Not(HasSubstr("wqOnloadCall(")));
            EXPECT_THAT(html, Not(HasSubstr("function wqOnload(")));
            EXPECT_THAT(html, Not(HasSubstr(".js\"")));
        } else {
            EXPECT_THAT(html, HasSubstr("wqOnloadCall("));
            EXPECT_THAT(html, HasSubstr("src=\"../v/js/wqBwHlpr.js\""));
        }
    }
}

TEST_F(WqClassMainTest, DebugOutputNeedsTheInstallationsSettingBesidesTheDevHost) {
    for (const char* value : {"", "1"}) {
        SCOPED_TRACE(value);
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "PAGE_DEBUG", value);
        Request request(e, "", "www.example.dev");
        request.Main();
        EXPECT_EQ(request.page.Debug(), std::string(value) == "1");
    }
    platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "PAGE_DEBUG", "");
}

TEST(WqClassConvertTest, SelfClosingTagsLoseTheirSlashOutsideCData) {
    EXPECT_EQ(WqClass::ConvertSelfClosingTags("<br /><script>/*<![CDATA[*/x = '<br />';/*]]>*/</script><img/>"),
              "<br><script>/*<![CDATA[*/x = '<br />';/*]]>*/</script><img>");
    EXPECT_EQ(WqClass::ConvertSelfClosingTags("<![CDATA[ open <br />"), "<![CDATA[ open <br />");
}

} // namespace
} // namespace wq::page
