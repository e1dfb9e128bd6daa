// The Site entity on fixture databases: its row read once into a snapshot, the write of its
// editable fields, the suspension rule, starting and stopping, the special features with the
// layout include file, the default page and the unique numbers of the site database.
#include "tests/support/LocalTime.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/automation/Date.h"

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
using ::testing::StartsWith;

// The second site has a database of its own for the whole suite. SetUp and the default feature
// test spell that database out as wq_91002, so a new number here must be changed there too.
constexpr long kOtherSite = 91002;
// No test here gives this id a row, and several rely on that: the look-up has to come back empty
// and no folder may appear for it.
constexpr long kNoRowSite = 91999;

AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

class SiteTest : public SiteDatabaseTest {
protected:
    // The base suite is set up first and the extra site added to it; TearDownTestSuite undoes the
    // two in reverse order.
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        SiteDatabaseFixture::CreateSite(kOtherSite);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kOtherSite);
        SiteDatabaseTest::TearDownTestSuite();
    }
    // Databases and folders outlive a single test, so what one test leaves there is cleared before
    // the next. The feature tables must be empty because tests take the highest id as the row just
    // added, and one updates its table without a WHERE clause.
    void SetUp() override {
        SiteDatabaseFixture::AddSiteRow(SiteId());
        Admin().Exec({"DELETE FROM wq_91001.feature", "DELETE FROM wq_91002.feature"});
        // Removing a folder that does not exist is no error, so this also works on the first run.
        // The layout test needs the folder gone to show that the setter makes it.
        std::filesystem::remove_all(SiteFolder(SiteId()));
        std::filesystem::remove_all(SiteFolder(kNoRowSite));
    }

    static std::filesystem::path SiteFolder(long siteId) {
        return std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "wwwroot" / "sites" /
               std::to_string(siteId);
    }
    // The text goes into the statement as it stands, so the caller writes the quotes around
    // strings. A Site that has already read its row does not notice the change; set the row before
    // the first getter is called.
    static void SetRow(const std::string& assignments) {
        Admin().Exec("UPDATE wq_wendquill.site SET " + assignments + " WHERE siteid = " + std::to_string(SiteId()));
    }
    // The value comes straight from the table and not from a Site, so it proves what was really
    // written. The argument may be an expression as well as a column name, such as a CONCAT over
    // several flags.
    static std::string Column(const std::string& column) {
        return Admin().Scalar("SELECT " + column +
                              " FROM wq_wendquill.site WHERE siteid = " + std::to_string(SiteId()));
    }
    // A feature row of the site's database with that component and page file; its id.
    static long AddFeature(long siteId, long componentId, const std::string& file) {
        Admin().Exec("INSERT INTO wq_" + std::to_string(siteId) + ".feature(componentid, componentfile) VALUES(" +
                     std::to_string(componentId) + ", '" + file + "')");
        // The highest id is the new row's as long as ids rise and nothing else inserts in between.
        return std::stol(Admin().Scalar("SELECT MAX(featureid) FROM wq_" + std::to_string(siteId) + ".feature"));
    }
};

TEST_F(SiteTest, ReadsEveryColumnOfItsRowIntoItsField) {
    // Two rows whose flags are each other's opposites, so that no two flags can be swapped unseen.
    for (const bool first : {true, false}) {
        SCOPED_TRACE(first ? "first pattern" : "opposite pattern");
        // With first true, flag(true) gives -1 and flag(false) gives 0; in the second pass it is
        // the other way round. Columns set with flag(true) are therefore expected to equal first
        // below, and those set with flag(false) to equal !first.
        const auto flag = [first](bool set) { return (set == first) ? std::string("-1") : std::string("0"); };
        // The ids 11 to 15 and the numbers 7, 8, 9 and 300 all differ, so a getter that reads a
        // neighbouring column fails. harddeleted and transaction stay 0 in both passes and are not
        // compared below.
        SetRow("sitename = 'The name', suspended = " + flag(true) + ", autosuspended = " + flag(false) +
               ", upstreamautosuspended = " + flag(true) +
               ", layoutfeatureid = 11, sitemanagerfeatureid = 12, "
               "sitefeatureid = 13, logonfeatureid = 14, defaultfeatureid = 15, deleted = " +
               flag(false) + ", harddeleted = 0, ancestors = ',0,7,91001,', previewimage = 'p.png', description = " +
               "'About it', parentsiteuserid = 8, parentsiteid = 7, expirydate = '2031-02-03 04:05:06', creationdate "
               "= '2020-01-02 03:04:05', template = " +
               flag(true) + ", chargingplanid = 9, transaction = 0, demo = " + flag(false) +
               ", selfexport = " + flag(true) + ", serverstarted = " + flag(false) + ", sitestarted = " + flag(true) +
               ", querycachettl = 300");
        auto visit = SiteDatabaseFixture::MasterVisit();
        auto site = visit->Sites()->GetSite(SiteId());
        EXPECT_EQ(site->SiteId(), SiteId());
        EXPECT_EQ(site->SiteName(), "The name");
        EXPECT_EQ(site->Suspended(), first);
        EXPECT_EQ(site->AutoSuspended(), !first);
        EXPECT_EQ(site->UpstreamAutoSuspended(), first);
        EXPECT_EQ(site->LayoutFeatureId(), 11);
        EXPECT_EQ(site->SiteManagerFeatureId(), 12);
        EXPECT_EQ(site->SiteFeatureId(), 13);
        EXPECT_EQ(site->LogonFeatureId(), 14);
        EXPECT_EQ(site->DefaultFeatureId(), 15);
        EXPECT_EQ(site->Deleted(), !first);
        EXPECT_EQ(site->Ancestors(), ",0,7,91001,");
        EXPECT_EQ(site->PreviewImage(), "p.png");
        EXPECT_EQ(site->Description(), "About it");
        EXPECT_EQ(site->ParentSiteUserId(), 8);
        EXPECT_EQ(site->ParentSiteId(), 7);
        EXPECT_EQ(site->ExpiryDate(), platform::Date::FromParts(2031, 2, 3, 4, 5, 6));
        EXPECT_EQ(site->CreationDate(), platform::Date::FromParts(2020, 1, 2, 3, 4, 5));
        EXPECT_EQ(site->Template(), first);
        EXPECT_EQ(site->ChargingPlanId(), 9);
        EXPECT_EQ(site->Demo(), !first);
        EXPECT_EQ(site->SelfExport(), first);
        EXPECT_EQ(site->ServerStarted(), !first);
        EXPECT_EQ(site->SiteStarted(), first);
        EXPECT_EQ(site->QueryCacheTtl(), 300);
    }
}

TEST_F(SiteTest, ReadsItsRowOnceAndKeepsTheSnapshot) {
    SetRow("sitename = NULL, description = NULL, logonfeatureid = 14");
    auto visit = SiteDatabaseFixture::MasterVisit();
    // The log starts after the visit is made, so statements from setting up the visit do not
    // count.
    StatementLog log(Admin());
    auto site = visit->Sites()->GetSite(SiteId());
    // GetSite runs no select on the site table; the first getter below triggers it.
    EXPECT_EQ(log.Count("SELECT * FROM wq_wendquill.site"), 0U) << "configuring reads nothing";
    EXPECT_EQ(site->SiteName(), "");
    EXPECT_EQ(site->Description(), "");
    // The default feature falls back to the log-on feature.
    EXPECT_EQ(site->DefaultFeatureId(), 14);

    // The row changes behind the object's back. Both getters must still answer from the first
    // reading, including the fallback to 14, although the column now holds 20.
    SetRow("sitename = 'Changed', defaultfeatureid = 20");
    EXPECT_EQ(site->SiteName(), "");
    EXPECT_EQ(site->DefaultFeatureId(), 14);
    // One select serves every getter call above, those after the change included.
    EXPECT_THAT(log.Statements("SELECT * FROM wq_wendquill.site"),
                ElementsAre("SELECT * FROM wq_wendquill.site WHERE siteid=91001"));
}

TEST_F(SiteTest, AnIdWithoutARowGivesEmptyValuesFromOneSelect) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    StatementLog log(Admin());
    auto site = visit->Sites()->GetSite(kNoRowSite);
    // Without a row the site reports id 0 and not the id it was asked for, so this getter tells a
    // missing site from an existing one.
    EXPECT_EQ(site->SiteId(), 0);
    EXPECT_EQ(site->SiteName(), "");
    EXPECT_FALSE(site->Deleted());
    EXPECT_FALSE(site->SiteStarted());
    EXPECT_EQ(site->ExpiryDate(), platform::Date{});
    // The empty result is remembered too: five getters ran, but the select was not repeated for
    // each of them.
    EXPECT_EQ(log.Count("SELECT * FROM wq_wendquill.site"), 1U);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SiteTest, ASiteLiesBelowTheSitesOfItsAncestorsListAndItself) {
    SetRow("ancestors = ',0,107,4567,91001,'");
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto site = visit->Sites()->GetSite(SiteId());
    for (const long id : {0L, 107L, 4567L, SiteId()}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(site->IsDescendantOf(id));
    }
    // 45 is part of 4567, 10 of 107 and 9100 of 91001. A plain text search would find them; a
    // match on the whole entry, commas included, does not, because ',45,' is nowhere in the list.
    for (const long id : {45L, 10L, 9100L, 1L, -1L}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(site->IsDescendantOf(id)); // digits shared with a listed id do not count
    }
}

TEST_F(SiteTest, UpdateWritesTheEditableFieldsAsTypedParameters) {
    // The suspended flag is set so that the last check of the first Update can show it untouched.
    SetRow("sitename = 'Old name', suspended = -1");
    // An apostrophe, double quotes, a backslash and a line break would each be changed or end the
    // literal early if pasted unescaped into the SQL. Reading back the identical text shows that
    // they arrive whole.
    const std::string description = "It's \"quoted\", a back\\slash\r\nand a new line";
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto site = visit->Sites()->GetSite(SiteId());
    site->SiteName("   ");
    site->Description(description);
    site->PreviewImage("o'k.png");
    site->ExpiryDate(platform::Date::FromParts(2030, 6, 7, 8, 9, 10));
    site->Demo(true);
    site->SelfExport(true);
    site->QueryCacheTtl(120);
    EXPECT_EQ(site->SiteName(), "Old name") << "a name of blanks is ignored";
    {
        // The block limits the log to the Update itself; the column reads that follow are outside
        // it.
        StatementLog log(Admin());
        site->Update();
        const auto updates = log.Statements("UPDATE wq_wendquill.site");
        ASSERT_EQ(updates.size(), 1U);
        EXPECT_THAT(updates[0], StartsWith("UPDATE wq_wendquill.site SET sitename = 'Old name', previewimage = "));
        // The parameters are bound by their types: the date as a date, the flags as -1 or 0.
        EXPECT_THAT(updates[0], HasSubstr(", description = '"));
        // This pins the end of the statement: the order of the fields, the flags as -1, and the
        // WHERE clause that keeps the write to one row.
        EXPECT_THAT(updates[0], HasSubstr(", expirydate = '2030-06-07 08:09:10', demo = -1, selfexport = -1, "
                                          "querycachettl = 120 WHERE siteid = 91001"));
    }
    EXPECT_EQ(Column("sitename"), "Old name");
    EXPECT_EQ(Column("description"), description);
    EXPECT_EQ(Column("previewimage"), "o'k.png");
    EXPECT_EQ(Column("expirydate"), "2030-06-07 08:09:10");
    EXPECT_EQ(Column("CONCAT(demo, ',', selfexport, ',', querycachettl)"), "-1,-1,120");
    EXPECT_EQ(Column("suspended"), "-1") << "Update writes no other column";

    // The same values again: the statement matches the row and succeeds.
    site->SiteName("New name");
    site->Update();
    site->Update();
    EXPECT_FALSE(visit->IsShutDown());
    EXPECT_EQ(Column("sitename"), "New name");
}

TEST_F(SiteTest, CurrentlySuspendedForEachReasonAlone) {
    // The clock stands at noon, so an expiry one second earlier counts as expired and one second
    // later does not, however long the test runs.
    const FrozenClock clock(2030, 1, 2, 12, 0, 0);
    struct Case {
        const char* reason;
        const char* assignments;
        bool suspended;
    };
    const Case cases[] = {
        {"none", "", false},
        {"by an administrator", ", suspended = -1", true},
        {"automatically", ", autosuspended = -1", true},
        {"from above", ", upstreamautosuspended = -1", true},
        {"expired", ", expirydate = '2030-01-02 11:59:59'", true},
        {"in a background transaction", ", transaction = -1", true},
        {"expiring later today", ", expirydate = '2030-01-02 12:00:01'", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        // Neutral values come first and the case's own after them. A column named twice, as in
        // suspended = 0 followed by suspended = -1, must end with the later value, so the order of
        // the two parts matters.
        SetRow("suspended = 0, autosuspended = 0, upstreamautosuspended = 0, transaction = 0, expirydate = "
               "'3000-01-01'" +
               std::string(c.assignments));
        auto visit = SiteDatabaseFixture::MasterVisit();
        EXPECT_EQ(visit->Sites()->GetSite(SiteId())->CurrentlySuspended(), c.suspended);
    }
}

TEST_F(SiteTest, SuspendingWritesOnlyTheAdministratorsFlag) {
    // The automatic flag starts out set, so a setter that also cleared or rewrote it would show in
    // both checks below.
    SetRow("autosuspended = -1");
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto site = visit->Sites()->GetSite(SiteId());
    site->SetSuspended(true);
    EXPECT_TRUE(site->Suspended());
    EXPECT_EQ(Column("CONCAT(suspended, ',', autosuspended)"), "-1,-1");
    site->SetSuspended(false);
    EXPECT_EQ(Column("CONCAT(suspended, ',', autosuspended)"), "0,-1");
}

TEST_F(SiteTest, TheRootSiteCannotBeStoppedAndAStartedSiteIsNotStartedAgain) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    {
        // A parent id of 0 marks the root. It is already started, so StopSite must be refused and
        // StartSite has nothing to do; neither may send an UPDATE.
        SetRow("parentsiteid = 0, sitestarted = -1");
        auto root = visit->Sites()->GetSite(SiteId());
        StatementLog log(Admin());
        root->StopSite();
        root->StartSite();
        EXPECT_TRUE(root->SiteStarted());
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty());
    }
    {
        SetRow("parentsiteid = 7, sitestarted = -1");
        // A second GetSite on the same visit reads the row as it is now, with parent 7, and not
        // the snapshot held by root.
        auto child = visit->Sites()->GetSite(SiteId());
        child->StopSite();
        EXPECT_FALSE(child->SiteStarted());
        EXPECT_EQ(Column("sitestarted"), "0");
        // The log begins after the first stop, whose UPDATE is wanted. It is checked before
        // StartSite, which writes again.
        StatementLog log(Admin());
        child->StopSite();
        EXPECT_THAT(log.Statements("UPDATE"), IsEmpty()) << "a stopped site is not stopped again";
        child->StartSite();
        EXPECT_TRUE(child->SiteStarted());
        EXPECT_EQ(Column("sitestarted"), "-1");
    }
}

TEST_F(SiteTest, SpecialFeatureSettersWriteTheirColumn) {
    // Each case pairs a column with the setter and getter that belong to it, as member pointers,
    // so one loop body covers them all. The declared pointer types also pick the right overload
    // where a name has several.
    struct Case {
        const char* column;
        void (Site::*set)(long);
        long (Site::*get)();
    };
    const Case cases[] = {
        {"sitemanagerfeatureid", &Site::SetSiteManagerFeatureId, &Site::SiteManagerFeatureId},
        {"sitefeatureid", &Site::SetSiteFeatureId, &Site::SiteFeatureId},
        {"logonfeatureid", &Site::SetLogonFeatureId, &Site::LogonFeatureId},
    };
    auto visit = SiteDatabaseFixture::MasterVisit();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        auto site = visit->Sites()->GetSite(SiteId());
        ((*site).*c.set)(345);
        // The same object must show the new value after its setter, although its other values come
        // from a snapshot; the next line checks the column separately.
        EXPECT_EQ(((*site).*c.get)(), 345);
        EXPECT_EQ(Column(c.column), "345");
    }
}

TEST_F(SiteTest, TheLayoutFeatureWritesTheIncludeFileMakingItsFolder) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto site = visit->Sites()->GetSite(SiteId());
    site->SetLayoutFeatureId(345, "layout.wq");
    EXPECT_EQ(site->LayoutFeatureId(), 345);
    EXPECT_EQ(Column("layoutfeatureid"), "345");
    // SetUp removed the site's folder, so both it and this subfolder must come from the setter.
    const auto g = SiteFolder(SiteId()) / "g";
    // The path is relative to the folder g, so it leads to folder 345 beside it. The comparison is
    // exact: a trailing line break would fail it.
    EXPECT_EQ(FileContents(g / "top.asp"), "<!--#include file=\"../345/layout.wq\"-->");
    // Replaced whole by the next one, with no temporary file left beside it.
    site->SetLayoutFeatureId(346, "page.wq");
    EXPECT_EQ(FileContents(g / "top.asp"), "<!--#include file=\"../346/page.wq\"-->");
    // The whole folder is listed, not just the expected file, so any leftover of the replacement
    // shows up.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(g)) {
        names.push_back(entry.path().filename().string());
    }
    EXPECT_THAT(names, ElementsAre("top.asp"));

    // A site without a row: neither a row nor a file.
    auto missing = visit->Sites()->GetSite(kNoRowSite);
    missing->SetLayoutFeatureId(345, "layout.wq");
    EXPECT_FALSE(std::filesystem::exists(SiteFolder(kNoRowSite)));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.site WHERE siteid = " + std::to_string(kNoRowSite)),
              "0");
}

TEST_F(SiteTest, TheDefaultFeatureMustBeAFeatureOfTheSite) {
    const long own = AddFeature(SiteId(), 400, "text.wq");
    // The two databases number their features separately, so both new rows could have the same id
    // and the foreign one would pass for an own one. Adding 1000 makes the ids differ: if both
    // were 1, the foreign one becomes 1001.
    const long foreign = AddFeature(kOtherSite, 400, "text.wq") + 1000;
    // No WHERE clause is needed, since SetUp emptied this table and it holds just the row added
    // above.
    Admin().Exec("UPDATE wq_91002.feature SET featureid = " + std::to_string(foreign));
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto site = visit->Sites()->GetSite(SiteId());
    // A refusal returns false and leaves both the column and the object as they were.
    EXPECT_FALSE(site->SetDefaultFeatureId(foreign));
    EXPECT_EQ(Column("defaultfeatureid"), "0");
    EXPECT_EQ(site->DefaultFeatureId(), 0);
    EXPECT_TRUE(site->SetDefaultFeatureId(own));
    EXPECT_EQ(site->DefaultFeatureId(), own);
    EXPECT_EQ(Column("defaultfeatureid"), std::to_string(own));
}

TEST_F(SiteTest, TheDefaultDocumentFallsBackToTheLogOnFeatureThenToNothing) {
    const long page = AddFeature(SiteId(), 400, "text.wq");
    const long logon = AddFeature(SiteId(), 100, "logon.wq");
    struct Case {
        long defaultFeatureId;
        long logonFeatureId;
        std::string document;
    };
    // The offset of 100 yields ids without a feature row. If page is 5 and logon is 6, the results
    // are 5/text.wq, then 6/logon.wq for a default of 0 and again for 105, and 0/ when both 105
    // and 106 lead nowhere.
    const Case cases[] = {
        {page, logon, std::to_string(page) + "/text.wq"},
        {0, logon, std::to_string(logon) + "/logon.wq"},
        {page + 100, logon, std::to_string(logon) + "/logon.wq"},
        {page + 100, logon + 100, "0/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.document);
        SetRow("defaultfeatureid = " + std::to_string(c.defaultFeatureId) +
               ", logonfeatureid = " + std::to_string(c.logonFeatureId));
        auto visit = SiteDatabaseFixture::MasterVisit();
        EXPECT_EQ(visit->Sites()->GetSite(SiteId())->DefaultDocument(), c.document);
    }
}

TEST_F(SiteTest, UniqueNumbersRiseAndLeaveTheirTableEmpty) {
    // The numbers are drawn from the site's own database, so this visit is made for the site and
    // not for the master.
    auto visit = SiteDatabaseFixture::SiteVisit(SiteId());
    auto site = visit->Site();
    const long first = site->GetUniqueNumber();
    const long second = site->GetUniqueNumber();
    EXPECT_GT(first, 0);
    EXPECT_GT(second, first);
    // The row used to draw a number is gone afterwards, yet the second number was higher than the
    // first: emptying the table must not restart the count.
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_91001.uniquenumber"), "0");
}

TEST_F(SiteTest, RobotsTxtOfASiteWithoutARowIsLeftAlone) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto site = visit->Sites()->GetSite(kNoRowSite);
    StatementLog log(Admin());
    site->RebuildRobotsTxt();
    EXPECT_EQ(site->GetRobotsTxtFooter(), "");
    // One statement for both calls means that the footer too is given as empty without a query of
    // its own.
    EXPECT_THAT(log.Containing("91999"), ElementsAre("SELECT * FROM wq_wendquill.site WHERE siteid=91999"))
        << "nothing but the row's look-up";
    EXPECT_FALSE(std::filesystem::exists(SiteFolder(kNoRowSite)));
}

} // namespace
} // namespace wq::test
