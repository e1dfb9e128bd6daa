// A log-in box in a layout runs on every request of a visitor. LoggedInOutWidget.GetHtml for a visitor (its
// logged-out text read, its tags replaced, the form built and rendered) against a baseline in the same run: the
// text's SELECT through DB.RunQuery plus FormatWithStandardFormatter of the finished form. Goal: at most 1.5 times
// the baseline. After the runs the program prints the ratio. Needs the private server: WQ_TEST_CONN_STR (./wq bench
// sets it).
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "core/texts/Text.h"
#include "core/texts/Texts.h"
#include "page/components/LoggedInOutWidget.h"
#include "page/text/TextFormatter.h"
#include "page/wqclass/WqClass.h"
#include "tests/page/PageDoubles.h"
#include "tests/support/SiteDatabaseFixture.h"

#include "bench/SiteBenchmark.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

using wq::test::SiteDatabaseFixture;

constexpr long kSiteId = 91001;
constexpr long kPageId = 7;
constexpr long kBoxId = 8;
constexpr long kLogonId = 9;
const char* const kLoggedOut = "<p><label>User name<br /><#Embed.26.2#></label></p>"
                               "<p><label>Password<br /><#Embed.26.3#></label></p><p><#Embed.26.4/Log in#></p>"
                               "<p><a href=\"<#Embed.26.1#>\">Register</a></p>";

void Prepare() {
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec("INSERT INTO wq_91001.feature(featureid, featurename, componentid, componentfile) VALUES(7, 'Home', "
               "400, 'text.wq'), (8, 'Box', 3000, 'loggedinout.wq'), (9, 'Log in', 100, 'logon.wq')");
    admin.Exec("UPDATE wq_wendquill.site SET logonfeatureid = 9 WHERE siteid = 91001");
}

void Ready(wq::test::ScopedVisit& visit) {
    const auto text = visit->Features()->Texts()->GetOrCreateTextByFeatureId(kBoxId, 1, "", "");
    text->UpdateCurrentText2(kLoggedOut, 0);
}

// A visitor's request of page 7 with the page object bound to it.
struct BoundPage {
    std::shared_ptr<wq::page::test::ConsumerDouble> consumer = std::make_shared<wq::page::test::ConsumerDouble>();
    std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();
    wq::page::WqClass page;
    BoundPage() {
        wq::bench::SiteBenchmarkVisit(kSiteId, Prepare, Ready);
        consumer->context->Request().SetQueryString("id=12&name=A+b");
        consumer->context->Request().SetServerVariable("HTTP_HOST", "www.example.com");
        visit->OnStartPage(consumer->context);
        visit->Configure2(kSiteId, kPageId);
        consumer->visit = visit;
        page.Begin(consumer, nullptr, wq::page::WqPageConsumerWebPage);
    }
    ~BoundPage() {
        page.ShutDown();
        visit->ShutDown();
    }
};

void BM_Widget(benchmark::State& state) {
    BoundPage bound;
    const auto feature = bound.visit->Features()->GetFeature(kBoxId);
    wq::page::EmbedParam param("id=12&name=A+b");
    for (auto _ : state) {
        wq::page::LoggedInOutWidget widget;
        widget.Configure(bound.page, feature);
        benchmark::DoNotOptimize(widget.GetHtml(param));
        widget.ShutDown();
    }
}

void BM_Baseline(benchmark::State& state) {
    BoundPage bound;
    const auto feature = bound.visit->Features()->GetFeature(kBoxId);
    wq::page::EmbedParam param("id=12&name=A+b");
    wq::page::LoggedInOutWidget widget;
    widget.Configure(bound.page, feature);
    const std::string form = widget.GetHtml(param);
    widget.ShutDown();
    const auto db = bound.visit->SiteDB();
    wq::page::TextFormatter& facade = bound.page.TextFormatterObject();
    for (auto _ : state) {
        benchmark::DoNotOptimize(db->RunQuery("SELECT t.*, f.componentid FROM wq_91001.text t INNER JOIN "
                                              "wq_91001.feature f ON t.featureid = f.featureid WHERE t.featureid = 8 "
                                              "AND t.subfeatureid = 1;"));
        benchmark::DoNotOptimize(facade.FormatWithStandardFormatter(0, form, param));
    }
}

BENCHMARK(BM_Widget)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline)->Unit(benchmark::kMicrosecond);

// The console output, then the widget's time divided by the baseline's.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")) {
                times_[run.run_name.str()] = run.GetAdjustedCPUTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        const auto widget = times_.find("BM_Widget");
        const auto baseline = times_.find("BM_Baseline");
        if (widget != times_.end() && baseline != times_.end() && baseline->second > 0) {
            std::printf("ratio widget / SELECT + standard formatting: %.2f (goal <= 1.5)\n",
                        widget->second / baseline->second);
        }
    }

private:
    std::map<std::string, double> times_;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    if (wq::test::BaseConnectionString().empty()) {
        std::fprintf(stderr, "WQ_TEST_CONN_STR is not set\n");
        return 1;
    }
    int rc = 0;
    try {
        RatioReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } catch (const wq::Error& e) {
        std::fprintf(stderr, "error %ld: %s\n", e.Number(), e.Description().c_str());
        rc = 1;
    }
    benchmark::Shutdown();
    wq::bench::detail::BenchmarkVisit().reset();
    SiteDatabaseFixture::DropSite(kSiteId);
    SiteDatabaseFixture::DropMasterDatabase();
    return rc;
}
