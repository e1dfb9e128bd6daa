// The edit chrome on the root site made by the set-up: tabs, the edit-lock notice with its override link, the text,
// approval, abstract and keyword links of the page's edit controls by permission, and the log-in box's own page with
// its two previews and edit links.

#include "core/features/Features.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "core/users/User.h"
#include "core/users/Users.h"
#include "page/components/BoxComponentPages.h"
#include "page/components/WqEditUtilities.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr long kLockType = 3;

class EditChromeTest : public TextSiteTest {
protected:
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        if (site <= 0) {
            return;
        }
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        holder = visit->Users()->CreateUser(site, "bob<b>", "Holder-Pass-1", true)->UserId();
        Admin().Exec("UPDATE " + Db() +
                     ".security SET firstname = 'Bob', lastname = '<Smith>' WHERE userid = " + Id(holder));
        box = visit->Features()->InsertFeature2(3000, "Box", 0, 0, false);
    }
    static inline long holder = 0;
    static inline long box = 0;
};

TEST_F(EditChromeTest, TabsWriteOnlyTheAttributesTheyHave) {
    Request request(pageA, "");
    WqEditUtilities& edit = request.page.EditUtilities();
    EXPECT_EQ(edit.GetTabHtml("", "", "", "Preview", false), "<li><a href=\"\">Preview</a></li>");
    EXPECT_EQ(edit.GetTabHtml("t1", "x.wq", "go();", "Edit", true),
              "<li class=\"current\" id=\"t1\"><a onclick=\"go();\" href=\"x.wq\">Edit</a></li>");
    EXPECT_EQ(&edit, &request.page.EditUtilities()); // one per page
}

TEST_F(EditChromeTest, TheLockNoticeNamesTheHolderEncodedAndOffersTheOverride) {
    {
        Request first(pageA, "");
        first.visit->SetCurrentUser2(holder, "192.0.2.9");
        EXPECT_EQ(first.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"), "");
    }
    Request request(pageA, "a=1&12=0");
    request.LogInAsWebmaster();
    const std::string notice = request.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#");
    EXPECT_THAT(notice, HasSubstr("<p>Locked by Bob &lt;Smith&gt; (bob&lt;b&gt;)</p>"));
    EXPECT_THAT(notice, HasSubstr("<a href=\"" + request.consumer->url + "?a=1&amp;12=1\">click here</a>"));
    // the override takes the lock over
    Request forced(pageA, "12=1");
    forced.LogInAsWebmaster();
    EXPECT_EQ(forced.page.EditUtilities().GetEditLockHtml(kLockType, "Locked by #user#"), "");
}

TEST_F(EditChromeTest, ApprovalLinksFollowTheTextsStateAndTheUsersPermissions) {
    WriteText(pageA, 0, "<p>a</p>");
    {
        Request request(pageA, "");
        request.LogInAsWebmaster();
        auto text = request.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
        request.page.AddContentApprovalLinks(*text, true, "Edit Page", "Current Page", "Future Page");
        const std::string& script = request.page.EditControlScript();
        EXPECT_THAT(script, HasSubstr("\"Current Page\", \"" + request.consumer->url + "?Text" + Id(text->textId()) +
                                      "=current\", \"wqContextLink\", "
                                      "\"../v/images/wqContextSelected.gif\""));
        EXPECT_THAT(script, HasSubstr("\"Request Approval\", function(){RequestApproval(" + Id(pageA) + "," +
                                      Id(text->textId()) + ");}, \"wqContextLink\""));
        EXPECT_THAT(script, HasSubstr("\"Approve\", -1, \"wqContextLinkDead\", \"\", \"\" );"));
        EXPECT_TRUE(request.page.EditText());
    }
    {
        Request request(pageA, "");
        request.LogInAsWebmaster();
        auto text = request.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
        request.page.AddContentApprovalLinks(*text, false, "Edit Page", "Current Page", "Future Page");
        EXPECT_THAT(request.page.EditControlScript(),
                    HasSubstr("\"Edit Page\", new Function(\"wqEditText2(" + Id(pageA) + ", " + Id(text->textId()) +
                              ", 0, -1);\")"));
        EXPECT_THAT(request.page.EditControlScript(), Not(HasSubstr("Approve")));
    }
    Request visitor(pageA, "");
    auto text = visitor.visit->Features()->Texts()->GetTextByFeatureId(pageA, 0);
    visitor.page.AddContentApprovalLinks(*text, true, "Edit Page", "Current Page", "Future Page");
    visitor.page.AddEditAbstractLink(pageA);
    visitor.page.AddEditKeywordsLink(pageA);
    EXPECT_EQ(visitor.page.EditControlScript(), "");
    EXPECT_FALSE(visitor.page.EditText());
}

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
