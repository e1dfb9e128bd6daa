// Inserting features: the mandatory components of a new site from a visit of another site, the
// administrator's insertion with its names, special features, navigation rows, templates, watchers
// and bank, and the refusals that write nothing.
#include "tests/core/features/LifeCycleFixture.h"

#include "core/features/Features.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class FeatureInsertTest : public LifeCycleTest {
protected:
    static constexpr long kNewSite = 91077;

    static std::string SiteColumns(long siteId) {
        return Admin().Scalar("SELECT CONCAT(sitefeatureid, ',', logonfeatureid, ',', layoutfeatureid, ',', "
                              "sitemanagerfeatureid) FROM wq_wendquill.site WHERE siteid = " +
                              N(siteId));
    }
    // The feature ids of the component in the site, by id.
    static std::vector<std::string> FeaturesOf(long siteId, long componentId) {
        return Admin().Rows("SELECT featureid FROM wq_" + N(siteId) + ".feature WHERE componentid = " + N(componentId) +
                            " ORDER BY featureid");
    }
    static long FeatureCount() { return std::stol(Admin().Scalar("SELECT COUNT(*) FROM " + Db() + ".feature")); }
    static std::filesystem::path FolderOf(long siteId, long featureId) {
        return Root() / "wwwroot" / "sites" / N(siteId) / N(featureId);
    }
};

TEST_F(FeatureInsertTest, MandatoryComponentsOfAFreshSiteFromAVisitOfAnotherSite) {
    SiteDatabaseFixture::CreateSite(kNewSite);
    const std::string db = "wq_" + N(kNewSite);
    {
        auto visit = DoubledVisit(); // bound to the tree's site, not to the new one
        visit->Features()->InstallMandatoryComponents(kNewSite);
        ASSERT_FALSE(visit->IsShutDown());
    }
    const std::string siteFeature = FeaturesOf(kNewSite, SiteComponent).at(0);
    const std::string logon = FeaturesOf(kNewSite, LoginComponent).at(0);
    const std::string layoutFeature = FeaturesOf(kNewSite, LayoutComponent).at(0);
    EXPECT_EQ(SiteColumns(kNewSite), siteFeature + "," + logon + "," + layoutFeature + ",0");
    EXPECT_EQ(FileContents(Root() / "wwwroot" / "sites" / N(kNewSite) / "g" / "top.asp"),
              "<!--#include file=\"../" + layoutFeature + "/layout.wq\"-->");
    EXPECT_THAT(Admin().Rows("SELECT CONCAT(featureid, ':', parentid, ':', ancestors) FROM " + db + ".navigation"),
                ElementsAre(logon + ":0:,0," + Admin().Scalar("SELECT navigationid FROM " + db + ".navigation") + ","));
    EXPECT_EQ(FileContents(FolderOf(kNewSite, std::stol(logon)) / "logon.wq"), "PageType=0\n");
    EXPECT_TRUE(std::filesystem::exists(FolderOf(kNewSite, std::stol(siteFeature)) / "site.wq"));
    EXPECT_TRUE(std::filesystem::exists(FolderOf(kNewSite, std::stol(layoutFeature)) / "layout.wq"));
    EXPECT_THAT(
        Admin().Rows("SELECT CONCAT(featureid, ':', subfeatureid, ':', texttype, ':', publishpermission) FROM " + db +
                     ".text ORDER BY featureid, subfeatureid"),
        ElementsAre(logon + ":0:16:Edit Settings", logon + ":1:17:Edit Settings", logon + ":2:28:Edit Settings",
                    logon + ":3:29:Edit Settings", layoutFeature + ":1:0:Edit Layout"));
    // The log-on page's texts start from the installed HTML, its links to the page itself made with its id.
    EXPECT_THAT(Admin().Scalar("SELECT text FROM " + db + ".text WHERE featureid = " + logon + " AND subfeatureid = 2"),
                HasSubstr("<a href=\"../" + logon + "/<#Embed.42.2#>\">"));
    // Three templates of each component, each linked to the site feature.
    const auto links = "SELECT CONCAT(t.componentid, ':', t.type) FROM " + db + ".template t INNER JOIN " + db +
                       ".featuretemplate ft ON t.templateid = ft.templateid WHERE ft.featureid = " + siteFeature +
                       " ORDER BY t.componentid, t.type";
    const auto expected = ElementsAre("0:0", "0:1", "0:2", "100:0", "100:1", "100:2", "300:0", "300:1", "300:2");
    EXPECT_THAT(Admin().Rows(links), expected);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".template"), "9");

    // A second run, from a visit bound to no site, adds features and nothing else.
    {
        auto visit = DoubledVisit(0);
        visit->Features()->InstallMandatoryComponents(kNewSite);
        EXPECT_FALSE(visit->IsShutDown());
    }
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".feature"), "6");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".navigation"), "2");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM " + db + ".template"), "9");
    EXPECT_THAT(Admin().Rows(links), expected);
    EXPECT_EQ(SiteColumns(kNewSite), siteFeature + "," + logon + "," + layoutFeature + ",0");
    SiteDatabaseFixture::DropSite(kNewSite);
}

TEST_F(FeatureInsertTest, TheAdministratorsInsertions) {
    struct Case {
        const char* what;
        long componentId;
        const char* name;
        long parent; // 0 top level, 1 the section
        const char* storedName;
        bool navigationRow;
    };
    const Case cases[] = {
        {"a name of blanks takes the component's", SecurePageComponent, "   ", 1, "Secure Page", true},
        {"a padded name is trimmed", SecurePageComponent, "  News  ", 1, "News", true},
        {"a second log-in page", LoginComponent, "Again", 0, "Again", true},
        {"a second site feature", SiteComponent, "", 0, "Site", false},
        {"a second layout", LayoutComponent, "", 1, "Layout", false},
        {"a site manager", SiteManager2Component, "", 0, "Site Manager", true},
        {"a second site manager", SiteManager2Component, "", 0, "Site Manager", true},
    };
    auto visit = DoubledVisit();
    const std::string special = SiteColumns(kSite);
    long firstManager = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const long id = visit->Features()->InsertFeature2(c.componentId, c.name, c.parent ? sectionNav : 0, 0, false);
        ASSERT_GT(id, 0);
        EXPECT_EQ(FeatureColumn(id, "CONCAT(featurename, '|', componentid, '|', suspended, configured, '|', "
                                    "stylecacheid, settingcacheid, permissioncacheid, '|', "
                                    "TIMESTAMPDIFF(SECOND, creationdate, NOW()) < 60, creationdate = lastupdated)"),
                  std::string(c.storedName) + "|" + N(c.componentId) + "|00|000|11");
        EXPECT_EQ(Count("navigation WHERE featureid = " + N(id)), c.navigationRow ? 1 : 0);
        if (c.navigationRow) {
            EXPECT_EQ(Admin().Scalar("SELECT parentid FROM " + Db() + ".navigation WHERE featureid = " + N(id)),
                      N(c.parent ? sectionNav : 0));
        }
        EXPECT_TRUE(std::filesystem::is_directory(SiteFolder() / N(id)));
        if (c.componentId == SiteManager2Component && firstManager == 0) {
            firstManager = id;
        }
    }
    // The special features stay with the first of each kind; the site manager was the first one.
    const auto pos = special.rfind(',');
    EXPECT_EQ(SiteColumns(kSite), special.substr(0, pos + 1) + N(firstManager));
    EXPECT_EQ(FeatureColumn(std::stol(FeaturesOf(kSite, SecurePageComponent).back()), "CONCAT(section, mandatory)"),
              "00");
    // The page components got their templates once: 400 and 1450 each three, 0, 100 and 300 too.
    EXPECT_EQ(Count("template WHERE componentid = 400"), 3);
    EXPECT_EQ(Count("template WHERE componentid = 1450"), 3);
    EXPECT_EQ(Count("featuretemplate WHERE featureid = " + N(site)), 15);
    // Each page got the text blocks its component declares.
    const long news =
        std::stol(Admin().Scalar("SELECT featureid FROM " + Db() + ".feature WHERE featurename = 'News'"));
    EXPECT_THAT(
        Admin().Rows("SELECT CONCAT(subfeatureid, ':', texttype) FROM " + Db() + ".text WHERE featureid = " + N(news)),
        ElementsAre("0:9"));
    EXPECT_EQ(FileContents(SiteFolder() / N(news) / "text.wq"), "PageType=0\n");
}

TEST_F(FeatureInsertTest, TheWidgetAndPanelPagesStartFromTheirTemplatesAndTexts) {
    struct Case {
        long componentId;
        const char* pageFile;
        std::vector<std::string> texts; // sub-feature:type:whether it starts with a default text
    };
    const Case cases[] = {
        {1500, "newsticker.wq", {}},
        {3000, "loggedinout.wq", {"0:16:1", "1:17:1"}},
        {5400, "querycookieclear.wq", {"0:30:1", "1:30:0"}},
        {PagerComponent, "pager.wq", {"0:31:1", "1:31:1"}},
        {PanelComponent, "panel.wq", {"0:33:1", "1:33:1", "2:33:1"}},
    };
    auto visit = DoubledVisit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pageFile);
        const long id = visit->Features()->InsertFeature2(c.componentId, "", 0, 0, false);
        ASSERT_GT(id, 0);
        EXPECT_EQ(FileContents(SiteFolder() / N(id) / c.pageFile), "PageType=0\n");
        EXPECT_EQ(Admin().Rows("SELECT CONCAT(subfeatureid, ':', texttype, ':', text <> '') FROM " + Db() +
                               ".text WHERE featureid = " + N(id) + " ORDER BY subfeatureid"),
                  c.texts);
    }
}

TEST_F(FeatureInsertTest, ASectionOrPageTellsTheWatchersOfItsBranchAndNothingElseDoes) {
    const long watcher = AddFeature(SecurePageComponent);
    const long elsewhere = AddFeature(SecurePageComponent);
    Watch(watcher, section);
    Watch(elsewhere, login);
    auto visit = DoubledVisit();
    const long sub = visit->Features()->InsertFeature2(SectionComponent, "Sub", sectionNav, 0, false);
    const long page = visit->Features()->InsertFeature2(SecurePageComponent, "Page", sectionNav, 0, false);
    visit->Features()->InsertFeature2(SiteManager2Component, "", sectionNav, 0, false);
    EXPECT_THAT(UpdatesOf(watcher), ElementsAre(N(sub) + "/0/0/0", N(page) + "/0/0/0"));
    EXPECT_THAT(UpdatesOf(elsewhere), IsEmpty());
}

TEST_F(FeatureInsertTest, TheBankGivesAUnitOrNothingIsInserted) {
    auto visit = DoubledVisit();
    const long before = FeatureCount();
    EXPECT_EQ(visit->Features()->InsertFeature2(SecurePageComponent, "P", sectionNav, 0, true), 0);
    EXPECT_EQ(FeatureCount(), before);
    EXPECT_FALSE(std::filesystem::exists(
        SiteFolder() / N(std::stol(Admin().Scalar("SELECT MAX(featureid) FROM " + Db() + ".feature")) + 1)));
    Admin().Exec("INSERT INTO " + Db() + ".componentbank(componentid, quantity) VALUES(400, 1)");
    const long id = visit->Features()->InsertFeature2(SecurePageComponent, "P", sectionNav, 0, true);
    EXPECT_GT(id, 0);
    EXPECT_EQ(Count("componentbank"), 0);
    EXPECT_THAT(bankCalls, ElementsAre("take 400", "take 400"));
    // Without the flag the bank is not asked.
    visit->Features()->InsertFeature2(SecurePageComponent, "Q", sectionNav, 0, false);
    EXPECT_EQ(bankCalls.size(), 2u);
    // The catalogue's own bank.
    auto real = DoubledVisit(kSite, false);
    Admin().Exec("INSERT INTO " + Db() + ".componentbank(componentid, quantity) VALUES(400, 2)");
    EXPECT_GT(real->Features()->InsertFeature2(SecurePageComponent, "R", sectionNav, 0, true), 0);
    EXPECT_EQ(Admin().Scalar("SELECT quantity FROM " + Db() + ".componentbank"), "1");
}

TEST_F(FeatureInsertTest, RefusalsRaiseAndWriteNothing) {
    AddTestComponent(99101, "lifenotemplate", "<settings/>");
    Admin().Exec("REPLACE INTO wq_wendquill.component(componentid, componentname, foldername, componentfile) "
                 "VALUES(99102, 'Outside', '../../outside', 'x.wq')");
    struct Case {
        const char* what;
        long componentId;
        long parent;
        bool bank;
        long error;
    };
    const Case cases[] = {
        {"a component not in the catalogue", 12345, 0, false, 5},
        {"a component without a template folder", 99101, 0, false, 76},
        {"a folder name leading out of components/", 99102, 0, false, 75},
        {"a parent entry that is not a section", SecurePageComponent, pageANav, false, 5},
        {"a parent entry that does not exist", SecurePageComponent, 999999, false, 5},
        {"the checks come before the bank", 12345, 0, true, 5},
    };
    auto visit = DoubledVisit();
    const long before = FeatureCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ErrorNumberOf([&] { visit->Features()->InsertFeature2(c.componentId, "X", c.parent, 0, c.bank); }),
                  c.error);
        EXPECT_EQ(FeatureCount(), before);
        EXPECT_EQ(Count("navigation"), 4);
        EXPECT_FALSE(visit->IsShutDown());
    }
    // A name longer than its column is refused whole, before the bank is asked, rather than cut.
    EXPECT_EQ(ErrorNumberOf([&] {
                  visit->Features()->InsertFeature2(SecurePageComponent, std::string(256, 'n'), sectionNav, 0, true);
              }),
              5);
    EXPECT_EQ(FeatureCount(), before);
    EXPECT_THAT(bankCalls, IsEmpty());
    Admin().Exec("DELETE FROM wq_wendquill.component WHERE componentid IN (99101, 99102)");
}

TEST_F(FeatureInsertTest, AForumAndAPageGoInWholeWithTheRealManagers) {
    // Every member the insertion of a feature calls is built now: a forum goes in with its table.
    auto visit = SiteDatabaseFixture::SiteVisit(kSite);
    const long before = FeatureCount();
    const long forum = visit->Features()->InsertFeature2(ForumComponent, "F", 0, 0, false);
    EXPECT_GT(forum, 0) << SiteDatabaseFixture::ErrorReports();
    EXPECT_EQ(FeatureCount(), before + 1);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = 'wq_" +
                             std::to_string(kSite) + "' AND table_name = 'forum'"),
              "1");
    // A page goes in whole with the real models and its three templates.
    const long page = visit->Features()->InsertFeature2(SecurePageComponent, "P", 0, 0, false);
    EXPECT_GT(page, 0);
    EXPECT_FALSE(visit->IsShutDown());
    EXPECT_EQ(Count("template WHERE componentid = 400"), 3);
}

} // namespace
} // namespace wq::test
