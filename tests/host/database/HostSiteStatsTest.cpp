// The web-server log feeds the site statistics: a site's web server made by the system's web-server control logs
// every request the host serves into the site's log table, and the host's hourly step counts exactly those bytes into
// the site's period of the day and deletes the rows it counted.

#include "tests/host/HostFixture.h"

#include "core/features/Features.h"
#include "core/sites/IIS.h"
#include "core/sites/Sites.h"
#include "host/AccessLog.h"
#include "host/BackgroundPass.h"
#include "host/MetabaseConfigSource.h"
#include "tests/support/LocalTime.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <thread>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::IsEmpty;

class HostSiteStatsTest : public HostTest {
protected:
    static void SetUpTestSuite() {
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::Admin().Exec("CREATE DATABASE IF NOT EXISTS wq_logs");
        SiteDatabaseFixture::CreateSite(kSiteId);
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kSiteId);
        SiteDatabaseFixture::DropDatabase("wq_logs");
        SiteDatabaseFixture::DropMasterDatabase();
    }
    static std::string Installation() { return SiteDatabaseFixture::UseTestInstallation(); }
};

TEST_F(HostSiteStatsTest, TheHourlyStepCountsExactlyTheBytesTheHostLogged) {
    const std::string folder = Installation() + "/wwwroot/sites/" + std::to_string(kSiteId);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/index.html") << std::string(5000, 'x');
    {
        // The site's web server as the web-server control makes it: it logs into wq_logs.wq_4711.
        auto visit = SiteDatabaseFixture::MasterVisit();
        auto iis = visit->Sites()->IIS();
        ASSERT_TRUE(iis->CreateWebServer(kSiteId, {"127.0.0.1:" + std::to_string(port) + ":"}, "index.html", 0));
        iis->StartSite(kSiteId, 0, true);
        ASSERT_FALSE(visit->IsShutDown());
    }
    // The host of the installation: its web root and store, logging through its connection.
    Host::Options options;
    options.webRoot = Installation() + "/wwwroot";
    options.connectionString = test::BaseConnectionString();
    options.settings = settings;
    options.source = std::make_shared<MetabaseConfigSource>(Installation() + "/metabase", Binding{});
    options.errors = errors;
    host = std::make_unique<Host>(std::move(options));
    failures = host->Start();
    ASSERT_TRUE(failures.empty());
    EXPECT_EQ(Get("/").status, 200);
    EXPECT_EQ(Get("/index.html?x=1", {"X-Padding: " + std::string(300, 'p')}).status, 200);
    // A request's row is queued once its answer's last write completes, which can come after the
    // client has read the answer: wait for both rows.
    auto& admin = SiteDatabaseFixture::Admin();
    for (int tries = 0; tries < 100; ++tries) {
        ASSERT_TRUE(host->Log()->Flush());
        if (admin.Scalar("SELECT COUNT(*) FROM wq_logs.wq_4711") == "2") {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_logs.wq_4711"), "2");
    const std::string sent = admin.Scalar("SELECT SUM(bytessent) FROM wq_logs.wq_4711");
    const std::string received = admin.Scalar("SELECT SUM(bytesrecvd) FROM wq_logs.wq_4711");
    const std::string day = admin.Scalar("SELECT CAST(DATE(MIN(LogTime)) AS CHAR) FROM wq_logs.wq_4711");
    EXPECT_GT(std::stol(sent), 10000);

    // The hour after the requests is the crunch time.
    const std::time_t next = std::time(nullptr) + 3600;
    std::tm local{};
    localtime_r(&next, &local);
    {
        const test::FrozenClock clock(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, 1, 0);
        BackgroundPass::HourlySteps().front().run();
    }
    EXPECT_EQ(admin.Scalar("SELECT COUNT(*) FROM wq_logs.wq_4711"), "0");
    EXPECT_EQ(admin.Rows("SELECT CAST(periodstart AS CHAR), ROUND(mbsent * 1000000), ROUND(mbrecvd * 1000000), "
                         "ROUND(megabytes * 1000000), pagehits FROM wq_wendquill.sitestats WHERE siteid = 4711"),
              std::vector<std::string>{day + " 00:00:00|" + sent + "|" + received + "|" +
                                       std::to_string(std::stol(sent) + std::stol(received)) + "|0"});
    EXPECT_THAT(SiteDatabaseFixture::ErrorReports(), IsEmpty());
}

} // namespace
} // namespace wq::host::testing
