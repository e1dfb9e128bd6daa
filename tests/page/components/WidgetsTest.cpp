// The cookie-clear box and the news ticker embedded in a page's text on the root site made by the set-up: the box's
// two texts by the saved query cookie, its clear link with and without a friendly URL, with "15" among other
// parameters and with quotes in the query; the ticker's frame by its size settings and the visitors' grant (none
// without it).

#include "core/features/Features.h"
#include "page/components/CookieClearWidget.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kNewsTickerComponent = 1500;
constexpr long kQueryCookieClearComponent = 5400;

class WidgetsTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        clear = visit->Features()->InsertFeature2(kQueryCookieClearComponent, "Clear", 0, 0, false);
        emptyClear = visit->Features()->InsertFeature2(kQueryCookieClearComponent, "Clear 2", 0, 0, false);
        ticker = visit->Features()->InsertFeature2(kNewsTickerComponent, "News", 0, 0, false);
        clearStyleSheet = visit->Features()->GetFeature(clear)->StyleSheetId();
        WriteText(clear, 0, "<a href=\"<#Embed.29.4#>\">Forget</a>");
        WriteText(clear, 1, "<p>nothing saved</p><#Embed.29.4#>");
        WriteText(emptyClear, 0, "");
    }
    static std::string Embed(long featureId) { return "<#Embed.0." + Id(featureId) + "#>"; }
    // A request of page A with a saved query cookie (none when empty).
    static std::unique_ptr<Request> WithCookie(const std::string& query, const std::string& cookie) {
        auto request = std::make_unique<Request>(pageA, query);
        if (!cookie.empty()) {
            request->consumer->context->Request().AddCookie(Id(site) + "-query", cookie);
        }
        request->page.LoadQueryCookie();
        return request;
    }
    void SetTickerSize(const std::string& width, const std::string& height) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(ticker);
        feature->SetSetting("TickerWidth", "text", platform::Variant(width));
        feature->SetSetting("TickerHeight", "text", platform::Variant(height));
        feature->UpdateSettings();
    }

    static inline long clear = 0;
    static inline long emptyClear = 0;
    static inline long ticker = 0;
    static inline long clearStyleSheet = 0;
};

TEST_F(WidgetsTest, TheCookieClearBoxShowsItsTextByTheSavedQueryCookie) {
    {
        auto request = WithCookie("", "");
        const std::string html = request->Format(Embed(clear));
        EXPECT_THAT(html, HasSubstr("<div class=\"basefont" + Id(clearStyleSheet) + "\"><p>nothing saved</p>"));
        EXPECT_THAT(html, Not(HasSubstr("?15=")));
    }
    auto request = WithCookie("", "a=1");
    EXPECT_EQ(request->Format(Embed(clear)), "<div class=\"basefont" + Id(clearStyleSheet) + "\"><a href=\"../" +
                                                 Id(pageA) + "/?15=" + Id(clear) + "\">Forget</a></div>");
    EXPECT_EQ(request->Format(Embed(emptyClear)), ""); // an empty text: no box
}

TEST_F(WidgetsTest, TheClearLinkKeepsTheOtherParametersAndStaysInItsAttribute) {
    struct Case {
        std::string what, query, directUrl, link;
    };
    const std::string clearParam = "?15=" + Id(clear);
    for (const Case& c : {
             Case{"no friendly URL", "", "", "../" + Id(pageA) + "/" + clearParam},
             Case{"a friendly URL", "", "news/today", "../news/today" + clearParam},
             Case{"15 among others", "a=1&15=3&b=2", "", "../" + Id(pageA) + "/" + clearParam + "&a=1&b=2"},
             Case{"15 alone", "15=3", "", "../" + Id(pageA) + "/" + clearParam},
             Case{"quotes in the query", "q=\"><x'", "", "../" + Id(pageA) + "/" + clearParam + "&q=%22%3E%3Cx%27"},
             Case{"a quote in the friendly URL", "", "a\"b", "../a%22b" + clearParam},
         }) {
        SCOPED_TRACE(c.what);
        Request request(pageA, c.query);
        request.consumer->directUrl = c.directUrl;
        CookieClearTextFormatter formatter;
        formatter.Configure(request.page, request.visit->Features()->GetFeature(clear));
        EXPECT_EQ(formatter.GetClearLink(), c.link);
        formatter.ShutDown();
    }
    // with a saved query the box's text carries the link in its anchor
    auto request = WithCookie("a=1", "x=1");
    EXPECT_THAT(request->Format(Embed(clear)), HasSubstr("<a href=\"../" + Id(pageA) + "/" + clearParam + "&a=1\">"));
}

TEST_F(WidgetsTest, TheNewsTickerIsAFrameOfItsSizeForThoseWhoMaySeeIt) {
    struct Case {
        std::string width, height;
        bool shown;
    };
    for (const Case& c :
         {Case{"200", "30", true}, Case{"0", "30", false}, Case{"200", "-5", false}, Case{"wide", "30", false}}) {
        SCOPED_TRACE(c.width + "x" + c.height);
        SetTickerSize(c.width, c.height);
        Request request(pageA, "");
        request.page.SetDtdType(1);
        const std::string html = request.Format(Embed(ticker));
        if (c.shown) {
            EXPECT_EQ(html, "<iframe frameborder=\"0\" scrolling=\"no\" style=\"width: 200px; height: 30px;\" "
                            "src=\"../v/wq/LetterTicker.wq?0=" +
                                Id(site) + "&1=" + Id(ticker) + "&500=" + Id(pageA) + "\"></iframe>");
            EXPECT_EQ(request.page.DtdType(), 2); // a frame needs the transitional doctype
        } else {
            EXPECT_EQ(html, "");
            EXPECT_EQ(request.page.DtdType(), 1);
        }
    }
    // a visitor without "View When Embedded" gets nothing, whatever the size
    SetTickerSize("200", "30");
    const auto grant = [&](const char* deny) {
        Admin().Exec("UPDATE " + Db() + ".grantpermission gp INNER JOIN " + Db() +
                     ".permission p ON gp.permissionid = p.permissionid SET gp.deny = " + deny +
                     " WHERE p.permissionname = 'View When Embedded'");
    };
    grant("-1");
    {
        Request request(pageA, "");
        EXPECT_EQ(request.Format(Embed(ticker)), "");
    }
    grant("0");
    Request request(pageA, "");
    EXPECT_THAT(request.Format(Embed(ticker)), HasSubstr("<iframe"));
}

} // namespace
} // namespace wq::page::test
