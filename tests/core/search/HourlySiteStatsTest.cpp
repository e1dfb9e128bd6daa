// The hourly run counts, up to the start of the hour, every site's web-server log rows (its own requests, and those
// for sites below it through "/sites/<id>") and every live site's page views into one statistics period per site
// and day, which later runs grow; counted log rows are deleted, rows after the hour kept. Nothing is counted twice:
// not the row at exactly the hour, not after a failed step (the log table's or the site's counting is rolled back
// whole), not by two runs at once. Only the sites' own log tables are read.

#include "tests/core/search/StatsFixture.h"

#include "tests/support/StatementLog.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class HourlySiteStatsTest : public StatsTest {
protected:
    void SetUp() override {
        StatsTest::SetUp();
        MakeTree();
    }

    // The log fixture: the clock will stand at 09:41:05 on 2024-05-15 (D), so the crunch time T is 09:00:00.
    static void LogFixture() {
        LogRow(kA, "2024-05-15 08:10:00", "/news.wq", 2400000, 600000);
        LogRow(kA, "2024-05-15 09:00:00", "/a.wq");
        LogRow(kA, "2024-05-15 09:00:01", "/b.wq");
        LogRow(kA, "2024-05-15 07:00:00", "/sites/91012/news.wq", 500000, 100000);
        LogRow(kA, "2024-05-15 07:01:00", "/sites/91012");
        LogRow(kA, "2024-05-15 07:02:00", "/sites/999999/x.wq");
        LogRow(kA, "2024-05-14 22:00:00", "/big.wq", 2000000000);
        LogRow(kA, "2024-05-14 23:00:00", "/big.wq", 2000000000);
        LogRow(kE, "2024-05-15 08:00:00", "/e.wq");
        View(kA, "0,5,12,", 2024, 5, 15, 8, 0, 0);
        View(kA, "0,5,12,", 2024, 5, 15, 8, 30, 0);
        View(kA, "0,5,12,", 2024, 5, 15, 9, 0, 0);
        View(kC, "0,", 2024, 5, 14, 10, 0, 0);
        View(kE, "0,", 2024, 5, 15, 8, 0, 0);
    }
    // The periods of the fixture after the run at 09:41:05.
    static void ExpectFixtureCounted() {
        EXPECT_THAT(Periods(kA),
                    ElementsAre("2024-05-14 00:00:00|2024-05-14 23:59:59|0|4000.0002|4000|0.0002|0|0|,91011,",
                                "2024-05-15 00:00:00|2024-05-15 23:59:59|3|3.0011|2.401|0.6001|0|0|,91011,"));
        EXPECT_THAT(Periods(kB),
                    ElementsAre("2024-05-15 00:00:00|2024-05-15 23:59:59|0|0.6|0.5|0.1|91011|7|,91011,91012,"));
        EXPECT_THAT(Periods(kC),
                    ElementsAre("2024-05-14 00:00:00|2024-05-14 23:59:59|1|0|0|0|91012|8|,91011,91012,91013,"));
        EXPECT_THAT(Periods(kE),
                    ElementsAre("2024-05-15 00:00:00|2024-05-15 23:59:59|0|0.0011|0.001|0.0001|0|0|,91014,"));
        EXPECT_THAT(LogTargets(kA), ElementsAre("2024-05-15 09:00:01 /b.wq"));
        EXPECT_THAT(LogTargets(kE), IsEmpty());
    }
};

TEST_F(HourlySiteStatsTest, TheRunCountsEachSitesLogAndViewsUpToTheHourIntoOnePeriodADay) {
    LogFixture();
    HourlyRun(2024, 5, 15, 9, 41, 5);
    ExpectFixtureCounted();
    EXPECT_EQ(CrunchTime(kA), "2024-05-15 09:00:00");
    EXPECT_EQ(CrunchTime(kC), "2024-05-15 09:00:00");
    EXPECT_EQ(CrunchTime(kE), "<no row>"); // in the bin: its views wait
    EXPECT_EQ(CrunchTime(kB), "<no row>"); // nothing to count yet
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());

    // The next hour grows the same periods: the row after 09:00:00 and the view after it, nothing twice.
    View(kA, "0,5,12,", 2024, 5, 15, 9, 30, 0);
    HourlyRun(2024, 5, 15, 10, 5, 0);
    EXPECT_THAT(Periods(kA), ElementsAre("2024-05-14 00:00:00|2024-05-14 23:59:59|0|4000.0002|4000|0.0002|0|0|,91011,",
                                         "2024-05-15 00:00:00|2024-05-15 23:59:59|4|3.0022|2.402|0.6002|0|0|,91011,"));
    EXPECT_THAT(LogTargets(kA), IsEmpty());
    EXPECT_EQ(CrunchTime(kA), "2024-05-15 10:00:00");

    // Three days without a run: one period a site and day.
    for (const int day : {16, 17, 18}) {
        LogRow(kA, "2024-05-" + std::to_string(day) + " 12:00:00", "/news.wq", 1000000, 0);
        View(kA, "0,5,", 2024, 5, day, 12, 0, 0);
        View(kA, "0,5,", 2024, 5, day, 13, 0, 0);
    }
    HourlyRun(2024, 5, 19, 0, 30, 0);
    const auto periods = Periods(kA);
    ASSERT_EQ(periods.size(), 5u);
    EXPECT_EQ(periods[2], "2024-05-16 00:00:00|2024-05-16 23:59:59|2|1|1|0|0|0|,91011,");
    EXPECT_EQ(periods[3], "2024-05-17 00:00:00|2024-05-17 23:59:59|2|1|1|0|0|0|,91011,");
    EXPECT_EQ(periods[4], "2024-05-18 00:00:00|2024-05-18 23:59:59|2|1|1|0|0|0|,91011,");
}

TEST_F(HourlySiteStatsTest, TheCrunchQueriesAreTheTemplatesWithHalfOpenWindows) {
    auto visit = SiteDatabaseFixture::MasterVisit();
    auto performance = visit->Features()->Performance();
    const std::string ds = "DATE_FORMAT(l.logtime, '%Y-%m-%d 00:00:00') ";
    const std::string de = "DATE_ADD(" + ds + ", INTERVAL '23:59:59' HOUR_SECOND) ";
    const std::string groups = "GROUP BY s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, ";
    EXPECT_EQ(performance->GetCrunchQueries(0, "2024-05-15 09:00:00", false, ""),
              "SELECT s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, CAST(" + ds +
                  " AS CHAR(20)) AS periodstart, CAST(" + de + " AS CHAR(20)) AS periodfinish, CAST(" + de +
                  " AS CHAR(20)) AS hardperiodfinish, 0 AS pagehits, SUM(l.bytessent) AS bytessent,  "
                  "SUM(l.bytesrecvd) AS bytesrecvd FROM wq_logs.wq_#####SITEID##### l INNER JOIN wq_wendquill.site s "
                  "ON s.siteid=#####SITEID##### WHERE l.LogTime <= '2024-05-15 09:00:00' AND LEFT(l.target, 7) <> "
                  "'/sites/' " +
                  groups + "DATE_FORMAT(l.logtime, '%Y%m%d');");
    EXPECT_EQ(performance->GetCrunchQueries(1, "2024-05-15 09:00:00", true, ",3,x"),
              "SELECT s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, CAST(" + ds +
                  " AS CHAR(20)) AS periodstart, CAST(" + de +
                  " AS CHAR(20)) AS periodfinish, IF(DATE_ADD('2024-05-15 09:00:00', INTERVAL 0 SECOND) < " + de +
                  " AND s.siteid IN(3), '2024-05-15 09:00:00', CAST(" + de +
                  " AS CHAR(20)) ) AS hardperiodfinish, 0 AS pagehits, SUM(l.bytessent) AS bytessent,  "
                  "SUM(l.bytesrecvd) AS bytesrecvd FROM wq_logs.wq_#####SITEID##### l INNER JOIN wq_wendquill.site s "
                  "ON s.siteid=l.target WHERE l.LogTime <= '2024-05-15 09:00:00' " +
                  groups + "DATE_FORMAT(l.logtime, '%Y%m%d');");
    const std::string hds = "DATE_FORMAT(ph.hittime, '%Y-%m-%d 00:00:00') ";
    const std::string hde = "DATE_ADD(" + hds + ", INTERVAL '23:59:59' HOUR_SECOND) ";
    EXPECT_EQ(performance->GetCrunchQueries(2, "2024-05-15 09:00:00", true, ""),
              "SELECT s.siteid, s.parentsiteid, s.parentsiteuserid, s.ancestors, CAST(" + hds +
                  " AS CHAR(20)) AS periodstart, CAST(" + hde +
                  " AS CHAR(20)) AS periodfinish, IF(DATE_ADD('2024-05-15 09:00:00', INTERVAL 0 SECOND) < " + hde +
                  " AND s.siteid IN(0), '2024-05-15 09:00:00', CAST(" + hde +
                  " AS CHAR(20)) ) AS hardperiodfinish, COUNT(ph.pagehitid) AS pagehits, 0 AS bytessent, 0 AS "
                  "bytesrecvd FROM wq_#####SITEID#####.#PageHitTableName# ph INNER JOIN wq_wendquill.site s ON "
                  "s.siteid=#####SITEID##### WHERE ph.eventid = 0 AND ph.hittime > '#####LASTCRUNCH#####' AND "
                  "ph.hittime <= '2024-05-15 09:00:00' GROUP BY s.siteid, s.parentsiteid, s.parentsiteuserid, "
                  "s.ancestors, DATE_FORMAT(ph.hittime, '%Y%m%d');");
}

TEST_F(HourlySiteStatsTest, AFailedRewriteLeavesTheStatisticsAndTheLogAsTheyWere) {
    LogFixture();
    Admin().Exec("CREATE TRIGGER wq_logs.no_rewrite BEFORE UPDATE ON wq_logs.wq_91011 FOR EACH ROW SIGNAL SQLSTATE "
                 "'45000' SET MESSAGE_TEXT = 'no rewrite'");
    HourlyRun(2024, 5, 15, 9, 41, 5);
    Admin().Exec("DROP TRIGGER wq_logs.no_rewrite");
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("no rewrite"));
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.sitestats"), "0");
    EXPECT_EQ(LogTargets(kA).size(), 8u);
    EXPECT_EQ(CrunchTime(kA), "<no row>");

    // The next run counts every row once.
    HourlyRun(2024, 5, 15, 9, 41, 5);
    ExpectFixtureCounted();
}

TEST_F(HourlySiteStatsTest, ARunWaitsForAnotherAndCountsNothingWithoutTheLock) {
    LogFixture();
    Performance::CrunchLockWait(1);
    Admin().Exec("SELECT GET_LOCK('wq_sitestats', 0)");
    HourlyRun(2024, 5, 15, 9, 41, 5);
    Admin().Exec("SELECT RELEASE_LOCK('wq_sitestats')");
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_wendquill.sitestats"), "0");
    EXPECT_EQ(LogTargets(kA).size(), 8u);
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("PrepareSiteStats"));
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), HasSubstr("wq_sitestats"));
}

TEST_F(HourlySiteStatsTest, OnlyTheSitesOwnLogTablesAreRead) {
    for (const char* table : {"wq_x1", "wq_12abc"}) {
        Admin().Exec(std::string("CREATE TABLE wq_logs.") + table + " LIKE wq_logs.wq_91011");
    }
    LogRow(kA, "2024-05-15 08:00:00", "/a.wq");
    Admin().Exec("INSERT INTO wq_logs.wq_x1 SELECT * FROM wq_logs.wq_91011");
    StatementLog log(Admin());
    HourlyRun(2024, 5, 15, 9, 41, 5);
    EXPECT_THAT(log.Containing("wq_x1"), IsEmpty());
    EXPECT_THAT(log.Containing("wq_12abc"), IsEmpty());
    EXPECT_EQ(Periods(kA).size(), 1u);
    EXPECT_EQ(Admin().Scalar("SELECT COUNT(*) FROM wq_logs.wq_x1"), "1");
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

TEST_F(HourlySiteStatsTest, TheMonthsSinceTheLastCrunchAreCountedPassingOverMonthsWithoutATable) {
    // C was never crunched: every month it has counts, February and April with March between them empty.
    View(kC, "0,", 2024, 2, 10, 10, 0, 0);
    View(kC, "0,", 2024, 4, 10, 10, 0, 0);
    View(kC, "0,", 2024, 4, 10, 11, 0, 0);
    HourlyRun(2024, 5, 15, 9, 41, 5);
    EXPECT_THAT(Periods(kC),
                ElementsAre("2024-02-10 00:00:00|2024-02-10 23:59:59|1|0|0|0|91012|8|,91011,91012,91013,",
                            "2024-04-10 00:00:00|2024-04-10 23:59:59|2|0|0|0|91012|8|,91011,91012,91013,"));
    EXPECT_EQ(CrunchTime(kC), "2024-05-15 09:00:00");

    // Crunched since: only the months from the last crunch's on are read, and a view of an older month (written
    // there by hand) is not counted again.
    Admin().Exec("INSERT INTO wq_91013.pagehit_2024_02(hittime, eventid) VALUES('2024-02-11 10:00:00', 0)");
    View(kC, "0,", 2024, 5, 15, 9, 30, 0);
    StatementLog log(Admin());
    HourlyRun(2024, 5, 15, 10, 5, 0);
    EXPECT_THAT(log.Containing("wq_91013.pagehit_2024_02"), IsEmpty());
    EXPECT_THAT(log.Containing("wq_91013.pagehit_2024_04"), IsEmpty());
    EXPECT_EQ(log.Containing("wq_91013.pagehit_2024_05").size(), 1u);
    EXPECT_EQ(Periods(kC).size(), 3u);

    // A run whose hour is not after the last crunch time counts nothing and keeps the crunch time.
    HourlyRun(2024, 5, 15, 9, 59, 0);
    EXPECT_EQ(CrunchTime(kC), "2024-05-15 10:00:00");
    EXPECT_EQ(Periods(kC).size(), 3u);
}

} // namespace
} // namespace wq::test
