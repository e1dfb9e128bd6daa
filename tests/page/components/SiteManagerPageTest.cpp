// The site manager feature's page on the set-up's root site: for the webmaster the tree XML (parsed back from the page
// head: the server node above the site on the root site, none below it; the site node with the remote charging-plans
// and child-sites nodes), the suspension texts' ids (made once) and the self-export flag, the scripts and the tree
// holder; an empty body and no scripts for a visitor; and hostile site names read back equal from the tree.

#include "core/common/Common.h"
#include "core/features/Features.h"
#include "page/components/BoxComponentPages.h"
#include "page/components/SiteManagerComponentPage.h"
#include "page/components/WqEditUtilities.h"
#include "platform/xml/XmlDocument.h"
#include "tests/page/text/TextSiteFixture.h"
#include "tests/support/HostileValues.h"
#include "tests/support/ScriptVariable.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Calls SiteManagerComponentPage().Main directly instead of rendering a whole page, so a test
// takes the body from the return value and the scripts from the page's extra head afterwards. The
// tests vary one column of the site's row through Admin() and then open a new Request, so that the
// rendering reads the changed row. TreeXml cuts the tree out of the head, XmlDocument parses it
// and Nodes flattens it to text that one comparison can check. The manager page and the site's row
// are shared by the whole suite, so the tests that change the parent or the name write the old
// value back at their end.
class SiteManagerPageTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        manager = visit->Features()->InsertFeature2(SiteManager2Component, "Sites", 0, 0, false);
        // An id of 0 would let the tests run against no page at all, so the set-up stops here
        // instead.
        Require(manager > 0, "the site manager page was not inserted");
    }
    // The value of the script variable gTreeXml in the page head, its escapes undone.
    static std::string TreeXml(const std::string& head) { return wq::test::ScriptVariable(head, "gTreeXml"); }
    // Each node as "nodeid icon context open remote text", depth-first, with its depth.
    static std::string Nodes(const platform::XmlNode& parent, int depth = 0) {
        // The parent itself is not written, so a call with the document element starts at the
        // nodes directly below it, at depth 0. Child nodes with another name, such as the Text
        // elements, are passed over.
        std::string out;
        for (const auto& node : parent.childNodes()) {
            if (node->nodeName() != "Node") {
                continue;
            }
            // Context, open and remote are joined without a space: "110" is context 1, open 1,
            // remote 0. A missing attribute adds nothing, so it shows as a shorter group and fails
            // the comparison. A node's children follow its own line, indented one space more. Each
            // Node has to hold a Text child, since the result of the lookup is used directly.
            out += std::string(static_cast<std::size_t>(depth), ' ') + node->getAttribute("nodeid").value_or("") + " " +
                   node->getAttribute("icon").value_or("") + " " + node->getAttribute("context").value_or("") +
                   node->getAttribute("open").value_or("") + node->getAttribute("remote").value_or("") + " " +
                   node->selectSingleNode("Text")->text() + "\n" + Nodes(*node, depth + 1);
        }
        return out;
    }
    // Read from the database at each call, so an expectation built with it follows the name the
    // row holds at that moment.
    static std::string SiteName() {
        return Admin().Scalar("SELECT sitename FROM wq_wendquill.site WHERE siteid = " + Id(site));
    }
    static inline long manager = 0;
};

TEST_F(SiteManagerPageTest, TheWebmasterGetsTheTreeTheTextIdsAndTheScripts) {
    // The page type is checked through the factory once; the rest of the suite constructs the
    // class itself. The temporary pointer lives until the end of this statement, long enough for
    // the cast.
    EXPECT_NE(dynamic_cast<SiteManagerComponentPage*>(NewComponentPage(SiteManager2Component).get()), nullptr);
    // The column holds -1 for true while the script gets 1, so this pair also checks the
    // conversion. The update has to come before the rendering that reads it.
    Admin().Exec("UPDATE wq_wendquill.site SET selfexport = -1 WHERE siteid = " + Id(site));
    Request request(manager, "");
    request.LogInAsWebmaster();
    // Main has to run before the head, the file links and the text rows are looked at, because
    // they are results of this call.
    const std::string body = SiteManagerComponentPage().Main(request.page);
    EXPECT_EQ(body, "<div class=\"wqEditSection\" style=\"padding: 10px;\"><div id=\"TreeDiv\" "
                    "class=\"wqEditContentPane\"></div></div>" +
                        request.page.EditUtilities().GetBrandingHtml());
    const std::string head = request.page.ExtraHeadHtml();
    auto document = platform::XmlDocument::Create();
    // An assertion that ends the test, since the lines below use the document element, which a
    // failed load would not supply.
    ASSERT_TRUE(document->loadXML(TreeXml(head))) << head;
    const std::string id = Id(site);
    // The spaces in front are the depth: SERV at 0, SITE at 1, CHAR and CHIL at 2. Both of the
    // last two read "101", closed and remote, while the server and the site read "110", open with
    // their children present. The ids end in the site's id, so the expectation is put together at
    // run time.
    EXPECT_EQ(Nodes(*document->documentElement()), "SERV 0,0 110 Server\n SITE" + id + " 0,1 110 " + SiteName() +
                                                       "\n  CHAR" + id + " 0,2 101 Charging Plans\n  CHIL" + id +
                                                       " 0,4 101 Child Sites\n");
    // The two suspension texts, made once for the feature.
    const std::string suspended = Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " +
                                                 Id(manager) + " AND subfeatureid = 0 AND texttype = 7");
    // Both texts belong to the manager page with the same text type; the sub-feature number, 0 or
    // 1, is what tells them apart.
    const std::string upstream = Admin().Scalar("SELECT textid FROM " + Db() + ".text WHERE featureid = " +
                                                Id(manager) + " AND subfeatureid = 1 AND texttype = 7");
    // One string spans the end of the first statement and the start of the second, so the order of
    // the variables and the missing space between the statements are checked too.
    EXPECT_THAT(head, HasSubstr("var gSuspendedTextId = " + suspended + ", g_bSelfExport = 1;var "
                                "gUpstreamSuspendedTextId = " + upstream + ";"));
    std::string links;
    // With a "|" after each link, a match of several links in a row proves their order and that
    // nothing stands between them. The three groups are matched separately, so other links may
    // stand between the groups.
    for (const auto& link : request.page.BottomCacheBlock().FileLinks()) {
        links += link.Url() + "|";
    }
    EXPECT_THAT(links, HasSubstr("../v/css/wqEdit.css|../v/css/wqEditPage.css|../v/js/SiteManager2/SiteManager.js|"
                                 "../v/js/ExportSite.js|"));
    EXPECT_THAT(links, HasSubstr("../v/js/wqBwHlpr.js|"));
    EXPECT_THAT(links, HasSubstr("../v/js/wqDrag.js|../v/js/TreeV3.js|../v/css/TreeV3Win.css|"));
    EXPECT_TRUE(request.page.EditText());
    EXPECT_FALSE(request.visit->IsShutDown()) << wq::test::SiteDatabaseFixture::ErrorReports();
    // With the flag at 0 the second rendering has to write 0, and the same text id as before shows
    // that the existing row was used again.
    Admin().Exec("UPDATE wq_wendquill.site SET selfexport = 0 WHERE siteid = " + Id(site));
    {
        Request again(manager, "");
        again.LogInAsWebmaster();
        SiteManagerComponentPage().Main(again.page);
        EXPECT_THAT(again.page.ExtraHeadHtml(), HasSubstr("var gSuspendedTextId = " + suspended + ", g_bSelfExport = 0;"));
    }
    // Two renderings have run by now. A rendering that made its texts anew would leave four rows
    // here.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".text WHERE featureid = " + Id(manager)), "2");
}

TEST_F(SiteManagerPageTest, BelowTheRootThereIsNoServerNode) {
    // Kept so that the site can be put back below; the other tests of the suite use the same row.
    const std::string parent = Admin().Scalar("SELECT parentsiteid FROM wq_wendquill.site WHERE siteid = " + Id(site));
    Admin().Exec("UPDATE wq_wendquill.site SET parentsiteid = 987 WHERE siteid = " + Id(site));
    std::string nodes;
    {
        // The block ends the request before the parent is restored, and the nodes are carried out
        // of it as plain text.
        Request request(manager, "");
        request.LogInAsWebmaster();
        SiteManagerComponentPage().Main(request.page);
        auto document = platform::XmlDocument::Create();
        // EXPECT and not ASSERT: an assertion would return from the test here and skip the
        // statement that restores the parent.
        EXPECT_TRUE(document->loadXML(TreeXml(request.page.ExtraHeadHtml())));
        nodes = Nodes(*document->documentElement());
    }
    Admin().Exec("UPDATE wq_wendquill.site SET parentsiteid = " + parent + " WHERE siteid = " + Id(site));
    // A search from the end limited to position 0 matches just a prefix. The site is now the
    // outermost node, so its line starts without a space, and the text compared stops before the
    // site's name.
    EXPECT_EQ(nodes.rfind("SITE" + Id(site) + " 0,1 110 ", 0), 0U) << nodes;
    EXPECT_THAT(nodes, Not(HasSubstr("SERV")));
}

// No login is made on the request, which is the one difference from the other tests' use of Main.
// The head is checked as well as the body, since the tree and the text ids would be written there.
TEST_F(SiteManagerPageTest, AVisitorGetsAnEmptyBodyAndNoScripts) {
    Request request(manager, "");
    EXPECT_EQ(SiteManagerComponentPage().Main(request.page), "");
    EXPECT_THAT(request.page.ExtraHeadHtml(), Not(HasSubstr("gTreeXml")));
    EXPECT_THAT(request.page.ExtraHeadHtml(), Not(HasSubstr("gSuspendedTextId")));
    EXPECT_FALSE(request.page.GenericsDone());
}

TEST_F(SiteManagerPageTest, HostileSiteNamesAreReadBackEqualFromTheTree) {
    const std::string name = SiteName();
    for (const std::string& value : wq::test::HostileValues()) {
        // Names that could not be stored whole are skipped, because the comparison below expects
        // the stored name to be the value itself. The limit of 50 is counted in bytes.
        if (value.find('\0') != std::string::npos || value.size() > 50) {
            continue; // not a name the site's column keeps
        }
        // The values may hold quotes of their own, so they are escaped before they go into the
        // statement.
        Admin().Exec("UPDATE wq_wendquill.site SET sitename = '" + wq::Common::SqlEscape(platform::Variant(value)) +
                     "' WHERE siteid = " + Id(site));
        Request request(manager, "");
        request.LogInAsWebmaster();
        SiteManagerComponentPage().Main(request.page);
        const std::string head = request.page.ExtraHeadHtml();
        auto document = platform::XmlDocument::Create();
        ASSERT_TRUE(document->loadXML(TreeXml(head))) << value;
        // Found by node id and not by text, because the text is the thing under test.
        auto text = document->selectSingleNode("//Node[@nodeid='SITE" + Id(site) + "']/Text");
        ASSERT_TRUE(text) << value;
        // What an XML document of the value reads back, as the tree script's parser reads it.
        auto expected = platform::XmlDocument::Create();
        // Parsing can change text, for instance by turning carriage returns into line feeds, so
        // the raw value is no fair expectation. It is written into a small document and parsed
        // again, and both sides have then gone through the same steps.
        expected->appendChild(expected->createElement("T"))->text(value);
        auto reread = platform::XmlDocument::Create();
        ASSERT_TRUE(reread->loadXML(expected->xml()));
        EXPECT_EQ(text->text(), reread->documentElement()->text()) << value;
        // A name that begins by closing a script element would stand right after the Text tag if
        // it were written unescaped, and would end the script block that holds the tree.
        EXPECT_THAT(head, Not(HasSubstr("<Text></script")));
    }
    // The old name is escaped like the test values, as it too may hold a quote.
    Admin().Exec("UPDATE wq_wendquill.site SET sitename = '" + wq::Common::SqlEscape(platform::Variant(name)) +
                 "' WHERE siteid = " + Id(site));
}

} // namespace
} // namespace wq::page::test
