// The generic items of every page and the editors' menus: menu links with their ids, dividers and dead links;
// the body's timed showing and hiding; the merge of sibling form data; DoGenerics once, its headers and status
// only for a consumer that writes a response, a delayed redirect (suppressed by "redirect=no") with its address
// escaped in the script and encoded in the meta refresh; the tool box only for a user with editing rights.

#include "core/features/Feature.h"
#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/sites/Site.h"
#include "page/PageCommon.h"
#include "platform/registry/Registry.h"
#include "tests/page/RenderFixture.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// An empty menu name stands for the main menu, "wqEl0" in the script. Links and dividers draw
// their ids from one counter that starts at 101 on a new page.
TEST(WqClassEditControlsTest, LinksTakeNewIdsAndSectionsPutOneDividerBeforeTheNextLink) {
    WqClass page;
    EXPECT_EQ(page.AddEditControlLink("", "Edit", "null", 0, true), "wqEl101");
    page.CloseEditControlSection("");
    EXPECT_EQ(page.AddEditControlLink("", "Second", "-1", 2, false), "wqEl103"); // 102 is the divider
    // Kind 1 makes a dead link: the action "x" is dropped for -1, and the selection images stay
    // empty although the last argument asks for them. No section was closed since the second link,
    // so no divider comes before it.
    EXPECT_EQ(page.AddEditControlLink("", "Third", "x", 1, true), "wqEl104");
    // The divider's image is markup inside a script string, so its quotes and slashes are escaped.
    // The actions null and -1 are written without quotes, as script values.
    EXPECT_EQ(page.EditControlScript(),
              "AddMenu(\"wqEl0\", \"wqEl101\", \"Edit\", null, \"wqContextLink\", "
              "\"../v/images/wqContextSelected.gif\", \"../v/images/wqContextSelected.gif\" );"
              "AddMenu(\"wqEl0\", \"wqEl102\", \"<img src=\\\"..\\/v\\/images\\/blank.gif\\\" width=\\\"1\\\" "
              "height=\\\"1\\\" alt=\\\"\\\" \\/>\", \"\", \"wqContextDivider\");"
              "AddMenu(\"wqEl0\", \"wqEl103\", \"Second\", -1, \"wqContextLinkDefault\", \"\", \"\" );"
              "AddMenu(\"wqEl0\", \"wqEl104\", \"Third\", -1, \"wqContextLinkDead\", \"\", \"\" );");
    // opening a section of a known menu divides at once; of a new one not
    WqClass other;
    other.OpenEditControlSection("menu");
    EXPECT_EQ(other.EditControlScript(), "");
    // This link makes the menu known, so opening the next section writes its divider without
    // waiting for another link.
    other.AddEditControlLink("menu", "A", "null", 0, false);
    other.OpenEditControlSection("menu");
    EXPECT_THAT(other.EditControlScript(), HasSubstr("wqContextDivider"));
}

TEST(WqClassGenericItemsTest, TimedShowingAndHidingOfAnElement) {
    // The times are in seconds, while the script counts in milliseconds. "hidden" is whether the
    // element has to start out invisible.
    struct Case {
        const char* what;
        double show, fadeIn, hide, fadeOut;
        bool hidden;
        std::string onload;
    };
    // In the second row the outer timer waits 1000 ms, the fade-in takes 500 ms, and 5 seconds
    // less 1 and 0.5 leave the inner delay of 3500 ms. The fade-out call is a string within a
    // string within a timer, so its quotes gain escapes at each level; the raw literals show them
    // as the browser gets them. Without a delay the helper is called directly, with no timer.
    const Case cases[] = {
        {"nothing timed", 0, 0, 0, 0, false, ""},
        {"shown after a second, faded out after a further 3.5", 1, 0.5, 5, 1, true,
         R"(setTimeout('wqBwHlpr.MakeVisibleAndFadeIn("e", 500, "setTimeout(\'wqBwHlpr.FadeOut(\\"e\\", 1000);\', )"
         R"(3500);");', 1000);)"},
        {"only faded out", 0, 0, 0, 2, false, "wqBwHlpr.FadeOut(\"e\", 2000);"},
        {"only faded in", 0, 0.25, 0, 0, true, "wqBwHlpr.MakeVisibleAndFadeIn(\"e\", 250, \"\");"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WqClass page;
        EXPECT_EQ(page.AddZoneTiming("e", c.show, c.fadeIn, c.hide, c.fadeOut, ""), c.hidden);
        EXPECT_EQ(page.GetPageOnload(), c.onload);
        // An element that starts hidden depends on script to appear, so exactly these cases ask
        // for the no-script check. Fading out alone does not.
        EXPECT_EQ(page.CheckForNoScript(), c.hidden);
    }
}

TEST(WqClassGenericItemsTest, SiblingFormDataKeepsTheEarlierPairsOfOtherForms) {
    struct Case {
        std::string current, previous, merged;
    };
    // An empty current string takes over the previous one. In the second row "form_1.userid=5"
    // replaces the old value 3 and the pair of form_2 is appended. In the third the trailing "&"
    // is not doubled, and the comma list stays one value. A current name without a form prefix
    // before a dot is returned alone, with nothing carried over.
    const Case cases[] = {
        {"", "form_1.userid=3", "form_1.userid=3"},
        {"form_1.userid=5", "form_1.userid=3&form_2.replyids=7", "form_1.userid=5&form_2.replyids=7"},
        {"form_1.replyids=1,2&", "form_1.replyids=9&user.userid=4", "form_1.replyids=1,2&user.userid=4"},
        {"f1f2=3", "form_1.userid=3", "f1f2=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.current);
        EXPECT_EQ(WqClass::MergeSiblingFormData(c.current, c.previous), c.merged);
    }
}

TEST(WqClassGenericItemsTest, TheScriptStringEscapeCoversQuotesBreaksAndClosingTags) {
    // Line breaks turn into the two-character escapes, since a raw one would end the string. "</"
    // becomes "<\/", which script reads as the same text but which no longer closes the script
    // element. The other angle brackets stay as they are.
    EXPECT_EQ(Common::JsQuoteEscape("a\\b'c\"d\r\ne</script>"), "a\\\\b\\'c\\\"d\\r\\ne<\\/script>");
}

// The tests above need only a bare WqClass. Those below work on a stored page with a visit and its
// users, which RenderTest provides.
class WqClassGenericsTest : public test::RenderTest {};

TEST_F(WqClassGenericsTest, GenericsRunOnceAndWriteHeadersOnlyForAWebResponse) {
    for (const bool writes : {true, false}) {
        SCOPED_TRACE(writes ? "web consumer" : "no output allowed");
        // Each round needs a new page object, because the page remembers that its generics have
        // run.
        Request request(a, "");
        request.consumer->writeOutputOk = writes;
        request.consumer->directUrl = "friendly";
        // Begin takes the place of Main in this suite: the page gets its consumer and kind, after
        // which DoGenerics can be called by hand and its output read piece by piece.
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        // The settings are put on the visit's own feature object and no UpdateSettings follows, so
        // they have to be in place before DoGenerics reads them.
        auto feature = request.visit->CurrentFeature();
        feature->SetSetting("PreventCache", "", platform::Variant("True"));
        feature->SetSetting("HttpStatus", "", platform::Variant("410"));
        feature->SetSetting("EndBodyScripts", "", platform::Variant("<script>end()</script>"));
        request.page.DoGenerics();
        // The second call must change nothing. If it ran again, the end-of-body script checked
        // below would stand there twice.
        request.page.DoGenerics();
        EXPECT_EQ(request.page.BodyEndHtml(), "<script>end()</script>");
        EXPECT_EQ(request.page.Heading(), "A");
        // The heading and the scripts are collected in both rounds, but the response is touched
        // only when the consumer writes one. Otherwise it keeps the "private" and "200 OK" it
        // started with.
        EXPECT_EQ(request.Response().CacheControl(), writes ? "no-store" : "private");
        EXPECT_EQ(request.Response().Status(), writes ? "410" : "200 OK");
    }
}

TEST_F(WqClassGenericsTest, ADelayedRedirectIsEscapedInTheScriptAndEncodedInTheRefresh) {
    for (const char* query : {"", "redirect=no"}) {
        SCOPED_TRACE(query);
        Request request(a, query);
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        auto feature = request.visit->CurrentFeature();
        feature->SetSetting("RedirectDelayUrl", "", platform::Variant("x.wq?a='\"</script><b>"));
        // The delay is in seconds: the refresh takes the 3 as it is, the script's timer 3000 ms.
        feature->SetSetting("RedirectDelay", "", platform::Variant("3"));
        request.page.DoGenerics();
        if (std::string(query).empty()) {
            EXPECT_THAT(request.page.ExtraHeadHtml(),
                        HasSubstr("setTimeout(\"location.assign('x.wq?a=\\'\\\"<\\/script><b>');\", 3000);"));
            // The attribute is in double quotes, so the double quote and the angle brackets become
            // entities while the single quote may stay.
            EXPECT_THAT(request.page.GenericsHeadHtml(),
                        HasSubstr("content=\"3; URL=x.wq?a='&quot;&lt;/script&gt;&lt;b&gt;\""));
        } else {
            // The query asks for no redirect, and the refresh is left out altogether.
            EXPECT_EQ(request.page.GenericsHeadHtml(), "");
        }
    }
}

TEST_F(WqClassGenericsTest, TheAnalyticsScriptNeedsAnAccountAndTheInstallationsScriptAddress) {
    for (const char* library : {"", "stats.example/ga.js"}) {
        SCOPED_TRACE(library);
        platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "ANALYTICS_SCRIPT_URL", library);
        Request request(a, "");
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        // The account holds a quote and a closing tag, either of which would break out of the
        // script string if it were written raw.
        request.visit->CurrentFeature()->SetSetting("GoogleAnalyticsAC", "", platform::Variant("UA-1'</script>"));
        request.page.DoGenerics();
        if (std::string(library).empty()) {
            EXPECT_EQ(request.page.BodyStartHtml(), "");
        } else {
            EXPECT_THAT(request.page.BodyStartHtml(), HasSubstr("_gaq.push(['_setAccount', 'UA-1\\'<\\/script>']);"));
            EXPECT_THAT(request.page.BodyStartHtml(), HasSubstr("ga.src = 'http://stats.example/ga.js';"));
            EXPECT_THAT(request.page.BodyStartHtml(), HasSubstr("_gaq.push(['_trackPageLoadTime']);"));
        }
    }
    // The value belongs to the installation and not to the request, so it is emptied again for the
    // tests that follow.
    platform::Registry().SetStringKeyValue("Software\\Kestrova\\wendquill", "ANALYTICS_SCRIPT_URL", "");
}

// After a paid order named by "11" the page tracks its transaction and adds the shop's conversion scripts, every value
// escaped for its script; an unpaid order, an id naming no order, a hostile value or a site without a shop only
// count the page view.
TEST_F(WqClassGenericsTest, AnOrderInTheRequestAddsItsTransactionAndConversionsOnlyWhenPaid) {
    const std::string key = "Software\\Kestrova\\wendquill";
    platform::Registry().SetStringKeyValue(key, "ANALYTICS_SCRIPT_URL", "stats.example/ga.js");
    platform::Registry().SetStringKeyValue(key, "AD_CONVERSION_SCRIPT_URL", "ads.example/pagead");
    platform::Registry().SetStringKeyValue(key, "MARKETING_SCRIPT_URL", "https://mkt.example/s.js");
    // Empties the three script addresses again; called at the very end, since all the cases below
    // need them.
    const auto clear = [&] {
        for (const char* name : {"ANALYTICS_SCRIPT_URL", "AD_CONVERSION_SCRIPT_URL", "MARKETING_SCRIPT_URL"}) {
            platform::Registry().SetStringKeyValue(key, name, "");
        }
    };
    // The page's own account. A paid order switches to the shop's account, so finding "UA-page" in
    // the output shows that no order was taken up.
    SetSettings(a, {{"GoogleAnalyticsAC", "UA-page"}});
    // Renders the page with one query and expects the plain page view: the page's own account, and
    // neither the transaction nor the ad or marketing scripts. The visit must also go on, so a bad
    // order id may not end it with an error.
    const auto pageViewOnly = [&](const std::string& query) {
        SCOPED_TRACE(query);
        Request request(a, query);
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        request.page.DoGenerics();
        EXPECT_THAT(request.page.BodyStartHtml(), HasSubstr("_gaq.push(['_setAccount', 'UA-page']);"));
        EXPECT_THAT(request.page.BodyStartHtml(), Not(HasSubstr("_addTrans")));
        EXPECT_THAT(request.page.BodyStartHtml(), Not(HasSubstr("google_conversion")));
        EXPECT_THAT(request.page.ExtraHeadHtml(), Not(HasSubstr("ysm_")));
        EXPECT_FALSE(request.visit->IsShutDown()) << ErrorLog();
    };
    pageViewOnly("11=5"); // no shop on the site: no order is asked for

    {
        // The shop's tables and templates are created only here, because the case above needs a
        // site without them.
        auto visit = Visit();
        visit->Features()->OrderProcessorFeatures()->CreateTables(kSite);
        InstallTemplates(*visit, OrderProcessorComponent);
    }
    // Emptied so that the orders added below are the only ones, and the id 100 above the paid one
    // cannot hit a leftover row.
    for (const char* table : {"customerorder", "orderitem", "ordercharge"}) {
        Admin().Exec("DELETE FROM " + Db() + "." + table);
    }
    const long shop = Page("Shop", OrderProcessorComponent);
    // The values carry characters that matter where they end up: quotes for the script strings, a
    // closing tag for the script element, and an ampersand for the address of the conversion
    // image.
    SetSettings(shop, {{"GoogleAnalyticsAC", "UA-shop'1"}, {"GoogleAdConvId", "1234"}, {"GoogleAdLang", "en'"},
                       {"GoogleAdColor", "</script>"}, {"GoogleAdLabel", "Buy&go"}, {"YahooMarketingId", "Y\"1"}});
    // The ids are looked up by code, so the test does not depend on how the installed tables are
    // numbered.
    const std::string eur = Admin().Scalar("SELECT currencyid FROM wq_wendquill.currency WHERE currencycode = 'EUR'");
    const std::string gb = Admin().Scalar("SELECT countryid FROM wq_wendquill.country WHERE acronym = 'GB'");
    // Adds an order with two items and returns its id. The two orders differ only in "fullypaid",
    // where -1 means yes. The town and the county hold a quote, a closing tag and a real line
    // break once the database has read the escapes.
    const auto addOrder = [&](bool paid) {
        Admin().Exec("INSERT INTO " + Db() +
                     ".customerorder(featureid, billingtown, billingcounty, billingcountryid, currencyid, locked, "
                     "fullypaid, grossamount, grossamountcalculated, chargetotal, chargetotalcalculated) VALUES(" +
                     Id(shop) + ", 'Bath\\'</script>', 'Avon\\r\\n', " + gb + ", " + eur + ", -1, " +
                     (paid ? "-1" : "0") + ", 30.50, -1, 0, -1)");
        const std::string id = Admin().Scalar("SELECT MAX(orderid) FROM " + Db() + ".customerorder");
        // The items add up to the order's total: 2 times 10.25 plus 10.00 is 30.50. They go in
        // with B-2 first, while the page is expected to list A-1 first, so the order of insertion
        // does not decide.
        Admin().Exec("INSERT INTO " + Db() + ".orderitem(orderid, itemid, title, price, quantity) VALUES(" + id +
                     ", 'B-2', 'Book \\'two\\'', 10.25, 2), (" + id + ", 'A-1', 'Album', 10.00, 1)");
        return id;
    };
    const std::string paid = addOrder(true);
    const std::string unpaid = addOrder(false);
    {
        Request request(a, "11=" + paid);
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        request.page.DoGenerics();
        const std::string html = request.page.BodyStartHtml();
        // The shop's account takes the place of the page's, with its quote escaped, and the page
        // view is still counted before the transaction.
        EXPECT_THAT(html, HasSubstr("_gaq.push(['_setAccount', 'UA-shop\\'1']);_gaq.push(['_trackPageview']);"));
        // Amounts are written with two decimals and the country by its name, not its id. The
        // town's quote and closing tag and the county's line break appear only in escaped form.
        EXPECT_THAT(html, HasSubstr("_gaq.push(['_addTrans', '" + paid + "', '" +
                                    Common::JsQuoteEscape(request.visit->Site()->SiteName()) +
                                    "', '30.50', '0.00', '0.00', 'Bath\\'<\\/script>', 'Avon\\r\\n', "
                                    "'United Kingdom']);"
                                    "_gaq.push(['_addItem', '" + paid + "', 'A-1', 'Album', 'Goods', '10.00', '1']);"
                                    "_gaq.push(['_addItem', '" + paid + "', 'B-2', 'Book \\'two\\'', 'Goods', '10.25', "
                                    "'2']);_gaq.push(['_trackTrans']);"));
        EXPECT_THAT(html, HasSubstr("var google_conversion_id = 1234;var google_conversion_language = 'en\\'';"
                                    "var google_conversion_format = '1';var google_conversion_color = '<\\/script>';"
                                    "if (30.50) {var google_conversion_value = 30.50;}"
                                    "var google_conversion_label = 'Buy&go';"));
        EXPECT_THAT(html, HasSubstr("src=\"http://ads.example/pagead/conversion.js\""));
        // The label is encoded twice over for this place: its own ampersand as %26 for the
        // address, and the separators as entities for the attribute. In the script above it stands
        // unchanged.
        EXPECT_THAT(html, HasSubstr("src=\"http://ads.example/pagead/conversion/1234/?value=30.50&amp;label=Buy%26go"
                                    "&amp;script=0\""));
        EXPECT_THAT(request.page.ExtraHeadHtml(),
                    HasSubstr("window.ysm_customData.conversion = \"transId=" + paid +
                              ",currency=EUR,amount=30.50\";var ysm_accountid  = \"Y\\\"1\";"));
        // The same id needs another encoding here: the quote is %22 in the address, but a
        // backslash escape in the script string.
        EXPECT_THAT(request.page.ExtraHeadHtml(), HasSubstr("src='https://mkt.example/s.js?aid=Y%221'"));
        EXPECT_FALSE(request.visit->IsShutDown()) << ErrorLog();
    }
    // Not paid, naming no order, and the hostile values: the page view alone.
    pageViewOnly("11=" + unpaid);
    // A well-formed id that belongs to neither of the two orders.
    pageViewOnly("11=" + std::to_string(std::stol(paid) + 100));
    for (const std::string& value : wq::test::HostileValues()) {
        pageViewOnly("11=" + wq::Common::UrlEncode(value));
    }
    pageViewOnly("11=" + paid + "%27"); // a number followed by a quote is no number
    clear();
}

TEST_F(WqClassGenericsTest, TheToolBoxIsOnlyForEditors) {
    {
        // In a block of its own, so that the member's request is over before the page is renamed
        // and the next user logs in.
        Request request(a, "");
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        request.LogIn(memberId);
        EXPECT_EQ(request.page.BuildToolBox(), "");
        EXPECT_EQ(request.page.GetFileLinksHtml(), "");
        EXPECT_EQ(request.page.ExtraHeadHtml(), "");
    }
    // The name becomes "It's <A>". In the menu's title it has to be encoded for markup first and
    // then escaped for the script string, which gives "It\'s &lt;A&gt;".
    Admin().Exec("UPDATE " + Db() + ".feature SET featurename = 'It''s <A>' WHERE featureid = " + Id(a));
    Request request(a, "");
    request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
    request.LogIn(webmasterId);
    // The markup is only an empty, positioned div. The menu's entries are in the head script, its
    // code in the linked file, and the onload call starts it, so the checks below cover all three.
    EXPECT_EQ(request.page.BuildToolBox(),
              "<div id=\"wqToolMenu\" style=\"position: absolute; z-index: 1000;\"></div>");
    EXPECT_THAT(request.page.GetFileLinksHtml(), HasSubstr("../v/js/wqToolbar.js"));
    const std::string script = request.page.ExtraHeadHtml();
    EXPECT_THAT(script, HasSubstr("'It\\'s &lt;A&gt;',null, 'wqContextTitle');"));
    EXPECT_THAT(script, HasSubstr("\"Layout Manager\""));
    EXPECT_THAT(script, HasSubstr("\"DirectURLs\""));
    EXPECT_THAT(request.page.GetPageOnload(), HasSubstr("InitWqToolBox();"));
}

TEST_F(WqClassGenericsTest, TheLayoutsLinksNeedAnEditingRightOnTheLayoutBesidesViewingIt) {
    // Staff may view the layout; each case's user is one of staff and of a group with one more right on it.
    const std::string layoutCache =
        Admin().Scalar("SELECT cacheid FROM " + Db() + ".featurecache WHERE featureid = " + Id(layout));
    struct Case {
        const char* right; // "" for none
        bool layoutManager;
        bool designNotes;
    };
    // Viewing the layout, or "Edit Page" on it, gives no link. The settings and style rights open
    // the layout manager, and only "Edit Components" adds the design notes.
    const Case cases[] = {
        {"", false, false},          {"Edit Page", false, false},     {"Edit Settings", true, false},
        {"Edit Style", true, false}, {"Edit Components", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("right on the layout: ") + c.right);
        // The row without a right uses this user unchanged; the others get a new group and a new
        // user.
        long userId = bothId;
        if (*c.right != '\0') {
            const long group = AddGroup(std::string("g") + c.right);
            // A permission of this name may already be stored, and is then reused. Scalar answers
            // "<no row>" when there is none, which must be ruled out before the text is turned
            // into a number.
            const std::string existing = Admin().Scalar("SELECT permissionid FROM " + Db() +
                                                        ".permission WHERE permissionname = '" + c.right + "'");
            const long permission = existing == "<no row>" ? AddPermission(c.right) : std::stol(existing);
            Admin().Exec("INSERT INTO " + Db() + ".grantpermission(permissionid, groupid, deny) VALUES(" +
                         Id(permission) + ", " + Id(group) + ", 0)");
            // The highest id is that of the grant inserted just before, so nothing may be granted
            // between the two statements.
            Admin().Exec("INSERT INTO " + Db() + ".cachegrantpermission(cacheid, grantpermissionid) SELECT " +
                         layoutCache + ", MAX(grantpermissionid) FROM " + Db() + ".grantpermission");
            // Membership in staff brings the right to view the layout, the new group the one right
            // under test.
            userId = AddUser(std::string("u") + c.right, {staff, group});
        }
        Request request(a, "");
        request.page.Begin(request.consumer, nullptr, WqPageConsumerWebPage);
        request.LogIn(userId);
        const std::string toolBox = request.page.BuildToolBox();
        const std::string script = request.page.ExtraHeadHtml();
        // The layout's rights alone decide here: without one that opens the layout manager there
        // is no tool box at all, and its script file is not linked either.
        EXPECT_EQ(!toolBox.empty(), c.layoutManager);
        EXPECT_EQ(script.find("\"Layout Manager\"") != std::string::npos, c.layoutManager) << script;
        EXPECT_EQ(script.find("\"Design Notes\"") != std::string::npos, c.designNotes) << script;
        EXPECT_EQ(request.page.GetFileLinksHtml().find("wqToolbar.js") != std::string::npos, c.layoutManager);
    }
}

} // namespace
} // namespace wq::page
