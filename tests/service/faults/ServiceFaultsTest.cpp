// Every statement of the service's four jobs failed in turn (tests/support/StatementFaultHarness.h), each job run
// through VisitJobs on the root site of a test installation with a queued Zip request, a due file deletion and log
// rows before the hour put back before every run: each faulted run writes exactly one entry with its job's prefix
// (the later jobs then still run: busy is cleared), and the request is still queued, or handled (its archive there),
// or set aside in "unhandled", never half done. Two statements the jobs go on without: the probe for the master
// database (the visit then names every master table in full) and the release of the statistics' named lock (the
// server releases it with the connection).

#include "service/ServiceJobs.h"
#include "service/ServiceMain.h"

#include "core/request/data/StatementFaults.h"
#include "core/request/files/FileManagement.h"
#include "core/request/visit/Visit.h"
#include "core/sites/BackgroundService.h"
#include "platform/automation/Date.h"
#include "platform/scripting/Paths.h"
#include "tests/service/ServiceDoubles.h"
#include "tests/support/RootSite.h"
#include "tests/support/StatementFaultHarness.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace wq::service::testing {
namespace {

using test::FaultAnswer;
using test::FaultCase;
using test::SiteDatabaseFixture;

class ServiceFaultsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        site = test::RootSite::Make();
        ASSERT_GT(site, 0) << SiteDatabaseFixture::ErrorReports();
        root = platform::Paths::WQPath();
        source = "wwwroot/sites/" + std::to_string(site) + "/zipme";
        std::filesystem::create_directories(root + "/" + source);
        std::ofstream(root + "/" + source + "/a.txt") << std::string(20000, 'a');
        std::filesystem::create_directories(root + "/sites_secure/SiteExports");
        std::filesystem::create_directories(root + "/BackgroundService/schedule");
    }
    static void TearDownTestSuite() { test::RootSite::Drop(site); }

    static std::string Requests() { return root + "/BackgroundService"; }
    static std::string Target() { return root + "/sites_secure/SiteExports/fault.zip"; }
    static long Queued() {
        long files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Requests())) {
            files += entry.is_regular_file() ? 1 : 0;
        }
        return files;
    }
    static long SetAside() {
        const std::string folder = Requests() + "/unhandled";
        long files = 0;
        if (std::filesystem::is_directory(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                files += entry.is_regular_file() ? 1 : 0;
            }
        }
        return files;
    }

    // What every run consumes: the queued request, a due deletion, log rows before the hour.
    static void Prepare() {
        std::filesystem::remove_all(Requests() + "/unhandled");
        for (const auto& entry : std::filesystem::directory_iterator(Requests())) {
            if (entry.is_regular_file()) {
                std::filesystem::remove(entry.path());
            }
        }
        std::filesystem::remove(Target());
        const std::string doomed = root + "/sites_secure/SiteExports/doomed.txt";
        std::ofstream(doomed) << "x";
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec("DELETE FROM wq_wendquill.schedule");
        admin.Exec("DELETE FROM wq_logs.wq_" + std::to_string(site));
        admin.Exec("INSERT INTO wq_logs.wq_" + std::to_string(site) +
                   " (ClientHost, username, LogTime, service, machine, serverip, processingtime, bytesrecvd, "
                   "bytessent, servicestatus, win32status, operation, target, parameters) VALUES('192.0.2.9', '-', "
                   "NOW() - INTERVAL 2 HOUR, 'W3SVC1', 'm', '127.0.0.1', 1, 0, 1000000, 200, 0, 'GET', '/x.wq', '-')");
        auto visit = SiteDatabaseFixture::MasterVisit();
        visit->FileManagement()->ScheduleFileDelete2(doomed, platform::Now());
        ASSERT_FALSE(visit->BackgroundService()
                         ->QueueRequest("<Zip src=\"" + source + "\" obj=\"sites_secure/SiteExports/fault.zip\" />")
                         .empty());
    }

    // Runs one job of a fresh service through VisitJobs; the answer's status is the count of its entries, the
    // body the entries.
    static FaultAnswer RunJob(const std::string& job) {
        VisitJobs jobs;
        ServiceRecorder recorder;
        ServiceMain main(root, jobs, recorder, recorder, recorder);
        if (job == "DoBackgroundService") {
            main.DoBackgroundService();
        } else if (job == "DoSchedule") {
            main.DoSchedule();
        } else if (job == "RunHourlyJobs") {
            main.RunHourlyJobs();
        } else {
            main.CrunchLogs();
        }
        EXPECT_FALSE(main.Busy());
        FaultAnswer answer;
        answer.status = static_cast<int>(recorder.failures.size());
        for (const std::string& entry : recorder.failures) {
            answer.body += entry + "\n";
        }
        answer.contentType = StatementFaults::FirstFailed();
        return answer;
    }

    static FaultCase Case(const std::string& job, const std::string& prefix) {
        FaultCase request;
        request.name = job;
        request.prepare = [] { Prepare(); };
        request.send = [job] { return RunJob(job); };
        request.success = [job](const FaultAnswer& a) {
            if (a.status != 0) {
                return "entries: " + a.body;
            }
            // what the job is for happened
            if (job == "DoBackgroundService" && (Queued() != 0 || !std::filesystem::exists(Target()))) {
                return std::string("the request was not handled");
            }
            if ((job == "DoBackgroundService" || job == "DoSchedule" || job == "CrunchLogs") &&
                std::filesystem::exists(root + "/sites_secure/SiteExports/doomed.txt")) {
                return std::string("the due deletion did not run");
            }
            if (job == "RunHourlyJobs" &&
                SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_logs.wq_" + std::to_string(site)) != "0") {
                return std::string("the log rows were not counted");
            }
            return std::string();
        };
        request.failure = [prefix](const FaultAnswer& a, long, bool) {
            if (a.status == 0 && (a.contentType.starts_with("SHOW DATABASES LIKE 'wq_wendquill'") ||
                                  a.contentType.starts_with("SELECT RELEASE_LOCK("))) {
                return std::string(); // gone on without
            }
            if (a.status != 1 || !a.body.starts_with(prefix)) {
                return "not one entry with the prefix \"" + prefix + "\": " + a.body;
            }
            return std::string();
        };
        request.whole = [] {
            const bool queued = Queued() == 1;
            const bool handled = Queued() == 0 && std::filesystem::file_size(Target()) > 0;
            const bool setAside = Queued() == 0 && SetAside() == 1;
            EXPECT_TRUE(queued || handled || setAside)
                << Queued() << " queued, " << SetAside() << " set aside, target there: "
                << std::filesystem::exists(Target());
        };
        return request;
    }

    static inline long site = 0;
    static inline std::string root;
    static inline std::string source;
};

TEST_F(ServiceFaultsTest, TheBackgroundJob) {
    EXPECT_GT(test::FailEveryStatement(Case("DoBackgroundService", "DoBackgroundService: [")), 0);
}

TEST_F(ServiceFaultsTest, TheScheduleRun) {
    EXPECT_GT(test::FailEveryStatement(Case("DoSchedule", "DoSchedule: [")), 0);
}

TEST_F(ServiceFaultsTest, TheMinuteJob) {
    EXPECT_GT(test::FailEveryStatement(Case("CrunchLogs", "[")), 0);
}

TEST_F(ServiceFaultsTest, TheHourlyJob) {
    EXPECT_GT(test::FailEveryStatement(Case("RunHourlyJobs", "[")), 0);
}

} // namespace
} // namespace wq::service::testing
