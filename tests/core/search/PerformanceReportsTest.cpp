// The performance reports read only the day aggregates of a route: per page and link (titled by the link text, the
// removed feature's name or the feature's name), per day and in total, as hit counts or distinct users, restricted to
// a link query string or to the route's own node when asked. The usage averages of a site divide the finished periods
// of the last week of the site and the sites below it by the days it has existed, at most seven.

#include "tests/core/search/StatsFixture.h"

#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/ErrorNumberOf.h"

namespace wq::test {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

const platform::Date kFrom = platform::Date::FromParts(2024, 5, 1);
const platform::Date kTo = platform::Date::FromParts(2024, 5, 3);

class PerformanceReportsTest : public StatsTest {
protected:
    static void SetUpTestSuite() {
        StatsTest::SetUpTestSuite();
        const auto hits = [](int day, long navigation, const char* text, const char* query, int count,
                             const char* route = "0,5,") {
            return "INSERT INTO wq_91001.featureperformanceday(hitday, pageroute, navigationid, linktext, "
                   "linkquerystring, hitcount) VALUES('2024-05-0" +
                   std::to_string(day) + "', '" + route + "', " + std::to_string(navigation) + ", '" + text + "', '" +
                   query + "', " + std::to_string(count) + ")";
        };
        const auto user = [](int day, long navigation, long userId) {
            return "INSERT INTO wq_91001.userperformanceday(hitday, pageroute, navigationid, linktext, "
                   "linkquerystring, hitcount, userid) VALUES('2024-05-0" +
                   std::to_string(day) + "', '0,5,', " + std::to_string(navigation) + ", '', '', 0, " +
                   std::to_string(userId) + ")";
        };
        Admin().Exec({hits(1, 12, "", "", 3), hits(2, 12, "", "", 2), hits(1, 5, "", "", 1), hits(1, 13, "", "", 4),
                      hits(2, 99, "", "", 1), hits(2, 99, "Promo", "p=1", 6), hits(3, 12, "Later promo", "p=1", 2),
                      hits(4, 12, "Too late", "p=1", 50), hits(1, 5, "", "", 7, "0,"), user(1, 12, 3), user(2, 12, 3),
                      user(2, 12, 4),
                      "INSERT INTO wq_91001.feature(featureid, featurename, section) VALUES(20, 'News', 0), (21, "
                      "'Section five', -1)",
                      "INSERT INTO wq_91001.navigation(navigationid, featureid, parentid) VALUES(12, 20, 5), (5, 21, "
                      "0)",
                      "INSERT INTO wq_91001.removedfeature(navigationid, featureid, featurename, section) VALUES(13, "
                      "30, 'Old page', 0)"});
    }

    ScopedVisit visit = SiteDatabaseFixture::SiteVisit(SiteId());
    std::shared_ptr<Performance> performance = visit->Features()->Performance();
};

TEST_F(PerformanceReportsTest, PagesDaysAndTotalsOfARoute) {
    EXPECT_THAT(RecordLines(performance->GetFeaturePerformanceRs2(kFrom, kTo, "0,5,", 0, "", false)),
                ElementsAre("|0|0|<null>|99||1",           // neither a feature nor a removed one
                            "Later promo|20|0|5|12|p=1|2", // the link text before the feature's name
                            "News|20|0|5|12||5",           //
                            "Old page|0|0|<null>|13||4",   // a feature deleted since
                            "Promo|0|0|<null>|99|p=1|6",   //
                            "Section five|21|-1|0|5||1")); // the node's own hits
    EXPECT_THAT(RecordLines(performance->GetDayPerformanceRs2(kFrom, kTo, "0,5,", 0, "", false)),
                ElementsAre("8|2024-05-01", "9|2024-05-02", "2|2024-05-03"));
    EXPECT_THAT(RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,5,", 0, "", false)), ElementsAre("19"));

    // Distinct users: a user of several days counts once in the total.
    EXPECT_THAT(
        RecordLines(performance->GetFeaturePerformanceRs2(kFrom, kTo, "0,5,", UniqueUserPerformanceType, "", false)),
        ElementsAre("News|20|0|5|12||2"));
    EXPECT_THAT(
        RecordLines(performance->GetDayPerformanceRs2(kFrom, kTo, "0,5,", UniqueUserPerformanceType, "", false)),
        ElementsAre("1|2024-05-01", "2|2024-05-02"));
    EXPECT_THAT(
        RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,5,", UniqueUserPerformanceType, "", false)),
        ElementsAre("2"));
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PerformanceReportsTest, ALinkQueryStringOrTheSectionDefaultRestrictsEveryReader) {
    EXPECT_THAT(RecordLines(performance->GetFeaturePerformanceRs2(kFrom, kTo, "0,5,", 0, "p=1", false)),
                ElementsAre("Later promo|20|0|5|12|p=1|2", "Promo|0|0|<null>|99|p=1|6"));
    EXPECT_THAT(RecordLines(performance->GetDayPerformanceRs2(kFrom, kTo, "0,5,", 0, "p=1", false)),
                ElementsAre("6|2024-05-02", "2|2024-05-03"));
    EXPECT_THAT(RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,5,", 0, "p=1", false)),
                ElementsAre("8"));
    EXPECT_EQ(performance->GetLinkTextByQueryString2(kFrom, kTo, "0,5,", 0, "p=1", false), "Later promo");
    EXPECT_EQ(performance->GetLinkTextByQueryString2(kFrom, kTo, "0,5,", 0, "p=2", false), "");

    // The route's own node only; for the root route there is no such restriction.
    EXPECT_EQ(performance->GetNavigationIdFilter("0,5,", true), "AND ph.navigationid = 5 ");
    EXPECT_EQ(performance->GetNavigationIdFilter("0,", true), "");
    EXPECT_EQ(performance->GetNavigationIdFilter("0,5,", false), "");
    EXPECT_THAT(RecordLines(performance->GetFeaturePerformanceRs2(kFrom, kTo, "0,5,", 0, "", true)),
                ElementsAre("Section five|21|-1|0|5||1"));
    EXPECT_THAT(RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,5,", 0, "", true)), ElementsAre("1"));
    EXPECT_THAT(RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,", 0, "", true)), ElementsAre("7"));
    EXPECT_EQ(performance->GetLinkTextByQueryString2(kFrom, kTo, "0,5,", 0, "p=1", true), "");
}

TEST_F(PerformanceReportsTest, ARouteWithoutRowsGivesEmptySetsAndOneTotalRow) {
    EXPECT_THAT(RecordLines(performance->GetFeaturePerformanceRs2(kFrom, kTo, "0,7,", 0, "", false)), IsEmpty());
    EXPECT_THAT(RecordLines(performance->GetDayPerformanceRs2(kFrom, kTo, "0,7,", 0, "", false)), IsEmpty());
    EXPECT_THAT(RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,7,", 0, "", false)),
                ElementsAre("<null>"));
    EXPECT_THAT(
        RecordLines(performance->GetTotalPerformanceRs2(kFrom, kTo, "0,7,", UniqueUserPerformanceType, "", false)),
        ElementsAre("0"));
    // A route that is not one runs nothing.
    EXPECT_EQ(ErrorNumberOf([&] { performance->GetDayPerformanceRs2(kFrom, kTo, "0,7' OR '1", 0, "", false); }), 5);
    EXPECT_EQ(ErrorNumberOf([&] { performance->GetLinkTextByQueryString2(kFrom, kTo, "", 0, "", false); }), 5);
    EXPECT_FALSE(visit->IsShutDown());
}

TEST_F(PerformanceReportsTest, UsageAveragesDivideTheLastWeeksFinishedPeriodsByTheSitesDays) {
    const FrozenClock clock(2024, 5, 20, 12, 0, 0);
    const auto site = [](long id, const std::string& ancestors, const std::string& created) {
        return "INSERT INTO wq_wendquill.site(siteid, sitename, ancestors, creationdate) VALUES(" + std::to_string(id) +
               ", 'Site', '" + ancestors + "', '" + created + "')";
    };
    const auto period = [](long id, const std::string& start, const std::string& finish, long hits, double mb) {
        return "INSERT INTO wq_wendquill.sitestats(siteid, periodstart, periodfinish, pagehits, megabytes) VALUES(" +
               std::to_string(id) + ", '" + start + "', '" + finish + "', " + std::to_string(hits) + ", " +
               std::to_string(mb) + ")";
    };
    Admin().Exec({site(92001, ",92001,", "2024-05-18 09:00:00"), site(92002, ",92001,92002,", "2024-05-18 09:00:00"),
                  site(92003, ",92003,", "2024-04-01 00:00:00"), site(92004, ",92004,", "2024-05-20 08:00:00"),
                  site(92005, ",92005,", "2024-04-01 00:00:00"),
                  // counted: finished periods since the site's creation, within the week, its own and below it
                  period(92001, "2024-05-18 10:00:00", "2024-05-18 23:59:59", 60, 3),
                  period(92002, "2024-05-19 00:00:00", "2024-05-19 23:59:59", 40, 1),
                  // not counted: before the creation, not finished, older than the week
                  period(92001, "2024-05-18 00:00:00", "2024-05-18 08:59:59", 1000, 100),
                  period(92001, "2024-05-20 00:00:00", "2024-05-20 23:59:59", 1000, 100),
                  period(92003, "2024-05-10 00:00:00", "2024-05-10 23:59:59", 1000, 100),
                  period(92003, "2024-05-14 00:00:00", "2024-05-14 23:59:59", 70, 14),
                  period(92004, "2024-05-20 08:30:00", "2024-05-20 10:00:00", 3, 0.5)});
    struct Case {
        long site;
        double megabytes;
        long pageHits;
    };
    for (const Case& c : {Case{92001, 2.0, 50}, Case{92003, 2.0, 10}, Case{92004, 0.5, 3}, Case{92005, 0, 0}}) {
        SCOPED_TRACE(c.site);
        double megabytes = 0;
        long pageHits = 0;
        performance->GetSiteUsageTotals(c.site, megabytes, pageHits);
        EXPECT_DOUBLE_EQ(megabytes, c.megabytes);
        EXPECT_EQ(pageHits, c.pageHits);
    }
    // Part of a hit a day is a hit.
    Admin().Exec(period(92002, "2024-05-19 23:59:59", "2024-05-19 23:59:59", 1, 0));
    double megabytes = 0;
    long pageHits = 0;
    performance->GetSiteUsageTotals(92001, megabytes, pageHits);
    EXPECT_EQ(pageHits, 51);
    Admin().Exec({"DELETE FROM wq_wendquill.sitestats", "DELETE FROM wq_wendquill.site WHERE siteid > 92000"});
}

} // namespace
} // namespace wq::test
