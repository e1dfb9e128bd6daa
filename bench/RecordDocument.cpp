// What the expanded record document of a placed list costs: GetExpandedDom3 on a fresh output page for a page of 20
// of 200 records (text, integer, currency and date columns, a title linking to a page with the record's id, a record
// link through a target form), the query cache on, with the stylesheets reused (a base file parsed once a process, a
// stylesheet text compiled once, the output of the same record document under the same stylesheet copied out, or lent
// to a reader that only reads it) against reuse off (the base file read, the stylesheet compiled and the document
// transformed on every call) in the same run. Goal: at most 0.6 of the CPU time without reuse.
//
// Before the runs it prints the statements of a page of 5 records and of a page of 20, numbers and id lists written
// as "#", with the query cache off so that every statement reaches the server: the two lists must be equal (no
// statement per record).
//
// The site is the root site of the query tests (tests/support/QueryFixture.h); the 200 records are written as rows at
// once. Needs the private server: WQ_TEST_CONN_STR (./wq bench sets it).
#include "tests/support/QueryFixture.h"
#include "tests/support/StatementLog.h"

#include "bench/DatabaseBenchmark.h"
#include "bench/RatioReporter.h"
#include "core/queries/QueryOutputPage.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/Visit.h"
#include "core/templates/FormTemplateInstance.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/regexp/RegExp.h"
#include "platform/xml/StylesheetCache.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr long kRecords = 200;
constexpr long kPageSize = 20;

class DocumentSite : public wq::test::QueryFixtureTest {
public:
    static void Make() {
        if (benchInstance > 0) {
            return;
        }
        SetUpTestSuite();
        if (!setUpFailure.empty()) {
            throw std::runtime_error(setUpFailure);
        }
        auto visit = QueryVisit();
        const long form = InsertForm(*visit, "Bench items");
        const long title = AddField(*visit, form, "text", "Title");
        const long qty = AddField(*visit, form, "integer", "Qty");
        const long price = AddField(*visit, form, "currency", "Price");
        const long added = AddField(*visit, form, "date", "Added");
        const long id = AddField(*visit, form, "recordid", "Id");
        const long category = AddField(*visit, form, "formlink", "Category",
                                       [](wq::wqFormField& f) { f.SetTargetFormFeatureId(categories); });
        if (category <= 0) {
            throw std::runtime_error("the bench form was not made: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
        const std::string c = "field_" + N(category);
        Admin().Exec("INSERT INTO " + Table(form) + "(field_" + N(title) + ", field_" + N(qty) + ", field_" + N(price) +
                     ", field_" + N(added) + ", " + c + ", " + c + "_targetformid, navigationfield) " +
                     "SELECT CONCAT('Item ', seq), seq, seq * 1.25, '2026-01-01' + INTERVAL seq DAY, IF(seq % 2 = 0, " +
                     N(categoryRecords[0]) + ", " + N(categoryRecords[1]) + "), " + N(categories) +
                     ", CONCAT('Item ', seq) FROM " + Db() + ".seq_1_to_" + N(kRecords));
        long group = 0, table = 0;
        benchQuery = AddQuery(*visit, "Bench document", form, &group, &table);
        const long idField = AddQueryField(*visit, benchQuery, group, table, id, "Id", 1);
        const long titleField =
            AddQueryField(*visit, benchQuery, group, table, title, "Title", 2, [](wq::QueryMasterField& f) {
                f.Sort("ASC");
                f.LinkType(0);
                f.LinkTarget("42");
                f.AddAllLinkParams(false);
            });
        AddQueryField(*visit, benchQuery, group, table, qty, "Qty", 3);
        AddQueryField(*visit, benchQuery, group, table, price, "Price", 4);
        AddQueryField(*visit, benchQuery, group, table, added, "Added", 5);
        AddQueryField(*visit, benchQuery, group, table, category, "Category", 6);
        auto master = Templates(*visit).GetFormTemplate(benchQuery)->GetMasterField(titleField);
        master->AddLinkParam(wq::QueryLinkParamTypeQueryField, idField, false);
        master->AddLinkParam(wq::QueryLinkParamImplicitUserId, table, false);
        const long benchPage = InsertPage(*visit, "Bench document page");
        benchInstance = AddInstance(*visit, benchPage, wq::QueryInstanceTypeTextEmbed, MainText(benchPage), benchQuery);
        if (visit->IsShutDown() || benchInstance <= 0) {
            throw std::runtime_error("the bench query was not made: " + wq::test::SiteDatabaseFixture::ErrorReports());
        }
    }
    static void Drop() {
        if (site > 0) {
            TearDownTestSuite();
        }
    }
    static long Site() { return site; }
    static wq::test::AdminConnection& Server() { return Admin(); }

    static inline long benchQuery = 0, benchInstance = 0;
};

// A visitor's request of the site (the query cache answers web requests only).
class WebVisit {
public:
    WebVisit() {
        static auto context = std::make_shared<wq::platform::asp::FakeScriptingContext>();
        visit_ = std::make_shared<wq::Visit>();
        visit_->OnStartPage(context);
        visit_->Configure2(DocumentSite::Site());
    }
    ~WebVisit() { visit_->ShutDown(); }
    wq::Visit* operator->() const { return visit_.get(); }

private:
    std::shared_ptr<wq::Visit> visit_;
};

void SetQueryCache(bool on) {
    wq::QueryCache::Instance().Configure(on ? 64u << 20 : 0, std::chrono::seconds(300));
}

// One page of the placed list, as a view asks for it: a fresh output page, its expanded document (one the view only
// reads with `toRead`, as the list view asks), the page shut.
long ExpandedPage(wq::Visit& visit, long pageSize, bool toRead = false) {
    auto templates = visit.Features()->FormTemplates();
    auto instance = templates->GetFormTemplateInstance(DocumentSite::benchInstance);
    auto page = templates->GetFormTemplate(DocumentSite::benchQuery)->GetOutputPageWithInstance2(*instance, "", false);
    page->PageSize(pageSize);
    auto document = toRead ? page->GetExpandedDomToRead(0, "") : page->GetExpandedDom3(0, "");
    const long records = document ? document->selectNodes("FormTemplate/Records/Record").length() : 0;
    page->ShutDown();
    return records;
}

void RunDocument(benchmark::State& state, bool reuse, bool toRead = false) {
    DocumentSite::Make();
    SetQueryCache(true);
    auto& cache = wq::platform::StylesheetCache::Instance();
    cache.Reuse(reuse);
    WebVisit visit;
    for (auto _ : state) {
        if (ExpandedPage(*visit.operator->(), kPageSize, toRead) != kPageSize) {
            state.SkipWithError("the page was not expanded");
            break;
        }
    }
    cache.Reuse(true);
    SetQueryCache(false);
}

void BM_ExpandedPageReuse(benchmark::State& state) {
    RunDocument(state, true);
}
void BM_ExpandedPageNoReuse(benchmark::State& state) {
    RunDocument(state, false);
}
void BM_ExpandedPageToRead(benchmark::State& state) {
    RunDocument(state, true, true);
}

// The record document alone (GetRecordsDom), without the stylesheet: the part of the page that grows with its records.
void BM_RecordsDocument(benchmark::State& state) {
    DocumentSite::Make();
    SetQueryCache(true);
    WebVisit visit;
    auto templates = visit->Features()->FormTemplates();
    auto instance = templates->GetFormTemplateInstance(DocumentSite::benchInstance);
    auto page = templates->GetFormTemplate(DocumentSite::benchQuery)->GetOutputPageWithInstance2(*instance, "", false);
    page->PageSize(kPageSize);
    for (auto _ : state) {
        auto document = page->GetRecordsDom("", 0);
        if (!document->selectSingleNode("FormTemplate/Records/Record[20]")) {
            state.SkipWithError("the records were not written");
            break;
        }
    }
    page->ShutDown();
    SetQueryCache(false);
}

BENCHMARK(BM_RecordsDocument)->Iterations(1000)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandedPageNoReuse)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandedPageReuse)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ExpandedPageToRead)->Iterations(100)->Repetitions(5)->Unit(benchmark::kMicrosecond);

// The statements of one page, numbers and id lists as "#".
std::vector<std::string> PageStatements(long pageSize) {
    wq::platform::RegExp numbers;
    numbers.Pattern(R"(\d+(?:\s*,\s*\d+)*)");
    numbers.Global(true);
    WebVisit visit;
    wq::test::StatementLog log(DocumentSite::Server());
    if (ExpandedPage(*visit.operator->(), pageSize) != pageSize) {
        throw std::runtime_error("the page of " + std::to_string(pageSize) + " was not expanded");
    }
    std::vector<std::string> statements;
    for (const std::string& statement : log.Statements("SELECT")) {
        statements.push_back(numbers.Replace(statement, "#"));
    }
    return statements;
}

void PrintStatements() {
    DocumentSite::Make();
    SetQueryCache(false);
    // The first page of a process builds what every later one reads (settings, caches of the feature).
    PageStatements(kPageSize);
    const auto five = PageStatements(5);
    const auto twenty = PageStatements(kPageSize);
    std::printf("statements of a page of 5 records (%zu):\n", five.size());
    for (const std::string& statement : five) {
        std::printf("  %s\n", statement.c_str());
    }
    std::printf("statements of a page of %ld records: %zu, %s\n", kPageSize, twenty.size(),
                twenty == five ? "the same" : "NOT the same");
    if (twenty != five) {
        for (const std::string& statement : twenty) {
            std::printf("  %s\n", statement.c_str());
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    wq::bench::RatioReporter reporter({
        {"expanded page, stylesheets reused / read and compiled every call",
         "BM_ExpandedPageReuse/iterations:100/repeats:5", "BM_ExpandedPageNoReuse/iterations:100/repeats:5", 0.6},
    });
    if (!wq::test::BaseConnectionString().empty()) {
        try {
            PrintStatements();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "the statements were not read: %s\n", e.what());
        }
    }
    return wq::bench::RunDatabaseBenchmarks(
        argc, argv, [] { DocumentSite::Drop(); }, &reporter);
}
