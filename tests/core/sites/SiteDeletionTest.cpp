// Deleting sites on the test tree (91001 at the top, 91002 below it with user 7, 91003 below that with user 8): the
// refusal codes that queue nothing, the request a deletion queues, the recycle-bin stage and the hard stage as the
// background runs them, and a request whose deleting site is no longer above the site.
#include "tests/core/sites/TreeFixture.h"
#include "tests/support/TempFolder.h"

#include "core/sites/BackgroundService.h"
#include "platform/xml/XmlDocument.h"

#include <filesystem>
#include <fstream>
#include <functional>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace fs = std::filesystem;

// Each test starts with an empty queue, so the files found later come from its own deletions.
// Delete covers the requesting side and RunDeletion the background side, and a test can look at
// the queued text in between.
class SiteDeletionTest : public TreeTest {
protected:
    void SetUp() override {
        TreeTest::SetUp();
        // The statistics restart of the recycle-bin stage reads the log database.
        Admin().Exec({"DELETE FROM wq_wendquill.schedule", "DELETE FROM wq_wendquill.outstandingiisupdate",
                      "CREATE DATABASE IF NOT EXISTS wq_logs"});
        ClearQueue();
    }
    void TearDown() override {
        ClearQueue();
        SiteDatabaseFixture::DropDatabase("wq_logs");
        TreeTest::TearDown();
    }
    // The texts of the queued requests, by file name.
    static std::vector<std::string> Queued() {
        // The order of a directory listing is not defined, so name and text are kept together,
        // sorted by name, and only then cut down to the texts.
        std::vector<std::pair<std::string, std::string>> files;
        for (const auto& entry : fs::directory_iterator(Root() / "BackgroundService")) {
            if (entry.is_regular_file()) {
                files.emplace_back(entry.path().filename().string(), FileContents(entry.path()));
            }
        }
        std::sort(files.begin(), files.end());
        std::vector<std::string> texts;
        for (const auto& file : files) {
            texts.push_back(file.second);
        }
        return texts;
    }
    long Delete(long siteId, long deletingSiteId, long binParentSiteId, long boundSiteId = 0) {
        // A boundSiteId of 0 means a visit not tied to a site. The result is Delete2's code: 0
        // when the request was queued, otherwise the number of the refusal.
        auto visit = boundSiteId ? SiteBoundVisit(boundSiteId) : Visit();
        return visit->Sites()->GetSite(siteId)->Delete2(deletingSiteId, binParentSiteId);
    }
    // Runs the queued deletion request (the first queued file) as the background does.
    void RunDeletion(const std::string& request) {
        // Takes the text instead of the file, so a queued file stays where it is and the caller
        // clears the queue itself.
        auto visit = WithDoubles(SiteDatabaseFixture::BackgroundVisit());
        auto doc = platform::XmlDocument::Create();
        ASSERT_TRUE(doc->loadXML(request));
        visit->Sites()->ProcessSiteDeleteRequest(*doc);
        EXPECT_FALSE(visit->IsShutDown()) << SiteDatabaseFixture::ErrorReports();
    }
};

TEST_F(SiteDeletionTest, RefusedDeletionsGiveTheirCodeAndQueueNothing) {
    // 91004 is a second branch below the top, 91005 is already gone for good, and 91006 is another
    // top-level site, so that the top site can be given a bin outside its own tree.
    Row(91004, kTop);
    Row(91005, kTop, 0, ", deleted, harddeleted", ", -1, -1");
    Row(91006, 0);
    struct Case {
        const char* what;
        long site, deleting, bin, bound, code;
    };
    // The codes also show which check wins. The reseller has a child, which gives 1 with a valid
    // bin, but 4 when the bin lies below it or when the request comes from the customer. The top
    // site has children as well and still gives 2.
    const Case cases[] = {
        {"the top site", kTop, kTop, 91006, 0, 2},
        {"a site with a child", kReseller, kTop, kTop, 0, 1},
        {"a hard-deleted site", 91005, kTop, kTop, 0, 3},
        {"a deleting site of another branch", kCustomer, 91004, kTop, 0, 4},
        {"a bin below the site", kReseller, kTop, kCustomer, 0, 4},
        {"the site as its own bin", kCustomer, kReseller, kCustomer, 0, 4},
        {"a bin without a row", kCustomer, kReseller, 77777, 0, 4},
        {"a bin outside the requesting site's branch", kCustomer, kReseller, 91004, kReseller, 4},
        {"a site above the requesting site", kReseller, kTop, kTop, kCustomer, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Delete(c.site, c.deleting, c.bin, c.bound), c.code);
    }
    // Looked at once after the loop, so it covers each refusal above.
    EXPECT_THAT(Queued(), IsEmpty());
}

TEST_F(SiteDeletionTest, TheFirstDeletionBinsTheSiteAndTheSecondRemovesItForGood) {
    const std::string id = std::to_string(kCustomer);
    // Both columns start with a value other than 0, so that their reset by the recycle-bin stage
    // can be seen.
    Set(kCustomer, "chargingplanid = 5, template = -1");
    // The grants cover three situations: one of type 0 held by the site, one of type 0 that names
    // the site as its target, and one of type 1 held by the site.
    Admin().Exec({"INSERT INTO wq_wendquill.domain(siteid, domainname) VALUES(91003, 'c.example')",
                  "INSERT INTO wq_wendquill.mailbcc(siteid, emailaddress) VALUES(91003, 'a@example.com')",
                  "INSERT INTO wq_wendquill.schedule(siteid, featureid, tasktype) VALUES(91003, 1, 0)",
                  "INSERT INTO wq_wendquill.sitegrant(siteid, userid, granttype, grantlinkint, grantuse) VALUES"
                  "(91003, 0, 0, 5, -1), (91002, 0, 0, 91003, -1), (91003, 0, 1, 300, -1)"});
    for (const char* folder : {"wwwroot/sites/", "sites_secure/", "sites_secure/querycache/"}) {
        fs::create_directories(Root() / (folder + id));
    }

    // Into the reseller's bin, deleted by the reseller.
    ASSERT_EQ(Delete(kCustomer, kReseller, kReseller), 0);
    // The stage is fixed when the request is queued: hard is 0 because the site is not deleted
    // yet.
    ASSERT_THAT(Queued(), ElementsAre("<SiteDelete siteid=\"91003\" hard=\"0\" deletingsiteid=\"91002\" "
                                      "binparentsiteid=\"91002\"/>"));
    // The text is saved before the queue is emptied. What lies in the queue after the run was then
    // put there by the run itself.
    const std::string first = Queued().front();
    ClearQueue();
    RunDeletion(first);
    // The expected text reads as deleted -1, parentsiteid 91002, the bar, and then 0 each for
    // parentsiteuserid, chargingplanid, template and harddeleted.
    EXPECT_EQ(Column(kCustomer, "CONCAT(deleted, parentsiteid, '|', parentsiteuserid, chargingplanid, template, "
                                "harddeleted)"),
              "-191002|0000");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.domain WHERE siteid = 91003"), "0");
    const auto queued = Queued();
    ASSERT_EQ(queued.size(), 1u);
    EXPECT_THAT(queued.front(), HasSubstr("Type=\"Delete\""));
    // The first stage must leave the folders and the database in place; only the second one
    // removes them.
    EXPECT_TRUE(fs::is_directory(Root() / ("wwwroot/sites/" + id)));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'wq_91003'"), "1");
    ClearQueue();

    // Again: the site lies in the bin, so it goes for good.
    ASSERT_EQ(Delete(kCustomer, kReseller, kReseller), 0);
    ASSERT_THAT(Queued(), ElementsAre(HasSubstr("hard=\"1\"")));
    const std::string second = Queued().front();
    ClearQueue();
    RunDeletion(second);
    // Reads as deleted -1, harddeleted -1, transaction 0 and sitestarted -1. The row itself stays
    // in the table.
    EXPECT_EQ(Column(kCustomer, "CONCAT(deleted, harddeleted, transaction, sitestarted)"), "-1-10-1");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.schemata WHERE schema_name = 'wq_91003'"), "0");
    for (const char* folder : {"wwwroot/sites/", "sites_secure/", "sites_secure/querycache/"}) {
        EXPECT_FALSE(fs::exists(Root() / (folder + id))) << folder;
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.mailbcc WHERE siteid = 91003"), "0");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.schedule WHERE siteid = 91003"), "0");
    // Both grants of type 0 are gone, the one the site held and the one that pointed at it; the
    // grant of type 1 stays.
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(siteid, ':', granttype, ':', grantlinkint) FROM wq_wendquill.sitegrant"),
                ElementsAre("91003:1:300"));
    EXPECT_THAT(Queued(), IsEmpty()) << "no second web-server update";
    // The row that was kept is marked as hard-deleted, so a third attempt is refused with 3.
    EXPECT_EQ(Delete(kCustomer, kReseller, kReseller), 3);

    // The database is made again for the suite's later tests.
    SiteDatabaseFixture::CreateSite(kCustomer);
}

TEST_F(SiteDeletionTest, TheQueueRunsTheRequestAndAMovedAwaySiteIsLeftAlone) {
    Row(91004, kTop);
    ASSERT_EQ(Delete(kCustomer, kReseller, kReseller), 0);
    // Meanwhile the site moved below 91004: the deleting site is no longer above it.
    Set(kCustomer, "parentsiteid = 91004, ancestors = ',0,91001,91004,91003,'");
    {
        auto visit = WithDoubles(SiteDatabaseFixture::BackgroundVisit());
        // Here the background service takes the request from the queue folder itself, unlike
        // RunDeletion, which is handed the text.
        visit->BackgroundService()->ProcessRequests();
    }
    // Reads as deleted 0 and parentsiteid 91004: the check when queueing passed, so it has to be
    // made again when the request runs.
    EXPECT_EQ(Column(kCustomer, "CONCAT(deleted, parentsiteid)"), "091004");
    // The refused request is used up, not kept for another try; otherwise it would bin the site
    // once it is back under the reseller.
    EXPECT_THAT(Queued(), IsEmpty());

    // Back under the reseller, the queue bins it.
    Set(kCustomer, "parentsiteid = 91002, ancestors = ',0,91001,91002,91003,'");
    ASSERT_EQ(Delete(kCustomer, kReseller, kReseller), 0);
    {
        auto visit = WithDoubles(SiteDatabaseFixture::BackgroundVisit());
        visit->BackgroundService()->ProcessRequests();
    }
    // Reads as deleted -1 and parentsiteid 91002.
    EXPECT_EQ(Column(kCustomer, "CONCAT(deleted, parentsiteid)"), "-191002");
}

} // namespace
} // namespace wq::test
