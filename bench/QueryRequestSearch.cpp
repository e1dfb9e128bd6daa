// What the request search costs in the query engine, over 10,000 records, both per request:
// - a query-by-example page from a GET with two criteria on the title (page of 20 records, its count, every field
//   read) against the same page of a placement without the search view whose caller adds the same two conditions
//   (AddStringFieldLikeCriteria); goal: at most 1.2;
// - a record's friendly URL resolved by FindDirectUrlRecord (the column's REGEXP condition, the record document and
//   its DirectURLQuery.xsl transform) against the same count and REGEXP SELECT written by hand and sent through the
//   same DB; goal: at most 1.5.
// Elapsed time in the same run, the query cache off; every run asks for other values (a request's visit keeps its
// own reads, so a repeated statement would not reach the server). The site is the root site of the query tests; the
// 10,000 records are written as rows at once. Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).
#include "tests/core/queries/QueryEngineFixture.h"

#include "bench/DatabaseBenchmark.h"
#include "bench/RatioReporter.h"
#include "core/request/data/DB.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/asp/FakeScriptingContext.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr long kRecords = 10000;
constexpr long kPageSize = 20;

class SearchSite : public wq::test::QueryEngineTest {
public:
    static void Make() {
        if (qbeInstance > 0) {
            return;
        }
        SetUpTestSuite();
        if (!setUpFailure.empty()) {
            throw std::runtime_error(setUpFailure);
        }
        auto visit = InstanceVisit();
        form = InsertForm(*visit, "Search products");
        title = AddField(*visit, form, "text", "Title");
        Admin().Exec("INSERT INTO " + Table(form) + "(field_" + N(title) +
                     ", navigationfield) SELECT CONCAT('P', seq), " + "CONCAT('P', seq) FROM " + Db() + ".seq_1_to_" +
                     N(kRecords));
        const auto q = MakeQuery(*visit, "Search list", form);
        query = q.id;
        table = q.table;
        targetPage = InsertPage(*visit, "Product page");
        titleField = Column(*visit, q.id, q.table, title, "Title", 1,
                            "sort = 'ASC', linktype = 0, linktarget = '" + N(targetPage) + "'");
        qbeInstance =
            Instance(*visit, q.id, "pagesize = " + N(kPageSize) + ", searchview = " + N(wq::BuiltInQueryViewQuery));
        plainInstance = Instance(*visit, q.id, "pagesize = " + N(kPageSize));
        if (visit->IsShutDown() || plainInstance <= 0) {
            throw std::runtime_error("the bench query was not made: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    static void Drop() {
        if (site > 0) {
            TearDownTestSuite();
        }
    }
    static long Site() { return site; }
    // The two criteria of run n: titles holding "P<n>" and "<n mod 10>".
    static std::string First(long n) { return "P" + N(1 + n % 999); }
    static std::string Second(long n) { return N(n % 10); }
    static std::string QueryString(long n) {
        return "Field_" + N(titleField) + "=" + First(n) + "&Field_" + N(titleField) + "_0=" + Second(n);
    }
    // The statements the friendly-URL lookup of "P<n>" stands for, written by hand.
    static std::string UrlCountSql(long n) {
        return "SELECT COUNT(*) AS totalresults FROM form_" + N(form) + " t" + N(table) + " WHERE (t" + N(table) +
               ".field_" + N(title) + " REGEXP '^P" + N(n) + "$')";
    }
    static std::string UrlSelectSql(long n) {
        const std::string t = "t" + N(table);
        return "SELECT " + t + ".replyid AS " + t + "replyid, " + t + ".userid AS " + t + "userid, " + t + ".field_" +
               N(title) + " AS field_" + N(titleField) + " FROM form_" + N(form) + " " + t + " WHERE (" + t +
               ".field_" + N(title) + " REGEXP '^P" + N(n) + "$') ORDER BY field_" + N(titleField) + " ASC LIMIT 0, 10";
    }

    static inline long form = 0, title = 0, query = 0, table = 0, titleField = 0, targetPage = 0, qbeInstance = 0,
                       plainInstance = 0;
};

// A web request's visit (the search reads the request), the query cache off. Its request is changed per run.
std::shared_ptr<wq::platform::asp::FakeScriptingContext> Context() {
    static auto context = std::make_shared<wq::platform::asp::FakeScriptingContext>();
    return context;
}
std::shared_ptr<wq::Visit> WebVisit() {
    auto visit = std::make_shared<wq::Visit>();
    visit->OnStartPage(Context());
    visit->Configure2(SearchSite::Site());
    return visit;
}

// Prints each comparison's ratio of elapsed (real) time: the server's share of the work counts.
class ElapsedRatioReporter : public benchmark::ConsoleReporter {
public:
    explicit ElapsedRatioReporter(std::vector<wq::bench::Ratio> ratios) : ratios_(std::move(ratios)) {}
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (!run.error_occurred && (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")) {
                times_[run.run_name.str()] = run.GetAdjustedRealTime();
            }
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        for (const auto& ratio : ratios_) {
            const auto measured = times_.find(ratio.measured);
            const auto baseline = times_.find(ratio.baseline);
            if (measured != times_.end() && baseline != times_.end() && baseline->second > 0) {
                std::printf("ratio %s: %.2f (goal <= %g)\n", ratio.label.c_str(), measured->second / baseline->second,
                            ratio.goal);
            }
        }
    }

private:
    std::vector<wq::bench::Ratio> ratios_;
    std::map<std::string, double> times_;
};

void SetQueryCacheOff() {
    wq::QueryCache::Instance().Configure(0, std::chrono::seconds(300));
}

void RunPage(benchmark::State& state, long instanceId, bool callerCriteria) {
    SearchSite::Make();
    SetQueryCacheOff();
    auto visit = WebVisit();
    auto templates = visit->Features()->FormTemplates();
    auto instance = templates->GetFormTemplateInstance(instanceId);
    std::size_t bytes = 0;
    long n = callerCriteria ? 0 : 5000;
    for (auto _ : state) {
        ++n;
        Context()->Request().SetQueryString(SearchSite::QueryString(n));
        auto page = templates->GetFormTemplate(SearchSite::query)->GetOutputPageWithInstance2(*instance, "", false);
        if (callerCriteria) {
            page->AddStringFieldLikeCriteria(SearchSite::titleField, SearchSite::First(n));
            page->AddStringFieldLikeCriteria(SearchSite::titleField, SearchSite::Second(n));
        }
        auto rs = page->GetRecordsRs();
        if (!rs || rs->RecordCount() < 1 || page->TotalRecords() < rs->RecordCount()) {
            state.SkipWithError("the page was not read");
            break;
        }
        bytes += wq::bench::ReadEveryField(*rs);
        rs->Close();
        page->ShutDown();
    }
    benchmark::DoNotOptimize(bytes);
    visit->ShutDown();
}

void BM_QbEPage(benchmark::State& state) {
    RunPage(state, SearchSite::qbeInstance, false);
}

void BM_CallerCriteriaPage(benchmark::State& state) {
    RunPage(state, SearchSite::plainInstance, true);
}

void BM_FriendlyUrlRecord(benchmark::State& state) {
    SearchSite::Make();
    SetQueryCacheOff();
    Context()->Request().SetQueryString("");
    auto visit = WebVisit();
    auto templates = visit->Features()->FormTemplates();
    const std::string expected = "../" + std::to_string(SearchSite::targetPage) + "/?";
    long n = 0;
    for (auto _ : state) {
        n = n % kRecords + 1;
        auto page = templates->GetFormTemplate(SearchSite::query)->GetOutputPage2();
        const std::string target = page->FindDirectUrlRecord(SearchSite::titleField, "P" + std::to_string(n), "");
        page->ShutDown();
        if (target.rfind(expected, 0) != 0) {
            state.SkipWithError("the record was not found");
            break;
        }
    }
    visit->ShutDown();
}

void BM_HandWrittenUrlSelect(benchmark::State& state) {
    SearchSite::Make();
    SetQueryCacheOff();
    Context()->Request().SetQueryString("");
    auto visit = WebVisit();
    auto db = visit->SiteDB();
    std::size_t bytes = 0;
    long n = 5000;
    for (auto _ : state) {
        n = n % kRecords + 1;
        auto total = db->RunQuery(SearchSite::UrlCountSql(n));
        bytes += wq::bench::ReadEveryField(*total);
        total->Close();
        auto rs = db->RunQuery(SearchSite::UrlSelectSql(n));
        bytes += wq::bench::ReadEveryField(*rs);
        rs->Close();
    }
    benchmark::DoNotOptimize(bytes);
    visit->ShutDown();
}

BENCHMARK(BM_CallerCriteriaPage)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_QbEPage)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HandWrittenUrlSelect)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FriendlyUrlRecord)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    ElapsedRatioReporter reporter({
        {"query-by-example page / the same page with caller criteria, query cache off",
         "BM_QbEPage/iterations:100/repeats:5/real_time", "BM_CallerCriteriaPage/iterations:100/repeats:5/real_time",
         1.2},
        {"friendly-URL record / hand-written count and REGEXP SELECT, query cache off",
         "BM_FriendlyUrlRecord/iterations:100/repeats:5/real_time",
         "BM_HandWrittenUrlSelect/iterations:100/repeats:5/real_time", 1.5},
    });
    return wq::bench::RunDatabaseBenchmarks(
        argc, argv, [] { SearchSite::Drop(); }, &reporter);
}
