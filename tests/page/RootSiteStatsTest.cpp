// The set-up's root site, live: the installation set-up program runs into the test's installation with the root
// site's binding on a free port, and a host in the test process serves what it wrote, as wqhost does (the web-server
// configuration store, the page library's runner, the page-hit writer). The root address answers the log-on page
// with its feature; two page requests (the root address, and the log-on page through the "/sites/" path) leave two
// access-log rows and two page views; the host's hourly step, an hour later, counts exactly those bytes and views
// into the root site's period of the day, deletes the log rows it counted and records its crunch time.

#include "tests/page/RootSiteHostFixture.h"

#include "host/AccessLog.h"
#include "host/BackgroundPass.h"
#include "tests/support/LocalTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

class RootSiteStatsTest : public RootSiteHostTest {
protected:
    // The page views (event 0) of a site in all its page-hit tables.
    static long PageViews(const std::string& site) {
        auto& admin = SiteDatabaseFixture::Admin();
        long views = 0;
        for (const std::string& table : admin.Rows("SELECT table_name FROM information_schema.tables WHERE "
                                                   "table_schema = 'wq_" +
                                                   site + "' AND table_name LIKE 'pagehit%'")) {
            views += std::stol(admin.Scalar("SELECT COUNT(*) FROM wq_" + site + "." + table + " WHERE eventid = 0"));
        }
        return views;
    }
};

TEST_F(RootSiteStatsTest, TwoPageRequestsReachTheRootSitesStatisticsAtTheNextHourlyStep) {
    ASSERT_NO_FATAL_FAILURE(StartRootSite());
    auto& admin = SiteDatabaseFixture::Admin();

    // the root address runs the site's default page, the log-on page, with its feature
    const std::vector<std::string> rootHost = RootHost();
    const HttpResult home = Get("/", rootHost);
    ASSERT_EQ(home.status, 200) << home.Header("location") << SiteDatabaseFixture::ErrorReports();
    EXPECT_THAT(home.body, HasSubstr("wqFeatureId = " + logon));
    const HttpResult bySitesPath = Get("/sites/" + site + "/" + logon + "/logon.wq?x=1", rootHost);
    ASSERT_EQ(bySitesPath.status, 200) << SiteDatabaseFixture::ErrorReports();

    // what wqhost does at its stop: the access log and the hit writer write what they hold
    const std::string logTable = "wq_logs.wq_" + site;
    for (int tries = 0; tries < 100 && admin.Scalar("SELECT COUNT(*) FROM " + logTable) != "2"; ++tries) {
        ASSERT_TRUE(host->Log()->Flush());
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    host->Stop();
    PageHitWriter::Install(nullptr);
    hits->Stop();
    ASSERT_EQ(admin.Rows("SELECT target, parameters, servicestatus FROM " + logTable + " ORDER BY target"),
              (std::vector<std::string>{"/|-|200", "/sites/" + site + "/" + logon + "/logon.wq|x=1|200"}));
    ASSERT_EQ(PageViews(site), 2);
    const long sent = std::stol(admin.Scalar("SELECT SUM(bytessent) FROM " + logTable));
    const long received = std::stol(admin.Scalar("SELECT SUM(bytesrecvd) FROM " + logTable));
    EXPECT_GT(sent, static_cast<long>(home.body.size() + bySitesPath.body.size()));

    // The host's hourly step an hour later: the crunch time is the start of that hour.
    const std::time_t later = std::time(nullptr) + 3600;
    std::tm local{};
    localtime_r(&later, &local);
    char crunchTime[20];
    std::strftime(crunchTime, sizeof crunchTime, "%Y-%m-%d %H:00:00", &local);
    {
        const test::FrozenClock clock(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, 1, 0);
        BackgroundPass::HourlySteps().front().run();
    }
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM " + logTable), "0");
    // one period a day (the requests may straddle midnight), whole days, holding exactly what was logged and viewed
    const auto periods = admin.Rows("SELECT CAST(periodstart AS CHAR), CAST(periodfinish AS CHAR), parentsiteid "
                                    "FROM wq_wendquill.sitestats WHERE siteid = " +
                                    site + " ORDER BY periodstart");
    ASSERT_THAT(periods, ::testing::SizeIs(::testing::AllOf(::testing::Ge(1U), ::testing::Le(2U))));
    for (const std::string& period : periods) {
        SCOPED_TRACE(period);
        EXPECT_THAT(period, ::testing::MatchesRegex("[0-9-]+ 00:00:00\\|[0-9-]+ 23:59:59\\|0"));
    }
    EXPECT_EQ(admin.Rows("SELECT ROUND(SUM(mbsent) * 1000000), ROUND(SUM(mbrecvd) * 1000000), "
                         "ROUND(SUM(megabytes) * 1000000), SUM(pagehits) FROM wq_wendquill.sitestats WHERE siteid = " +
                         site),
              std::vector<std::string>{std::to_string(sent) + "|" + std::to_string(received) + "|" +
                                       std::to_string(sent + received) + "|2"});
    EXPECT_EQ(
        admin.Rows("SELECT CAST(crunchtime AS CHAR) FROM wq_wendquill.pagehitslastcrunched WHERE siteid = " + site),
        std::vector<std::string>{crunchTime});
    // the page views stay where they were
    EXPECT_EQ(PageViews(site), 2);
    EXPECT_THAT(errors->Reports(), IsEmpty());
    EXPECT_EQ(SiteDatabaseFixture::ErrorReports(), "");
}

} // namespace
} // namespace wq::host::testing
