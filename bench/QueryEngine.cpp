// What a placed list of a form costs in the query engine: page 3 (20 records from record 41) of 10,000 records, from
// formTemplate.GetOutputPageWithInstance2 through the count, the paged SELECT with every field of the page read, to
// QueryOutputPage.ShutDown, against a baseline in the same run: the same count and SELECT written by hand and sent
// through the same DB, every field read. Goal: at most 1.3 with the query cache off. The same pair is then run with
// the query cache on (a web request's visit, as the cache serves only those); that ratio and the engine's time per
// run are printed for comparison, without a goal. The ratios are of elapsed time (the server's work counts). The
// process watches the installation's generation folder as the host does, so the engine keeps the definitions it read
// (QueryDefinitionCache) from run to run, as a host's requests do.
//
// The site is the root site of the query tests, made by the installation set-up; the form and its fields through the
// forms managers, the query page through the feature life cycle, its definition as rows and the instance through
// CreateInstance. The 10,000 records are written as rows at once (the record save of each would take minutes).
// Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).
#include "tests/core/queries/QueryEngineFixture.h"

#include "bench/DatabaseBenchmark.h"
#include "bench/RatioReporter.h"
#include "core/request/data/DB.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/scripting/Paths.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr long kRecords = 10000;
constexpr long kPageSize = 20;
constexpr long kStartPoint = 40; // page 3

class EngineSite : public wq::test::QueryEngineTest {
public:
    static void Make() {
        if (instance > 0) {
            return;
        }
        SetUpTestSuite();
        if (!setUpFailure.empty()) {
            throw std::runtime_error(setUpFailure);
        }
        auto visit = InstanceVisit();
        form = InsertForm(*visit, "Bench products");
        title = AddField(*visit, form, "text", "Title");
        qty = AddField(*visit, form, "integer", "Qty");
        Admin().Exec("INSERT INTO " + Table(form) + "(field_" + N(title) + ", field_" + N(qty) +
                     ", navigationfield) SELECT CONCAT('P', seq), seq, CONCAT('P', seq) FROM " + Db() + ".seq_1_to_" +
                     N(kRecords));
        const auto q = MakeQuery(*visit, "Bench list", form);
        query = q.id;
        table = q.table;
        titleField = Column(*visit, q.id, q.table, title, "Title", 1);
        qtyField = Column(*visit, q.id, q.table, qty, "Qty", 2, "sort = 'ASC'");
        instance = Instance(*visit, q.id, "pagesize = " + N(kPageSize));
        if (visit->IsShutDown() || instance <= 0) {
            throw std::runtime_error("the bench query was not made: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
        // As the host does: the process watches the generation folder, so that what it keeps of the definitions
        // follows every write of the installation.
        const std::string generations = wq::platform::Paths::WQPath() + "/cache/generation";
        std::filesystem::create_directories(generations);
        wq::Generations::Instance().SetFolder(generations);
        if (!wq::Generations::Instance().StartWatch()) {
            throw std::runtime_error("the generation folder cannot be watched: " + generations);
        }
    }
    static void Drop() {
        wq::Generations::Instance().StopWatch();
        if (site > 0) {
            TearDownTestSuite();
        }
    }
    static long Site() { return site; }
    // The statements the engine sends for the page, written by hand.
    static std::string CountSql() { return "SELECT COUNT(*) AS totalresults FROM form_" + N(form) + " t" + N(table); }
    static std::string PageSql() {
        const std::string t = "t" + N(table);
        return "SELECT " + t + ".replyid AS " + t + "replyid, " + t + ".userid AS " + t + "userid, " + t + ".field_" +
               N(title) + " AS field_" + N(titleField) + ", " + t + ".field_" + N(qty) + " AS field_" + N(qtyField) +
               " FROM form_" + N(form) + " " + t + " ORDER BY field_" + N(qtyField) + " ASC LIMIT " + N(kStartPoint) +
               ", " + N(kPageSize);
    }

    static inline long form = 0, title = 0, qty = 0, query = 0, table = 0, titleField = 0, qtyField = 0, instance = 0;
};

// A visitor's request of the site when the query cache is on (it answers web requests only, and so does the
// request's own memo of its reads); without the cache the run is background work, so that every statement reaches
// the server.
class BenchVisit {
public:
    explicit BenchVisit(bool web) {
        if (web) {
            static auto context = std::make_shared<wq::platform::asp::FakeScriptingContext>();
            web_ = std::make_shared<wq::Visit>();
            web_->OnStartPage(context);
            web_->Configure2(EngineSite::Site());
        } else {
            background_.emplace(wq::test::SiteDatabaseFixture::SiteVisit(EngineSite::Site()));
        }
    }
    ~BenchVisit() {
        if (web_) {
            web_->ShutDown();
        }
    }
    wq::Visit* operator->() const { return web_ ? web_.get() : background_->get(); }

private:
    std::shared_ptr<wq::Visit> web_;
    std::optional<wq::test::ScopedVisit> background_;
};

// Prints, after the runs, each comparison's elapsed (real) time ratio: the server's share of the work counts, which
// the client's CPU time leaves out.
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
                std::printf("ratio %s: %.2f (engine %.0f us per run)", ratio.label.c_str(),
                            measured->second / baseline->second, measured->second);
                if (ratio.goal > 0) {
                    std::printf(" (goal <= %g)", ratio.goal);
                }
                std::printf("\n");
            }
        }
    }

private:
    std::vector<wq::bench::Ratio> ratios_;
    std::map<std::string, double> times_;
};

void SetQueryCache(bool on) {
    wq::QueryCache::Instance().Configure(on ? 64u << 20 : 0, std::chrono::seconds(300));
}

void RunEngine(benchmark::State& state, bool cache) {
    EngineSite::Make();
    SetQueryCache(cache);
    BenchVisit visit(cache);
    auto templates = visit->Features()->FormTemplates();
    // the placement, as the view that shows it has read it
    auto instance = templates->GetFormTemplateInstance(EngineSite::instance);
    instance->PageSize();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto page = templates->GetFormTemplate(EngineSite::query)->GetOutputPageWithInstance2(*instance, "", false);
        page->StartPoint(kStartPoint);
        auto rs = page->GetRecordsRs();
        if (!rs || rs->RecordCount() != kPageSize || page->TotalRecords() != kRecords) {
            state.SkipWithError("the page was not read");
            return;
        }
        bytes += wq::bench::ReadEveryField(*rs);
        rs->Close();
        page->ShutDown();
    }
    benchmark::DoNotOptimize(bytes);
    SetQueryCache(false);
}

void RunHandWritten(benchmark::State& state, bool cache) {
    EngineSite::Make();
    SetQueryCache(cache);
    BenchVisit visit(cache);
    auto db = visit->SiteDB();
    const std::string count = EngineSite::CountSql(), select = EngineSite::PageSql();
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto total = db->RunQuery(count);
        bytes += wq::bench::ReadEveryField(*total);
        total->Close();
        auto rs = db->RunQuery(select);
        bytes += wq::bench::ReadEveryField(*rs);
        rs->Close();
    }
    benchmark::DoNotOptimize(bytes);
    SetQueryCache(false);
}

void BM_EnginePage(benchmark::State& state) {
    RunEngine(state, false);
}
void BM_HandWrittenPage(benchmark::State& state) {
    RunHandWritten(state, false);
}
void BM_EnginePageQueryCache(benchmark::State& state) {
    RunEngine(state, true);
}
void BM_HandWrittenPageQueryCache(benchmark::State& state) {
    RunHandWritten(state, true);
}

BENCHMARK(BM_HandWrittenPage)->Iterations(200)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnginePage)->Iterations(200)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_HandWrittenPageQueryCache)->Iterations(200)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_EnginePageQueryCache)->Iterations(200)->Repetitions(5)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    ElapsedRatioReporter reporter({
        {"engine page / hand-written count and SELECT, query cache off",
         "BM_EnginePage/iterations:200/repeats:5/real_time", "BM_HandWrittenPage/iterations:200/repeats:5/real_time",
         1.3},
        {"engine page / hand-written count and SELECT, query cache on",
         "BM_EnginePageQueryCache/iterations:200/repeats:5/real_time",
         "BM_HandWrittenPageQueryCache/iterations:200/repeats:5/real_time", 0},
    });
    return wq::bench::RunDatabaseBenchmarks(
        argc, argv, [] { EngineSite::Drop(); }, &reporter);
}
