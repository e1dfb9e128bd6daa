// The upload feature's page: inserted through the feature life cycle on the set-up's root site, seen by the
// webmaster (who holds "ShowFiles" and "ShowPath") and by a visitor who is not logged in (who holds neither).

#include "core/request/files/FileFolder.h"
#include "page/components/ComponentPage_Upload.h"
#include "page/components/WqEditUtilities.h"
#include "platform/scripting/Paths.h"
#include "tests/page/text/TextSiteFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::page::test {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::Not;

// Draws the upload feature's page for two kinds of user and compares what each gets. The suite
// inserts one upload feature and keeps its id for both tests; each test then opens a request on
// it, logs in or not, and calls the component's Main directly, so the returned text is the
// component's own part without the page around it. Head script and file links are read from the
// request's page afterwards, since Main leaves them there.
class UploadPageTest : public TextSiteTest {
protected:
    // The base set-up runs first because the visit needs its site. The id is checked at once, as
    // both tests depend on it.
    static void SetUpTestSuite() {
        TextSiteTest::SetUpTestSuite();
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        upload = visit->Features()->InsertFeature2(UploadComponent, "Files <&>", 0, 0, false);
        Require(upload > 0, "the upload page was not inserted");
    }
    static inline long upload = 0;
};

TEST_F(UploadPageTest, TheWebmasterSeesTheFolderAndMayUpload) {
    // The component factory must produce this class for the upload type; the tests below create
    // the class directly and would not notice a wrong mapping.
    EXPECT_NE(dynamic_cast<ComponentPage_Upload*>(NewComponentPage(UploadComponent).get()), nullptr);
    Request request(upload, "");
    request.LogInAsWebmaster();
    const std::string body = ComponentPage_Upload().Main(request.page);
    const auto folder = request.visit->Features()->GetUploadComponentFileFolder(upload);
    // Stops the test here on failure, since the following lines dereference the folder.
    ASSERT_TRUE(folder);
    // The folder must exist on disk and not just as a record, so its path is resolved to the file
    // system first.
    EXPECT_TRUE(std::filesystem::is_directory(platform::Paths::Resolve(folder->FolderPath())));
    EXPECT_EQ(body, "<div style=\"margin-left: 10px; width: 760px; margin-right: 10px;\">"
                    "<div class=\"wqEditContentPaneTitle\"><ul><li><span>Directory</span></li></ul></div>"
                    "<div style=\"clear: both;\"></div>"
                    "<div class=\"wqEditContentPane wqEditSection\" style=\"margin-bottom: 0px;\">" +
                        platform::asp::HTMLEncode(folder->FolderPath()) +
                        "</div></div><iframe src=\"../v/htm/FileManager.htm\" frameborder=\"0\" "
                        "style=\"height: 340px; width: 780px;\"></iframe>" +
                        request.page.EditUtilities().GetBrandingHtml());
    EXPECT_THAT(request.page.ExtraHeadHtml(),
                HasSubstr("var g_bIsUploadComponent = true, g_lFileFolderType = 12, g_bShowFiles = true;"));
    // Joining the addresses with a separator lets one substring check prove that both style sheets
    // are linked, next to each other and in this order.
    std::string links;
    for (const auto& link : request.page.BottomCacheBlock().FileLinks()) {
        links += link.Url() + "|";
    }
    EXPECT_THAT(links, HasSubstr("../v/css/wqEditPage.css|../v/css/wqEdit.css|"));
    EXPECT_TRUE(request.page.GenericsDone());
}

TEST_F(UploadPageTest, AVisitorSeesOnlyTheFrameAndMayNotUpload) {
    Request request(upload, "");
    const std::string body = ComponentPage_Upload().Main(request.page);
    EXPECT_THAT(body, Not(HasSubstr("Directory")));
    // Position 0 means that nothing precedes the frame, so the whole directory pane is left out
    // and not just its title.
    EXPECT_EQ(body.find("<iframe src=\"../v/htm/FileManager.htm\""), 0u);
    EXPECT_THAT(body, EndsWith(request.page.EditUtilities().GetBrandingHtml()));
    EXPECT_THAT(request.page.ExtraHeadHtml(), HasSubstr("g_bShowFiles = false;"));
}

} // namespace
} // namespace wq::page::test
