// wqrender_bench serve PORT QUERY_CACHE_MB IO_THREADS [WRITE] | wqrender_bench alloc RENDERINGS [QUERY_CACHE_MB]
// | wqrender_bench statements QUERY_CACHE_MB [WRITE] | wqrender_bench writecost RENDERINGS
//
// The server of the rendering benchmark: a fixture site made as the administrator makes one (its mandatory pages,
// a section and two text pages with their texts, the layout's first-time configuration with its navigation
// element and a top element with a text zone) on the server of WQ_TEST_CONN_STR.
// "serve" answers the site's pages through the page library's runner (page cache off; the query cache of
// QUERY_CACHE_MB, 0: off) on 127.0.0.1:PORT until SIGINT or SIGTERM, and prints "READY <site folder> <page path>
// <cookie> <log-on page path>" once it serves; the site folder takes "static.html" for the same bytes as a static
// file. The cookie is the signed anonymous user id of a returning visitor ("91003-userid=-17.<signature>"): without
// it every request is a first visit, which is given a new anonymous id. WRITE (default "none") writes through DB on
// the worker before each request: "unrelated" a new row of a record table of the site that the page does not read
// (as a form's record saved; a table of the site's database made for it), "pagehit" a hit of the site's log-on page
// (handed to the hit writer, as a visit of that page records it), "related" the text of the page (its row of "text",
// a new body each time).
// With WQ_BENCH_SEARCH_PAGES=<n> set, "serve" also makes a search page and n text pages named "Heron <i>" in a
// section of their own (made through the features manager, each with a paragraph of text, their permission sets
// built by searching until all are found), and prints "SEARCH <path>" before READY: the search page's GET link
// for "heron" ("/<id>/search.wq?searchstring=heron"), its first page of ten.
// With WQ_BENCH_TREE_PAGES=1 set, "serve" also makes a text page holding a site tree over 200 pages in three levels
// (below a hidden section, made through the features manager) and prints "TREE <path>" before READY.
// "statements" renders the text page in the process twice to fill the caches, then once more (after the write of
// WRITE) with the server's general log on, and prints the commands that rendering sent: "STATEMENTS <total>
// <distinct> <kind>=<count> ..." (statements by their first word, other commands by their name, as "Init" for a
// switch of the default database; distinct: by text); WQ_BENCH_LIST_STATEMENTS set lists them on standard error.
// "alloc" renders the text page RENDERINGS times in the process through the runner over an in-memory request (with
// the query cache of QUERY_CACHE_MB, default 0: off) and prints the allocations, bytes allocated and the thread's
// CPU time in microseconds per rendering, of the quickest tenth of them ("ALLOC <count> <bytes> <microseconds>");
// with WQ_BENCH_TREE_PAGES=1 set, of the site tree page instead.

#include "bench/FixedConfigSource.h"
#include "bench/InMemoryPageRequest.h"
#include "bench/ThreadCpuTime.h"
#include "bench/ThreadSiteWrite.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/search/PageHitWriter.h"
#include "core/search/PagingInfo.h"
#include "core/search/Search.h"
#include "core/users/User.h"
#include "host/Host.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/scripting/Paths.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/StatementLog.h"
#include "tests/support/TestServer.h"

#include "core/request/data/DB.h"
#include "tests/support/UtilityDouble.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <new>
#include <set>
#include <thread>

namespace {

// Every allocation of the process while counting is on.
std::atomic<bool> counting{false};
std::atomic<std::size_t> allocations{0};
std::atomic<std::size_t> allocatedBytes{0};

constexpr long kSiteId = 91003;
constexpr std::string_view kVisitorId = "-17";

std::string UserIdCookieName() {
    return std::to_string(kSiteId) + "-userid";
}

struct Fixture {
    std::string site;     // the site folder
    std::string pagePath; // "/<feature id>/<page file>"
    long pageId = 0;
    std::string logonPath; // the site's log-on page, "/<feature id>/<page file>"
    std::string userId;    // the signed value of the visitor's user-id cookie
};

Fixture MakeSite() {
    using wq::test::SiteDatabaseFixture;
    const std::string id = std::to_string(kSiteId);
    const std::string db = "wq_" + id;
    SiteDatabaseFixture::UseTestInstallation();
    SiteDatabaseFixture::CreateMasterDatabase();
    SiteDatabaseFixture::CreateSite(kSiteId);
    auto& admin = SiteDatabaseFixture::Admin();
    admin.Exec({"UPDATE wq_wendquill.site SET sitestarted = -1, querycachettl = 10 WHERE siteid = " + id,
                "UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'",
                "INSERT INTO " + db +
                    ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), "
                    "('visitor', 'Visitor', 2)"});
    Fixture fixture;
    auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
    auto features = visit->Features();
    features->InstallMandatoryComponents(kSiteId);
    const long section = features->InsertFeature2(wq::SectionComponent, "Section", 0, 0, false);
    const long sectionNav = std::stol(
        admin.Scalar("SELECT navigationid FROM " + db + ".navigation WHERE featureid = " + std::to_string(section)));
    fixture.pageId = features->InsertFeature2(wq::SecurePageComponent, "Text one", sectionNav, 0, false);
    const long second = features->InsertFeature2(wq::SecurePageComponent, "Text two", sectionNav, 0, false);
    for (const long page : {fixture.pageId, second}) {
        admin.Exec("UPDATE " + db + ".text SET text = '<p>The text of page " + std::to_string(page) +
                   ", a paragraph of the kind a site shows.</p>' WHERE featureid = " + std::to_string(page));
    }
    const long layout = std::stol(admin.Scalar("SELECT layoutfeatureid FROM wq_wendquill.site WHERE siteid = " + id));
    auto element = features->Layout()->CreateElement(layout, "Top");
    element->Update();
    features->Layout()->CreateZone(element->ElementId(), 1, "text", "vertical", "");
    visit->SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    visit->CurrentUser()->HasPermission(fixture.pageId, "View Page"); // the permission set, computed and stored
    fixture.site = wq::platform::Paths::WQPath() + "/wwwroot/sites/" + id;
    fixture.userId = wq::SignedCookies::Sign(UserIdCookieName(), kVisitorId);
    fixture.pagePath = "/" + std::to_string(fixture.pageId) + "/" +
                       admin.Scalar("SELECT componentfile FROM " + db +
                                    ".feature WHERE featureid = " + std::to_string(fixture.pageId));
    const std::string logon = admin.Scalar("SELECT logonfeatureid FROM wq_wendquill.site WHERE siteid = " + id);
    fixture.logonPath =
        "/" + logon + "/" + admin.Scalar("SELECT componentfile FROM " + db + ".feature WHERE featureid = " + logon);
    return fixture;
}

// The search results page (WQ_BENCH_SEARCH_PAGES): a search page and `count` matching pages in a section, so that
// the navigation of every page stays as it was; the path of the search's GET link.
std::string MakeSearchPages(long count) {
    using wq::test::SiteDatabaseFixture;
    const std::string db = "wq_" + std::to_string(kSiteId);
    auto& admin = SiteDatabaseFixture::Admin();
    auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
    auto features = visit->Features();
    const long search = features->InsertFeature2(wq::SearchComponent, "Find", 0, 0, false);
    const long section = features->InsertFeature2(wq::SectionComponent, "Herons", 0, 0, false);
    const long sectionNav = std::stol(
        admin.Scalar("SELECT navigationid FROM " + db + ".navigation WHERE featureid = " + std::to_string(section)));
    for (long i = 1; i <= count; ++i) {
        const std::string name = "Heron " + std::to_string(i);
        if (features->InsertFeature2(wq::SecurePageComponent, name, sectionNav, 0, false) <= 0) {
            throw std::runtime_error("the search pages were not made: " + SiteDatabaseFixture::ErrorReports());
        }
    }
    // a paragraph each, so that every result shows its snippet with the word marked
    admin.Exec("UPDATE " + db + ".text t INNER JOIN " + db +
               ".feature f ON f.featureid = t.featureid SET t.text = CONCAT('<p>', f.featurename, "
               "' wades in the shallows at dawn, a page of the kind a site shows.</p>') WHERE t.subfeatureid = 0 "
               "AND f.featurename LIKE 'Heron %'");
    visit->SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    const std::string groups = visit->CurrentUser()->AllUserGroups();
    // each search builds some of the missing permission sets: search until every page is found
    for (int round = 0; round < 200; ++round) {
        const auto results =
            features->Search()->GetSearchResults(0, groups, 10, 0, "heron", true, true, 0, false, false, false);
        if (results->TotalResults() >= count) {
            return "/" + std::to_string(search) + "/" + features->GetFeature(search)->ComponentFile() +
                   "?searchstring=heron";
        }
    }
    throw std::runtime_error("the search does not find the " + std::to_string(count) + " pages");
}

// The site tree page (WQ_BENCH_TREE_PAGES): a text page holding a site tree over 200 pages in three levels (8
// sections of 4 sections of 5 pages) below a hidden section, which keeps them out of the layout's navigation; the
// tree loads and opens the three levels. The page's path.
std::string MakeSiteTreePage() {
    using wq::test::SiteDatabaseFixture;
    const std::string db = "wq_" + std::to_string(kSiteId);
    auto& admin = SiteDatabaseFixture::Admin();
    auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
    auto& features = *visit->Features();
    const auto navigationId = [&](long featureId) {
        return std::stol(admin.Scalar("SELECT navigationid FROM " + db +
                                      ".navigation WHERE featureid = " + std::to_string(featureId)));
    };
    const long root = features.InsertFeature2(wq::SectionComponent, "Tree pages", 0, 0, false);
    admin.Exec("UPDATE " + db + ".feature SET hidden = -1 WHERE featureid = " + std::to_string(root));
    for (int a = 1; a <= 8; ++a) {
        const long first = features.InsertFeature2(wq::SectionComponent, "Part " + std::to_string(a),
                                                   navigationId(root), 0, false);
        for (int b = 1; b <= 4; ++b) {
            const long second = features.InsertFeature2(wq::SectionComponent,
                                                        "Chapter " + std::to_string(a) + "." + std::to_string(b),
                                                        navigationId(first), 0, false);
            const long secondNav = navigationId(second);
            for (int c = 1; c <= 5; ++c) {
                features.InsertFeature2(wq::SecurePageComponent,
                                        "Page " + std::to_string(a) + "." + std::to_string(b) + "." +
                                            std::to_string(c),
                                        secondNav, 0, false);
            }
        }
    }
    const long tree = features.InsertFeature2(wq::SiteTreeComponent, "Site tree", 0, 0, false);
    auto feature = features.GetFeature(tree);
    for (const auto& [name, value] : {std::pair<const char*, std::string>{"TreeRootType", "2"},
                                      {"ExplicitTreeRoot", std::to_string(root)},
                                      {"OpenUntilDepth", "4"},
                                      {"Depth", "4"}}) {
        feature->SetSetting(name, "text", wq::platform::Variant(value));
    }
    feature->UpdateSettings();
    feature->ShutDown();
    const long page = features.InsertFeature2(wq::SecurePageComponent, "Tree page", 0, 0, false);
    admin.Exec("UPDATE " + db + ".text SET text = '<p>The pages:</p><#Embed.0." + std::to_string(tree) +
               "#>' WHERE featureid = " + std::to_string(page));
    visit->SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    visit->CurrentUser()->HasPermission(page, "View Page"); // the permission set, computed and stored
    return "/" + std::to_string(page) + "/" + features.GetFeature(page)->ComponentFile();
}

// The page whose hit is recorded before each request (WRITE "pagehit"): the site's log-on page.
long otherPageId = 0;

// What is written before each request.
enum class Write { None, Unrelated, PageHit, Related };

Write WriteOf(std::string_view name) {
    if (name == "none") {
        return Write::None;
    }
    if (name == "unrelated") {
        return Write::Unrelated;
    }
    if (name == "pagehit") {
        return Write::PageHit;
    }
    if (name == "related") {
        return Write::Related;
    }
    throw std::runtime_error("WRITE is none, unrelated, pagehit or related");
}

// Makes what the write needs.
void PrepareWrite(Write write) {
    if (write == Write::Unrelated) {
        const std::string db = "wq_" + std::to_string(kSiteId);
        wq::test::SiteDatabaseFixture::Admin().Exec({"CREATE TABLE IF NOT EXISTS " + db +
                                                     ".benchrecords (id INT NOT NULL AUTO_INCREMENT PRIMARY KEY, "
                                                     "n INT NOT NULL, saved DATETIME NOT NULL)"});
    }
}

// The write before a request, as a visit of another page sends it.
void WriteOnce(Write write, long pageId) {
    if (write == Write::None) {
        return;
    }
    if (write == Write::PageHit) {
        // a hit of the site's log-on page, as its visit hands it to the hit writer
        const auto writer = wq::PageHitWriter::Installed();
        wq::PageHitWriter::Hit hit;
        hit.siteId = kSiteId;
        hit.featureId = otherPageId;
        hit.serverName = "127.0.0.1";
        hit.ipAddress = "127.0.0.1";
        if (!writer || !writer->Add(std::move(hit))) {
            throw std::runtime_error("the page hit before the request was not taken");
        }
        return;
    }
    thread_local long count = 0;
    ++count;
    const std::string statement =
        write == Write::Unrelated
            ? "INSERT INTO benchrecords (n, saved) VALUES (" + std::to_string(count) + ", '2027-01-01 12:00:00');"
            : "UPDATE text SET text = '<p>The text of page " + std::to_string(pageId) +
                  ", a paragraph of the kind a site shows, saved " + std::to_string(count) +
                  " times.</p>' WHERE featureid = " + std::to_string(pageId) + ";";
    wq::bench::WriteOnThreadSiteDb(kSiteId, statement);
}

// The runner with the write before each page it runs.
class WritingRunner : public wq::platform::asp::PageRunner {
public:
    WritingRunner(std::shared_ptr<wq::platform::asp::PageRunner> inner, Write write, long pageId)
        : inner_(std::move(inner)), write_(write), pageId_(pageId) {}
    void run(std::shared_ptr<wq::platform::asp::ScriptingContext> context, long pageType, long siteId, long featureId,
             const std::string& scriptPath) override {
        WriteOnce(write_, pageId_);
        inner_->run(std::move(context), pageType, siteId, featureId, scriptPath);
    }
    bool UsesSessionState(long pageType) const override { return inner_->UsesSessionState(pageType); }

private:
    std::shared_ptr<wq::platform::asp::PageRunner> inner_;
    Write write_;
    long pageId_;
};

void DropSite() {
    wq::test::SiteDatabaseFixture::DropSite(kSiteId);
    wq::test::SiteDatabaseFixture::DropMasterDatabase();
}

int Serve(const wq::host::StopSignals& signals, std::uint16_t port, std::size_t queryCacheMb, std::size_t ioThreads,
          Write write) {
    const Fixture fixture = MakeSite();
    PrepareWrite(write);
    otherPageId = std::stol(fixture.logonPath.substr(1));
    std::string searchPath;
    if (const char* searchPages = std::getenv("WQ_BENCH_SEARCH_PAGES"); searchPages && std::atol(searchPages) > 0) {
        searchPath = MakeSearchPages(std::atol(searchPages));
    }
    std::string treePath;
    if (const char* treePages = std::getenv("WQ_BENCH_TREE_PAGES"); treePages && std::atol(treePages) > 0) {
        treePath = MakeSiteTreePage();
    }
    wq::page::RegisterClasses();
    // the caches and the hit writer as wqhost has them (the page cache off)
    std::filesystem::create_directories(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().SetFolder(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().StartWatch();
    wq::QueryCache::Instance().Configure(queryCacheMb << 20, std::chrono::seconds(30));
    const auto hits = std::make_shared<wq::PageHitWriter>(wq::test::BaseConnectionString(), [](std::string_view) {});
    wq::PageHitWriter::Install(hits);
    std::shared_ptr<wq::platform::asp::PageRunner> runner = std::make_shared<wq::page::WqPageRunner>();
    if (write != Write::None) {
        runner = std::make_shared<WritingRunner>(runner, write, fixture.pageId);
    }
    wq::platform::asp::PageRunnerRegistry::Register(runner);
    wq::host::Host host(
        wq::bench::OneSiteHostOptions(kSiteId, port, fixture.site, wq::test::BaseConnectionString(), ioThreads));
    if (!host.Start().empty()) {
        std::cerr << "wqrender_bench: port " << port << " cannot be listened on\n";
        return 1;
    }
    if (!searchPath.empty()) {
        std::cout << "SEARCH " << searchPath << std::endl;
    }
    if (!treePath.empty()) {
        std::cout << "TREE " << treePath << std::endl;
    }
    std::cout << "READY " << fixture.site << " " << fixture.pagePath << " " << UserIdCookieName() << "="
              << fixture.userId << " " << fixture.logonPath << std::endl;
    signals.Wait();
    host.Stop();
    wq::platform::asp::PageRunnerRegistry::Register(nullptr);
    wq::PageHitWriter::Install(nullptr);
    hits->Stop();
    wq::Generations::Instance().StopWatch();
    DropSite();
    return 0;
}

// One request of the text page over an in-memory context, as the host hands it to the runner.
void RenderOnce(wq::page::WqPageRunner& runner, const Fixture& fixture) {
    const std::string output = wq::bench::RenderInMemory(runner, kSiteId, fixture.site, fixture.pageId,
                                                         fixture.pagePath, UserIdCookieName(), fixture.userId);
    if (output.find("<!-- Created: ") == std::string::npos) {
        throw std::runtime_error("the text page did not render: " + output.substr(0, 300));
    }
}

int Allocations(long renderings, std::size_t queryCacheMb) {
    Fixture fixture = MakeSite();
    if (const char* treePages = std::getenv("WQ_BENCH_TREE_PAGES"); treePages && std::atol(treePages) > 0) {
        // the site tree page in place of the text page
        fixture.pagePath = MakeSiteTreePage();
        fixture.pageId = std::stol(fixture.pagePath.substr(1));
    }
    wq::page::RegisterClasses();
    if (queryCacheMb > 0) {
        std::filesystem::create_directories(wq::platform::Paths::WQPath() + "/cache/generation");
        wq::Generations::Instance().SetFolder(wq::platform::Paths::WQPath() + "/cache/generation");
        wq::QueryCache::Instance().Configure(queryCacheMb << 20, std::chrono::seconds(30));
    }
    wq::page::WqPageRunner runner;
    RenderOnce(runner, fixture); // the first rendering configures the layout and fills the process's caches
    // The CPU time of the quickest of ten batches: on a shared machine the slower ones measure the neighbours.
    constexpr long kBatches = 10;
    const long perBatch = std::max(1L, renderings / kBatches);
    auto quickest = std::chrono::microseconds::max();
    counting = true;
    for (long batch = 0; batch < kBatches; ++batch) {
        const auto started = wq::bench::ThreadCpuTime();
        for (long i = 0; i < perBatch; ++i) {
            RenderOnce(runner, fixture);
        }
        quickest = std::min(quickest, wq::bench::ThreadCpuTime() - started);
    }
    counting = false;
    const auto count = static_cast<std::size_t>(perBatch * kBatches);
    std::cout << "ALLOC " << allocations / count << " " << allocatedBytes / count << " " << quickest.count() / perBatch
              << std::endl;
    wq::QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    DropSite();
    return 0;
}

// The statements of one rendering, from the server's general log.
int Statements(std::size_t queryCacheMb, Write write) {
    const Fixture fixture = MakeSite();
    PrepareWrite(write);
    wq::page::RegisterClasses();
    std::filesystem::create_directories(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().SetFolder(wq::platform::Paths::WQPath() + "/cache/generation");
    if (queryCacheMb > 0) {
        wq::QueryCache::Instance().Configure(queryCacheMb << 20, std::chrono::seconds(30));
    }
    wq::page::WqPageRunner runner;
    RenderOnce(runner, fixture); // fills the caches
    RenderOnce(runner, fixture);
    WriteOnce(write, fixture.pageId);
    auto& admin = wq::test::SiteDatabaseFixture::Admin();
    // every command the server was sent but the log's own: statements by their first word, the others (a switch
    // of the default database, a connection's reset) by their command
    std::vector<std::string> statements;
    {
        const wq::test::StatementLog log(admin);
        RenderOnce(runner, fixture);
        statements = admin.Rows(
            "SELECT CONCAT(command_type, ' ', CAST(argument AS CHAR)) FROM mysql.general_log WHERE thread_id <> "
            "CONNECTION_ID() AND command_type NOT IN ('Connect', 'Quit') ORDER BY event_time");
    }
    std::set<std::string> distinct(statements.begin(), statements.end());
    std::map<std::string, std::size_t> kinds;
    for (const std::string& statement : statements) {
        std::string kind = statement.substr(0, statement.find(' '));
        if (kind == "Query" || kind == "Execute") {
            const std::string text = statement.substr(kind.size() + 1);
            kind = text.substr(0, text.find_first_of(" (;"));
            std::transform(kind.begin(), kind.end(), kind.begin(), [](unsigned char c) { return std::toupper(c); });
        }
        ++kinds[kind];
    }
    if (std::getenv("WQ_BENCH_LIST_STATEMENTS") != nullptr) {
        for (const std::string& statement : statements) {
            std::cerr << statement << "\n";
        }
    }
    std::cout << "STATEMENTS " << statements.size() << " " << distinct.size();
    for (const auto& [kind, n] : kinds) {
        std::cout << " " << kind << "=" << n;
    }
    std::cout << std::endl;
    wq::QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    DropSite();
    return 0;
}

// Where the time of a request after an unrelated write goes, on one thread in the process, with the caches as
// "serve" has them (query cache of 64 MB, the generation folder watched): the wall time per operation of a warm
// rendering, of the unrelated write alone, of the generation bump that write makes alone (no statement), of the
// write followed by a rendering, and of the bump followed by a rendering; then without the generation files, the
// bump alone, the bump and the write each followed by a rendering; and a sleep of 40 µs (about the write's wait for
// the database) followed by a rendering; each the quickest of ten batches. Prints "WRITECOST warm=<µs> write=<µs>
// bump=<µs> write+render=<µs> bump+render=<µs> counterbump=<µs> counterbump+render=<µs> counterwrite+render=<µs>
// sleep+render=<µs>", then the same of the process's CPU time (all its threads) as "WRITECPU ...".
int WriteCost(long renderings) {
    const Fixture fixture = MakeSite();
    PrepareWrite(Write::Unrelated);
    wq::page::RegisterClasses();
    std::filesystem::create_directories(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().SetFolder(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().StartWatch();
    wq::QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
    wq::page::WqPageRunner runner;
    RenderOnce(runner, fixture);
    RenderOnce(runner, fixture);
    const std::string db = "wq_" + std::to_string(kSiteId);
    // the wall time and the process's CPU time (its other threads', the watch's among them, included) per
    // operation, each of the quickest batch
    struct Cost {
        double wall;
        double cpu;
    };
    const auto processCpu = [] {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    };
    const auto perOperation = [&](const std::function<void()>& operation) {
        constexpr long kBatches = 10;
        const long perBatch = std::max(1L, renderings / kBatches);
        auto quickest = std::chrono::nanoseconds::max();
        auto leastCpu = std::chrono::nanoseconds::max();
        for (long batch = 0; batch < kBatches; ++batch) {
            const auto started = std::chrono::steady_clock::now();
            const auto cpuStarted = processCpu();
            for (long i = 0; i < perBatch; ++i) {
                operation();
            }
            quickest = std::min(quickest, std::chrono::steady_clock::now() - started);
            leastCpu = std::min(leastCpu, processCpu() - cpuStarted);
        }
        const auto each = [perBatch](std::chrono::nanoseconds total) {
            return static_cast<double>(total.count()) / 1000.0 / static_cast<double>(perBatch);
        };
        return Cost{each(quickest), each(leastCpu)};
    };
    const Cost warm = perOperation([&] { RenderOnce(runner, fixture); });
    const Cost write = perOperation([&] { WriteOnce(Write::Unrelated, fixture.pageId); });
    const Cost bump = perOperation([&] { wq::Generations::Instance().Bump(db, "benchrecords"); });
    const Cost writeRender = perOperation([&] {
        WriteOnce(Write::Unrelated, fixture.pageId);
        RenderOnce(runner, fixture);
    });
    const Cost bumpRender = perOperation([&] {
        wq::Generations::Instance().Bump(db, "benchrecords");
        RenderOnce(runner, fixture);
    });
    // a wait as long as the write's for the database's answer, followed by a rendering: what the rendering
    // costs after its thread slept (its caches gone cold), beside the write's own work
    const Cost sleepRender = perOperation([&] {
        std::this_thread::sleep_for(std::chrono::microseconds(40));
        RenderOnce(runner, fixture);
    });
    // the same bump without its files (no generation folder): what the counters alone cost
    wq::Generations::Instance().StopWatch();
    wq::Generations::Instance().SetFolder("");
    const Cost counterBump = perOperation([&] { wq::Generations::Instance().Bump(db, "benchrecords"); });
    const Cost counterBumpRender = perOperation([&] {
        wq::Generations::Instance().Bump(db, "benchrecords");
        RenderOnce(runner, fixture);
    });
    const Cost counterWriteRender = perOperation([&] {
        WriteOnce(Write::Unrelated, fixture.pageId);
        RenderOnce(runner, fixture);
    });
    const char* format = "%s warm=%.1f write=%.1f bump=%.1f write+render=%.1f bump+render=%.1f counterbump=%.1f "
                         "counterbump+render=%.1f counterwrite+render=%.1f sleep+render=%.1f\n";
    std::printf(format, "WRITECOST", warm.wall, write.wall, bump.wall, writeRender.wall, bumpRender.wall,
                counterBump.wall, counterBumpRender.wall, counterWriteRender.wall, sleepRender.wall);
    std::printf(format, "WRITECPU", warm.cpu, write.cpu, bump.cpu, writeRender.cpu, bumpRender.cpu, counterBump.cpu,
                counterBumpRender.cpu, counterWriteRender.cpu, sleepRender.cpu);
    wq::Generations::Instance().StopWatch();
    wq::QueryCache::Instance().Configure(0, std::chrono::seconds(30));
    DropSite();
    return 0;
}

} // namespace

// Kept out of line, so that no caller sees malloc and free paired with new and delete.
[[gnu::noinline]] void* operator new(std::size_t size) {
    if (counting.load(std::memory_order_relaxed)) {
        allocations.fetch_add(1, std::memory_order_relaxed);
        allocatedBytes.fetch_add(size, std::memory_order_relaxed);
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "serve" && (argc == 5 || argc == 6)) {
            const Write write = WriteOf(argc == 6 ? argv[5] : "none");
            const wq::host::StopSignals signals; // before any thread starts
            return Serve(signals, static_cast<std::uint16_t>(std::stoi(argv[2])), std::stoul(argv[3]),
                         std::stoul(argv[4]), write);
        }
        if (mode == "statements" && (argc == 3 || argc == 4)) {
            return Statements(std::stoul(argv[2]), WriteOf(argc == 4 ? argv[3] : "none"));
        }
        if (mode == "writecost" && argc == 3) {
            return WriteCost(std::stol(argv[2]));
        }
        if (mode == "alloc" && (argc == 3 || argc == 4)) {
            return Allocations(std::stol(argv[2]), argc == 4 ? std::stoul(argv[3]) : 0);
        }
        std::cerr << "usage: wqrender_bench serve PORT QUERY_CACHE_MB IO_THREADS [WRITE] | wqrender_bench alloc "
                     "RENDERINGS [QUERY_CACHE_MB] | wqrender_bench statements QUERY_CACHE_MB [WRITE] | wqrender_bench "
                     "writecost RENDERINGS\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "wqrender_bench: " << e.what() << "\n";
        return 1;
    }
}
