// Navigation zones of the page layout over a real site tree: the table rendering (bare class and href values,
// dividers between the items, a hidden pixel row in a vertical zone), the list rendering (depth 1 a plain list,
// depth 2 with the client's fly-out menu, inline child lists with their dividers), the fly-out rendering (a blank
// zone and the menu script); log-in links logged in and out; the selected link giving the page its navigation
// text; and hostile request text (a query string and a friendly-URL path with quotes, "<", "</script>", a blank,
// CR and LF) reaching the html only attribute-encoded and the scripts only escaped.

#include "tests/page/PageLayoutFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::AllOf;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

class LayoutNavigationTest : public PageLayoutTest {
protected:
    void SetUp() override {
        PageLayoutTest::SetUp();
        element = AddLayoutElement("Top");
    }
    // A navigation zone 1 of the element with its depth and the rendering of the layout feature ("1" tables and
    // fly-outs, "0" lists); its zone id.
    long NavZone(const std::string& direction, const std::string& divider, long depth, const std::string& rendering,
                 const std::vector<std::pair<std::string, std::string>>& settings = {}) {
        AddZone(element, 1, "nav", direction, divider);
        const long zone = ZoneIdOf(element, 1);
        SetZone(zone, "navdepth = " + Id(depth));
        auto all = settings;
        all.emplace_back("NavRendering", rendering);
        SetSettings(layout, all);
        return zone;
    }
    struct Rendered {
        std::string html, onload, fileLinks, selectedText, selectedUrl, cleanUps;
    };
    // The layout of the page for the request, with the visitor logged in when a user is given.
    Rendered Render(long featureId, const std::string& query = {}, long userId = 0,
                    const std::vector<std::pair<std::string, std::string>>& session = {}) {
        Request request(featureId, query);
        for (const auto& [name, value] : session) {
            request.context->Session().SetValue(name, platform::Variant(value));
        }
        auto& page = request.Begin(featureId);
        if (userId > 0) {
            request.LogIn(userId);
        }
        auto& pageLayout = page.Layout();
        pageLayout.GetLayout(LayoutTypeCurrent);
        return {pageLayout.OpenHtml(),  request.Onload(),      request.FileLinks(),
                page.SelectedNavText(), page.SelectedNavUrl(), page.GetPageCleanUps()};
    }
    // The content of the zone's cell.
    static std::string Cell(const std::string& html, long zone) {
        const std::string opening = "<td id=\"LOZone" + Id(zone) + "\"";
        const std::size_t at = html.find(opening);
        if (at == std::string::npos) {
            return "(no cell)";
        }
        const std::size_t start = html.find('>', at) + 1;
        return html.substr(start, html.rfind("</td></tr></table></div>") - start);
    }

    long element = 0;
};

TEST_F(LayoutNavigationTest, TheTableRenderingWritesBareValuesWithDividersBetweenItems) {
    for (const std::string direction : {"horizontal", "vertical"}) {
        SCOPED_TRACE(direction);
        const long zone = NavZone(direction, "", 1, "1");
        const std::string z = Id(zone);
        Admin().Exec("UPDATE " + Db() + ".feature SET standalone = -1 WHERE featureid = " + Id(s2));
        const auto rendered = Render(t);
        const std::string cell = Cell(rendered.html, zone);
        if (direction == "horizontal") {
            EXPECT_THAT(
                cell,
                AllOf(HasSubstr("<span class=LOnavlink" + z + "><a href=../" + Id(s1) +
                                "/>S1</a></span><span class=LOnavdivider" + z + "></span><span " + "class=LOnavlink" +
                                z + "><a href=\"../" + Id(s2) + "/\" target=\"_blank\">S2</a></span>"),
                      HasSubstr("<span class=LOnavlinkselected" + z + "><a href=../" + Id(t) + "/>T</a>")));
        } else {
            EXPECT_THAT(cell,
                        AllOf(HasSubstr("<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\"><tr><td "
                                        "class=LOnavlink" +
                                        z + "><a href=../" + Id(s1) + "/>S1</a></td></tr><tr><td class=LOnavdivider" +
                                        z + "><img style=\"height: 1px; display: none;\" alt=\"\" /></td></tr>"),
                              EndsWith("</td></tr></table>")));
        }
        EXPECT_THAT(rendered.onload, Not(HasSubstr("wqMainMenu")));
    }
}

TEST_F(LayoutNavigationTest, AZoneWithoutANavigationRootOnThePageIsEmpty) {
    const long zone = NavZone("vertical", "", 1, "1");
    SetZone(zone, "navoffset = 2"); // the level below the top: nothing on a top-level page
    EXPECT_EQ(Cell(Render(t).html, zone),
              "<img src=\"../v/images/spacer.gif\" alt=\"\" style=\"display: block; width: 1px; height: 1px;\" />");
    EXPECT_THAT(Cell(Render(a).html, zone), AllOf(HasSubstr(">A</a>"), HasSubstr(">C</a>"), Not(HasSubstr(">S1<"))));
}

TEST_F(LayoutNavigationTest, LogInLinksDependOnTheVisitor) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"LoginLink", "Log in"}, {"LogoutLink", "Log out"}, {"UpdateDetailsLink", "My details"}};
    const std::string logonUrl = "../" + Id(logon) + "/?x=1";
    struct Case {
        const char* what;
        long page;
        long user;
        std::vector<std::string> items;
    } cases[] = {
        {"logged out", t, 0, {"Log in|" + logonUrl + "&amp;rfid=" + Id(t) + "&amp;rqs=x%3D1"}},
        {"logged out on the log-on page", logon, 0, {"Log in|" + logonUrl + "&amp;rfid=" + Id(logon)}},
        {"logged in",
         t,
         memberId,
         {"My details|" + logonUrl + "&amp;rfid=" + Id(t) + "&amp;rqs=x%3D1&amp;action=showupdate",
          "Log out|" + logonUrl + "&amp;rfid=" + Id(t) + "&amp;rqs=x%3D1&amp;action=logout"}},
    };
    for (const std::string rendering : {"1", "0"}) {
        const long zone = NavZone("horizontal", "|", 1, rendering, texts);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", rendering " + rendering);
            const std::string cell = Cell(Render(c.page, "x=1", c.user).html, zone);
            // the log-in page is the last link: its items follow the link of T
            const std::size_t afterT = cell.find(">T</a>");
            ASSERT_NE(afterT, std::string::npos) << cell;
            std::vector<std::string> items;
            for (std::size_t at = cell.find("href=", afterT); at != std::string::npos;
                 at = cell.find("href=", at + 1)) {
                const std::size_t start = at + (cell[at + 5] == '"' ? 6 : 5);
                const std::size_t end = cell.find_first_of("\">", start);
                const std::size_t text = cell.find('>', end) + 1;
                items.push_back(cell.substr(text, cell.find("</a>", text) - text) + "|" +
                                cell.substr(start, end - start));
            }
            EXPECT_EQ(items, c.items) << cell;
        }
    }
}

TEST_F(LayoutNavigationTest, TheListRenderingAddsTheClientMenuFromDepthTwo) {
    Admin().Exec("UPDATE " + Db() + ".feature SET inlinechildnav = -1 WHERE featureid = " + Id(s1));
    for (const long depth : {1L, 2L}) {
        SCOPED_TRACE(depth);
        const long zone = NavZone("horizontal", "|", depth, "0");
        SetZone(zone, "inlinechildnav = -1");
        const std::string z = Id(zone);
        const auto rendered = Render(a);
        const std::string cell = Cell(rendered.html, zone);
        // S1's inline child list: the first child after an "LOnavdivider", the next after an "LOnavchilddivider"
        EXPECT_THAT(cell, HasSubstr("<ul id=\"ChildUl_" + Id(s1Nav) +
                                    "o0fi101\" class=\"wqNavListHor\" "
                                    "style=\"display: none;\"><li><span class=\"wqNavDivider LOnavdivider" +
                                    z + "\">|</span></li><li><span class=\"LOchildselected" + z + "\"><a id=\"Sub_" +
                                    Id(s1Nav) + "o0_" + Id(aNav) + "o0fi101Child\"  href=\"../" + Id(a) +
                                    "/\">A</a></span></li><li><span class=\"wqNavDivider LOnavchilddivider" + z +
                                    "\">|</span></li>"));
        EXPECT_THAT(rendered.onload,
                    HasSubstr("wqOnloadCall(\"{var oMenu = new wqInlineChildMenu('g_oInlineChildMenu"
                              "fi101');oMenu.AddChildMenu('Sub_" +
                              Id(s1Nav) + "o0fi101', 'ChildUl_" + Id(s1Nav) + "o0fi101');oMenu = null;}\""));
        EXPECT_THAT(rendered.onload,
                    HasSubstr("wqOnloadCall(\"wqLayout.SetNavAlign('LOZone" + z + "');\", \"wqLayout\")"));
        // the clean-ups name the menu objects to let go
        EXPECT_EQ(rendered.cleanUps,
                  depth == 1 ? "g_oInlineChildMenufi101;" : "LOZone" + z + ";g_oInlineChildMenufi101;");
        // the children's fly-out entries add no list items
        EXPECT_EQ(cell.find(">A</a>"), cell.rfind(">A</a>"));
        if (depth == 1) {
            EXPECT_THAT(rendered.onload, AllOf(Not(HasSubstr("wqMainMenu")), Not(HasSubstr("AddMenu"))));
            EXPECT_THAT(rendered.onload, Not(HasSubstr("Initialize")));
        } else {
            EXPECT_THAT(rendered.onload,
                        HasSubstr("with(LOZone" + z + "){Type=3;AddMenu(null, &wqOnloadQuot;Sub_" + Id(s1Nav) +
                                  "o0fi101&wqOnloadQuot;, &wqOnloadQuot;S1&wqOnloadQuot;, "
                                  "&wqOnloadQuot;../" +
                                  Id(s1) + "/&wqOnloadQuot;, &wqOnloadQuot;LOFoNormal-&wqOnloadQuot;);"));
            EXPECT_THAT(rendered.onload, HasSubstr("AddMenu(&wqOnloadQuot;Sub_" + Id(s1Nav) +
                                                   "o0fi101&wqOnloadQuot;, "
                                                   "&wqOnloadQuot;Sub_" +
                                                   Id(s1Nav) + "o0_" + Id(aNav) + "o0fi101&wqOnloadQuot;"));
            EXPECT_THAT(rendered.onload, HasSubstr("LOZone" + z + ".Initialize();"));
            EXPECT_THAT(rendered.fileLinks, HasSubstr("../v/js/wqMenus.js|"));
        }
    }
}

TEST_F(LayoutNavigationTest, TheFlyoutRenderingLeavesABlankZoneAndBuildsTheMenuOnTheClient) {
    // S1's children come with the document when its navigation row shows no fly-out levels of its own
    Admin().Exec("UPDATE " + Db() + ".navigation SET flyoutlevels = 0 WHERE navigationid = " + Id(s1Nav));
    const long zone = NavZone("horizontal", "", 2, "1");
    const std::string z = Id(zone);
    const auto rendered = Render(a);
    EXPECT_EQ(Cell(rendered.html, zone), " "); // a blank: no spacer
    EXPECT_THAT(rendered.onload,
                HasSubstr("AddMenu(null, &wqOnloadQuot;Sub_" + Id(s1Nav) +
                          "o0fi101&wqOnloadQuot;, &wqOnloadQuot;S1&wqOnloadQuot;, &wqOnloadQuot;../" + Id(s1) +
                          "/&wqOnloadQuot;, &wqOnloadQuot;LOFoNormal-&wqOnloadQuot;, "
                          "&wqOnloadQuot;&wqOnloadQuot;, &wqOnloadQuot;&wqOnloadQuot;, 0);"
                          "AddMenu(&wqOnloadQuot;Sub_" +
                          Id(s1Nav) + "o0fi101&wqOnloadQuot;"));
    EXPECT_THAT(rendered.onload, HasSubstr("&wqOnloadQuot;A&wqOnloadQuot;, &wqOnloadQuot;../" + Id(a) +
                                           "/&wqOnloadQuot;, &wqOnloadQuot;LOFoNormalSelected-&wqOnloadQuot;"));
    EXPECT_THAT(rendered.onload, HasSubstr("\", \"wqMainMenu\");LOZone" + z + ".Initialize();"));
    EXPECT_EQ(rendered.selectedText, "A");
}

TEST_F(LayoutNavigationTest, TheSelectedLinkToThePageGivesItsTextWithoutTags) {
    Admin().Exec("UPDATE " + Db() + ".feature SET featurename = '<b>Page</b> T' WHERE featureid = " + Id(t));
    for (const std::string rendering : {"0", "1"}) {
        SCOPED_TRACE(rendering);
        NavZone("vertical", "", rendering == "0" ? 1 : 2, rendering);
        const auto rendered = Render(t, "q=1");
        EXPECT_EQ(rendered.selectedText, "Page T");
        EXPECT_EQ(rendered.selectedUrl, "../" + Id(t) + "/?q=1");
    }
}

TEST_F(LayoutNavigationTest, HostileRequestTextReachesTheDocumentOnlyEncoded) {
    const std::string hostile = "p='\"<x></script> y\r\nz";
    // S2 is a dead link with inline children, so its target is made from the friendly URL
    Admin().Exec("UPDATE " + Db() + ".feature SET inlinechildnav = -1, deadlink = -1 WHERE featureid = " + Id(s2));
    const std::vector<std::pair<std::string, std::string>> session = {
        {"redirect", "/sites/" + Id(kSite) + "/" + Id(t) + "/default.wq?" + hostile},
        {"directUrlStack", "a'\"<b></script> c\r\nd"},
        {"directUrlQueryString", hostile}};
    for (const auto& [rendering, depth] : std::vector<std::pair<std::string, long>>{{"1", 1}, {"0", 2}, {"1", 2}}) {
        SCOPED_TRACE(rendering + " " + Id(depth));
        const long zone = NavZone("horizontal", "", depth, rendering, {{"LoginLink", "Log in"}});
        SetZone(zone, "inlinechildnav = -1");
        const auto rendered = Render(t, {}, 0, session);
        const std::string cell = Cell(rendered.html, zone);
        // a blank or a line break stays inside a quoted attribute, where it ends nothing
        for (const char* raw : {"'\"", "\"<", "<x", "<b", "</script>", "=../7/?p"}) {
            EXPECT_THAT(cell, Not(HasSubstr(raw))) << ::testing::PrintToString(raw);
        }
        for (const char* raw : {"\"<", "</", "\r", "\n", "'\""}) {
            EXPECT_THAT(rendered.onload, Not(HasSubstr(raw))) << ::testing::PrintToString(raw);
        }
        // The page keeps the addresses as a browser sends them (the double quote, "<", ">", blanks and line breaks
        // percent-encoded); the single quote that is left the layout quotes and escapes.
        if (rendering == "1" && depth == 1) {
            // bare values are quoted once they hold a blank or a quote
            EXPECT_THAT(cell, HasSubstr("<a href=\"../" + Id(s1) + "/?p='%22%3Cx%3E%3C/script%3E%20y%0D%0Az\">"));
        } else if (rendering == "0") {
            EXPECT_THAT(cell, HasSubstr("href=\"../a'%22%3Cb%3E%3C/script%3E%20c%0D%0Ad?p="));
            EXPECT_THAT(rendered.onload,
                        HasSubstr("&wqOnloadQuot;../a\\\\'%22%3Cb%3E%3C/script%3E%20c%0D%0Ad?p=\\\\'"));
        }
        EXPECT_THAT(cell + rendered.onload, HasSubstr("rqs=p%3D%27%2522%253Cx%253E%253C%2Fscript%253E"));
    }
}

} // namespace
} // namespace wq::page::test
