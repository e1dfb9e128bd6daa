// The site-map program: the background queue's RunScript starts the real program from the
// installation's scripts folder, which writes the map of the pages an anonymous visitor may view
// (ignored nodes left out, each location once), marks the task complete and has robots.txt
// announce it; a run that cannot write leaves status 0 and no file. The urlset text on its own.
#include "tests/core/features/NavigationFixture.h"

#include "core/features/FeatureTypes.h"
#include "core/sites/BackgroundService.h"
#include "jobs/SiteMapXml.h"
#include "platform/automation/Variant.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace wq::test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Fixture for a site whose tree feature asks for a site map. SetUp stores rights, page settings
// and feature settings in the database and clears the site folder. A test then starts a run
// through RunScript or calls the job directly, and judges it by the map file, the task status and
// the error log.
class NavigationSiteMapTest : public NavigationTest {
protected:
    void SetUp() override {
        NavigationTest::SetUp();
        // The anonymous visitor (group 0) may view the pages of the "all" set.
        Admin().Exec("INSERT INTO " + Db() + ".grantpermission(permissionid, groupid, deny) VALUES(" + Id(viewPage) +
                     ", 0, 0)");
        // MAX picks the grant inserted just above because ids grow with each insert. The cache row
        // ties that grant to the "all" set; the order of the two statements therefore matters.
        Admin().Exec("INSERT INTO " + Db() + ".cachegrantpermission(cacheid, grantpermissionid) SELECT " + Id(allSet) +
                     ", MAX(grantpermissionid) FROM " + Db() + ".grantpermission");
        // -1 is the stored form of true. Page c is viewable but marked as ignored, so it must be
        // absent from the expected map.
        Admin().Exec("UPDATE " + Db() + ".navigation SET xmlmapignore = -1 WHERE navigationid = " + Id(cNav));
        // Page a gets a value of its own for each optional element. The other listed pages show
        // weekly and 0.5 instead, which separates stored values from defaults.
        Admin().Exec("UPDATE " + Db() +
                     ".navigation SET xmlmapchangefreq = 'daily', xmlmappriority = 0.8, "
                     "xmlmaplastmod = 1, xmlmaplastmodspec = '2025-02-03' WHERE navigationid = " +
                     Id(aNav));
        // The last change of s2 comes from its feature row; the map prints it as 2026-05-06,
        // without the time.
        Admin().Exec("UPDATE " + Db() + ".feature SET lastupdated = '2026-05-06 07:08:09' WHERE featureid = " + Id(s2));
        tree = AddFeature(SiteTreeComponent, "featurename = 'Tree'");
        auto visit = Visit();
        InstallTemplates(*visit, SiteTreeComponent);
        auto feature = visit->Features()->GetFeature(tree);
        // A separate program reads these settings, so UpdateSettings has to store them before a
        // run starts.
        feature->SetSetting("XmlMapCreate", "boolean", platform::Variant(true));
        feature->SetSetting("XmlMapDomain", "text", platform::Variant("https://example.com"));
        feature->UpdateSettings();
        ASSERT_FALSE(visit->IsShutDown()) << ErrorLog();
        // With the folder gone, a map or robots.txt found later can only come from the run under
        // test.
        std::filesystem::remove_all(SiteFolder());
    }

    std::filesystem::path MapFile() const { return SiteFolder() / ("sitemap-" + Id(tree) + ".xml"); }
    // MAX over no rows is NULL and COALESCE makes it 0, so a missing task row and a stored 0 read
    // the same.
    long Status() const {
        const std::string status = Admin().Scalar("SELECT COALESCE(MAX(status), 0) FROM " + Db() +
                                                  ".taskstatus WHERE featureid = " + Id(tree) + " AND type = 0");
        return std::stol(status);
    }
    // Waits up to ten seconds for the condition.
    template <class Condition> static bool Eventually(Condition condition) {
        // 200 checks with 50 ms pauses make the ten seconds. The check after the loop catches a
        // change during the last pause.
        for (int i = 0; i < 200; ++i) {
            if (condition()) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return condition();
    }
    // Returns without waiting for the map, so callers poll for the outcome. A failed assertion
    // here leaves only this helper, not the calling test.
    void RunScript() {
        auto visit = Visit();
        visit->BackgroundService()->RunSiteMapScript(kSite, tree);
        ASSERT_FALSE(visit->IsShutDown());
    }

    long tree = 0;
};

TEST_F(NavigationSiteMapTest, TheProgramWritesTheMapAndRobotsTxtAnnouncesIt) {
    RunScript();
    ASSERT_TRUE(Eventually([&] { return Status() == FeatureTaskStatusComplete; })) << ErrorLog();
    // robots.txt is waited for separately, as a complete status alone does not show that it has
    // been written.
    ASSERT_TRUE(Eventually([&] { return std::filesystem::exists(SiteFolder() / "robots.txt"); })) << ErrorLog();
    // Comparing the whole text also proves the page order, the absence of c and that no location
    // is repeated.
    EXPECT_EQ(FileContents(MapFile()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
              "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
              "  <url>\n    <loc>https://example.com/" +
                  Id(s1) +
                  "/</loc>\n"
                  "    <changefreq>weekly</changefreq>\n    <priority>0.5</priority>\n  </url>\n"
                  "  <url>\n    <loc>https://example.com/" +
                  Id(a) +
                  "/</loc>\n    <lastmod>2025-02-03</lastmod>\n"
                  "    <changefreq>daily</changefreq>\n    <priority>0.8</priority>\n  </url>\n"
                  "  <url>\n    <loc>https://example.com/" +
                  Id(s2) +
                  "/</loc>\n    <lastmod>2026-05-06</lastmod>\n"
                  "    <changefreq>weekly</changefreq>\n    <priority>0.5</priority>\n  </url>\n"
                  "  <url>\n    <loc>https://example.com/</loc>\n"
                  "    <changefreq>weekly</changefreq>\n    <priority>0.5</priority>\n  </url>\n"
                  "</urlset>\n");
    EXPECT_THAT(FileContents(SiteFolder() / "robots.txt"),
                HasSubstr("Sitemap: https://example.com/sitemap-" + Id(tree) + ".xml\r\n"));
    EXPECT_EQ(ErrorLog(), "");
}

TEST_F(NavigationSiteMapTest, AFailingRunLeavesStatusZeroAndNoFile) {
    // A file where the site folder should be: the map cannot be written.
    std::filesystem::create_directories(SiteFolder().parent_path());
    std::ofstream(SiteFolder()) << "not a folder";
    RunScript();
    // The log entry is awaited first: status 0 also holds before the run has begun, so checking it
    // alone could pass too early.
    ASSERT_TRUE(Eventually([&] { return ErrorLog().find("SiteMapXml") != std::string::npos; }));
    EXPECT_TRUE(Eventually([&] { return Status() == FeatureTaskStatusNone; }));
    EXPECT_TRUE(std::filesystem::is_regular_file(SiteFolder()));
    std::filesystem::remove(SiteFolder());
}

// The job runs inside the test process here, so its exit codes can be read and no polling is
// needed. Nothing to do gives 0, both for a tree with the setting off and for page a; a site id
// that is no number gives 2.
TEST_F(NavigationSiteMapTest, NothingIsWrittenForAFeatureThatMakesNoMap) {
    auto visit = Visit();
    auto feature = visit->Features()->GetFeature(tree);
    feature->SetSetting("XmlMapCreate", "boolean", platform::Variant(false));
    feature->UpdateSettings();
    EXPECT_EQ(jobs::RunSiteMapXml({"/siteid", Id(kSite), "/featureid", Id(tree)}), 0);
    EXPECT_EQ(jobs::RunSiteMapXml({"/siteid", Id(kSite), "/featureid", Id(a)}), 0);
    EXPECT_EQ(jobs::RunSiteMapXml({"/siteid", "x", "/featureid", Id(tree)}), 2);
    EXPECT_FALSE(std::filesystem::exists(MapFile()));
    EXPECT_EQ(Status(), FeatureTaskStatusNone);
}

TEST(SiteMapXmlTextTest, LocationsOnceUnderTheDomainWithoutItsTrailingSlash) {
    // The first ../7/ wins and its nested repeat is dropped; ../8/ is ignored by its flag. The
    // last-modified value x is no usable choice, so no lastmod line appears. The frequency is read
    // as a&b and escaped again on output.
    const std::string text = jobs::SiteMapXmlText(
        R"(<Navigation><Link Target="../7/" xmlmapignore="0" xmlmaplastmod="x" xmlmapchangefreq="a&amp;b" xmlmappriority="1">)"
        R"(<Link Target="../7/" xmlmapignore="0"/><Link Target="../8/" xmlmapignore="1"/></Link></Navigation>)",
        "https://example.com/");
    EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                    "<urlset xmlns=\"http://www.sitemaps.org/schemas/sitemap/0.9\">\n"
                    "  <url>\n    <loc>https://example.com/7/</loc>\n    <changefreq>a&amp;b</changefreq>\n"
                    "    <priority>1</priority>\n  </url>\n</urlset>\n");
}

} // namespace
} // namespace wq::test
