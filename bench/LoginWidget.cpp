// A log-in box in a layout runs on every request of a visitor. LoggedInOutWidget.GetHtml for a visitor (its
// logged-out text read, its tags replaced, the form built and rendered) against a baseline in the same run: the
// text's SELECT through DB.RunQuery plus FormatWithStandardFormatter of the finished form. Goal: at most 1.5 times
// the baseline. For comparison, the whole tag path (the box's embed tag formatted, the feature read per tag) against
// the same baseline. After the runs the program prints the ratios.
//
// The site is the page tests' root site, made by the installation set-up with its pages inserted through the feature
// life cycle; the box is inserted the same way, so its texts are the component's installed defaults. Needs the
// private server: WQ_TEST_CONN_STR (./wq bench sets it).
#include "core/features/FeatureTypes.h"
#include "core/request/data/DB.h"
#include "page/components/LoggedInOutWidget.h"
#include "tests/page/text/TextSiteFixture.h"

#include "bench/DatabaseBenchmark.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr long kLoggedInOutComponent = 3000;
const std::string kQuery = "id=12&name=A+b";

// The page tests' root site with a log-in box, made once for the run; a visitor's request of its top page.
class RootSite : public wq::page::test::TextSiteTest {
public:
    using TextSiteTest::Request;

    static void Make() {
        if (box > 0) {
            return;
        }
        MakeSite(); // throws what went wrong
        auto visit = wq::test::SiteDatabaseFixture::SiteVisit(site);
        box = visit->Features()->InsertFeature2(kLoggedInOutComponent, "Box", 0, 0, false);
        if (box <= 0) {
            throw std::runtime_error("the log-in box was not inserted: " +
                                     wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    static void Drop() {
        if (site > 0) {
            TearDownTestSuite();
        }
    }
    // The top page, the site made first.
    static long Page() {
        Make();
        return top;
    }
    static long Box() { return box; }
    // The statement the box's logged-out text is read with.
    static std::string TextQuery() {
        return "SELECT t.*, f.componentid FROM " + Db() + ".text t INNER JOIN " + Db() +
               ".feature f ON t.featureid = f.featureid WHERE t.featureid = " + Id(box) + " AND t.subfeatureid = 1;";
    }

private:
    static inline long box = 0;
};

// A visitor's request of the top page with the box's feature read.
struct VisitorRequest {
    RootSite::Request request{RootSite::Page(), kQuery};
    std::shared_ptr<wq::Feature> feature = request.visit->Features()->GetFeature(RootSite::Box());
};

std::string BoxHtml(VisitorRequest& bound, wq::page::EmbedParam& param) {
    wq::page::LoggedInOutWidget widget;
    widget.Configure(bound.request.page, bound.feature);
    std::string html = widget.GetHtml(param);
    widget.ShutDown();
    return html;
}

// Marks the run failed when the visit shut down or the box is not the form.
void FailUnlessRendered(benchmark::State& state, VisitorRequest& bound, const std::string& html) {
    if (bound.request.visit->IsShutDown() || html.find("<form id=\"LoginFrm") == std::string::npos) {
        state.SkipWithError("the box was not rendered");
    }
}

void BM_Widget(benchmark::State& state) {
    VisitorRequest bound;
    wq::page::EmbedParam param(kQuery);
    std::string html;
    for (auto _ : state) {
        html = BoxHtml(bound, param);
        benchmark::DoNotOptimize(html);
    }
    FailUnlessRendered(state, bound, html);
}

void BM_SelectAndFormat(benchmark::State& state) {
    VisitorRequest bound;
    wq::page::EmbedParam param(kQuery);
    const std::string form = BoxHtml(bound, param);
    const std::string query = RootSite::TextQuery();
    const auto db = bound.request.visit->SiteDB();
    wq::page::TextFormatter& facade = bound.request.Facade();
    std::size_t kinds = 0;
    std::string html;
    for (auto _ : state) {
        auto rs = db->RunQuery(query);
        kinds += wq::bench::ReadEveryField(*rs);
        rs->Close();
        html = facade.FormatWithStandardFormatter(0, form, param);
        benchmark::DoNotOptimize(html);
    }
    benchmark::DoNotOptimize(kinds);
    FailUnlessRendered(state, bound, html);
}

void BM_EmbedTag(benchmark::State& state) {
    VisitorRequest bound;
    const std::string tag = "<#Embed.0." + std::to_string(RootSite::Box()) + "#>";
    std::string html;
    for (auto _ : state) {
        html = bound.request.Format(tag, kQuery);
        benchmark::DoNotOptimize(html);
    }
    FailUnlessRendered(state, bound, html);
}

BENCHMARK(BM_Widget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SelectAndFormat)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbedTag)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter(
        {{"widget / SELECT + standard formatting", "BM_Widget", "BM_SelectAndFormat", 1.5},
         {"embed tag / SELECT + standard formatting", "BM_EmbedTag", "BM_SelectAndFormat"}});
    return wq::bench::RunDatabaseBenchmarks(argc, argv, RootSite::Drop, &reporter);
}
