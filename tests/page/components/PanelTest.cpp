// The collapsible panel of a panel page inserted on the root site made by the set-up (its three texts hold the
// local-content tag): which elements each state hides, every element shown on a page rendered without script (asked
// for or not possible) and the no-script refresh offered when script runs, each local content in its own element,
// a panel text nested in itself stopping at the fifth level, and the panel's own page with its preview.

#include "core/features/Features.h"
#include "page/components/BoxComponentPages.h"
#include "page/components/Formatter_Panel.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Drives the panel formatter directly on a page, inside a full page run through WQMain, and
// through the panel's own component page. The direct tests follow one path: Configure with a
// pairing id and a state, ask for the HTML, ShutDown, then compare the HTML with the calls
// registered in the page's onload script. All tests share one panel in the database, so the test
// that rewrites its content text puts the local-content tag back at the end.
constexpr long kPanelComponent = 6000;

class PanelTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        panel = visit->Features()->InsertFeature2(kPanelComponent, "Panel", 0, 0, false);
    }
    // Moves on by one character after a hit, so overlapping matches count too: "aa" is found twice
    // in "aaa".
    static std::size_t Count(const std::string& text, const std::string& part) {
        std::size_t n = 0;
        for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
            ++n;
        }
        return n;
    }
    // Whether the element that holds the marker carries the hidden style.
    static bool Hidden(const std::string& html, const std::string& marker) {
        // Only the first occurrence is looked at. A missing marker is recorded as a failure, so
        // the false returned then cannot pass unnoticed as "shown".
        const auto at = html.find(marker);
        if (at == std::string::npos) {
            ADD_FAILURE() << marker << " not in " << html;
            return false;
        }
        // Searching backwards from the marker finds the nearest div that opens before it; the text
        // between the two is that div's attributes. The markers therefore begin with the ">" that
        // closes the tag, and a div has to precede them.
        const auto tagStart = html.rfind("<div", at);
        return html.substr(tagStart, at - tagStart).find("display: none;") != std::string::npos;
    }
    static inline long panel = 0;
};

TEST_F(PanelTest, EachStateHidesItsElements) {
    struct Case {
        long state;
        bool openHidden, closedHidden, contentHidden;
    };
    // State 0 shows the open title and the content, state 1 the closed title alone, state 2 the
    // closed title together with the content.
    for (const Case& c : {Case{0, false, true, false}, Case{1, true, false, true}, Case{2, true, false, false}}) {
        SCOPED_TRACE(c.state);
        Request request(pageA, "");
        Formatter_Panel formatter;
        formatter.Configure(request.page, panel, "pair", c.state);
        EmbedParam param;
        const std::string html = formatter.GetPanelHtml("OPEN", "CLOSED", "BODY", param);
        formatter.ShutDown();
        EXPECT_EQ(Hidden(html, ">OPEN"), c.openHidden);
        EXPECT_EQ(Hidden(html, ">CLOSED"), c.closedHidden);
        // The leading ">" belongs to the wrapping div, and the inner div starts one character
        // later, so the backward search lands on the wrapper. The hidden style is expected there,
        // not on the wqPanelContent element.
        EXPECT_EQ(Hidden(html, "><div class=\"wqPanelContent "), c.contentHidden);
        // One call for each title and one for the content. The pattern stops inside the id because
        // the rest of it varies.
        EXPECT_EQ(Count(request.page.GetPageOnload(), "wqWebPage.AddPanelElement('pair', 'wqPanel"), 3U);
        EXPECT_TRUE(request.page.CheckForNoScript());
    }
}

TEST_F(PanelTest, WithoutScriptEveryElementShowsAsWhenOpen) {
    struct Case {
        std::string what, query;
        bool scriptsOk;
        long state;
        bool noScript;
    };
    // The last member is the expected outcome. Script counts as absent when the query asks for it
    // or when the consumer cannot run it, as in the last row with its empty query. State 2 shows
    // the content anyway, so in that row only the titles tell the two outcomes apart.
    for (const Case& c : {
             Case{"script runs, closed", "", true, 1, false},
             Case{"asked for, closed", "NoScript=1", true, 1, true},
             Case{"asked for, state 2", "NoScript=1&a=b", true, 2, true},
             Case{"the consumer runs none", "", false, 1, true},
         }) {
        SCOPED_TRACE(c.what);
        Request request(top, c.query);
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"SERVER_NAME", "localhost"},
                                          {"SERVER_PORT", "8080"},
                                          {"LOCAL_ADDR", "127.0.0.1"}}) {
            request.consumer->context->Request().SetServerVariable(name, value); // as the host gives them
        }
        request.LogInAsWebmaster();
        request.consumer->scriptsOk = c.scriptsOk;
        std::string panelHtml;
        // The panel is built while WQMain runs the body, not beforehand. Its HTML is also kept
        // outside the lambda so that the checks search the panel alone and not the whole document.
        request.consumer->body = [&] {
            Formatter_Panel formatter;
            formatter.Configure(request.page, panel, "pair", c.state);
            EmbedParam param;
            panelHtml = formatter.GetPanelHtml("OPEN", "CLOSED", "BODY", param);
            formatter.ShutDown();
            return panelHtml;
        };
        const std::string document = request.page.WQMain(request.consumer, nullptr, WqPageConsumerWebPage);
        ASSERT_THAT(document, HasSubstr(panelHtml));
        // On two booleans NE means "exactly one is true". In the first row script runs and the
        // open title is hidden, true against false; without script it must be shown, false against
        // true. The closed title goes the other way and stays hidden without script.
        EXPECT_NE(Hidden(panelHtml, ">OPEN"), c.noScript);
        EXPECT_EQ(Hidden(panelHtml, ">CLOSED"), c.noScript);
        EXPECT_NE(Hidden(panelHtml, "><div class=\"wqPanelContent "), c.noScript);
        // with script the page refreshes to its no-script form unless script hides the refresh
        EXPECT_EQ(document.find("content=\"2; URL=" + request.consumer->url + "?NoScript=1") != std::string::npos,
                  !c.noScript);
    }
}

TEST_F(PanelTest, EachTitleTakesItsOwnLocalContentAndEveryElementItsOwnId) {
    Request request(pageA, "");
    Formatter_Panel formatter;
    formatter.Configure(request.page, panel, "pair", 0);
    EmbedParam param;
    const std::string titles = formatter.GetTitleHtml("<i>open</i>", "<i>closed</i>", param);
    const std::string content = formatter.GetContentHtml("<i>body</i>", param);
    formatter.ShutDown();
    // The style sheet's id is the suffix of the panel's class names. Note the crossing below: the
    // open title carries PanelClose and the closed title PanelOpen.
    const std::string ss = Id(request.visit->Features()->GetFeature(panel)->StyleSheetId());
    EXPECT_THAT(titles, HasSubstr("class=\"wqPanelTitle PanelClose" + ss + "\"><i>open</i>"));
    EXPECT_THAT(titles, HasSubstr("class=\"wqPanelTitle PanelOpen" + ss + "\" style=\"display: none;\"><i>closed</i>"));
    EXPECT_THAT(content, HasSubstr("<div class=\"wqPanelContent PanelContent" + ss + "\"><i>body</i>"));
    // three elements, three ids, each registered with its role
    const std::string& onload = request.page.GetPageOnload();
    std::set<std::string> ids;
    long role = 0;
    // The second entry is the titles' HTML from the first closing div onwards, so the search for
    // an id skips the open title and finds the closed one.
    for (const std::string& html : {titles, titles.substr(titles.find("</div>")), content}) {
        const auto at = html.find("id=\"wqPanel");
        ASSERT_NE(at, std::string::npos);
        // The offset 4 skips the characters id=" in front of the value. With id="wqPanel7" at
        // position 0 the closing quote is at 12, and 12 - 0 - 4 gives the 8 characters of
        // wqPanel7.
        const std::string id = html.substr(at + 4, html.find('"', at + 4) - at - 4);
        ids.insert(id);
        // The role rises with the loop: 0 for the open title, 1 for the closed title, 2 for the
        // content. Reordering the list above would break the match.
        EXPECT_EQ(Count(onload, "wqWebPage.AddPanelElement('pair', '" + id + "', " + Id(role++) + ");"), 1U) << id;
    }
    EXPECT_EQ(ids.size(), 3U);
    std::string links;
    for (const auto& link : request.page.BottomCacheBlock().FileLinks()) {
        links += link.Url() + "|";
    }
    EXPECT_THAT(links, HasSubstr("wqLayout.js|"));
    EXPECT_THAT(links, HasSubstr("wqLayout.css|"));
}

TEST_F(PanelTest, TheLocalContentFillsEveryTagAndANestedPanelStopsAtTheFifthLevel) {
    // Text 2 is the panel's content text. Two tags in it show that the local content is put in at
    // each one, not just at the first.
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
    // Each level writes one L before embedding the next, so five mean that the sixth was not
    // rendered. The count takes in the markup as well, which must therefore contain no capital L.
    EXPECT_EQ(Count(html, "L"), 5U);
    // The text is stored in the suite's database, and the other tests rely on this tag to show
    // their local content.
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
    // The preview registers its elements under a pairing id of its own.
    EXPECT_THAT(request.page.GetPageOnload(), HasSubstr("'previewpairingid'"));
    // The quotes are part of the search, so an entry matches only with its complete name.
    for (const char* entry : {"\"Title (Open)\"", "\"Title (Closed)\"", "\"Content\""}) {
        EXPECT_THAT(request.page.EditControlScript(), HasSubstr(entry));
    }
}

} // namespace
} // namespace wq::page::test
