// The site jobs of the registry from the page's request to the background run and back: the
// request files and status rows the writers leave, progress and return codes read by token, the
// transaction job within the requesting site's branch, and the deletion of a site's log data on
// monthly page-hit tables.
#include "tests/support/LocalTime.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TempFolder.h"

#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/search/Performance.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace wq::test {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::MatchesRegex;

constexpr long kChild = 91002;   // below the requesting site 91001
constexpr long kOutside = 91003; // a site of another branch
constexpr long kNoRow = 91999;

constexpr const char* kTokenPattern = "[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}";

AdminConnection& Admin() {
    return SiteDatabaseFixture::Admin();
}

class SiteJobsTest : public SiteDatabaseTest {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        SiteDatabaseFixture::CreateSite(kChild);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kChild);
        SiteDatabaseTest::TearDownTestSuite();
    }
    void SetUp() override {
        root_ = SiteDatabaseFixture::UseTestInstallation();
        for (const char* folder : {"BackgroundService", "errors"}) {
            fs::remove_all(root_ + "/" + folder);
        }
        fs::create_directories(root_ + "/BackgroundService");
        SiteDatabaseFixture::AddSiteRow(SiteId());
        Admin().Exec({"DELETE FROM wq_wendquill.site WHERE siteid IN (91002, 91003)",
                      "INSERT INTO wq_wendquill.site(siteid, parentsiteid, ancestors, transaction, sitestarted) "
                      "VALUES(91002, 91001, ',0,91001,91002,', -1, 0), (91003, 0, ',0,91003,', -1, 0)",
                      "DELETE FROM wq_91001.taskstatus", "DELETE FROM wq_wendquill.schedule"});
    }

    // The request files, by name.
    std::vector<std::string> Requests() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root_ + "/BackgroundService")) {
            if (entry.is_regular_file()) {
                names.push_back(entry.path().filename().string());
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string RequestText(const std::string& name) const {
        return FileContents(root_ + "/BackgroundService/" + name);
    }
    static std::vector<std::string> StatusRows() {
        return Admin().Rows(
            "SELECT CONCAT_WS('|', featureid, type, status, token, returncode) FROM wq_91001.taskstatus "
            "ORDER BY type, token");
    }
    static std::string SiteColumns(long siteId) {
        return Admin().Scalar("SELECT CONCAT_WS('|', transaction, sitestarted) FROM wq_wendquill.site WHERE siteid = " +
                              std::to_string(siteId));
    }
    static void Process() { SiteDatabaseFixture::BackgroundVisit()->BackgroundService()->ProcessRequests(); }

    std::string root_;
};

TEST_F(SiteJobsTest, TheTransactionJobRunsFromRequestToReturnCode) {
    std::string token;
    {
        auto page = SiteDatabaseFixture::SiteVisit(SiteId());
        token = page->Sites()->SetSiteTransOff2(7, kChild, true, false);
        ASSERT_THAT(token, MatchesRegex(kTokenPattern));
        EXPECT_THAT(Requests(), ElementsAre("1.xml"));
        EXPECT_EQ(RequestText("1.xml"), "<SetSiteTransOff SiteId=\"91001\" FeatureId=\"7\" Token=\"" + token +
                                            "\" ObjSiteId=\"91002\" Start=\"1\" ClearLogs=\"0\" />");
        EXPECT_THAT(StatusRows(), ElementsAre("7|12|3|" + token + "|0"));
        // Before completion: requested, and no return code yet (the row stays).
        EXPECT_EQ(page->Sites()->CheckSetSiteTransOffProgress(7, token), FeatureTaskStatusRequested);
        EXPECT_EQ(page->Sites()->GetCompletedSetSiteTransOffReturnCode(7, token), 0);
        EXPECT_EQ(StatusRows().size(), 1u);
    }
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    EXPECT_EQ(SiteColumns(kChild), "0|-1"); // out of its transaction and started

    auto page = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(page->Sites()->CheckSetSiteTransOffProgress(7, token), FeatureTaskStatusComplete);
    EXPECT_EQ(page->Sites()->CheckSetSiteTransOffProgress(7, token), FeatureTaskStatusComplete);
    EXPECT_EQ(page->Sites()->GetCompletedSetSiteTransOffReturnCode(7, token), kChild);
    EXPECT_EQ(page->Sites()->GetCompletedSetSiteTransOffReturnCode(7, token), 0);
    EXPECT_EQ(page->Sites()->CheckSetSiteTransOffProgress(7, token), FeatureTaskStatusNone);
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(SiteJobsTest, TheTransactionJobChangesOnlyTheRequestingSitesBranch) {
    struct Case {
        const char* name;
        long objSiteId;
        bool start;
        long returnCode;
        const char* columnsAfter; // transaction|sitestarted
    } const cases[] = {
        {"a site below", kChild, false, kChild, "0|0"},
        {"the requesting site itself", SiteId(), false, SiteId(), "0|-1"},
        {"a site of another branch", kOutside, true, -1, "-1|0"},
        {"a site without a row", kNoRow, true, 0, "<no row>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string token;
        {
            auto page = SiteDatabaseFixture::SiteVisit(SiteId());
            token = page->Sites()->SetSiteTransOff2(8, c.objSiteId, c.start, false);
        }
        Process();
        EXPECT_EQ(SiteColumns(c.objSiteId), c.columnsAfter);
        auto page = SiteDatabaseFixture::SiteVisit(SiteId());
        EXPECT_EQ(page->Sites()->CheckSetSiteTransOffProgress(8, token), FeatureTaskStatusComplete);
        EXPECT_EQ(page->Sites()->GetCompletedSetSiteTransOffReturnCode(8, token), c.returnCode);
    }
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(SiteJobsTest, TheLogDeletionJobIsPolledCompleteOnce) {
    const FrozenClock clock(2026, 5, 20, 10, 0, 0);
    std::string token;
    {
        auto page = SiteDatabaseFixture::SiteVisit(SiteId());
        token = page->Sites()->QueueDeleteLogData(3, SiteId(), platform::Date::FromParts(2026, 3, 15, 8, 30, 5));
        ASSERT_THAT(token, MatchesRegex(kTokenPattern));
        EXPECT_EQ(RequestText("1.xml"), "<DeleteLogData SiteId=\"91001\" FeatureId=\"3\" Token=\"" + token +
                                            "\" ObjSiteId=\"91001\" FinishDate=\"2026-03-15 08:30:05\" />");
        EXPECT_EQ(page->Sites()->CheckDeleteLogDataProgress(3, token), FeatureTaskStatusRequested);
    }
    Process();
    EXPECT_THAT(Requests(), IsEmpty());
    auto page = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(page->Sites()->CheckDeleteLogDataProgress(3, token), FeatureTaskStatusComplete);
    EXPECT_EQ(page->Sites()->CheckDeleteLogDataProgress(3, token), FeatureTaskStatusNone);
    EXPECT_THAT(StatusRows(), IsEmpty());
}

TEST_F(SiteJobsTest, ImportAndExportReturnCodesAreReadByToken) {
    Admin().Exec("INSERT INTO wq_91001.taskstatus(featureid, type, status, statustime, token, returncode) VALUES "
                 "(4, 4, 2, NOW(), 'I', 91005), (4, 3, 2, NOW(), 'E', 17), (4, 3, 1, NOW(), 'R', 18)");
    auto page = SiteDatabaseFixture::SiteVisit(SiteId());
    auto sites = page->Sites();
    EXPECT_EQ(sites->CheckImportSiteProgress(4, "I"), FeatureTaskStatusComplete);
    EXPECT_EQ(sites->GetCompletedImportReturnCode(4, "I"), 91005);
    EXPECT_EQ(sites->GetCompletedImportReturnCode(4, "I"), 0);
    EXPECT_EQ(sites->CheckExportSiteProgress(4, "E"), FeatureTaskStatusComplete);
    EXPECT_EQ(sites->GetCompletedExportReturnCode(4, "E"), 17);
    EXPECT_EQ(sites->GetCompletedExportReturnCode(4, "E"), 17);
    EXPECT_EQ(sites->GetExportStatus(4, "R"), FeatureTaskStatusRunning);
    EXPECT_EQ(sites->GetCompletedExportReturnCode(4, "R"), 0); // not complete yet
    EXPECT_EQ(sites->CheckImportSiteProgress(4, ""), FeatureTaskStatusNone);
}

TEST_F(SiteJobsTest, WritersLeaveNothingWhenTheyCannotRequest) {
    StatementLog log(Admin());
    {
        auto page = SiteDatabaseFixture::SiteVisit(SiteId());
        EXPECT_EQ(page->Sites()->DeletePageHits(3, SiteId(), platform::Now()), "");
        EXPECT_EQ(page->Sites()->SetSiteTransOff(3, SiteId(), true), "");
    }
    {
        // No site bound: no site database to write the status to.
        auto master = SiteDatabaseFixture::MasterVisit();
        EXPECT_EQ(master->Sites()->SetSiteTransOff2(3, kChild, true, true), "");
        EXPECT_EQ(master->Sites()->QueueDeleteLogData(3, kChild, platform::Now()), "");
        EXPECT_FALSE(master->IsShutDown());
    }
    EXPECT_THAT(log.Containing("taskstatus"), IsEmpty());
    EXPECT_THAT(Requests(), IsEmpty());

    // No request folder: the status row goes again and the page gets no token.
    fs::remove_all(root_ + "/BackgroundService");
    auto page = SiteDatabaseFixture::SiteVisit(SiteId());
    EXPECT_EQ(page->Sites()->SetSiteTransOff2(3, kChild, true, false), "");
    EXPECT_THAT(StatusRows(), IsEmpty());
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("Location:BackgroundService.QueueRequest"));
}

TEST_F(SiteJobsTest, TheTransactionFlagIsChangedOnlyInTheBackground) {
    {
        auto page = SiteDatabaseFixture::SiteVisit(SiteId());
        EXPECT_FALSE(page->Sites()->Bg_TakeSiteOutOfTransaction(kChild, true, false));
        EXPECT_FALSE(page->Sites()->Bg_PutSiteInTransaction(SiteId()));
        EXPECT_FALSE(page->IsShutDown());
    }
    EXPECT_EQ(SiteColumns(kChild), "-1|0");
    EXPECT_EQ(SiteColumns(SiteId()), "0|-1");
    const std::string reports = SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(reports, HasSubstr("Location:Sites.Bg_TakeSiteOutOfTransaction\r\nMessage:attempt to take site out "
                                   "of transaction made outside of bg service: 91002"));
    EXPECT_THAT(reports, HasSubstr("Location:Sites.Bg_PutSiteInTransaction\r\nMessage:attempt to put site in "
                                   "transaction made outside of bg service: 91001"));

    auto background = SiteDatabaseFixture::BackgroundVisit();
    EXPECT_TRUE(background->Sites()->Bg_PutSiteInTransaction(SiteId()));
    EXPECT_EQ(SiteColumns(SiteId()), "-1|-1");
    EXPECT_FALSE(background->Sites()->Bg_PutSiteInTransaction(kNoRow));
    // Matched rows count: a site already out of its transaction is taken out again, and started.
    EXPECT_TRUE(background->Sites()->Bg_TakeSiteOutOfTransaction(kChild, false, false));
    EXPECT_TRUE(background->Sites()->Bg_TakeSiteOutOfTransaction(kChild, true, false));
    EXPECT_EQ(SiteColumns(kChild), "0|-1");
}

// ---------------------------------------------------------------- log data

class LogDataTest : public SiteJobsTest {
protected:
    void SetUp() override {
        SiteJobsTest::SetUp();
        DropPageHitTables();
    }
    void TearDown() override { DropPageHitTables(); }
    static void DropPageHitTables() {
        for (const auto& table : Admin().Rows("SHOW TABLES FROM wq_91002 LIKE 'pagehit%'")) {
            Admin().Exec("DROP TABLE wq_91002." + table);
        }
    }
    static void AddTable(const std::string& table, const std::vector<std::string>& hitTimes) {
        Admin().Exec("CREATE TABLE wq_91002." + table + "(pagehitid INT, hittime DATETIME)");
        for (const auto& time : hitTimes) {
            Admin().Exec("INSERT INTO wq_91002." + table + "(hittime) VALUES('" + time + "')");
        }
    }
    static std::vector<std::string> Tables() {
        auto rows = Admin().Rows("SHOW TABLES FROM wq_91002 LIKE 'pagehit%'");
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // The deleting statements the run sent to the site's tables, in order.
    static std::vector<std::string> Deletions(StatementLog& log) {
        std::vector<std::string> found;
        for (const auto& statement : log.Containing("wq_91002.")) {
            if (statement.starts_with("DELETE") || statement.starts_with("DROP") || statement.starts_with("OPTIMIZE")) {
                found.push_back(statement);
            }
        }
        return found;
    }
};

TEST_F(LogDataTest, EarlierMonthsAreDroppedTheFinishMonthTrimmedAndLaterOnesKept) {
    AddTable("pagehit", {"2020-01-01 00:00:00"});
    AddTable("pagehit_2026_01", {"2026-01-10 00:00:00"});
    AddTable("pagehit_2026_02", {"2026-02-10 00:00:00"});
    AddTable("pagehit_2026_03",
             {"2026-03-10 00:00:00", "2026-03-15 00:00:00", "2026-03-20 00:00:00", "1000-01-01 00:00:00"});
    AddTable("pagehit_2026_04", {"2026-04-10 00:00:00"});
    AddTable("pagehit_2026_05", {"2026-05-10 00:00:00"});
    AddTable("pagehitsummary", {});
    Admin().Exec({"INSERT INTO wq_91002.removedfeature(featureid, removetime) VALUES (1, '2026-03-01'), "
                  "(2, '2026-04-01')"});
    const FrozenClock clock(2026, 5, 20, 10, 0, 0);
    {
        auto visit = SiteDatabaseFixture::BackgroundVisit();
        auto performance = visit->Features()->Performance();
        EXPECT_EQ(performance->GetPageHitTableName(platform::Date::FromParts(2013, 5, 31, 23, 59, 59)),
                  "pagehit_2013_05");
        auto listing = performance->GetPageHitTablesRs(kChild);
        std::vector<std::string> listed;
        for (; !listing->Eof(); listing->MoveNext()) {
            listed.push_back(platform::CStr(listing->Fields()[std::size_t{0}].Value()));
        }
        EXPECT_THAT(listed, ElementsAre("pagehit", "pagehit_2026_01", "pagehit_2026_02", "pagehit_2026_03",
                                        "pagehit_2026_04", "pagehit_2026_05", "pagehitsummary"));

        StatementLog log(Admin());
        visit->Sites()->DeleteSiteLogData(kChild, platform::Date::FromParts(2026, 3, 15, 0, 0, 0));
        EXPECT_FALSE(visit->IsShutDown());
        const std::string d = "'2026-03-15 00:00:00'";
        EXPECT_THAT(
            Deletions(log),
            ElementsAre("DELETE FROM wq_91002.removedfeature WHERE removetime <= " + d, "DROP TABLE wq_91002.pagehit",
                        "DROP TABLE wq_91002.pagehit_2026_01", "DROP TABLE wq_91002.pagehit_2026_02",
                        "DELETE FROM wq_91002.pagehit_2026_03 WHERE hittime <= " + d + " AND hittime <> '1000-01-01'",
                        "DELETE FROM wq_91002.performanceblock WHERE dateto <= " + d,
                        "OPTIMIZE TABLE wq_91002.performanceblock",
                        "DELETE FROM wq_91002.featureperformanceday WHERE hitday <= " + d,
                        "OPTIMIZE TABLE wq_91002.featureperformanceday",
                        "DELETE FROM wq_91002.userperformanceday WHERE hitday <= " + d,
                        "OPTIMIZE TABLE wq_91002.userperformanceday"));
    }
    EXPECT_THAT(Tables(), ElementsAre("pagehit_2026_03", "pagehit_2026_04", "pagehit_2026_05", "pagehitsummary"));
    EXPECT_THAT(Admin().Rows("SELECT hittime FROM wq_91002.pagehit_2026_03 ORDER BY hittime"),
                ElementsAre("1000-01-01", "2026-03-20"));
    EXPECT_THAT(Admin().Rows("SELECT featureid FROM wq_91002.removedfeature"), ElementsAre("2"));
    EXPECT_THAT(Admin().Rows("SELECT CONCAT_WS('|', siteid, featureid, tasktype, schedule, nextruntime, text) FROM "
                             "wq_wendquill.schedule"),
                ElementsAre("91002|0|13||2026-06-02 00:00:00|pagehit_2026_03"));
}

TEST_F(LogDataTest, InDecemberTheOptimisationFallsInJanuary) {
    AddTable("pagehit_2026_12", {"2026-12-01 00:00:00", "2026-12-09 00:00:00"});
    const FrozenClock clock(2026, 12, 10, 10, 0, 0);
    {
        auto visit = SiteDatabaseFixture::BackgroundVisit();
        visit->Sites()->DeleteSiteLogData(kChild, platform::Date::FromParts(2026, 12, 5, 0, 0, 0));
    }
    EXPECT_THAT(Tables(), ElementsAre("pagehit_2026_12"));
    EXPECT_THAT(Admin().Rows("SELECT hittime FROM wq_91002.pagehit_2026_12"), ElementsAre("2026-12-09"));
    EXPECT_THAT(Admin().Rows("SELECT nextruntime FROM wq_wendquill.schedule"), ElementsAre("2027-01-02"));
}

TEST_F(LogDataTest, TakingASiteOutOfItsTransactionClearsItsLogsWhenAsked) {
    AddTable("pagehit_2026_01", {"2026-01-10 00:00:00"});
    const FrozenClock clock(2026, 3, 4, 10, 0, 0);
    auto visit = SiteDatabaseFixture::BackgroundVisit();
    EXPECT_TRUE(visit->Sites()->Bg_TakeSiteOutOfTransaction(kChild, false, false));
    EXPECT_THAT(Tables(), ElementsAre("pagehit_2026_01"));
    // Also when no row changes.
    EXPECT_FALSE(visit->Sites()->Bg_TakeSiteOutOfTransaction(kNoRow, false, false));
    Admin().Exec("UPDATE wq_wendquill.site SET siteid = 91998 WHERE siteid = 91002");
    EXPECT_FALSE(visit->Sites()->Bg_TakeSiteOutOfTransaction(kChild, true, true));
    Admin().Exec("UPDATE wq_wendquill.site SET siteid = 91002 WHERE siteid = 91998");
    EXPECT_THAT(Tables(), IsEmpty());
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(LogDataTest, NothingIsDeletedOutsideABackgroundVisit) {
    AddTable("pagehit_2026_01", {"2026-01-10 00:00:00"});
    auto page = SiteDatabaseFixture::SiteVisit(SiteId());
    StatementLog log(Admin());
    page->Sites()->DeleteSiteLogData(kChild, platform::Date::FromParts(2026, 3, 15, 0, 0, 0));
    EXPECT_THAT(Deletions(log), IsEmpty());
    EXPECT_THAT(Tables(), ElementsAre("pagehit_2026_01"));
}

} // namespace
} // namespace wq::test
