// The collapsible panel of a panel page inserted on the root site made by the set-up (its three texts hold the
// local-content tag): which elements each state hides, the local content put in place of every tag, a panel text
// nested in itself stopping at the fifth level, and the panel's own page with its preview.

#include "core/features/Features.h"
#include "page/components/BoxComponentPages.h"
#include "page/components/Formatter_Panel.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kPanelComponent = 6000;

class PanelTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        if (site > 0) {
            auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
            panel = visit->Features()->InsertFeature2(kPanelComponent, "Panel", 0, 0, false);
        }
    }
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    static inline long panel = 0;
};

TEST_F(PanelTest, EachStateHidesItsElements) {
    struct Case {
        long state;
        bool openHidden, closedHidden, contentHidden;
    };
    for (const Case& c : {Case{0, false, true, false}, Case{1, true, false, true}, Case{2, true, false, false}}) {
        SCOPED_TRACE(c.state);
        Request request(pageA, "");
        Formatter_Panel formatter;
        formatter.Configure(request.page, panel, "pair", c.state);
        EmbedParam param;
        const std::string html = formatter.GetPanelHtml("OPEN", "CLOSED", "BODY", param);
        formatter.ShutDown();
        const auto hidden = [&](const std::string& marker) {
            const auto at = html.find(marker);
            const auto tagStart = html.rfind("<div", at);
            return html.substr(tagStart, at - tagStart).find("display: none;") != std::string::npos;
        };
        EXPECT_EQ(hidden(">OPEN"), c.openHidden);
        EXPECT_EQ(hidden(">CLOSED"), c.closedHidden);
        EXPECT_EQ(html.find("wqPanelContentHolder") != std::string::npos &&
                      html.substr(html.find("wqPanelContentHolder"), 120).find("display: none;") != std::string::npos,
                  c.contentHidden);
        EXPECT_EQ(Count(request.page.GetPageOnload(), "wqWebPage.AddPanelElement('pair', 'wqPanel"), 3U);
        EXPECT_TRUE(request.page.CheckForNoScript());
    }
}

TEST_F(PanelTest, TheLocalContentFillsEveryTagAndANestedPanelStopsAtTheFifthLevel) {
    WriteText(panel, 2, "<#Embed.44.0#>|<#Embed.44.0#>");
    {
        Request request(pageA, "");
        Formatter_Panel formatter;
        formatter.Configure(request.page, panel, "pair", 0);
        EmbedParam param;
        EXPECT_THAT(formatter.GetContentHtml("<b>x</b>", param), HasSubstr("><b>x</b>|<b>x</b></div></div>"));
        formatter.ShutDown();
    }
    // the content embeds its own panel's content tag again (tag 46 of the panel)
    WriteText(panel, 2, "L<#Embed.46." + Id(panel) + "#>");
    Request request(pageA, "");
    Formatter_Panel formatter;
    formatter.Configure(request.page, panel, "pair", 0);
    EmbedParam param;
    const std::string html = formatter.GetContentHtml("", param);
    formatter.ShutDown();
    EXPECT_EQ(Count(html, "L"), 5U);
    WriteText(panel, 2, "<#Embed.44.0#>");
}

TEST_F(PanelTest, ThePanelsPageShowsItsPreviewAndEditLinks) {
    Request request(panel, "");
    request.LogInAsWebmaster();
    const std::string html = ComponentPage_Panel().Main(request.page);
    EXPECT_THAT(html, HasSubstr("<div class=\"wqEditTabBar\"><ul><li class=\"current\"><a href=\"\">Preview</a>"));
    EXPECT_THAT(html, HasSubstr(">Title [-]"));
    EXPECT_THAT(html, HasSubstr("<p>Paragraph five</p>"));
    EXPECT_THAT(html, Not(HasSubstr("wqEditStandardBorder")));
    EXPECT_THAT(request.page.GetPageOnload(), HasSubstr("'previewpairingid'"));
    for (const char* entry : {"\"Title (Open)\"", "\"Title (Closed)\"", "\"Content\""}) {
        EXPECT_THAT(request.page.EditControlScript(), HasSubstr(entry));
    }
}

} // namespace
} // namespace wq::page::test
