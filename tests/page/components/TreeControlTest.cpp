// The tree control over a small node XML: the plain tree of a page without scripts in the "win", "wq" and another
// style, with sprite icons on and off and the root hidden (remote, open and last nodes, the open link made for a
// page without scripts), the script tree's onload calls and linked files, an element without a top Node, and a node
// text holding a quote, markup and "</script>" kept text in both trees.

#include "page/PageCommon.h"
#include "page/components/wQTree3.h"
#include "page/wqclass/WqClass.h"
#include "platform/xml/XmlDocument.h"
#include "tests/page/text/TextSiteFixture.h"

#include <functional>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Draws one small node tree through wQTree3 inside a rendered page and compares the HTML, file
// links and onload script with strings built by hand. The tests go through Render, which runs a
// page request and calls back from its body; the callback configures the control and returns its
// HTML, and Render then copies what the page holds into a Drawn. Line, Prefix, Icon and Sprite
// assemble the expected markup. The expectations follow the ids, icons and flags of this XML, so a
// change here must be carried into the text constants and the case tables.
constexpr const char* kTree =
    "<Tree><Node nodeid=\"r\" url=\"/root\" icon=\"0,0\"><Text>Root</Text>"
    "<Node nodeid=\"a\" url=\"/a\" open=\"1\" icon=\"3,2\"><Text>A</Text>"
    "<Node nodeid=\"a1\" url=\"\" icon=\"folder-x\"><Text>A1</Text></Node></Node>"
    "<Node nodeid=\"b\" url=\"/b?x=1&amp;y=2\" remote=\"1\" class=\"Special\"><Text>B</Text></Node>"
    "</Node></Tree>";

// A page of the fixture site rendered whole (no-script mode is fixed as the page starts), the tree drawn in its
// body; what the tree left on the page is read there.
struct Drawn {
    // Filled while the page body is being drawn. They stay empty, and the flag false, if the page
    // never asks for its body.
    std::string html, links, onload;
    bool checkForNoScript = false;
};

class TreeControlTest : public test::TextSiteTest {
protected:
    // Runs a whole request, so the control sees the page in the state it has during real drawing.
    // The draw callback gets that page and returns the HTML to use as its body. The mode is chosen
    // by the query alone: "NoScript=1" for the plain tree, an empty query for the script tree.
    static Drawn Render(long featureId, bool noScript, const std::function<std::string(WqClass&)>& draw) {
        Request request(featureId, noScript ? "NoScript=1" : "");
        for (const auto& [name, value] : {std::pair<const char*, const char*>{"SERVER_NAME", "localhost"},
                                          {"SERVER_PORT", "8080"},
                                          {"LOCAL_ADDR", "127.0.0.1"}}) {
            request.consumer->context->Request().SetServerVariable(name, value); // as the host gives them
        }
        Drawn drawn;
        // The callback must draw first and read the links and onload text afterwards, because
        // drawing the tree is what adds them to the page. It captures by reference, which holds
        // because WQMain is called in this same scope.
        request.consumer->body = [&] {
            drawn.html = draw(request.page);
            drawn.links = request.page.GetFileLinksHtml();
            drawn.onload = request.page.GetPageOnload();
            drawn.checkForNoScript = request.page.CheckForNoScript();
            return drawn.html;
        };
        request.page.WQMain(request.consumer, nullptr, WqPageConsumerWebPage);
        return drawn;
    }
};

// A parse failure is reported with the XML text but does not stop the test, so the document is
// still returned and later checks may fail as a result.
platform::XmlDocumentPtr Dom(const std::string& xml) {
    auto dom = platform::XmlDocument::Create();
    EXPECT_TRUE(dom->loadXML(xml)) << xml;
    return dom;
}

// The cases fill this by position as style, sprites, hideRoot, so a new or moved field changes
// their meaning. An empty {} gives the "win" style with sprites and a visible root.
struct Options {
    std::string style = "win";
    bool sprites = true;
    bool hideRoot = false;
};

// The id "4" given to Config reappears in the expected names TreeDiv4 and g_sTree4Xml.
std::string Draw(WqClass& page, const std::string& xml, const Options& options) {
    wQTree3 tree;
    tree.Config(page, "4", "../v/images/", "", options.style);
    // A node's id is appended to this address to open it on the server: node b leads to "stc4=b".
    tree.ServerOpenHandler("page?stc4=");
    // This is script source, not text: the script tree writes it without quotes as the value of
    // its RemoteOpenHandler option.
    tree.RemoteOpenHandler("new Function('h(arguments[1])')");
    tree.DefaultLinkClass("L");
    tree.SpriteIcons(options.sprites);
    tree.SpriteImage("ComponentIcons.png");
    tree.HideRoot(options.hideRoot);
    // The last two arguments are the class and the style of the surrounding div, in that order.
    std::string html = tree.DrawTree(Dom(xml), "c", "s");
    tree.ShutDown();
    return html;
}

// Must equal the image path that Draw hands to Config. Sprite spells the same path out once more
// inside its url().
const std::string kImg = "../v/images/";
// One row per visible node. Rows are siblings even for nested nodes; depth shows only in the
// images put in front of the text.
std::string Line(const std::string& inner) {
    return "<div class=\"wqTreeNode\">" + inner + "</div>";
}
// One indent cell for an ancestor level: TreeVert draws the line on when that ancestor has a later
// sibling, TreeBlank leaves a gap when it is the last. Node a1 gets TreeVert for its parent a,
// because b still follows a.
std::string Prefix(const std::string& cls) {
    return "<img src=\"" + kImg + "blank.gif\" class=\"" + cls + "\" />";
}
// The class tells whether a line leads down from the icon: TreeVertBottom for the root and a,
// whose children are shown, TreeBlank for the leaf a1 and the unopened b.
std::string Icon(const std::string& spanClass, const std::string& img) {
    return "<span class=\"" + spanClass + "\" style=\"margin: 0px;\">" + img + "</span>";
}
// The position is the icon's column times 16 and row times 22, both negated: "3,2" gives "-48px
// -44px" and "0,0" gives "0px 0px".
std::string Sprite(const std::string& position) {
    return "<img class=\"TreeBlank\" src=\"" + kImg +
           "blank.gif\" style=\"background-image: url('../v/images/ComponentIcons.png'); background-position: " +
           position + ";\" />";
}
const std::string kRootText = "<span title=\"Root\" class=\"L\"><a href=\"/root\">Root</a></span>";
const std::string kAText = "<span title=\"A\" class=\"L\"><a href=\"/a\">A</a></span>";
// The empty url of a1 leaves the text without a link.
const std::string kA1Text = "<span title=\"A1\" class=\"L\">A1</span>";
// The node's own class takes the place of the default link class "L", and the ampersand in the
// address is encoded exactly once.
const std::string kBText = "<span title=\"B\" class=\"Special\"><a href=\"/b?x=1&amp;y=2\">B</a></span>";

// Each case is drawn in no-script mode, where the complete tree has to be in the HTML because no
// script will build it.
TEST_F(TreeControlTest, ThePlainTreeByStyleSpritesAndHiddenRoot) {
    struct Case {
        const char* what;
        Options options;
        // The expected rows without the surrounding div, and the style sheet's address; an empty
        // address means that no tree file may be linked.
        std::string inner, styleSheet;
    };
    // The image is the same for an open node and a leaf. Only the class differs: TreeNode when a
    // sibling follows, TreeNodeBottom for the last child.
    const std::string winExp = "<img class=\"TreeNode\" src=\"" + kImg + "TreeNode3WinExp.gif\" />";
    const std::string winExpLast = "<img class=\"TreeNodeBottom\" src=\"" + kImg + "TreeNode3WinExp.gif\" />";
    // A remote node's expander is a link back to the page. NoScript=1 is put before the handler's
    // own parameter so that the next page stays in the same mode, and "_Plus" goes between the
    // image's name and its extension.
    const std::string winRemote = "<a href=\"page?NoScript=1&amp;stc4=b\"><img class=\"TreeNodeBottom\" src=\"" + kImg +
                                  "TreeNode3WinExp_Plus.gif\" /></a>";
    // Node b has no icon attribute, so it gets the style's folder image, with sprites on or off.
    const std::string folder = "<img class=\"TreeBlank\" src=\"" + kImg + "TreeV3WinFolder.gif\" />";
    const std::string wqExp = "<img class=\"TreeNode\" src=\"" + kImg + "TreeV3WqIcon.gif\" />";
    const std::string wqExpLast = "<img class=\"TreeNodeBottom\" src=\"" + kImg + "TreeV3WqIcon.gif\" />";
    const std::string wqRemote = "<a href=\"page?NoScript=1&amp;stc4=b\"><img class=\"TreeNodeBottom\" src=\"" + kImg +
                                 "TreeV3WqIcon_Plus.gif\" /></a>";
    // Rows run root, a, a1, b, without the root's when it is hidden. In "wq" the root counts as an
    // indent level, so its children start with TreeBlank even when it is not drawn; in the other
    // two styles they start at the left edge. An icon that is no number pair, such as "folder-x",
    // becomes a class with sprites on and a file name with sprites off. The "plain" style has an
    // empty expander name, which leaves the bare folder path, or "_Plus" after it for b.
    const Case cases[] = {
        {"win with sprite icons: no root expander, icon cells, the cells' positions",
         {"win", true, false},
         Line(Icon("TreeVertBottom", Sprite("0px 0px")) + kRootText) +
             Line(winExp + Icon("TreeVertBottom", Sprite("-48px -44px")) + kAText) +
             Line(Prefix("TreeVert") + winExpLast +
                  Icon("TreeBlank", "<img class=\"TreeBlank folder-x\" src=\"" + kImg + "blank.gif\" />") + kA1Text) +
             Line(winRemote + Icon("TreeBlank", folder) + kBText),
         "../v/css/TreeV3Win.css"},
        {"win without sprites: the icons are files",
         {"win", false, false},
         Line(Icon("TreeVertBottom", "<img class=\"TreeBlank\" src=\"" + kImg + "0,0\" />") + kRootText) +
             Line(winExp + Icon("TreeVertBottom", "<img class=\"TreeBlank\" src=\"" + kImg + "3,2\" />") + kAText) +
             Line(Prefix("TreeVert") + winExpLast +
                  Icon("TreeBlank", "<img class=\"TreeBlank\" src=\"" + kImg + "folder-x\" />") + kA1Text) +
             Line(winRemote + Icon("TreeBlank", folder) + kBText),
         "../v/css/TreeV3Win.css"},
        {"wq with the root hidden: the children keep the root's prefix",
         {"wq", true, true},
         Line(Prefix("TreeBlank") + wqExp + kAText) +
             Line(Prefix("TreeBlank") + Prefix("TreeVert") + wqExpLast + kA1Text) +
             Line(Prefix("TreeBlank") + wqRemote + kBText),
         "../v/css/TreeV3Wq.css"},
        {"wq with the root shown: the root has its expander",
         {"wq", false, false},
         Line("<img class=\"TreeNodeBottom\" src=\"" + kImg + "TreeV3WqIcon.gif\" />" + kRootText) +
             Line(Prefix("TreeBlank") + wqExp + kAText) +
             Line(Prefix("TreeBlank") + Prefix("TreeVert") + wqExpLast + kA1Text) +
             Line(Prefix("TreeBlank") + wqRemote + kBText),
         "../v/css/TreeV3Wq.css"},
        {"another style: no expander images, no icon cells, no style sheet",
         {"plain", true, false},
         Line(kRootText) + Line("<img class=\"TreeNode\" src=\"" + kImg + "\" />" + kAText) +
             Line(Prefix("TreeVert") + "<img class=\"TreeNodeBottom\" src=\"" + kImg + "\" />" + kA1Text) +
             Line("<a href=\"page?NoScript=1&amp;stc4=b\"><img class=\"TreeNodeBottom\" src=\"" + kImg +
                  "_Plus\" /></a>" + kBText),
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Drawn drawn = Render(pageA, true, [&](WqClass& page) { return Draw(page, kTree, c.options); });
        // The whole string is compared, so attribute order and stray white space count too.
        EXPECT_EQ(drawn.html, "<div id=\"TreeDiv4\" style=\"s\" class=\"c\">" + c.inner + "</div>");
        // A case without a style sheet needs its own check, as a link pattern with an empty
        // address would prove nothing. Looking for "TreeV3" rules out both styles' sheets.
        if (c.styleSheet.empty()) {
            EXPECT_THAT(drawn.links, Not(HasSubstr("TreeV3")));
        } else {
            EXPECT_THAT(drawn.links,
                        HasSubstr("<link rel=\"stylesheet\" type=\"text/css\" href=\"" + c.styleSheet + "\" />"));
        }
        EXPECT_THAT(drawn.onload, Not(HasSubstr("Tree"))); // nothing for scripts
        EXPECT_THAT(drawn.links, Not(HasSubstr("TreeV3.js")));
    }
}

// The div keeps its id, style and class when there is nothing to draw, whether the empty element
// is written short or with an end tag.
TEST_F(TreeControlTest, AnElementWithoutATopNodeDrawsAnEmptyDiv) {
    for (const std::string xml : {"<Tree/>", "<Tree></Tree>"}) {
        EXPECT_EQ(Render(pageA, true, [&](WqClass& page) { return Draw(page, xml, {}); }).html,
                  "<div id=\"TreeDiv4\" style=\"s\" class=\"c\"></div>");
    }
    // the top Node may be the document element itself
    EXPECT_THAT(
        Render(pageA, true, [&](WqClass& page) { return Draw(page, "<Node nodeid=\"x\"><Text>Only</Text></Node>", {}); })
            .html,
        HasSubstr("<span title=\"Only\" class=\"L\">Only</span>"));
}

// With scripts on, the HTML holds only the empty div; the nodes travel as an XML string in the
// onload script, and a call there fills the div by its id.
TEST_F(TreeControlTest, TheScriptTreeIsBuiltOnLoadFromTheNodeXml) {
    struct Case {
        Options options;
        std::string build, styleSheet;
    };
    // The two cases have opposite sprite and root flags, so exchanging the two options would fail.
    // The blank before the comma after SpriteImage is part of the expected text.
    const Case cases[] = {
        {{"win", true, false},
         "wqCreateTreeFromDomStr('g_sTree4Xml', '4', '../v/images/', null, 'TreeDiv4', 'win', {RemoteOpenHandler: new "
         "Function('h(arguments[1])'), DefaultLinkClass: 'L', SuppressContext: false, SpriteIcons: true, SpriteImage: "
         "'ComponentIcons.png' , HideRoot: false});",
         "TreeV3Win.css"},
        {{"wq", false, true},
         "wqCreateTreeFromDomStr('g_sTree4Xml', '4', '../v/images/', null, 'TreeDiv4', 'wq', {RemoteOpenHandler: new "
         "Function('h(arguments[1])'), DefaultLinkClass: 'L', SuppressContext: false, SpriteIcons: false, SpriteImage: "
         "'ComponentIcons.png' , HideRoot: true});",
         "TreeV3Wq.css"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.style);
        const Drawn drawn = Render(pageA, false, [&](WqClass& page) { return Draw(page, kTree, c.options); });
        EXPECT_EQ(drawn.html, "<div id=\"TreeDiv4\" style=\"s\" class=\"c\"></div>");
        // The expected data comes from the parsed document's own serialization, not from kTree, so
        // differences in how the XML is written out do not matter.
        const std::string data = "window['g_sTree4Xml'] = \"" + Common::JsEscape(Dom(kTree)->xml()) + "\";";
        // Checked as one run of text because the order matters: the call finds its XML through the
        // global's name, so the assignment must come first. The call is itself passed in double
        // quotes, which is why its arguments use single ones.
        EXPECT_THAT(drawn.onload, HasSubstr(data + "wqOnloadCall(\"" + c.build + "\", \"wqTree3\");"));
        EXPECT_TRUE(drawn.checkForNoScript);
        const std::string& links = drawn.links;
        EXPECT_THAT(links, HasSubstr("src=\"../v/js/wqBwHlpr.js\""));
        EXPECT_THAT(links, HasSubstr("src=\"../v/js/TreeV3.js\""));
        EXPECT_THAT(links, HasSubstr("href=\"../v/css/" + c.styleSheet + "\""));
    }
    // without handlers and a link class the options start with the flags
    const Drawn drawn = Render(pageA, false, [&](WqClass& page) {
        // Set up without Draw, which would set the handlers and the link class. The option list
        // must then open with SuppressContext and no leading comma. The id "5" moves into all the
        // generated names.
        wQTree3 tree;
        tree.Config(page, "5", "../v/images/", "", "win");
        tree.SpriteIcons(true);
        tree.SpriteImage("ComponentIcons.png");
        return tree.DrawTree(Dom(kTree), "", "");
    });
    EXPECT_THAT(drawn.onload,
                HasSubstr("wqCreateTreeFromDomStr('g_sTree5Xml', '5', '../v/images/', null, 'TreeDiv5', 'win', "
                          "{SuppressContext: false, SpriteIcons: true, SpriteImage: 'ComponentIcons.png' , HideRoot: "
                          "false});"));
}

// The same XML goes through both modes, since each has its own way to break: attributes and tags
// in the plain tree, the string literal and the script's end in the other.
TEST_F(TreeControlTest, ANodeTextWithQuotesMarkupAndAScriptEndStaysText) {
    // a root and one remote child whose id, address, class and text hold what could end an attribute or a script
    const std::string xml = "<Tree><Node><Text>r</Text><Node nodeid=\"n&quot;1\" url=\"/p?a=&quot;&gt;\" "
                            "class=\"c&quot;x\" remote=\"1\"><Text><![CDATA[say \"hi\" <b>bold</b> "
                            "</script><script>]]></Text></Node></Node></Tree>";
    {
        const std::string html =
            Render(pageA, true, [&](WqClass& page) { return Draw(page, xml, {"win", true, false}); }).html;
        // The CDATA section delivers the text unescaped to the control, which must encode it once
        // for the title attribute and once for the link's content, with the same result.
        const std::string text = "say &quot;hi&quot; &lt;b&gt;bold&lt;/b&gt; &lt;/script&gt;&lt;script&gt;";
        EXPECT_THAT(html, HasSubstr("<span title=\"" + text + "\" class=\"c&quot;x\"><a href=\"/p?a=&quot;&gt;\">" +
                                    text + "</a></span>"));
        // The quote in the node id must not end the href of the expander link.
        EXPECT_THAT(html, HasSubstr("<a href=\"page?NoScript=1&amp;stc4=n&quot;1\">"));
        // These search the entire tree, so they also catch a raw copy of the text outside the cell
        // compared above.
        EXPECT_THAT(html, Not(HasSubstr("<b>")));
        EXPECT_THAT(html, Not(HasSubstr("</script>")));
        EXPECT_THAT(html, Not(HasSubstr("<script")));
    }
    const std::string onload =
        Render(pageA, false, [&](WqClass& page) { return Draw(page, xml, {"win", true, false}); }).onload;
    // Searched without the closing bracket, because a browser also ends a script at "</script"
    // followed by a blank or a slash.
    EXPECT_THAT(onload, Not(HasSubstr("</script")));
    EXPECT_THAT(onload, HasSubstr("window['g_sTree4Xml'] = \""));
    // The quotes reach the script with a backslash before each, which keeps them inside the
    // double-quoted literal.
    EXPECT_THAT(onload, HasSubstr("say \\\"hi\\\""));
}

} // namespace
} // namespace wq::page
