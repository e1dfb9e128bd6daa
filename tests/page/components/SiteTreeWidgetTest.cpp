// The site tree embedded in a page's text on the root site made by the set-up, over a small site: a section with two
// pages, a sub-section with a page of its own, a hidden and a dead page, and a top page. Drawn as a page without
// scripts draws it (the plain tree) and as the script tree's node XML: the four root kinds, a hidden root, dead and
// hidden links by their settings, the levels loaded and opened by "Depth" and "OpenUntilDepth" (clamped), a remote
// link opened by "stc<n>", hostile request values, and the style sheet compiled once for many renderings.

#include "core/features/Features.h"
#include "page/components/SiteTreeWidget.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/xml/StylesheetCache.h"
#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/HostileValues.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Draws the tree through an Embed tag in a page's text and reads the result as text. Settings
// writes the widget's settings to the database, Render then runs the page for a new request and
// returns the html, onload script and file links, and Lines lists the plain tree's titles in
// order. The plain tree is found in the html, the script tree in the onload text. The pages are
// made once and shared by the tests, but the settings are shared as well, so a test has to call
// Settings before it renders.
class SiteTreeWidgetTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto features = visit->Features();
        sub = features->InsertFeature2(SectionComponent, "Sub", sectionNav, 0, false);
        deep = features->InsertFeature2(SecurePageComponent, "Deep", NavId(sub), 0, false);
        hidden = features->InsertFeature2(SecurePageComponent, "Hidden page", sectionNav, 0, false);
        dead = features->InsertFeature2(SecurePageComponent, "Dead page", sectionNav, 0, false);
        hiddenSection = features->InsertFeature2(SectionComponent, "Hidden section", 0, 0, false);
        hiddenChild = features->InsertFeature2(SecurePageComponent, "Under hidden", NavId(hiddenSection), 0, false);
        tree = features->InsertFeature2(SiteTreeComponent, "Tree", 0, 0, false);
        // A product of the ids is zero as soon as one insert gave zero, so one check is enough for
        // all seven.
        Require(sub * deep * hidden * dead * hiddenSection * hiddenChild * tree > 0, "the pages were not inserted");
        // The flags are written straight to the rows, with -1 for true. "Under hidden" keeps its
        // own flag unset: just the section above it is hidden, which the case with a hidden root
        // depends on.
        Admin().Exec({"UPDATE " + Db() + ".feature SET hidden = -1 WHERE featureid IN(" + Id(hidden) + ", " +
                          Id(hiddenSection) + ")",
                      "UPDATE " + Db() + ".feature SET deadlink = -1 WHERE featureid = " + Id(dead)});
        // The class names in the html end in this id, as in "TreeDiv" + id, so the expectations
        // need it.
        styleSheet = features->GetFeature(tree)->StyleSheetId();
    }
    static void Settings(std::initializer_list<std::pair<const char*, std::string>> values) {
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        auto feature = visit->Features()->GetFeature(tree);
        // The defaults are written first on every call, so nothing set by an earlier test lasts.
        // Settings({}) therefore means exactly this list.
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"TreeRootType", "0"},
                                          {"ExplicitTreeRoot", "0"},
                                          {"OpenUntilDepth", "2"},
                                          {"Depth", "4"},
                                          {"ShowDeadLinks", "False"},
                                          {"ShowHiddenLinks", "False"}}) {
            feature->SetSetting(name, "text", platform::Variant(value));
        }
        // Written after the defaults, so the later value for the same name wins: with {"Depth",
        // "10"} the setting goes to 4 and then to 10 before the one update below.
        for (const auto& [name, value] : values) {
            feature->SetSetting(name, "text", platform::Variant(value));
        }
        feature->UpdateSettings();
    }
    struct Drawn {
        std::string html, onload, links;
    };
    // The page's text holding the tree, rendered whole for a page without scripts or with them.
    static Drawn Render(long featureId, bool noScript, const std::string& query = {}) {
        // A plain tree asked with "a=1" gets "NoScript=1&a=1" and a script tree "a=1"; the "&" is
        // left out where one of the two parts is missing.
        Request request(featureId, (noScript ? std::string("NoScript=1") : std::string()) +
                                       (query.empty() || !noScript ? "" : "&") + query);
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"SERVER_NAME", "localhost"},
                                          {"SERVER_PORT", "8080"},
                                          {"LOCAL_ADDR", "127.0.0.1"}}) {
            request.consumer->context->Request().SetServerVariable(name, value);
        }
        Drawn drawn;
        // Called back from WQMain. Formatting the tag draws the tree and adds to the onload script
        // and the links, so those two are read after it.
        request.consumer->body = [&] {
            drawn.html = request.Format("<#Embed.0." + Id(tree) + "#>");
            drawn.onload = request.page.GetPageOnload();
            drawn.links = request.page.GetFileLinksHtml();
            return drawn.html;
        };
        request.page.WQMain(request.consumer, nullptr, WqPageConsumerWebPage);
        return drawn;
    }
    // The texts of the plain tree's lines, in order.
    static std::vector<std::string> Lines(const std::string& html) {
        // Titles are returned as written in the html, so the expected names have to be in encoded
        // form, such as "Page &lt;B&gt; &amp; co".
        std::vector<std::string> texts;
        const std::regex title("<span title=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(html.begin(), html.end(), title); it != std::sregex_iterator(); ++it) {
            texts.push_back((*it)[1]);
        }
        return texts;
    }

    static inline long sub = 0, deep = 0, hidden = 0, dead = 0, hiddenSection = 0, hiddenChild = 0, tree = 0;
    static inline long styleSheet = 0;
};

using Texts = std::vector<std::string>;

TEST_F(SiteTreeWidgetTest, TheRootKindsAndAHiddenRoot) {
    struct Case {
        std::string what;
        long page;
        std::string kind, explicitRoot;
        Texts lines;
    };
    // Used for two cases that reach the same root by different ways: from the section itself and
    // from page A, whose parent is the section. The hidden and the dead page lie in this section
    // too and are missing because both settings are off.
    const Texts sectionLines = {"Section", "Page A", "Page &lt;B&gt; &amp; co", "Sub", "Deep"};
    // The default settings load three lines of depth, counted from the root's own line. From the
    // site these are Site, Section and Sub, so Deep is missing; from the section they are Section,
    // Sub and Deep, so it is there.
    const Case cases[] = {
        {"0: the site from its root, the root's line shown", pageA, "0", "0",
         {"Site", "Login", "Site Manager", "Section", "Page A", "Page &lt;B&gt; &amp; co", "Sub", "Top", "Tree"}},
        {"1: the current page", section, "1", "0", sectionLines},
        {"2: the page the setting names", pageA, "2", Id(sub), {"Sub", "Deep"}},
        {"3: the current page's parent", pageA, "3", "0", sectionLines},
        {"2: a hidden root: its line is left out, its children drawn", pageA, "2", Id(hiddenSection),
         {"Under hidden"}},
        {"2: a page that is not there: the site", pageA, "2", "999999",
         {"Site", "Login", "Site Manager", "Section", "Page A", "Page &lt;B&gt; &amp; co", "Sub", "Top", "Tree"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Settings({{"TreeRootType", c.kind}, {"ExplicitTreeRoot", c.explicitRoot}});
        const Drawn drawn = Render(c.page, true);
        // The whole list is compared, so the order and any extra line count as well.
        EXPECT_EQ(Lines(drawn.html), c.lines);
        EXPECT_THAT(drawn.html, HasSubstr("class=\"TreeDiv" + Id(styleSheet) + "\""));
        // The last line stands for the others here: it must carry the link class with the style
        // sheet's id and hold a link.
        EXPECT_THAT(drawn.html, HasSubstr("<span title=\"" + c.lines.back() + "\" class=\"SiteTreeLink" +
                                          Id(styleSheet) + "\"><a href=\""));
        EXPECT_THAT(drawn.links, HasSubstr("href=\"../v/css/TreeV3Win.css\""));
    }
    // the root's own line has no expander in the win style: the first line starts with its icon
    Settings({});
    EXPECT_THAT(Render(pageA, true).html, HasSubstr("class=\"TreeDiv" + Id(styleSheet) +
                                                    "\"><div class=\"wqTreeNode\"><span class=\"TreeVertBottom\""));
}

TEST_F(SiteTreeWidgetTest, DeadAndHiddenLinksByTheirSettings) {
    struct Case {
        std::string dead, hiddenLinks;
        bool deadShown, hiddenShown;
    };
    // All four combinations are run, and each of the two pages carries just one of the flags. A
    // setting that also acted on the other kind of page would be seen.
    for (const Case& c : {Case{"False", "False", false, false}, Case{"True", "False", true, false},
                          Case{"False", "True", false, true}, Case{"True", "True", true, true}}) {
        SCOPED_TRACE(c.dead + " " + c.hiddenLinks);
        // The section is the root, so both pages lie directly below it and are within the loaded
        // levels.
        Settings({{"TreeRootType", "2"}, {"ExplicitTreeRoot", Id(section)}, {"ShowDeadLinks", c.dead},
                  {"ShowHiddenLinks", c.hiddenLinks}});
        const Texts lines = Lines(Render(pageA, true).html);
        // A count of exactly 0 or 1 also fails when a page is drawn twice.
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Dead page"), c.deadShown ? 1 : 0);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Hidden page"), c.hiddenShown ? 1 : 0);
    }
}

TEST_F(SiteTreeWidgetTest, TheLevelsLoadedAndOpenedByDepthAndOpenUntilDepth) {
    struct Case {
        std::string openUntil, depth;
        bool sectionOpen, subOpen, deepLoaded, subRemote;
    };
    // The tree's XML stands inside a script string, so each quote has a backslash before it: for
    // section 5 the text searched for is url=\"../5/\". The url tells the nodes apart.
    const std::string sectionNode = "url=\\\"../" + Id(section) + "/\\\"";
    const std::string subNode = "url=\\\"../" + Id(sub) + "/\\\"";
    // "OpenUntilDepth" marks the levels from 2 up to one less than its value: 3 opens the section,
    // 4 the section and Sub, 2 nothing. Opening Sub needs Deep loaded, so the two columns agree in
    // each row.
    for (const Case& c : {
             Case{"2", "4", false, false, false, true},  // nothing marked; two levels with children checks
             Case{"3", "4", true, false, false, true},   // level 2 marked
             Case{"4", "4", true, true, true, false},    // levels 2 and 3 marked, three levels loaded
             Case{"1", "10", false, false, false, true}, // two levels, the rest by the remote open
             Case{"1", "3", false, false, false, false}, // two levels, no children checks
             Case{"1000000000", "1000000000", true, true, true, false}, // clamped: every level
             Case{"-5", "-5", false, false, false, false},
         }) {
        SCOPED_TRACE(c.openUntil + "/" + c.depth);
        Settings({{"OpenUntilDepth", c.openUntil}, {"Depth", c.depth}});
        const std::string onload = Render(pageA, false).onload;
        // Most of the columns expect something to be absent, which an empty onload text would
        // satisfy. This line makes sure that a tree was drawn.
        ASSERT_THAT(onload, HasSubstr("<Text>Site<"));
        // The attribute is searched for directly behind the url, so the order in which the node's
        // attributes are written matters to these checks.
        EXPECT_EQ(onload.find(sectionNode + " open=\\\"1\\\"") != std::string::npos, c.sectionOpen);
        EXPECT_EQ(onload.find(subNode + " open=\\\"1\\\"") != std::string::npos, c.subOpen);
        EXPECT_EQ(onload.find("<Text>Deep<") != std::string::npos, c.deepLoaded);
        // Sub is marked remote when it has a child that was not loaded and "Depth" allows more: at
        // 1/10 it is, at 1/3 it is not, and at 4/4 Deep is already there.
        EXPECT_EQ(onload.find(subNode + " remote=\\\"1\\\"") != std::string::npos, c.subRemote);
    }
}

TEST_F(SiteTreeWidgetTest, ARemoteLinkOpensByTheReloadItsLinkAsks) {
    // The lowest opening with a large depth leaves Sub closed with its child unloaded, which is
    // the state that gives it a remote link.
    Settings({{"OpenUntilDepth", "1"}, {"Depth", "10"}});
    // Kept in a variable because the match below points into this html; it has to live as long as
    // the match is used.
    const Drawn first = Render(pageA, true);
    EXPECT_THAT(Lines(first.html), Not(::testing::Contains("Deep")));
    // the remote link's expander reloads the page in no-script mode with stc<widget>=<link id>
    std::smatch open;
    // The first group is the parameter's name, the second the link id. The plus image after the
    // link ties the match to a closed node, and "&amp;" is there because the address stands in an
    // html attribute.
    const std::regex openLink("<a href=\"/" + Id(pageA) + "/default\\.wq\\?NoScript=1&amp;(stc" + Id(tree) +
                              ")=([^\"]+)\"><img class=\"TreeNodeBottom\" src=\"\\.\\./v/images/TreeNode3WinExp_Plus\\.gif\"");
    ASSERT_TRUE(std::regex_search(first.html, open, openLink)) << first.html;
    // The query comes from the page's own link instead of being built by the test, so the link and
    // the code that reads it are checked against each other.
    const std::string query = open[1].str() + "=" + open[2].str();

    const Drawn opened = Render(pageA, true, query);
    const Texts lines = Lines(opened.html);
    EXPECT_THAT(lines, ::testing::Contains("Deep"));
    EXPECT_THAT(opened.html, Not(HasSubstr("TreeNode3WinExp_Plus.gif"))); // nothing left to load
    // in the script tree the opened link and those above it start open
    const std::string onload = Render(pageA, false, query).onload;
    // (the links carry the page's parameters)
    EXPECT_THAT(onload, HasSubstr("url=\\\"../" + Id(sub) + "/?" + query + "\\\" open=\\\"1\\\""));
    // Not just Sub but the section above it has to be open, or the opened node would be out of
    // sight.
    EXPECT_THAT(onload, HasSubstr("url=\\\"../" + Id(section) + "/?" + query + "\\\" open=\\\"1\\\""));
    EXPECT_THAT(onload, HasSubstr("<Text>Deep<"));
    // The handler has to name this tree's id, since the request it makes must say which tree to
    // load from.
    EXPECT_THAT(onload, HasSubstr("SiteTreeRemoteOpenHandler(arguments[0], arguments[1], arguments[3], " + Id(tree) +
                                  ")"));
}

TEST_F(SiteTreeWidgetTest, HostileRequestValuesReachThePageOnlyEncoded) {
    Settings({{"OpenUntilDepth", "1"}, {"Depth", "10"}});
    for (const std::string& value : wq::test::HostileValues()) {
        SCOPED_TRACE(value);
        const std::string encoded = platform::asp::URLEncode(value);
        for (const bool noScript : {true, false}) {
            // The value goes in twice: as the link to open, which the widget reads, and as a
            // parameter it does not know, which the tree's links carry on. The "v" in front marks
            // the second one.
            const Drawn drawn = Render(pageA, noScript, "stc" + Id(tree) + "=" + encoded + "&x=v" + encoded);
            // One of the two is filled, depending on the kind of tree. If both were empty, the
            // checks for absence below would prove nothing.
            EXPECT_THAT(Lines(drawn.html).size() + drawn.onload.size(), ::testing::Gt(0U));
            EXPECT_THAT(drawn.html, Not(HasSubstr("</script>")));
            // Values without these characters may rightly appear unchanged, so the raw form is
            // looked for only when it holds one of them. Searching with the "v" in front keeps the
            // page's own markup from matching a short value.
            if (value.find_first_of("<\"") != std::string::npos) {
                EXPECT_THAT(drawn.html, Not(HasSubstr("v" + value)));
                EXPECT_THAT(drawn.onload, Not(HasSubstr("v" + value)));
            }
            // Searched without the closing bracket, as a browser also ends a script at the tag
            // name followed by a space.
            EXPECT_THAT(drawn.onload, Not(HasSubstr("</script")));
        }
    }
}

TEST_F(SiteTreeWidgetTest, TheStyleSheetIsCompiledOnceForManyRenderings) {
    Settings({});
    // This rendering may compile the style sheet, so it has to come before the counters are read.
    Render(pageA, true);
    auto& stylesheets = platform::StylesheetCache::Instance();
    const auto before = stylesheets.Statistics();
    for (int i = 0; i < 100; ++i) {
        // Plain and script trees take turns, 50 of each, so neither kind may compile again. The
        // assertion makes sure that each rendering really drew a tree.
        ASSERT_THAT(Render(pageA, i % 2 == 0).html, HasSubstr("TreeDiv"));
    }
    const auto after = stylesheets.Statistics();
    // The counters are compared with their earlier values and not with 1, because the cache is
    // shared by the process and may have compiled other style sheets before.
    EXPECT_EQ(after.compiles, before.compiles);
    EXPECT_EQ(after.baseParses, before.baseParses);
}

} // namespace
} // namespace wq::page::test
