// What an Ajax refresh of a placed list costs: WqAjaxPage.GetDom for the instance of a page whose list view shows 20
// of 10,000 records (the referrer checked, both hashes verified, the page's main routine, the response document),
// against WqClass.RenderAjaxInstance of the same instance in the same run (the instance rendered again, nothing
// around it). Both make their visit of the request and read with the query cache on, as web requests do. Goal: at
// most 1.15 of the CPU time of the bare rendering.
//
// The site is the root site of the query tests (tests/support/QueryFixture.h) with the list pages of the browser
// tests (tests/browser/AjaxPages.h); the records beyond the first 25 are written as rows at once. Needs the private
// server: WQ_TEST_CONN_STR (./wq bench sets it).
#include "tests/browser/AjaxPages.h"
#include "tests/support/QueryFixture.h"

#include "bench/DatabaseBenchmark.h"
#include "bench/RatioReporter.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "page/Page.h"
#include "page/consumer/WqAjaxPage.h"
#include "page/wqclass/WqClass.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/xml/XmlDocument.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

constexpr long kRecords = 10000;

class AjaxSite : public wq::test::QueryFixtureTest {
public:
    static void Make() {
        if (instance > 0) {
            return;
        }
        SetUpTestSuite();
        if (!setUpFailure.empty()) {
            throw std::runtime_error(setUpFailure);
        }
        wq::page::RegisterClasses();
        auto visit = QueryVisit();
        const auto pages = wq::test::view::MakeViewPages(*visit, wq::test::view::ViewRecordValues(25));
        const auto ajax = wq::test::view::MakeAjaxPage(*visit, pages);
        Admin().Exec("INSERT INTO " + Table(pages.form) + "(field_" + N(pages.titleField) + ", field_" +
                     N(pages.priceField) + ", field_" + N(pages.addedField) +
                     ", navigationfield) SELECT CONCAT('Row ', seq), seq * 1.25, '2026-01-01' + INTERVAL seq DAY, "
                     "CONCAT('Row ', seq) FROM " +
                     Db() + ".seq_26_to_" + N(kRecords));
        page = ajax.page;
        instance = ajax.instance;
        path = wq::test::view::PagePath(*visit, page);
        listenerHash = visit->Features()->FormTemplates()->GetAjaxListenerHash("wqAjax101:" + N(instance));
        paramHash = visit->Features()->FormTemplates()->GetAjaxParamHash("");
        if (visit->IsShutDown() || instance <= 0) {
            throw std::runtime_error("the Ajax page was not made: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    static void Drop() {
        if (site > 0) {
            TearDownTestSuite();
        }
    }
    static long Site() { return site; }

    static inline long page = 0, instance = 0;
    static inline std::string path, listenerHash, paramHash;
};

// One Ajax request of the page's listener: its context with the posted document and the page as referrer, the
// consumer configured and given its visit.
struct AjaxRequest {
    std::shared_ptr<wq::platform::asp::FakeScriptingContext> context =
        std::make_shared<wq::platform::asp::FakeScriptingContext>();
    std::shared_ptr<wq::page::WqAjaxPage> page = std::make_shared<wq::page::WqAjaxPage>();
    std::shared_ptr<wq::Visit> visit = std::make_shared<wq::Visit>();

    AjaxRequest() {
        auto& request = context->Request();
        for (const auto& [name, value] : {std::pair<const char*, std::string>{"SERVER_NAME", "localhost"},
                                          {"HTTP_HOST", "localhost"},
                                          {"HTTP_REFERER", "http://localhost" + AjaxSite::path},
                                          {"REMOTE_ADDR", "192.0.2.7"},
                                          {"SERVER_PORT", "80"},
                                          {"LOCAL_ADDR", "127.0.0.1"},
                                          {"SCRIPT_NAME", "/v/wq/ajax.wq"},
                                          {"URL", "/v/wq/ajax.wq"}}) {
            request.SetServerVariable(name, value);
        }
        const std::string body = "<wqAjaxRequest siteid=\"" + std::to_string(AjaxSite::Site()) + "\" featureid=\"" +
                                 std::to_string(AjaxSite::page) + "\" instanceid=\"" +
                                 std::to_string(AjaxSite::instance) + "\" listenerid=\"wqAjax101\" srcid=\"" +
                                 wq::platform::asp::HTMLEncode(AjaxSite::paramHash) + "\" objid=\"" +
                                 wq::platform::asp::HTMLEncode(AjaxSite::listenerHash) + "\"></wqAjaxRequest>";
        request.PostBody(wq::platform::Bytes(body.begin(), body.end()), "text/xml");
        page->Configure(context, nullptr);
        visit->OnStartPage(context);
        visit->Configure2(AjaxSite::Site(), AjaxSite::page);
        page->SetVisit(visit);
    }
    ~AjaxRequest() {
        page->ShutDown();
        if (!visit->IsShutDown()) {
            visit->ShutDown();
        }
    }
};

void SetQueryCache(bool on) {
    wq::QueryCache::Instance().Configure(on ? 64u << 20 : 0, std::chrono::seconds(300));
}

void BM_AjaxGetDom(benchmark::State& state) {
    AjaxSite::Make();
    SetQueryCache(true);
    for (auto _ : state) {
        AjaxRequest request;
        const auto document = request.page->GetDom();
        const auto html = document ? document->selectSingleNode("Response/Html") : nullptr;
        if (!html || html->text().find("Item 01") == std::string::npos) {
            state.SkipWithError("the instance was not rendered");
            break;
        }
    }
    SetQueryCache(false);
}

void BM_RenderAjaxInstance(benchmark::State& state) {
    AjaxSite::Make();
    SetQueryCache(true);
    for (auto _ : state) {
        AjaxRequest request;
        wq::page::WqClass page;
        page.Begin(request.page, nullptr, wq::page::WqPageConsumerAjaxPage);
        if (page.RenderAjaxInstance(AjaxSite::instance, "").find("Item 01") == std::string::npos) {
            state.SkipWithError("the instance was not rendered");
            break;
        }
        page.ShutDown();
    }
    SetQueryCache(false);
}

BENCHMARK(BM_RenderAjaxInstance)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AjaxGetDom)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter({
        {"Ajax response of a list of 20 of 10,000 records / its instance rendered alone",
         "BM_AjaxGetDom/iterations:100/repeats:5", "BM_RenderAjaxInstance/iterations:100/repeats:5", 1.15},
    });
    return wq::bench::RunDatabaseBenchmarks(
        argc, argv, [] { AjaxSite::Drop(); }, &reporter);
}
