// The two hot paths of the texts subsystem on every page: the published text of a feature
// (Texts.GetTextByFeatureId(f, 0) and its Text) followed by the resolution of a stored friendly
// path (DirectURLs.CheckForDirectURL2), 10,000 times, against the same three statements sent bare
// through DB.RunQuery with every field read; and the embed id of 10,000 marked tag options
// (TextEmbeds.GetEmbedIdFromOptions) against one platform RegExp compiled once.
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it). The master and site databases
// are made as the tests make them and dropped at the end.

#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/texts/DirectURLs.h"
#include "core/texts/Text.h"
#include "core/texts/TextEmbeds.h"
#include "core/texts/Texts.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/regexp/RegExp.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kFeatureId = 7;
constexpr int kRequests = 10000;

const std::vector<std::string> kPageQueries = {
    "SELECT t.*, f.componentid FROM wq_91001.text t INNER JOIN wq_91001.feature f ON t.featureid = f.featureid "
    "WHERE t.featureid = 7 AND t.subfeatureid = 0;",
    "SELECT type, intval1, intval2 FROM directurl WHERE directurl = 'special/offer' AND type IN(0,1) ORDER BY type "
    "LIMIT 1;",
    "SELECT CONCAT(featureid, '/', componentfile) AS url FROM feature WHERE featureid = 7 AND featureid <> 0;"};

wq::test::ScopedVisit& Visit() {
    return wq::bench::SiteBenchmarkVisit(kSiteId, [] {
        auto& admin = SiteDatabaseFixture::Admin();
        admin.Exec({"INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, "
                    "'Home', 400, 'page.wq')",
                    "INSERT INTO wq_91001.text(featureid, subfeatureid, text) VALUES(7, 0, '<p>Welcome to the "
                    "site, with a paragraph of text of the length a page carries.</p>')"});
        // Other URLs and texts, so that the look-ups use their indexes.
        for (int i = 0; i < 200; ++i) {
            admin.Exec("INSERT INTO wq_91001.directurl(type, intval1, directurl) VALUES(0, " + std::to_string(100 + i) +
                       ", 'path/number/" + std::to_string(i) + "')");
            admin.Exec("INSERT INTO wq_91001.text(featureid, text) VALUES(" + std::to_string(100 + i) + ", 'x')");
        }
        admin.Exec("INSERT INTO wq_91001.directurl(type, intval1, directurl) VALUES(0, 7, 'special/offer')");
    });
}

void BM_TextAndDirectUrl(benchmark::State& state) {
    auto& visit = Visit();
    auto texts = visit->Features()->Texts();
    auto urls = visit->DirectURLs();
    std::size_t length = 0;
    for (auto _ : state) {
        length += texts->GetTextByFeatureId(kFeatureId, 0)->PublishedText().size();
        length += urls->CheckForDirectURL2("special/offer", "").size();
    }
    benchmark::DoNotOptimize(length);
    if (visit->IsShutDown() || length != kRequests * (std::string("<p>Welcome to the site, with a paragraph of text "
                                                                  "of the length a page carries.</p>")
                                                          .size() +
                                                      std::string("7/page.wq").size())) {
        state.SkipWithError("the text or the URL was not read");
    }
}

void BM_ThreeQueriesThroughDb(benchmark::State& state) {
    auto& visit = Visit();
    wq::bench::RunBareQueries(state, *visit->SiteDB(), kPageQueries);
}

std::vector<std::string> MarkedOptions() {
    std::vector<std::string> options;
    for (int i = 0; i < kRequests; ++i) {
        options.push_back("[wqEmbedId" + std::to_string(1000 + i) + "]opt" + std::to_string(i % 7));
    }
    return options;
}

void BM_GetEmbedIdFromOptions(benchmark::State& state) {
    auto& visit = Visit();
    auto embeds = visit->Features()->Texts()->TextEmbeds();
    const auto options = MarkedOptions();
    long sum = 0;
    for (auto _ : state) {
        for (const auto& option : options) {
            std::string other;
            sum += embeds->GetEmbedIdFromOptions(option, &other);
        }
    }
    benchmark::DoNotOptimize(sum);
}

void BM_OneRegExpCompiledOnce(benchmark::State& state) {
    Visit(); // the same process state as the embeds' run
    wq::platform::RegExp regExp;
    regExp.Pattern(R"(^(?:\[wqEmbedId(\d+)\])?(.*)$)");
    const auto options = MarkedOptions();
    long sum = 0;
    for (auto _ : state) {
        for (const auto& option : options) {
            const auto matches = regExp.Execute(option);
            std::string other = matches.Item(0).SubMatchText(1);
            sum += std::stol(matches.Item(0).SubMatchText(0));
        }
    }
    benchmark::DoNotOptimize(sum);
}

BENCHMARK(BM_ThreeQueriesThroughDb)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextAndDirectUrl)->Iterations(kRequests)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OneRegExpCompiledOnce)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetEmbedIdFromOptions)->Iterations(20)->Repetitions(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return wq::bench::RunSiteBenchmarks(argc, argv);
}
