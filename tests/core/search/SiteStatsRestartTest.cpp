// A restart brings the statistics of the listed sites up to its moment and leaves every site of its second list with
// a period that ends exactly then: the day's open period is cut, or an empty period with the site's current tree
// data fills the time since the last one; later traffic of that day opens a new period a second after. The usage
// reports of a reseller sum, per child site, the periods of the child's subtree inside the child's own periods or
// inside its subtree's billing periods, over whole days, for a site in the visit's branch only.

#include "tests/core/search/StatsFixture.h"

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"
#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

platform::Date At(int day, int hour, int minute, int second = 0) {
    return platform::Date::FromParts(2024, 5, day, hour, minute, second);
}

class SiteStatsRestartTest : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        MakeTree();
    }
    // A restart as the site administration runs it.
    static void Restart(std::string_view first, std::string_view second, platform::Date moment) {
        auto visit = SiteDatabaseFixture::MasterVisit();
        visit->Features()->Performance()->PrepareInterimSiteStats(first, second, moment);
        EXPECT_FALSE(visit->IsShutDown());
    }
};

TEST_F(SiteStatsRestartTest, EverySiteOfTheSecondListGetsAPeriodEndingAtTheMoment) {
    LogRow(kA, "2024-05-15 07:00:00", "/sites/91012/news.wq", 500000, 100000);
    HourlyRun(2024, 5, 15, 9, 41, 5);
    Admin().Exec("UPDATE wq_wendquill.site SET parentsiteuserid = 9 WHERE siteid = 91013");

    // B's open period had nothing new: it is cut. C had no period that day: an empty one with its tree data now.
    Restart(",91011,", "91012,91013", At(15, 10, 0));
    EXPECT_THAT(Periods(kB),
                ElementsAre("2024-05-15 00:00:00|2024-05-15 10:00:00|0|0.6|0.5|0.1|91011|7|,91011,91012,"));
    EXPECT_THAT(Periods(kC),
                ElementsAre("2024-05-15 00:00:00|2024-05-15 10:00:00|0|0|0|0|91012|9|,91011,91012,91013,"));

    // A second restart without traffic between: empty periods from a second after the first.
    Restart("91011", "91012,91013", At(15, 10, 30));
    EXPECT_THAT(Periods(kB), ElementsAre("2024-05-15 00:00:00|2024-05-15 10:00:00|0|0.6|0.5|0.1|91011|7|,91011,91012,",
                                         "2024-05-15 10:00:01|2024-05-15 10:30:00|0|0|0|0|91011|7|,91011,91012,"));
    EXPECT_EQ(Periods(kC).size(), 2u);

    // Later traffic of the day opens a new period a second after the last one.
    LogRow(kA, "2024-05-15 10:45:00", "/sites/91012/x.wq", 1000000, 0);
    HourlyRun(2024, 5, 15, 11, 5, 0);
    const auto periods = Periods(kB);
    ASSERT_EQ(periods.size(), 3u);
    EXPECT_EQ(periods[2], "2024-05-15 10:30:01|2024-05-15 23:59:59|0|1|1|0|91011|7|,91011,91012,");
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(SiteStatsRestartTest, TrafficSinceTheLastCrunchEndsTheDaysPeriodAtTheMoment) {
    LogRow(kA, "2024-05-15 07:00:00", "/sites/91012/news.wq", 500000, 100000);
    HourlyRun(2024, 5, 15, 9, 41, 5);
    LogRow(kA, "2024-05-15 09:30:00", "/sites/91012/y.wq", 200000, 0);
    LogRow(kA, "2024-05-15 09:31:00", "/y.wq", 300000, 0);
    Restart("91011", "91012", At(15, 10, 0));
    EXPECT_THAT(Periods(kB),
                ElementsAre("2024-05-15 00:00:00|2024-05-15 10:00:00|0|0.8|0.7|0.1|91011|7|,91011,91012,"));
    // A is counted, not restarted: its period stays open.
    EXPECT_THAT(Periods(kA), ElementsAre("2024-05-15 00:00:00|2024-05-15 23:59:59|0|0.3|0.3|0|0|0|,91011,"));
    EXPECT_THAT(LogTargets(kA), IsEmpty());
}

TEST_F(SiteStatsRestartTest, ListsAreCleanedAndAnEmptySecondListOnlyCounts) {
    LogRow(kA, "2024-05-15 09:30:00", "/x.wq", 300000, 0);
    LogRow(kA, "2024-05-15 09:31:00", "/sites/91012/y.wq", 200000, 0);
    View(kC, "0,", 2024, 5, 15, 9, 0, 0);
    // The first list with its outer commas, the second without a valid id: counted, nothing cut or added.
    Restart(",91011,91012,", ",,x", At(15, 10, 0));
    EXPECT_THAT(Periods(kA), ElementsAre("2024-05-15 00:00:00|2024-05-15 23:59:59|0|0.3|0.3|0|0|0|,91011,"));
    EXPECT_THAT(Periods(kB), ElementsAre("2024-05-15 00:00:00|2024-05-15 23:59:59|0|0.2|0.2|0|91011|7|,91011,91012,"));
    EXPECT_THAT(Periods(kC), IsEmpty()); // not listed: its views wait

    // A list is read up to its first item that is not an id.
    Restart("91011", "91013, x,91012", At(15, 10, 0));
    EXPECT_THAT(Periods(kB), ElementsAre("2024-05-15 00:00:00|2024-05-15 23:59:59|0|0.2|0.2|0|91011|7|,91011,91012,"));
    EXPECT_THAT(Periods(kC),
                ElementsAre("2024-05-15 00:00:00|2024-05-15 10:00:00|1|0|0|0|91012|8|,91011,91012,91013,"));
}

class SiteStatsReportTest : public SiteStatsRestartTest {
protected:
    void SetUp() override {
        SiteStatsRestartTest::SetUp();
        const auto period = [](long site, long parent, const std::string& ancestors, const std::string& start,
                               const std::string& finish, long hits, double mb) {
            return "INSERT INTO wq_wendquill.sitestats(siteid, parentsiteid, ancestors, periodstart, periodfinish, "
                   "pagehits, megabytes) VALUES(" +
                   std::to_string(site) + ", " + std::to_string(parent) + ", '" + ancestors + "', '" + start + "', '" +
                   finish + "', " + std::to_string(hits) + ", " + std::to_string(mb) + ")";
        };
        Admin().Exec(
            {period(kA, 0, ",91011,", "2024-05-15 00:00:00", "2024-05-15 23:59:59", 100, 10),
             period(kB, kA, ",91011,91012,", "2024-05-15 00:00:00", "2024-05-15 23:59:59", 10, 1),
             // C restarted on its own at 10:00: both periods lie inside B's
             period(kC, kB, ",91011,91012,91013,", "2024-05-15 00:00:00", "2024-05-15 10:00:00", 3, 0.25),
             period(kC, kB, ",91011,91012,91013,", "2024-05-15 10:00:01", "2024-05-15 23:59:59", 4, 0.5),
             period(kB, kA, ",91011,91012,", "2024-05-16 00:00:00", "2024-05-16 23:59:59", 1000, 100),
             "INSERT INTO wq_wendquill.sitebillingdetails(siteid, chargingplanid, startdate, finishdate, ancestors) "
             "VALUES(91012, 1, '2024-05-01 00:00:00', '3001-01-01 00:00:00', ',91011,91012,'), (91013, 1, "
             "'2024-05-01 00:00:00', '3001-01-01 00:00:00', ',91011,91012,91013,')"});
    }
    static std::vector<std::string> SiteStats(Visit& visit, long site, std::string_view path, int lastDay,
                                              bool billing = false) {
        auto performance = visit.Features()->Performance();
        return RecordLines(billing ? performance->GetChildSiteStatsRs(site, path, At(15, 0, 0), At(lastDay, 0, 0))
                                   : performance->GetSiteStatsRs(site, path, At(15, 0, 0), At(lastDay, 0, 0)));
    }
};

TEST_F(SiteStatsReportTest, EachChildSumsItsSubtreeOverWholeDays) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    // A top-level site's report: its path is empty.
    EXPECT_THAT(SiteStats(*visit, kA, "", 15), ElementsAre("91012|Site 91012|17|1.75"));
    EXPECT_THAT(SiteStats(*visit, kA, "", 16), ElementsAre("91012|Site 91012|1017|101.75"));
    EXPECT_THAT(SiteStats(*visit, kB, "91011", 15), ElementsAre("91013|Site 91013|7|0.75"));
    EXPECT_THAT(SiteStats(*visit, kC, "91011,91012", 16), IsEmpty()); // no children
    EXPECT_THAT(SiteStats(*visit, kA, "", 15, true), ElementsAre("91012|Site 91012|17|1.75"));
    EXPECT_THAT(SiteStats(*visit, kA, "", 16, true), ElementsAre("91012|Site 91012|1017|101.75"));
    EXPECT_THAT(SiteStats(*visit, kB, "91011", 16, true), ElementsAre("91013|Site 91013|7|0.75"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(SiteStatsReportTest, OnlyTheSitesOfTheVisitsBranchAreReported) {
    auto ofA = SiteDatabaseFixture::SiteVisit(kA);
    EXPECT_THAT(SiteStats(*ofA, kB, "91011", 15), ElementsAre("91013|Site 91013|7|0.75"));
    auto ofC = SiteDatabaseFixture::SiteVisit(kC);
    StatementLog log(Admin());
    EXPECT_EQ(ErrorNumberOf([&] { SiteStats(*ofC, kA, "", 15); }), 70);
    EXPECT_EQ(ErrorDescriptionOf([&] { SiteStats(*ofC, kB, "91011", 15, true); }), "Permission denied");
    EXPECT_THAT(log.Containing("sitestats"), IsEmpty());
    EXPECT_FALSE(ofC->IsShutDown());
}

TEST_F(SiteStatsReportTest, TheCounterMembersDoNothing) {
    auto visit = SiteDatabaseFixture::SiteVisit(kA);
    auto performance = visit->Features()->Performance();
    StatementLog log(Admin());
    EXPECT_EQ(performance->GetMinPageHitId(kA, At(1, 0, 0), At(20, 0, 0)), 0);
    EXPECT_EQ(performance->GetMaxPageHitId(kA, At(1, 0, 0), At(20, 0, 0)), 0);
    EXPECT_EQ(performance->GetTotalSitePageHits2(kA, At(1, 0, 0), At(20, 0, 0), 1, 99), 0);
    EXPECT_EQ(performance->GetLinkTextByLinkQueryString("a=1"), "");
    EXPECT_THAT(log.Statements(), IsEmpty());
}

} // namespace
} // namespace wq::test
