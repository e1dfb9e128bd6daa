// The host program killed (kill -9) with page hits and access-log rows in its spill folders: the batches a crash
// left under "spool/pagehits" and "spool/accesslog" of the installation are written back when the program starts
// again, every row once, also when a batch whose rows had committed was left behind (a crash between the commit
// and the file's deletion). The program serves the set-up's root site as wqhost does in production.

#include "tests/page/HostProgramFixture.h"

#include "host/AccessLog.h"
#include "platform/os/SpillFolder.h"
#include "tests/support/LocalTime.h"
#include "tests/support/WaitUntil.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace wq::host::testing {
namespace {

class HostKilledWithASpillTest : public HostProgramTest {};

TEST_F(HostKilledWithASpillTest, TheSpillOfAKilledHostIsWrittenOnceAtTheNextStart) {
    ASSERT_EQ(RunSetup(), 0) << test::FileContents(installation + "/setup.out");
    auto& admin = test::SiteDatabaseFixture::Admin();
    const auto sites = admin.Rows("SELECT schema_name FROM information_schema.schemata WHERE schema_name REGEXP "
                                  "'^wq_[0-9]+$' ORDER BY schema_name");
    ASSERT_FALSE(sites.empty());
    const long site = std::stol(sites.front().substr(3));
    admin.Exec({"CREATE DATABASE IF NOT EXISTS wq_logs",
                "CREATE TABLE IF NOT EXISTS wq_logs.wq_4711 (ClientHost VARCHAR(255), username VARCHAR(255), LogTime "
                "DATETIME, service VARCHAR(255), machine VARCHAR(255), serverip VARCHAR(50), processingtime INT, "
                "bytesrecvd INT, bytessent INT, servicestatus INT, win32status INT, operation VARCHAR(255), target "
                "VARCHAR(255), parameters VARCHAR(255))"});

    // What a killed host left: three batches of each, written as the host writes them.
    constexpr long kEach = 400;
    struct Left {
        std::string folder, name, bytes;
    };
    std::vector<Left> first; // the first batch of each folder, kept to be put back
    {
        platform::SpillFolder hits(installation + "/spool/pagehits");
        platform::SpillFolder rows(installation + "/spool/accesslog");
        const test::FrozenClock clock(2024, 5, 15, 12, 0, 0);
        for (long batch = 0; batch < 3; ++batch) {
            std::vector<PageHitWriter::Hit> hitBatch;
            std::vector<AccessLogEntry> rowBatch;
            for (long n = batch * kEach; n < (batch + 1) * kEach; ++n) {
                PageHitWriter::Hit hit;
                hit.siteId = site;
                hit.featureId = 1;
                hit.navigationId = 1;
                hit.ancestors = "0,1,";
                hit.serverName = "localhost";
                hit.ipAddress = "192.0.2.1";
                hit.integerValue = n;
                hit.time = platform::Now();
                hitBatch.push_back(hit);
                AccessLogEntry row;
                row.table = "wq_4711";
                row.clientHost = "192.0.2.1";
                row.logTime = std::time(nullptr);
                row.serverNumber = 1;
                row.status = 200;
                row.operation = "GET";
                row.target = "/" + std::to_string(n);
                rowBatch.push_back(row);
            }
            std::string bytes, why;
            PageHitWriter::EncodeSpill(hitBatch, bytes);
            const auto hitName = hits.Write(bytes, why);
            ASSERT_TRUE(hitName) << why;
            if (batch == 0) {
                first.push_back({hits.Folder(), *hitName, bytes});
            }
            AccessLog::EncodeSpill(rowBatch, bytes);
            const auto rowName = rows.Write(bytes, why);
            ASSERT_TRUE(rowName) << why;
            if (batch == 0) {
                first.push_back({rows.Folder(), *rowName, bytes});
            }
        }
    }
    const std::string hitCount = "SELECT COUNT(*), COUNT(DISTINCT integer_value) FROM wq_" + std::to_string(site) +
                                 ".pagehit_2024_05 WHERE eventid = 0";
    const std::string rowCount = "SELECT COUNT(*), COUNT(DISTINCT target) FROM wq_logs.wq_4711 WHERE target <> '/'";
    const std::string all = std::to_string(3 * kEach) + "|" + std::to_string(3 * kEach);
    auto written = [&] {
        return platform::SpillFolder(installation + "/spool/pagehits").Names().empty() &&
               platform::SpillFolder(installation + "/spool/accesslog").Names().empty();
    };

    StartProgram(true);
    ASSERT_TRUE(Within(60, written)) << test::FileContents(installation + "/host.out");
    EXPECT_EQ(admin.Rows(hitCount), std::vector<std::string>{all});
    EXPECT_EQ(admin.Rows(rowCount), std::vector<std::string>{all});
    KillProgram();

    // A crash between a batch's commit and its file's deletion leaves the file behind.
    for (const auto& left : first) {
        std::ofstream(left.folder + "/" + left.name, std::ios::binary) << left.bytes;
    }
    StartProgram(true);
    ASSERT_TRUE(Within(60, written)) << test::FileContents(installation + "/host.out");
    KillProgram();
    EXPECT_EQ(admin.Rows(hitCount), std::vector<std::string>{all});
    EXPECT_EQ(admin.Rows(rowCount), std::vector<std::string>{all});
    EXPECT_FALSE(std::filesystem::exists(installation + "/spool/pagehits/rejected"));
    EXPECT_FALSE(std::filesystem::exists(installation + "/spool/accesslog/rejected"));
}

} // namespace
} // namespace wq::host::testing
