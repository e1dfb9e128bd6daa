// What every page request does with its feature's settings: the first Feature.GetSetting of a
// feature whose computed set exists (the set's id looked up, its rows read into the typed
// dictionary), 10,000 times, against the same two SELECTs run through DB.RunQuery with every field
// of every row read. The feature itself is made and its row read outside the measured part, as a
// page has its feature before it asks for a setting.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them, with the installed settings of component 400, and dropped at
// the end.

#include "core/features/Component.h"
#include "core/features/Components.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/styles/Settings.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kSiteFeatureId = 1;
constexpr long kFeatureId = 7;
constexpr long kComponentId = 400;
constexpr int kRequests = 10000;

const std::string kCacheIdQuery = "SELECT cache.cacheid FROM wq_91001.cache INNER JOIN wq_91001.featurecache ON "
                                  "featurecache.cacheid=cache.cacheid WHERE featurecache.featureid=7 AND "
                                  "cache.componentid=400 AND cache.type=1;";
std::string settingsQuery;

// The fixture databases: a site feature owning the settings template of component 400 and a
// top-level page of it whose set is built once here.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(
        kSiteId,
        [] {
            SiteDatabaseFixture::Admin().Exec(
                {"UPDATE wq_wendquill.site SET sitefeatureid = 1 WHERE siteid = 91001",
                 "INSERT INTO wq_91001.feature(featureid, featurename, componentid, mandatory) VALUES(1, 'Site', 0, "
                 "-1)",
                 "INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, 'Home', "
                 "400, 'text.wq')",
                 "INSERT INTO wq_91001.navigation(featureid, ancestors, level, sequence) VALUES(7, ',0,1,', 1, 1)"});
        },
        [](wq::test::ScopedVisit& visit) {
            auto& v = visit;
            const long templateId = v->Settings()->CreateTemplate(kSiteId, kComponentId);
            v->Templates()->SetFeatureTemplate_WithSiteId(kSiteId, kSiteFeatureId, kComponentId, templateId,
                                                          wq::SettingType::Settings);
            auto feature = v->Features()->GetFeature(kFeatureId);
            feature->GetSetting("ShowTitle"); // builds the set
            settingsQuery = "SELECT setting.* FROM wq_91001.cachesetting INNER JOIN wq_91001.setting ON "
                            "cachesetting.settingid = setting.settingid WHERE cachesetting.cacheid=" +
                            SiteDatabaseFixture::Admin().Scalar("SELECT settingcacheid FROM wq_91001.feature WHERE "
                                                                "featureid = 7") +
                            " ;";
        });
}

void BM_FirstGetSettingOfAFeature(benchmark::State& state) {
    auto& visit = Visit();
    auto features = visit->Features();
    long sum = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto feature = features->GetFeature(kFeatureId);
        sum += feature->ComponentId(); // the row is read
        state.ResumeTiming();
        sum += wq::platform::CLng(feature->GetSetting("HttpStatus"));
        state.PauseTiming();
        feature->ShutDown();
        state.ResumeTiming();
    }
    benchmark::DoNotOptimize(sum);
    if (visit->IsShutDown() || sum != kRequests * (kComponentId + 200L)) {
        state.SkipWithError("the settings were not read");
    }
}

void BM_TwoQueriesThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    wq::bench::RunBareQueries(state, *visit->SiteDB(), {kCacheIdQuery, settingsQuery});
}

BENCHMARK(BM_TwoQueriesThroughDb)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstGetSettingOfAFeature)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
