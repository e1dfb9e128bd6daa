// The edit chrome on the root site made by the set-up: tabs, the edit-lock notice with its override link (kept
// query, a holder the viewer may not edit), the branding link reaching the folder v from deeper pages, record rows as
// XML, the preview frame by doctype, the text, approval, abstract and keyword links of the page's edit controls by
// permission, the page classes by component, and the log-in box's own page with its two previews and edit links.

#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/sites/Site.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/components/BoxComponentPages.h"
#include "page/components/WqEditUtilities.h"
#include "platform/ado/Recordset.h"
#include "platform/xml/XmlDocument.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The one lock type that all lock calls here pass, both when the holder takes the lock and when
// others run into it.
constexpr long kLockType = 3;

// Adds two users and one log-in box to the text site and keeps their ids for all tests of the
// suite. Locks, settings and texts are rows in the database and outlive a single test, so a test
// writes the state it depends on before it builds its request.
class EditChromeTest : public TextSiteTest {
protected:
    // The base set-up runs first, because the users and the box are created on the site it
    // provides.
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        // The markup in the user name is deliberate: the lock notice must show it as bob&lt;b&gt;,
        // so output that was not encoded fails the comparison.
        holder = visit->Users()->CreateUser(site, "bob<b>", "Holder-Pass-1", true)->UserId();
        // The last name carries markup too, so both parts of the displayed name are checked for
        // encoding.
        Admin().Exec("UPDATE " + Db() +
                     ".security SET firstname = 'Bob', lastname = '<Smith>' WHERE userid = " + Id(holder));
        // Carol gets no names and no further rights; she is the viewer who may not edit the
        // holder.
        plain = visit->Users()->CreateUser(site, "carol", "Plain-Pass-1", true)->UserId();
        // 3000 is the component id for which NewComponentPage returns the
        // LoggedInOutComponentPage, so the last test can show this feature with that class.
        box = visit->Features()->InsertFeature2(3000, "Box", 0, 0, false);
    }
    // The lock of the page, free, taken by the holder (who then holds it whoever asks unforced).
    static void HolderTakesTheLock() {
        // A lock may be left over from an earlier test, for instance the one the webmaster takes
        // by override, and would keep the holder from getting his. Emptying the whole table makes
        // the order of the tests irrelevant.
        Admin().Exec("DELETE FROM " + Db() + ".userlock");
        Request first(pageA, "");
        first.visit->SetCurrentUser2(holder, "192.0.2.9");
        // Asking is also taking: on a free lock the call gives it to the current user and returns
        // an empty string. Any other result is the notice that somebody else holds it.
        EXPECT_EQ(first.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"), "");
    }
    // The layout feature's branding settings.
    static void SetBranding(const std::string& image, const std::string& url) {
        // The settings go through a visit of their own, not the one of the request under test.
        // Call this before building the request that should see them.
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        const auto layout = visit->Features()->GetFeature(visit->Site()->LayoutFeatureId());
        layout->SetSetting("BrandingImage", "text", platform::Variant(image));
        layout->SetSetting("BrandingUrl", "text", platform::Variant(url));
        // Stores the two settings; the request's visit is a different one and can only get them
        // from the database.
        layout->UpdateSettings();
    }
    // The ids are static because the suite's set-up is static and each test runs on a fresh
    // fixture object. They are 0 until the set-up has run.
    static inline long holder = 0;
    static inline long plain = 0;
    static inline long box = 0;
};

// The id, the onclick and the current class are left out when they have no value, while the href
// is written even when empty. As whole strings are compared, the order of the attributes counts
// too: class before id on the item, onclick before href on the link.
TEST_F(EditChromeTest, TabsWriteOnlyTheAttributesTheyHave) {
    struct Case {
        std::string id, href, onclick;
        bool current;
        std::string html;
    };
    Request request(pageA, "");
    WqEditUtilities& edit = request.page.EditUtilities();
    for (const Case& c : {
             Case{"", "", "", false, "<li><a href=\"\">Tab</a></li>"},
             Case{"t1", "x.wq", "go();", true,
                  "<li class=\"current\" id=\"t1\"><a onclick=\"go();\" href=\"x.wq\">Tab</a></li>"},
             Case{"t2", "", "", false, "<li id=\"t2\"><a href=\"\">Tab</a></li>"},
             Case{"", "", "go();", true, "<li class=\"current\"><a onclick=\"go();\" href=\"\">Tab</a></li>"},
         }) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(edit.GetTabHtml(c.id, c.href, c.onclick, "Tab", c.current), c.html);
    }
    EXPECT_EQ(&edit, &request.page.EditUtilities()); // one per page
}

// Goes through the life of a lock: the holder asks again and gets no notice, the webmaster gets
// the notice with a link, and following that link takes the lock. The steps build on one another
// through the lock row, so their order matters.
TEST_F(EditChromeTest, TheLockNoticeNamesTheHolderEncodedAndOffersTheOverride) {
    HolderTakesTheLock();
    {
        // A second request of the same user shows that the lock belongs to the user and not to the
        // request that took it.
        Request again(pageA, "");
        again.visit->SetCurrentUser2(holder, "192.0.2.9");
        EXPECT_EQ(again.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"), ""); // still his
    }
    // The link repeats the request's query without any parameter named 12 and then adds 12=1 once.
    // From a=1&12=0 the first part stays, 12=0 goes, and the encoded result is ?a=1&amp;12=1.
    struct Case {
        std::string what, query, link;
    };
    for (const Case& c : {
             Case{"no other parameter", "", "?12=1"},
             Case{"others kept, 12 replaced", "a=1&12=0", "?a=1&amp;12=1"},
             Case{"every 12 replaced", "12=0&a=1&12=", "?a=1&amp;12=1"},
             Case{"markup in the query", "q=<x>\"&b=2", "?q=&lt;x&gt;&quot;&amp;b=2&amp;12=1"},
         }) {
        SCOPED_TRACE(c.what);
        // None of these queries holds 12=1, so no case takes the lock and the next one still finds
        // the holder in it.
        Request request(pageA, c.query);
        request.LogInAsWebmaster();
        // The placeholder stands twice in the message to show that each occurrence is replaced,
        // not just the first.
        const std::string notice = request.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#, #user#");
        // The placeholder becomes first name, last name and the user name in brackets; the
        // sentence about lost changes gives the names without the user name. The message's own
        // text comes first, the override in a paragraph after it.
        EXPECT_EQ(notice, "<p>Locked by Bob &lt;Smith&gt; (bob&lt;b&gt;), Bob &lt;Smith&gt; (bob&lt;b&gt;)</p>"
                          "<p>To override this lock <a href=\"" +
                              request.consumer->url + c.link +
                              "\">click here</a> (changes made by Bob &lt;Smith&gt; will be lost).</p>");
    }
    // the override takes the lock over
    Request forced(pageA, "12=1");
    // The webmaster may edit the holder, so 12=1 is honoured and the empty answer means that the
    // lock is now his. It stays with him after the test.
    forced.LogInAsWebmaster();
    EXPECT_EQ(forced.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"), "");
}

TEST_F(EditChromeTest, AHolderTheViewerMayNotEditGetsTheNoticeWithoutTheOverride) {
    HolderTakesTheLock();
    // The plain request and the forced one must give the same notice, since the right to edit the
    // holder decides and not the parameter.
    for (const char* query : {"", "12=1"}) {
        SCOPED_TRACE(query);
        Request request(pageA, query);
        request.visit->SetCurrentUser2(plain, "192.0.2.8");
        EXPECT_EQ(request.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"),
                  "<p>Locked by Bob &lt;Smith&gt; (bob&lt;b&gt;)</p>"); // forcing does not take it either
    }
    // Proves that the forced request changed nothing: had Carol taken the lock, the holder would
    // now get a notice naming her.
    Request request(pageA, "");
    request.visit->SetCurrentUser2(holder, "192.0.2.9");
    EXPECT_EQ(request.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"), "");
}

// The stored path starts with ../ and so fits a page one folder deep. For each folder between the
// last /v/ of the address and the page one more ../ is put in front: /v/a/b/page.wq has two, a and
// b, which gives ../../../v/images/b.png. Absolute addresses, a bare ../ and an empty setting stay
// as they are.
TEST_F(EditChromeTest, TheBrandingImageReachesTheFolderVFromDeeperPages) {
    struct Case {
        std::string what, image, url, src;
    };
    for (const Case& c : {
             Case{"a page of the site", "../v/images/b.png", "/12/default.wq", "../v/images/b.png"},
             Case{"in the folder v", "../v/images/b.png", "/v/page.wq", "../v/images/b.png"},
             Case{"two folders below v", "../v/images/b.png", "/v/a/b/page.wq", "../../../v/images/b.png"},
             Case{"below the last /v/", "../v/images/b.png", "/v/x/v/a/page.wq", "../../v/images/b.png"},
             Case{"an absolute image", "http://cdn.example/b.png", "/v/a/b/page.wq", "http://cdn.example/b.png"},
             Case{"too short to move", "../", "/v/a/b/page.wq", "../"},
             Case{"no image", "", "/v/a/b/page.wq", ""},
         }) {
        SCOPED_TRACE(c.what);
        // Saved before the request is built, so that the request's visit reads the settings of
        // this case.
        SetBranding(c.image, "https://maker.example/?a=1");
        Request request(pageA, "");
        // the visit takes its address from the request as its page starts
        request.consumer->context->Request().SetServerVariable("URL", c.url);
        request.visit->OnStartPage(request.consumer->context);
        EXPECT_EQ(request.page.EditUtilities().GetBrandingHtml(),
                  "<div class=\"wqEditBrandingDiv\" id=\"BrandingDiv\"><a href=\"https://maker.example/?a=1\" "
                  "onclick=\"window.open(this.href); return false;\"><img src=\"" +
                      c.src + "\" style=\"border: 0px; height: 24px;\" alt=\"\" /></a></div>");
    }
    // Without settings the link is still written, with an empty href. This also leaves the
    // branding blank for later tests; the log-in box's test compares only up to the opening of the
    // href and so does not depend on it.
    SetBranding("", "");
    Request request(pageA, "");
    EXPECT_THAT(request.page.EditUtilities().GetBrandingLinkHtml(), HasSubstr("<a href=\"\" onclick="));
}

// A field name with a leading @ becomes an attribute of the row's element, any other a child
// element. The rows go into a wrapper named after the row with an s added, so Page gives Pages and
// Empty gives Emptys.
TEST_F(EditChromeTest, RecordRowsBecomeElementsWithAttributesAndChildren) {
    Request request(pageA, "");
    WqEditUtilities& edit = request.page.EditUtilities();
    const auto db = request.visit->SiteDB();
    // The names are found in the record set whatever their case, as the query's columns are lower
    // case, but the XML keeps the spelling given here.
    const std::vector<std::string> fields = {"@FeatureId", "FeatureName", "Missing"};
    const auto document = platform::XmlDocument::Create();
    ASSERT_TRUE(document->loadXML("<root/>"));
    auto root = document->documentElement();
    // The order is fixed because the whole XML is compared, with page A first. The NULL column
    // shows that a missing value still gives an empty element.
    auto rows = db->RunQuery("SELECT featureid, featurename, NULL AS missing FROM feature WHERE featureid IN(" +
                             Id(pageA) + ", " + Id(pageB) + ") ORDER BY featureid;");
    edit.AddRsToXml(*document, *root, *rows, "Page", fields);
    // No feature has the id -1, so this record set is empty; the wrapper is written all the same.
    auto none = db->RunQuery("SELECT featureid, featurename, NULL AS missing FROM feature WHERE featureid = -1;");
    edit.AddRsToXml(*document, *root, *none, "Empty", fields);
    edit.AddTextElement(*document, *root, "Note", "a < b & c");
    EXPECT_EQ(root->xml(), "<root><Pages><Page FeatureId=\"" + Id(pageA) +
                               "\"><FeatureName>Page A</FeatureName><Missing/></Page><Page FeatureId=\"" + Id(pageB) +
                               "\"><FeatureName>Page &lt;B&gt; &amp; co</FeatureName><Missing/></Page></Pages>"
                               "<Emptys/><Note>a &lt; b &amp; c</Note></root>");
}

// Type 1 frames the text with a padded div, type 0 with a table whose outer cells hold spacer
// images. The style sheet is not part of the returned HTML: the call adds it to the page's bottom
// cache block, which is why the links are read there.
TEST_F(EditChromeTest, ThePreviewFrameFollowsTheDoctype) {
    const std::string inner = "<div class=\"wqTextPreview wqEditStandardBorder\"><p>x</p></div>";
    const std::string spacer = "<td style=\"width: 10px;\"><img src=\"../v/images/blank.gif\" style=\"width: 10px; "
                               "height: 10px;\" alt=\"\" /></td>";
    struct Case {
        long dtdType;
        std::string html, styleSheet;
    };
    for (const Case& c : {
             Case{1, "<div class=\"wqEditStdPadding\">" + inner + "</div>", "preview-tbl-dtd-"},
             Case{0,
                  "<div style=\"margin-top: 10px; margin-bottom: 10px;\"><table style=\"width: 100%;\"><tr>" + spacer +
                      "<td style=\"width: auto;\">" + inner + "</td>" + spacer + "</tr></table></div>",
                  "preview-tbl-"},
         }) {
        SCOPED_TRACE(c.dtdType);
        Request request(pageA, "");
        // The type must be set before the preview is asked for, as it selects both the frame and
        // the style sheet.
        request.page.SetDtdType(c.dtdType);
        EXPECT_EQ(request.page.EditUtilities().GetTextPreviewHtml("<p>x</p>", true), c.html);
        // The addresses are joined into one string so that a single search covers them, wherever
        // in the list the style sheet stands.
        std::string links;
        for (const auto& link : request.page.BottomCacheBlock().FileLinks()) {
            links += link.Url() + "|";
        }
        EXPECT_THAT(links, HasSubstr("/" + c.styleSheet));
    }
    Request request(pageA, "");
    EXPECT_EQ(request.page.EditUtilities().GetEditButtonsHtml(),
              "<div class=\"wqStdPageEditBtnsDiv\"><input class=\"wqStdActionBtn\" type=\"button\" id=\"ApplyBtn\" "
              "value=\"Apply\" disabled=\"disabled\" />&nbsp;<input class=\"wqStdActionBtn\"type=\"button\" "
              "id=\"CancelBtn\" value=\"Cancel\" disabled=\"disabled\" /></div>");
}

// Runs the same call for an editor with approval, for an editor without it and for a visitor. The
// links are not returned but gathered in the page's edit control script, so each part uses a new
// request to start with an empty script.
TEST_F(EditChromeTest, ApprovalLinksFollowTheTextsStateAndTheUsersPermissions) {
    WriteText(pageA, 0, "<p>a</p>");
    {
        Request request(pageA, "");
        request.LogInAsWebmaster();
        auto text = request.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
        request.page.AddContentApprovalLinks(*text, true, "Edit Page", "Current Page", "Future Page");
        const std::string& script = request.page.EditControlScript();
        // The query names no version of the text, so the current one counts as selected and its
        // entry carries the selection image.
        EXPECT_THAT(script, HasSubstr("\"Current Page\", \"" + request.consumer->url + "?Text" + Id(text->textId()) +
                                      "=current\", \"wqContextLink\", "
                                      "\"../v/images/wqContextSelected.gif\""));
        EXPECT_THAT(script, HasSubstr("\"Request Approval\", function(){RequestApproval(" + Id(pageA) + "," +
                                      Id(text->textId()) + ");}, \"wqContextLink\""));
        // An action that is not available stays in the menu, with -1 in place of its function and
        // the class of a dead link. Here nothing awaits approval, so there is nothing to approve.
        EXPECT_THAT(script, HasSubstr("\"Approve\", -1, \"wqContextLinkDead\", \"\", \"\" );"));
        EXPECT_TRUE(request.page.EditText());
    }
    {
        Request request(pageA, "");
        request.LogInAsWebmaster();
        auto text = request.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
        request.page.AddContentApprovalLinks(*text, false, "Edit Page", "Current Page", "Future Page");
        // Without approval the menu has one entry that opens the editor directly, instead of a
        // choice between two versions.
        EXPECT_THAT(request.page.EditControlScript(),
                    HasSubstr("\"Edit Page\", new Function(\"wqEditText2(" + Id(pageA) + ", " + Id(text->textId()) +
                              ", 0, -1);\")"));
        // This search also covers "Don't Approve", which contains the same word.
        EXPECT_THAT(request.page.EditControlScript(), Not(HasSubstr("Approve")));
    }
    // Nobody is logged in on this request. All three calls must then leave the script empty and
    // the page's edit flag unset, though the text itself exists.
    Request visitor(pageA, "");
    auto text = visitor.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
    visitor.page.AddContentApprovalLinks(*text, true, "Edit Page", "Current Page", "Future Page");
    visitor.page.AddEditAbstractLink(pageA);
    visitor.page.AddEditKeywordsLink(pageA);
    EXPECT_EQ(visitor.page.EditControlScript(), "");
    EXPECT_FALSE(visitor.page.EditText());
}

// Requesting approval and giving it exclude each other: while a text awaits approval the request
// entry is dead and the two decisions are live, otherwise it is the other way round.
TEST_F(EditChromeTest, ApprovalLinksFollowTheAwaitingState) {
    const long textId = WriteText(pageB, 0, "<p>b</p>");
    struct Case {
        bool awaiting;
        std::string request, approve, disapprove;
    };
    const std::string f = Id(pageB), t = Id(textId);
    for (const Case& c : {
             Case{false, "\"Request Approval\", function(){RequestApproval(" + f + "," + t + ");}, \"wqContextLink\"",
                  "\"Approve\", -1, \"wqContextLinkDead\"", "\"Don't Approve\", -1, \"wqContextLinkDead\""},
             Case{true, "\"Request Approval\", -1, \"wqContextLinkDead\"",
                  "\"Approve\", function(){Approve(" + f + "," + t + ");}, \"wqContextLink\"",
                  "\"Don't Approve\", function(){Disapprove(" + f + "," + t + ", true);}, \"wqContextLink\""},
         }) {
        SCOPED_TRACE(c.awaiting);
        // The column holds -1 for yes and 0 for no. It is changed before the request is made, so
        // that the text is loaded with the state of this case.
        Admin().Exec("UPDATE " + Db() + ".text SET awaitingapproval = " + (c.awaiting ? "-1" : "0") +
                     " WHERE textid = " + t);
        Request request(pageB, "Text" + t + "=unpublished");
        request.LogInAsWebmaster();
        auto text = request.visit->Features()->Texts()->GetTextByFeatureId(pageB, 0);
        request.page.AddContentApprovalLinks(*text, true, "Edit Page", "Current Page", "Future Page");
        const std::string& script = request.page.EditControlScript();
        EXPECT_THAT(script, HasSubstr(c.request));
        EXPECT_THAT(script, HasSubstr(c.approve));
        EXPECT_THAT(script, HasSubstr(c.disapprove));
        // the unpublished version asked for is the selected section
        EXPECT_THAT(script, HasSubstr("\"Current Page\", \"" + request.consumer->url + "?Text" + t +
                                      "=current\", \"wqContextLink\", \"\", \"\" );"));
        EXPECT_THAT(script, HasSubstr("\"Future Page\", \"" + request.consumer->url + "?Text" + t +
                                      "=unpublished\", \"wqContextLink\", \"../v/images/wqContextSelected.gif\""));
    }
    // The loop ends with the text awaiting approval; the reset keeps that state from reaching
    // later tests that use this page.
    Admin().Exec("UPDATE " + Db() + ".text SET awaitingapproval = 0 WHERE textid = " + t);
}

// The calls add to one script, which is searched afterwards for each entry in full, so the
// arguments passed to the browser's functions are fixed as well.
TEST_F(EditChromeTest, AbstractKeywordAndTextLinksForAnEditor) {
    Request request(pageA, "");
    request.LogInAsWebmaster();
    // One call adds two entries, with -1 and -2 standing where the other edit links carry the id
    // of a text.
    request.page.AddEditAbstractLink(pageA);
    request.page.AddEditKeywordsLink(pageA);
    auto text = request.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
    const std::string f = Id(pageA), t = Id(text->textId());
    // Both link calls return HTML and also add an entry to the script; the entries differ in the
    // last argument, -1 here and 0 for the call below.
    EXPECT_NE(request.page.AddEditTextLink(*text, "Refreshing"), "");
    EXPECT_NE(request.page.AddEditTextLink2("", *text, "Quiet", "", true), "");
    const std::string& script = request.page.EditControlScript();
    for (const std::string& entry : {
             "\"Abstract1\", new Function(\"wqEditText2(" + f + ", -1, 3, true);\")",
             "\"Abstract2\", new Function(\"wqEditText2(" + f + ", -2, 3, true);\")",
             "\"Edit Keywords\", function(){wqModal.Show(wqBaseHref + \"../v/htm/EditKeywords.htm\", {SiteId: "
             "wqSiteId, FeatureId: " +
                 f + "}, null, null, 330, 123, false, true);}",
             "\"Refreshing\", new Function(\"wqEditText2(" + f + ", " + t + ", 0, -1);\")",
             "\"Quiet\", new Function(\"wqEditText2(" + f + ", " + t + ", 0, 0);\")",
         }) {
        EXPECT_THAT(script, HasSubstr(entry));
    }
    EXPECT_TRUE(request.page.EditText());
}

// The object returned is a temporary that lives to the end of each statement, so the cast pointer
// is only compared with null and not kept.
TEST(ComponentPages, OnlyTheirComponentsHaveAPageClass) {
    EXPECT_NE(dynamic_cast<LoggedInOutComponentPage*>(NewComponentPage(3000).get()), nullptr);
    EXPECT_NE(dynamic_cast<CookieClearComponentPage*>(NewComponentPage(5400).get()), nullptr);
    EXPECT_NE(dynamic_cast<ComponentPage_Panel*>(NewComponentPage(6000).get()), nullptr);
    for (const long componentId : {0L, 100L, 400L, 900L, 1500L}) {
        EXPECT_EQ(NewComponentPage(componentId), nullptr) << componentId; // the page helper's body
    }
}

// The viewer is logged in, yet both states must show: the form is the sign of the logged-out box
// and the log-out action that of the logged-in one. The edit links for both texts come through the
// script, as on other pages.
TEST_F(EditChromeTest, TheLogInBoxsPageShowsBothBoxesWithTheirEditLinks) {
    Request request(box, "");
    request.LogInAsWebmaster();
    const std::string html = LoggedInOutComponentPage().Main(request.page);
    EXPECT_THAT(html, HasSubstr("<span>Logged-in</span>"));
    EXPECT_THAT(html, HasSubstr("<span>Logged-out</span>"));
    EXPECT_THAT(html, HasSubstr("<form id=\"LoginFrm" + Id(box) + "\""));
    EXPECT_THAT(html, HasSubstr("action=logout"));
    EXPECT_THAT(html, HasSubstr("<div class=\"wqEditBrandingDiv\" id=\"BrandingDiv\"><a href=\""));
    const std::string& script = request.page.EditControlScript();
    for (const char* entry :
         {"\"Edit Abstract\"", "\"Abstract1\"", "\"Edit Text\"", "\"Logged-in\"", "\"Logged-out\""}) {
        EXPECT_THAT(script, HasSubstr(entry));
    }
}

} // namespace
} // namespace wq::page::test
