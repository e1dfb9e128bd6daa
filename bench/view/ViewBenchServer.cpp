// wqview_bench serve PORT QUERY_CACHE_MB PAGE_CACHE_MB IO_THREADS [WRITE] | wqview_bench statements QUERY_CACHE_MB
// | wqview_bench cpu RENDERINGS QUERY_CACHE_MB | wqview_bench sale PORT QUERY_CACHE_MB IO_THREADS
// | wqview_bench sale-statements | wqview_bench sale-cpu RENDERINGS QUERY_CACHE_MB
//
// The server of the list-view benchmark: a fixture site made as the administrator makes one (its mandatory pages)
// with the list-view pages of tests/browser/ViewPages.h over a form of 10,000 records (made through the managers),
// on the server of WQ_TEST_CONN_STR. The list page shows 20 of them, the pager above and below; the lookup list page
// shows the same 20 through a query over an external lookup feed into the form (MakeLookupPages: do-lookup type 1,
// so its finder finds the records and no request is sent).
// "serve" answers the site's pages through the page library's runner (the query cache of QUERY_CACHE_MB and the
// page cache of PAGE_CACHE_MB, 0: off) on 127.0.0.1:PORT until SIGINT or SIGTERM, and prints "READY <site folder>
// <list page path> <cookie> <lookup list page path>" once it serves; the site folder takes "static.html" for the same
// bytes as a static file. WRITE (default "none") writes through DB on the worker before each request: "unrelated" a new
// record of another form of the site (a record table the page does not read), "related" the title of a record the list
// page shows.
// "statements" renders the list page in the process twice, then once more with the server's general log on, and
// prints "STATEMENTS <total>" and every statement that read the listed form's record table, a line each.
// "sale PORT QUERY_CACHE_MB IO_THREADS" serves, page cache off, the sale page of tests/browser/ShopPages.h instead: a
// sale view of 20 products (each with a stock of 100,000) over a shop whose 2,000 baskets hold 10,000 lines of them
// (a third of the baskets lapsed), and prints "READY <site folder> <sale page path> <cookie>". "sale-statements"
// renders that page, query cache off, as "statements" does, and prints "STATEMENTS <total>" and the stock reads of
// one rendering ("STOCK <statement>", a line each).
// "cpu" renders the list page RENDERINGS times in the process through the runner over an in-memory request (the
// query cache of QUERY_CACHE_MB, the page cache off) and prints the thread's CPU time in microseconds per rendering,
// of the quickest of ten batches ("CPU <microseconds>"): a figure the neighbours of a shared machine barely move.
// "sale-cpu" does the same with the sale page.

#include "bench/FixedConfigSource.h"
#include "bench/InMemoryPageRequest.h"
#include "bench/ThreadCpuTime.h"
#include "bench/ThreadSiteWrite.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/search/PageHitWriter.h"
#include "core/users/User.h"
#include "host/Host.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/PageCache.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/ShopPages.h"
#include "tests/browser/ViewPages.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestServer.h"
#include "tests/support/UtilityDouble.h"

#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

constexpr long kSiteId = 91004;
constexpr int kRecords = 10000;
constexpr std::string_view kVisitorId = "-17";

std::string UserIdCookieName() {
    return std::to_string(kSiteId) + "-userid";
}

struct Fixture {
    std::string site;     // the site folder
    std::string pagePath; // the list page, "/<feature id>/<page file>"
    long pageId = 0;
    wq::test::view::ViewPages pages;
    std::string lookupPagePath; // the same list over a lookup feed
    wq::test::view::LookupPages lookup;
    long otherForm = 0, otherField = 0; // a form the list page does not read
    std::string userId;
};

Fixture MakeSite() {
    using wq::test::SiteDatabaseFixture;
    const std::string id = std::to_string(kSiteId);
    SiteDatabaseFixture::UseTestInstallation();
    SiteDatabaseFixture::CreateMasterDatabase();
    SiteDatabaseFixture::CreateSite(kSiteId);
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec({"UPDATE wq_wendquill.site SET sitestarted = -1, querycachettl = 10 WHERE siteid = " + id,
                "UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'",
                "INSERT INTO wq_" + id +
                    ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), "
                    "('visitor', 'Visitor', 2)"});
    wq::page::RegisterClasses();
    Fixture fixture;
    auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
    visit->Features()->InstallMandatoryComponents(kSiteId);
    const auto started = std::chrono::steady_clock::now();
    fixture.pages = wq::test::view::MakeViewPages(*visit, wq::test::view::ViewRecordValues(kRecords));
    std::cerr << "wqview_bench: " << kRecords << " records and the pages made in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
              << " s\n";
    fixture.otherForm = visit->Features()->InsertFeature2(wq::FormComponent, "Messages", 0, 0, false);
    fixture.otherField =
        visit->Features()
            ->Forms()
            ->GetForm(fixture.otherForm)
            ->SaveFieldXml(
                0, "<Field Type=\"text\" ModeratorOnly=\"0\" RestrictToOwnedRecords=\"0\" Indexed=\"0\"><Prompt>Message"
                   "</Prompt></Field>");
    if (fixture.otherField < 1) {
        throw std::runtime_error("the second form was not made");
    }
    // an address no request goes to: the records are there
    fixture.lookup = wq::test::view::MakeLookupPages(*visit, fixture.pages, "http://192.0.2.1/items");
    fixture.pageId = fixture.pages.listPage;
    fixture.pagePath = wq::test::view::PagePath(*visit, fixture.pageId);
    fixture.lookupPagePath = wq::test::view::PagePath(*visit, fixture.lookup.listPage);
    visit->SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    visit->CurrentUser()->HasPermission(fixture.pageId, "View Page"); // the permission set, computed and stored
    visit->CurrentUser()->HasPermission(fixture.lookup.listPage, "View Page");
    fixture.site = wq::platform::Paths::WQPath() + "/wwwroot/sites/" + id;
    fixture.userId = wq::SignedCookies::Sign(UserIdCookieName(), kVisitorId);
    return fixture;
}

constexpr long kSaleProducts = 20;
constexpr long kSaleBaskets = 2000;
constexpr long kSaleLines = 10000;

// The site of the sale page: the mandatory pages, the shop pages of 20 products and the baskets' lines.
Fixture MakeSaleSite() {
    using wq::test::SiteDatabaseFixture;
    const std::string id = std::to_string(kSiteId);
    SiteDatabaseFixture::UseTestInstallation();
    SiteDatabaseFixture::CreateMasterDatabase();
    SiteDatabaseFixture::CreateSite(kSiteId);
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec({"UPDATE wq_wendquill.site SET sitestarted = -1, querycachettl = 10 WHERE siteid = " + id,
                "UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'",
                "INSERT INTO wq_" + id +
                    ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), "
                    "('visitor', 'Visitor', 2)"});
    wq::page::RegisterClasses();
    Fixture fixture;
    auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
    visit->Features()->InstallMandatoryComponents(kSiteId);
    std::vector<wq::test::shop::Product> products;
    for (long p = 1; p <= kSaleProducts; ++p) {
        products.push_back({"Product " + std::string(p < 10 ? "0" : "") + std::to_string(p), 100000, 0});
    }
    const auto shop = wq::test::shop::MakeShopPages(*visit, products);
    const std::string db = "wq_" + id;
    std::string baskets;
    for (long b = 1; b <= kSaleBaskets; ++b) {
        baskets += std::string(baskets.empty() ? "" : ",") + "(" + std::to_string(b + shop.basket) + ", " +
                   std::to_string(shop.shop) + ", " +
                   (b % 3 == 0 ? "NOW() - INTERVAL 1 HOUR" : "NOW() + INTERVAL 1 DAY") + ")";
    }
    admin.Exec("INSERT INTO " + db + ".basket(basketid, featureid, expires) VALUES" + baskets);
    for (long start = 1; start <= kSaleLines; start += 1000) {
        std::string lines, links;
        for (long l = start; l < start + 1000; ++l) {
            const std::string line = std::to_string(l + 1000000);
            lines += std::string(lines.empty() ? "" : ",") + "(" + line + ", " +
                     std::to_string((l - 1) % kSaleBaskets + 1 + shop.basket) + ", " + std::to_string(l % 4 + 1) +
                     ")";
            links += std::string(links.empty() ? "" : ",") + "(" + line + ", " + std::to_string(shop.countField) +
                     ", " + std::to_string(shop.records[static_cast<std::size_t>(l % kSaleProducts)]) + ")";
        }
        admin.Exec({"INSERT INTO " + db + ".orderitem(orderitemid, basketid, quantity) VALUES" + lines,
                    "INSERT INTO " + db +
                        ".orderitemquantity(orderitemid, quantityformfieldid, quantityrecordid) VALUES" + links});
    }
    fixture.pageId = shop.salePage;
    fixture.pagePath = wq::test::view::PagePath(*visit, fixture.pageId);
    visit->SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    visit->CurrentUser()->HasPermission(fixture.pageId, "View Page"); // the permission set, computed and stored
    fixture.site = wq::platform::Paths::WQPath() + "/wwwroot/sites/" + id;
    fixture.userId = wq::SignedCookies::Sign(UserIdCookieName(), kVisitorId);
    return fixture;
}

void DropSite() {
    wq::test::SiteDatabaseFixture::DropSite(kSiteId);
    wq::test::SiteDatabaseFixture::DropMasterDatabase();
}

enum class Write { None, Unrelated, Related };

Write WriteOf(std::string_view name) {
    if (name == "none") {
        return Write::None;
    }
    if (name == "unrelated") {
        return Write::Unrelated;
    }
    if (name == "related") {
        return Write::Related;
    }
    throw std::runtime_error("WRITE is none, unrelated or related");
}

// The write before a request, as a visit saving a record sends it.
void WriteOnce(Write write, const Fixture& fixture) {
    if (write == Write::None) {
        return;
    }
    thread_local long count = 0;
    ++count;
    const std::string n = std::to_string(count);
    // the second record of the list's first page keeps its place in the title order ("Item 00002 …")
    const std::string statement =
        write == Write::Unrelated ? "INSERT INTO form_" + std::to_string(fixture.otherForm) + " (field_" +
                                        std::to_string(fixture.otherField) +
                                        ", userid, created, updated) VALUES ('Message " + n + "', 0, NOW(), NOW());"
                                  : "UPDATE form_" + std::to_string(fixture.pages.form) + " SET field_" +
                                        std::to_string(fixture.pages.titleField) + " = 'Item 00002 saved " + n +
                                        " times' WHERE replyid = " + std::to_string(fixture.pages.records.at(1)) + ";";
    wq::bench::WriteOnThreadSiteDb(kSiteId, statement);
}

class WritingRunner : public wq::platform::asp::PageRunner {
public:
    WritingRunner(std::shared_ptr<wq::platform::asp::PageRunner> inner, Write write, const Fixture& fixture)
        : inner_(std::move(inner)), write_(write), fixture_(fixture) {}
    void run(std::shared_ptr<wq::platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override {
        WriteOnce(write_, fixture_);
        inner_->run(std::move(context), pageType, siteId, featureId, scriptPath);
    }
    bool UsesSessionState(long pageType) const override { return inner_->UsesSessionState(pageType); }

private:
    std::shared_ptr<wq::platform::asp::PageRunner> inner_;
    Write write_;
    const Fixture& fixture_;
};

void StartCaches(std::size_t queryCacheMb) {
    std::filesystem::create_directories(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().SetFolder(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().StartWatch();
    wq::QueryCache::Instance().Configure(queryCacheMb << 20, std::chrono::seconds(30));
}

int Serve(const wq::host::StopSignals& signals, std::uint16_t port, std::size_t queryCacheMb, std::size_t pageCacheMb,
          std::size_t ioThreads, Write write, bool sale = false) {
    const Fixture fixture = sale ? MakeSaleSite() : MakeSite();
    StartCaches(queryCacheMb);
    const auto hits = std::make_shared<wq::PageHitWriter>(wq::test::BaseConnectionString(), [](std::string_view) {});
    wq::PageHitWriter::Install(hits);
    auto pageRunner = std::make_shared<wq::page::WqPageRunner>();
    if (pageCacheMb > 0) {
        pageRunner->SetPageCache(std::make_shared<wq::page::PageCache>(pageCacheMb << 20));
    }
    std::shared_ptr<wq::platform::asp::PageRunner> runner = pageRunner;
    if (write != Write::None) {
        runner = std::make_shared<WritingRunner>(runner, write, fixture);
    }
    wq::platform::asp::PageRunnerRegistry::Register(runner);
    wq::host::Host host(
        wq::bench::OneSiteHostOptions(kSiteId, port, fixture.site, wq::test::BaseConnectionString(), ioThreads));
    if (!host.Start().empty()) {
        std::cerr << "wqview_bench: port " << port << " cannot be listened on\n";
        return 1;
    }
    std::cout << "READY " << fixture.site << " " << fixture.pagePath << " " << UserIdCookieName() << "="
              << fixture.userId << " " << fixture.lookupPagePath << std::endl;
    signals.Wait();
    host.Stop();
    wq::platform::asp::PageRunnerRegistry::Register(nullptr);
    wq::PageHitWriter::Install(nullptr);
    hits->Stop();
    wq::Generations::Instance().StopWatch();
    DropSite();
    return 0;
}

// One request of the list page over an in-memory context, as the host hands it to the runner.
void RenderOnce(wq::page::WqPageRunner& runner, const Fixture& fixture) {
    const std::string output = wq::bench::RenderInMemory(runner, kSiteId, fixture.site, fixture.pageId,
                                                         fixture.pagePath, UserIdCookieName(), fixture.userId);
    if (output.find("Item 00020") == std::string::npos) {
        throw std::runtime_error("the list page did not render its records: " + output.substr(0, 600));
    }
}

int Statements(std::size_t queryCacheMb) {
    const Fixture fixture = MakeSite();
    StartCaches(queryCacheMb);
    wq::page::WqPageRunner runner;
    RenderOnce(runner, fixture);
    RenderOnce(runner, fixture);
    auto& admin = wq::test::SiteDatabaseFixture::Admin();
    std::vector<std::string> statements;
    {
        const wq::test::StatementLog log(admin);
        RenderOnce(runner, fixture);
        statements = admin.Rows("SELECT CAST(argument AS CHAR) FROM mysql.general_log WHERE thread_id <> "
                                "CONNECTION_ID() AND command_type IN ('Query', 'Execute') ORDER BY event_time");
    }
    std::cout << "STATEMENTS " << statements.size() << std::endl;
    const std::string table = "form_" + std::to_string(fixture.pages.form);
    for (const std::string& statement : statements) {
        if (statement.find(table) != std::string::npos) {
            std::string line = statement;
            for (char& c : line) {
                if (c == '\n' || c == '\r') {
                    c = ' ';
                }
            }
            std::cout << "RECORDS " << line << std::endl;
        }
    }
    wq::Generations::Instance().StopWatch();
    wq::QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    DropSite();
    return 0;
}

// The stock reads of one rendering of the sale page, query cache off.
int SaleStatements() {
    const Fixture fixture = MakeSaleSite();
    StartCaches(0);
    wq::page::WqPageRunner runner;
    const auto render = [&] {
        const std::string output = wq::bench::RenderInMemory(runner, kSiteId, fixture.site, fixture.pageId,
                                                             fixture.pagePath, UserIdCookieName(), fixture.userId);
        if (output.find("Product 20") == std::string::npos) {
            throw std::runtime_error("the sale page did not render its offers: " + output.substr(0, 600));
        }
    };
    render();
    render();
    auto& admin = wq::test::SiteDatabaseFixture::Admin();
    std::vector<std::string> statements;
    {
        const wq::test::StatementLog log(admin);
        render();
        statements = admin.Rows("SELECT CAST(argument AS CHAR) FROM mysql.general_log WHERE thread_id <> "
                                "CONNECTION_ID() AND command_type IN ('Query', 'Execute') ORDER BY event_time");
    }
    std::cout << "STATEMENTS " << statements.size() << std::endl;
    for (const std::string& statement : statements) {
        if (statement.find("orderitemquantity") != std::string::npos) {
            std::cout << "STOCK " << statement << std::endl;
        }
    }
    wq::Generations::Instance().StopWatch();
    DropSite();
    return 0;
}

int CpuPerRendering(long renderings, std::size_t queryCacheMb, bool sale) {
    const Fixture fixture = sale ? MakeSaleSite() : MakeSite();
    StartCaches(queryCacheMb);
    wq::page::WqPageRunner runner;
    const auto render = [&] {
        if (!sale) {
            RenderOnce(runner, fixture);
            return;
        }
        const std::string output = wq::bench::RenderInMemory(runner, kSiteId, fixture.site, fixture.pageId,
                                                             fixture.pagePath, UserIdCookieName(), fixture.userId);
        if (output.find("Product 20") == std::string::npos) {
            throw std::runtime_error("the sale page did not render its offers: " + output.substr(0, 600));
        }
    };
    render(); // the first renderings fill the process's caches
    render();
    constexpr long kBatches = 10;
    const long perBatch = std::max(1L, renderings / kBatches);
    auto quickest = std::chrono::microseconds::max();
    for (long batch = 0; batch < kBatches; ++batch) {
        const auto started = wq::bench::ThreadCpuTime();
        for (long i = 0; i < perBatch; ++i) {
            render();
        }
        quickest = std::min(quickest, wq::bench::ThreadCpuTime() - started);
    }
    std::cout << "CPU " << quickest.count() / perBatch << std::endl;
    wq::Generations::Instance().StopWatch();
    wq::QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    DropSite();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "serve" && (argc == 6 || argc == 7)) {
            const Write write = WriteOf(argc == 7 ? argv[6] : "none");
            const wq::host::StopSignals signals; // before any thread starts
            return Serve(signals, static_cast<std::uint16_t>(std::stoi(argv[2])), std::stoul(argv[3]),
                         std::stoul(argv[4]), std::stoul(argv[5]), write);
        }
        if (mode == "sale" && argc == 5) {
            const wq::host::StopSignals signals; // before any thread starts
            return Serve(signals, static_cast<std::uint16_t>(std::stoi(argv[2])), std::stoul(argv[3]), 0,
                         std::stoul(argv[4]), Write::None, true);
        }
        if (mode == "sale-statements" && argc == 2) {
            return SaleStatements();
        }
        if (mode == "statements" && argc == 3) {
            return Statements(std::stoul(argv[2]));
        }
        if (mode == "cpu" && argc == 4) {
            return CpuPerRendering(std::stol(argv[2]), std::stoul(argv[3]), false);
        }
        if (mode == "sale-cpu" && argc == 4) {
            return CpuPerRendering(std::stol(argv[2]), std::stoul(argv[3]), true);
        }
        std::cerr << "usage: wqview_bench serve PORT QUERY_CACHE_MB PAGE_CACHE_MB IO_THREADS [WRITE] | wqview_bench "
                     "statements QUERY_CACHE_MB | wqview_bench cpu RENDERINGS QUERY_CACHE_MB | wqview_bench sale PORT "
                     "QUERY_CACHE_MB IO_THREADS | wqview_bench sale-statements | wqview_bench sale-cpu RENDERINGS "
                     "QUERY_CACHE_MB\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "wqview_bench: " << e.what() << "\n";
        return 1;
    }
}
