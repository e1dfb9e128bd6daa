// What every counted page request adds: Performance.LogPageHit on one visit, 10,000 times, for a feature at 0,5,12,
// (the hit row and one insert of its two roll-up rows) and for one without a navigation row (the hit row alone),
// against 10,000 bare mysql_real_query inserts of the same hit row, its text built once, into the same month table
// on a bare connection with the same session settings. The month's table is made before any timing.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases are made as the
// tests make them and dropped at the end.

#include "bench/SiteBenchmark.h"
#include "core/common/Common.h"
#include "core/features/Features.h"
#include "core/search/Performance.h"
#include "core/sites/ISiteFeature.h"
#include "platform/ado/ConnectionString.h"
#include "platform/automation/Date.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <benchmark/benchmark.h>
#include <mysql.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kRoutedFeature = 7;   // at 0,5,12,
constexpr long kUnplacedFeature = 8; // without a navigation row
constexpr int kHits = 10000;

// The fixture databases with the two features and the month's page-hit table; made once.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(
        kSiteId,
        [] {
            SiteDatabaseFixture::Admin().Exec(
                {"INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, 'News', "
                 "400, "
                 "'text.wq'), (8, 'Loose', 400, 'text.wq')",
                 "INSERT INTO wq_91001.navigation(navigationid, featureid, parentid, ancestors, level, sequence) "
                 "VALUES(12, 7, 5, ',0,5,12,', 2, 1)"});
        },
        [](wq::test::ScopedVisit& visit) {
            auto performance = visit->Features()->Performance();
            performance->CreatePageHitTable("wq_91001." + performance->GetPageHitTableName(wq::platform::Now()));
        });
}

void LogHits(benchmark::State& state, long featureId) {
    auto& visit = Visit();
    auto performance = visit->Features()->Performance();
    std::shared_ptr<wq::ISiteFeature> feature = visit->Features()->GetFeature_WithSiteId(kSiteId, featureId);
    feature->Ancestors(); // loaded once, as a page has its feature loaded before the hit
    for (auto _ : state) {
        performance->LogPageHit(feature, nullptr, "www.example", "192.0.2.9", "", 0, "", "", "", 1, 1);
    }
    if (visit->IsShutDown()) {
        state.SkipWithError("the visit shut down");
    }
}

void BM_LogPageHitAtThreeLevels(benchmark::State& state) {
    LogHits(state, kRoutedFeature);
}

void BM_LogPageHitWithoutNavigation(benchmark::State& state) {
    LogHits(state, kUnplacedFeature);
}

// A connection of the client library alone, set up as the system's connections are.
MYSQL* BareConnection() {
    const wq::platform::ConnectionString parsed(wq::test::BaseConnectionString());
    MYSQL* mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const std::string server = parsed.Server().empty() ? "localhost" : parsed.Server();
    const std::string user = parsed.User();
    const std::string password = parsed.Password();
    const std::string socket = parsed.Socket();
    if (!mysql_real_connect(mysql, server.c_str(), user.c_str(), password.c_str(), "wq_91001",
                            parsed.Port().value_or(0), socket.empty() ? nullptr : socket.c_str(),
                            CLIENT_FOUND_ROWS | CLIENT_MULTI_RESULTS)) {
        throw std::runtime_error(mysql_error(mysql));
    }
    const std::string settings = "SET SESSION sql_mode='NO_ENGINE_SUBSTITUTION'";
    if (mysql_real_query(mysql, settings.data(), settings.size()) != 0) {
        throw std::runtime_error(mysql_error(mysql));
    }
    return mysql;
}

void BM_BareInsert(benchmark::State& state) {
    Visit();
    MYSQL* mysql = BareConnection();
    const wq::platform::Date now = wq::platform::Now();
    const std::string hitTime = wq::Common::SqlDateTime(wq::platform::Variant(now));
    const std::string month = wq::Performance().GetPageHitTableName(now);
    const std::string insert = "INSERT INTO wq_91001." + month +
                               "(servername, featureid, navigationid, parentid, childid, userid, ipaddress, ancestors, "
                               "integer_value, memo_value, linktext, linkquerystring, languageid, accesstype, hittime, "
                               "eventid) VALUES('www.example', 7, 12, 5, 0, 0, '192.0.2.9', '0,5,', 0, '', '', '', 1, "
                               "1, '" +
                               hitTime + "', 0);";
    for (auto _ : state) {
        if (mysql_real_query(mysql, insert.data(), insert.size()) != 0) {
            state.SkipWithError(mysql_error(mysql));
            break;
        }
        benchmark::DoNotOptimize(mysql_insert_id(mysql));
    }
    mysql_close(mysql);
}

BENCHMARK(BM_BareInsert)->Iterations(kHits)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogPageHitAtThreeLevels)->Iterations(kHits)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LogPageHitWithoutNavigation)->Iterations(kHits)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
