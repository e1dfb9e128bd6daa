// What every page request does with its site and its feature: configure a Site and a Feature and
// read a getter of each (one SELECT each, every column read into the entity), 10,000 times, against
// the same two SELECTs run through DB.RunQuery with every field of their rows read.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them and dropped at the end.

#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/sites/ISiteFeature.h"
#include "core/sites/Site.h"
#include "core/sites/Sites.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kFeatureId = 7;
constexpr int kRequests = 10000;

const std::string kSiteQuery = "SELECT * FROM wq_wendquill.site WHERE siteid=91001;";
const std::string kFeatureQuery =
    "SELECT f.featurename, f.componentid, f.componentfile, f.layoutcomponent, f.suspended, f.servername, "
    "f.foldername, f.section, f.abstracttextid, f.standalone, f.redirecturl, f.redirecttype, f.redirectlinktype, "
    "f.creationdate, f.lastupdated, f.inlinechildnav, f.deadlink, f.navigationstyle, f.mandatory, f.widget, "
    "f.keywords, f.hidden, f.blankcontent, c.allowcopy, c.allowcopywithoutdata, n.navigationid, n.parentid, "
    "n.ancestors, n.flyoutlevels, n.sequence, n.directurl, n.level FROM wq_91001.feature f INNER JOIN "
    "wq_wendquill.component c ON f.componentid = c.componentid LEFT JOIN wq_91001.navigation n ON f.featureid = "
    "n.featureid WHERE f.featureid = 7;";

// The fixture databases with one site row and one feature placed in the navigation; made once.
wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, [] {
        SiteDatabaseFixture::Admin().Exec(
            {"UPDATE wq_wendquill.site SET description = 'A site of the benchmark', logonfeatureid = 7 WHERE "
             "siteid = 91001",
             "INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, 'Home', "
             "400, 'text.wq')",
             "INSERT INTO wq_91001.navigation(featureid, ancestors, level, sequence) VALUES(7, ',0,1,', 1, 1)"});
    });
}

void BM_SiteAndFeatureEntities(benchmark::State& state) {
    auto& visit = Visit();
    auto sites = visit->Sites();
    auto features = visit->Features();
    long sum = 0;
    for (auto _ : state) {
        auto site = sites->GetSite(kSiteId);
        sum += site->DefaultFeatureId();
        auto feature = features->GetFeature_WithSiteId(kSiteId, kFeatureId);
        sum += feature->ComponentId();
        feature->ShutDown();
        site->ShutDown();
    }
    benchmark::DoNotOptimize(sum);
    if (visit->IsShutDown()) {
        state.SkipWithError("the visit shut down");
    }
}

void BM_TwoQueriesThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    wq::bench::RunBareQueries(state, *visit->SiteDB(), {kSiteQuery, kFeatureQuery});
}

BENCHMARK(BM_TwoQueriesThroughDb)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SiteAndFeatureEntities)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
