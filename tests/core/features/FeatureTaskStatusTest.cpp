// The task status of features on a fixture site database: the upsert by feature, type and token,
// reading and taking return codes, the statements naming the site's table in full from any visit,
// and the site maps built on it (the request, the removal of a map with robots.txt rebuilt).
#include "tests/core/features/FeaturesFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/sites/Sites.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Follows the status rows of feature tasks in the site's taskstatus table and the site maps that
// depend on them. A row is known by feature, type and token; the tests write it through Features
// or by SQL, then compare the whole set of rows with what the getters return. BuildSiteMap reads
// the status and drops a request file into the BackgroundService folder, while DeleteSiteMap
// removes rows and map file and has robots.txt written again. SetUp empties that folder, so a
// request found there belongs to the running test.
class FeatureTaskStatusTest : public FeaturesTestBase {
protected:
    void SetUp() override {
        FeaturesTestBase::SetUp();
        root_ = SiteDatabaseFixture::UseTestInstallation();
        fs::remove_all(root_ + "/BackgroundService");
        fs::create_directories(root_ + "/BackgroundService");
    }
    // The rows of feature 5 as "type|status|token|returncode", by token.
    static std::vector<std::string> Rows() {
        // CONCAT_WS skips NULL arguments together with their separator, so a NULL return code is
        // spelled out to stay apart from a stored 0.
        return Admin().Rows("SELECT CONCAT_WS('|', type, status, token, IFNULL(returncode, 'null')) FROM "
                            "wq_91001.taskstatus WHERE featureid = 5 ORDER BY token");
    }
    // Reads the files directly in the folder and passes over subfolders. The order of a directory
    // listing is not fixed, so a test that expects more than one request would have to sort first.
    std::vector<std::string> Requests() const {
        std::vector<std::string> texts;
        for (const auto& entry : fs::directory_iterator(root_ + "/BackgroundService")) {
            if (entry.is_regular_file()) {
                texts.push_back(FileContents(entry.path()));
            }
        }
        return texts;
    }

    std::string root_;
};

TEST_F(FeatureTaskStatusTest, TheStatusIsUpsertedByFeatureTypeAndToken) {
    // A visit bound to no site: the statements name the site's table in full.
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto features = visit->Features();
    features->SetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, FeatureTaskStatusRequested, "A", 0);
    features->SetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, FeatureTaskStatusRunning, "A", 0);
    features->SetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, FeatureTaskStatusRequested, "B'x", 0);
    features->SetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeImportSite, FeatureTaskStatusRequested, "", 0);
    // The second write for token A changed its row from requested (3) to running (1) and added
    // none. Type 4 is the import and type 3 the export; the empty token sorts first.
    EXPECT_THAT(Rows(), ElementsAre("4|3||0", "3|1|A|0", "3|3|B'x|0"));
    EXPECT_EQ(features->GetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, "A"), FeatureTaskStatusRunning);
    EXPECT_EQ(features->GetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, "B'x"),
              FeatureTaskStatusRequested);
    EXPECT_EQ(features->GetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, "C"), FeatureTaskStatusNone);
    EXPECT_EQ(features->GetFeatureTaskStatus(SiteId(), 6, FeatureTaskTypeExportSite, ""), FeatureTaskStatusNone);
    // Without a token the first row of the feature and type is read, and every one is written.
    EXPECT_THAT(features->GetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, ""),
                ::testing::AnyOf(FeatureTaskStatusRunning, FeatureTaskStatusRequested));
    // An empty token matches by feature and type alone, so both export rows turn to complete (2)
    // with return code 7. The import row, whose own token is empty, stays as it was because its
    // type differs.
    features->SetFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeExportSite, FeatureTaskStatusComplete, "", 7);
    EXPECT_THAT(Rows(), ElementsAre("4|3||0", "3|2|A|7", "3|2|B'x|7"));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.taskstatus WHERE statustime < NOW() - INTERVAL 1 MINUTE"),
              "0");
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureTaskStatusTest, AReturnCodeIsTakenOnceWhenItsRowsGoWithIt) {
    Admin().Exec("INSERT INTO wq_91001.taskstatus(featureid, type, status, statustime, token, returncode) VALUES "
                 "(5, 4, 2, NOW(), 'A', 42), (5, 3, 2, NOW(), 'B', 43), (5, 12, 2, NOW(), 'C', NULL)");
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();
    // The last argument decides whether the row goes with the code: with true the second call
    // finds nothing and gives 0, with false the code 43 can be read again and again.
    EXPECT_EQ(features->TakeFeatureTaskReturnCode(SiteId(), 5, FeatureTaskTypeImportSite, "A", true), 42);
    EXPECT_EQ(features->TakeFeatureTaskReturnCode(SiteId(), 5, FeatureTaskTypeImportSite, "A", true), 0);
    EXPECT_EQ(features->TakeFeatureTaskReturnCode(SiteId(), 5, FeatureTaskTypeExportSite, "B", false), 43);
    EXPECT_EQ(features->TakeFeatureTaskReturnCode(SiteId(), 5, FeatureTaskTypeExportSite, "B", false), 43);
    // A NULL return code reads as 0, the same answer as for a missing row, so a caller cannot tell
    // the two apart by this value.
    EXPECT_EQ(features->TakeFeatureTaskReturnCode(SiteId(), 5, FeatureTaskTypeSetSiteTransOff, "C", false), 0);
    features->DeleteFeatureTaskStatus(SiteId(), 5, FeatureTaskTypeSetSiteTransOff, "C");
    EXPECT_THAT(Rows(), ElementsAre("3|2|B|43"));
}

TEST_F(FeatureTaskStatusTest, NoSiteNamesNoDatabase) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto features = visit->Features();
    StatementLog log(Admin());
    features->SetFeatureTaskStatus(0, 5, FeatureTaskTypeExportSite, FeatureTaskStatusRequested, "A", 0);
    EXPECT_EQ(features->GetFeatureTaskStatus(0, 5, FeatureTaskTypeExportSite, "A"), FeatureTaskStatusNone);
    EXPECT_EQ(features->TakeFeatureTaskReturnCode(0, 5, FeatureTaskTypeExportSite, "A", true), 0);
    features->DeleteFeatureTaskStatus(0, 5, FeatureTaskTypeExportSite, "A");
    features->DeleteSiteMap(0, 5);
    // The calls for site 0 give their defaults without a query, since a site id of 0 cannot be
    // turned into a database name.
    EXPECT_THAT(log.Containing("taskstatus"), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(FeatureTaskStatusTest, ASiteMapIsRequestedOnlyForASiteTreeWhoseMapIsNotBeingBuilt) {
    const long tree = AddFeature(SiteTreeComponent);
    const long page = AddFeature(SectionComponent);
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();
    features->BuildSiteMap(*features->GetFeature(page));
    EXPECT_THAT(Requests(), IsEmpty());

    // A running status holds back a new request, so a map under construction is not asked for
    // twice; once the status is complete, the same call goes through.
    features->SetTaskStatus(*features->GetFeature(tree), FeatureTaskTypeBuildSiteMap, FeatureTaskStatusRunning);
    EXPECT_EQ(features->GetTaskStatus(*features->GetFeature(tree), FeatureTaskTypeBuildSiteMap),
              FeatureTaskStatusRunning);
    features->BuildSiteMap(*features->GetFeature(tree));
    EXPECT_THAT(Requests(), IsEmpty());

    features->SetTaskStatus(*features->GetFeature(tree), FeatureTaskTypeBuildSiteMap, FeatureTaskStatusComplete);
    features->BuildSiteMap(*features->GetFeature(tree));
    // One file after three calls for two features: the page and the running tree left none. The
    // request carries just the site and the feature.
    EXPECT_THAT(Requests(),
                ElementsAre("<BuildSiteMap SiteId=\"91001\" FeatureId=\"" + std::to_string(tree) + "\" />"));
    // The status is left to the site-map program.
    EXPECT_EQ(features->GetTaskStatus(*features->GetFeature(tree), FeatureTaskTypeBuildSiteMap),
              FeatureTaskStatusComplete);
}

TEST_F(FeatureTaskStatusTest, DeletingASiteMapRemovesItsFileAndRebuildsRobotsTxtOnlyWhenItHadARow) {
    const long siteFeature = AddFeature(SiteComponent);
    Admin().Exec(
        {"UPDATE wq_wendquill.site SET sitefeatureid = " + std::to_string(siteFeature) + " WHERE siteid = 91001",
         "INSERT INTO wq_91001.plaintext(featureid, subfeatureid, text) VALUES(" + std::to_string(siteFeature) +
             ", 0, '  User-agent: *  ')"});
    const fs::path map = SiteFolder() / "sitemap-5.xml";
    const fs::path robots = SiteFolder() / "robots.txt";
    const auto putFiles = [&] {
        fs::create_directories(SiteFolder());
        std::ofstream(map) << "<urlset />";
        ::chmod(map.c_str(), 0444); // read-only files go too
        // A marker text that the site feature's plain text could not produce, so finding it
        // unchanged proves that robots.txt was not rewritten.
        std::ofstream(robots) << "old";
    };
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto features = visit->Features();

    putFiles();
    features->DeleteSiteMap(SiteId(), 5); // no row: nothing changes, not even the files
    EXPECT_TRUE(fs::exists(map));
    EXPECT_EQ(FileContents(robots), "old");

    // Two site-map rows (type 0) with different tokens and one export row (type 3). DeleteSiteMap
    // takes no token, so both site-map rows must go, finished or not, and the export row must
    // stay.
    Admin().Exec("INSERT INTO wq_91001.taskstatus(featureid, type, status, statustime, token) VALUES "
                 "(5, 0, 2, NOW(), ''), (5, 0, 1, NOW(), 'x'), (5, 3, 2, NOW(), '')");
    features->DeleteSiteMap(SiteId(), 5);
    EXPECT_FALSE(fs::exists(map));
    // Rebuilt from the stored plain text of the site feature, trimmed and closed with CR LF. No
    // line for a map follows, as the only finished task left is an export.
    EXPECT_EQ(FileContents(robots), "User-agent: *\r\n");
    EXPECT_THAT(Rows(), ElementsAre("3|2||null"));
    EXPECT_FALSE(visit->IsShutDown());
}

} // namespace
} // namespace wq::test
