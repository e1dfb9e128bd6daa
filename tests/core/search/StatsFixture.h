#pragma once
// What the statistics tests share: the suite's site database (SiteId(), the master database with it), a feature that
// stands anywhere in a navigation tree, page views recorded at a given time, the site tree of the hourly crunch (A at
// the top, B under A, C under B, E in the bin; A and E with web-server log tables made by IIS.CreateLogTable) and
// readers of the statistics periods.

#include "tests/support/LocalTime.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "core/features/Features.h"
#include "core/search/Performance.h"
#include "core/sites/IIS.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Sites.h"
#include "platform/ado/Field.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/os/Computer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace wq::test {

// A feature at a navigation route of a site, as the page-hit recorder reads it.
struct RoutedFeature : ISiteFeature {
    RoutedFeature(long site, long feature, std::string navigationRoute)
        : siteId(site), featureId(feature), route(std::move(navigationRoute)) {
        // The last id is the feature's node, the one before it its parent.
        std::vector<long> ids;
        std::size_t start = 0;
        for (std::size_t comma = route.find(','); comma != std::string::npos; comma = route.find(',', start)) {
            ids.push_back(std::stol(route.substr(start, comma - start)));
            start = comma + 1;
        }
        navigationId = ids.empty() ? 0 : ids.back();
        parentId = ids.size() < 2 ? 0 : ids[ids.size() - 2];
    }
    long FeatureId() override { return featureId; }
    long SiteId() override { return siteId; }
    long NavigationId() override { return navigationId; }
    long ParentId() override { return parentId; }
    std::string Ancestors() override { return route; }

    long siteId;
    long featureId;
    std::string route;
    long navigationId = 0;
    long parentId = 0;
};

// Every row of the record set, its fields as text joined by "|" ("<null>" for Null).
inline std::vector<std::string> RecordLines(const std::shared_ptr<platform::Recordset>& rs) {
    std::vector<std::string> lines;
    if (!rs) {
        lines.emplace_back("<no record set>");
        return lines;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        std::string line;
        for (long i = 0; i < rs->Fields().Count(); ++i) {
            const platform::Variant value = rs->Fields()[static_cast<std::size_t>(i)].Value();
            line += (i ? "|" : "") + (value.IsNull() ? std::string("<null>") : platform::CStr(value));
        }
        lines.push_back(line);
    }
    return lines;
}

class StatsTest : public SiteDatabaseTest {
protected:
    // The crunch tree.
    static constexpr long kA = 91011;
    static constexpr long kB = 91012;
    static constexpr long kC = 91013;
    static constexpr long kE = 91014;

    static void SetUpTestSuite() {
        SiteDatabaseTest::SetUpTestSuite();
        Admin().Exec("CREATE DATABASE IF NOT EXISTS wq_logs");
    }
    static void TearDownTestSuite() {
        for (const long site : {kA, kB, kC, kE}) {
            SiteDatabaseFixture::DropSite(site);
        }
        SiteDatabaseFixture::DropDatabase("wq_logs");
        SiteDatabaseTest::TearDownTestSuite();
    }
    // Every test starts without error reports.
    void SetUp() override {
        std::filesystem::remove_all(std::filesystem::path(SiteDatabaseFixture::UseTestInstallation()) / "errors");
    }
    void TearDown() override { Performance::CrunchLockWait(30); }

    static AdminConnection& Admin() { return SiteDatabaseFixture::Admin(); }

    // A, B, C and E afresh, with their rows as the site operations write them, empty log tables for A and E and no
    // statistics periods or crunch times.
    static void MakeTree() {
        Admin().Exec({"DELETE FROM wq_wendquill.sitestats", "DELETE FROM wq_wendquill.pagehitslastcrunched",
                      "DELETE FROM wq_wendquill.sitebillingdetails"});
        for (const auto& table : Admin().Rows("SHOW TABLES FROM wq_logs")) {
            Admin().Exec("DROP TABLE wq_logs." + table);
        }
        for (const long site : {kA, kB, kC, kE}) {
            SiteDatabaseFixture::CreateSite(site);
        }
        const auto row = [](long site, long parent, long parentUser, const std::string& ancestors, bool deleted) {
            return "UPDATE wq_wendquill.site SET sitename = 'Site " + std::to_string(site) +
                   "', parentsiteid = " + std::to_string(parent) +
                   ", parentsiteuserid = " + std::to_string(parentUser) + ", ancestors = '" + ancestors +
                   "', deleted = " + (deleted ? "-1" : "0") + " WHERE siteid = " + std::to_string(site);
        };
        Admin().Exec({row(kA, 0, 0, ",91011,", false), row(kB, kA, 7, ",91011,91012,", false),
                      row(kC, kB, 8, ",91011,91012,91013,", false), row(kE, 0, 0, ",91014,", true)});
        auto visit = SiteDatabaseFixture::MasterVisit();
        for (const long site : {kA, kE}) {
            visit->Sites()->IIS()->CreateLogTable(site);
        }
        if (visit->IsShutDown()) {
            throw std::runtime_error("the log tables could not be made");
        }
    }

    // A row of a site's web-server log, all fourteen columns as the host writes them.
    static void LogRow(long site, const std::string& logTime, const std::string& target, long long sent = 1000,
                       long long received = 100) {
        Admin().Exec("INSERT INTO wq_logs.wq_" + std::to_string(site) +
                     " (ClientHost, username, LogTime, service, machine, serverip, processingtime, bytesrecvd, "
                     "bytessent, servicestatus, win32status, operation, target, parameters) VALUES('192.0.2.9', '-', "
                     "'" +
                     logTime + "', 'W3SVC1', '" + platform::Computer::Name() + "', '127.0.0.1', 1, " +
                     std::to_string(received) + ", " + std::to_string(sent) + ", 200, 0, 'GET', '" + target +
                     "', '-')");
    }
    static std::vector<std::string> LogTargets(long site) {
        return Admin().Rows("SELECT CONCAT(CAST(LogTime AS CHAR), ' ', target) FROM wq_logs.wq_" +
                            std::to_string(site) + " ORDER BY LogTime");
    }

    // A page view of the feature at a route of the site by the user, recorded with the clock at that local time.
    static void View(long site, const std::string& route, int year, int month, int day, int hour, int minute,
                     int second, long userId = 0) {
        const FrozenClock clock(year, month, day, hour, minute, second);
        auto visit = SiteDatabaseFixture::SiteVisit(site);
        visit->Features()->Performance()->InsertPageHit(std::make_shared<RoutedFeature>(site, 40, route), userId,
                                                        "www.example", "192.0.2.9", "", 0, "", "", "", 1, 1);
        if (visit->IsShutDown()) {
            throw std::runtime_error("a page view could not be recorded");
        }
    }

    // The site's periods in time order: start|finish|pagehits|megabytes|mbsent|mbrecvd|parent|parent user|ancestors.
    static std::vector<std::string> Periods(long site) {
        return Admin().Rows("SELECT CAST(periodstart AS CHAR), CAST(periodfinish AS CHAR), pagehits, ROUND(megabytes, "
                            "6), ROUND(mbsent, 6), "
                            "ROUND(mbrecvd, 6), parentsiteid, parentsiteuserid, ancestors FROM wq_wendquill.sitestats "
                            "WHERE siteid = " +
                            std::to_string(site) + " ORDER BY periodstart");
    }
    // The hourly run with the clock at that local time, on a visit of the background service's hourly job.
    static void HourlyRun(int year, int month, int day, int hour, int minute, int second) {
        const FrozenClock clock(year, month, day, hour, minute, second);
        auto visit = SiteDatabaseFixture::MasterVisit();
        visit->Features()->Performance()->PrepareHourlySiteStats();
    }
    static std::string CrunchTime(long site) {
        return Admin().Scalar("SELECT CAST(crunchtime AS CHAR) FROM wq_wendquill.pagehitslastcrunched WHERE siteid = " +
                              std::to_string(site));
    }
};

} // namespace wq::test
