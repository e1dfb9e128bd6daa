// wqforum_bench serve PORT QUERY_CACHE_MB IO_THREADS
//
// The server of the forum rows of `./wq bench forum`: a fixture site made as the administrator makes one (its
// mandatory pages, a text page of the kind `./wq bench render` serves, its layout's top element with a text zone)
// and a forum of 10,000 postings of a guest made through the forum's own members (200 threads of 50; the
// words "kingfisher sighting" in 20 of them), on the server of WQ_TEST_CONN_STR, with the forum's stand-in page body
// (tests/browser/ForumStandIn.h) registered for the forum's pages. It answers the site's pages through the page
// library's runner (page cache off; the query cache of QUERY_CACHE_MB, 0: off) on 127.0.0.1:PORT until SIGINT or
// SIGTERM, and prints "READY <site folder> <thread page> <cookie> <search page> <text page>" once it serves: the
// second page of the first thread, the forum's search for "kingfisher" and the plain text page, each for a returning
// visitor (the cookie, the signed anonymous user id). The READY line ends with "<find page>": a text page placing the
// site search list for "kingfisher" over 10,000 text pages of which 20 hold the word.

#include "bench/FixedConfigSource.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/layouts/Layout.h"
#include "core/layouts/LayoutElement.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/search/Forum.h"
#include "core/search/ForumElement.h"
#include "core/search/PageHitWriter.h"
#include "core/search/Search.h"
#include "core/users/User.h"
#include "host/Host.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/ForumStandIn.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <chrono>
#include <filesystem>
#include <iostream>

namespace {

constexpr long kSiteId = 91005;
constexpr std::string_view kVisitorId = "-17";
constexpr long kThreads = 200;
constexpr long kPostingsPerThread = 50;
constexpr long kMatchingThreads = 20;
constexpr long kFindPages = 10000;
constexpr long kFindMatches = 20;

std::string UserIdCookieName() {
    return std::to_string(kSiteId) + "-userid";
}

struct Fixture {
    std::string site;
    std::string threadPath; // the first thread's second page
    std::string searchPath;
    std::string textPath;
    std::string findPath;
    std::string userId;
};

std::string PathOf(long featureId) {
    return "/" + std::to_string(featureId) + "/" +
           wq::test::SiteDatabaseFixture::Admin().Scalar("SELECT componentfile FROM wq_" + std::to_string(kSiteId) +
                                                         ".feature WHERE featureid = " + std::to_string(featureId));
}

// The "Find" page: a text page placing the site search list for "kingfisher", over kFindPages text pages in a
// section of their own (made through the features manager), kFindMatches of them holding the word in their
// paragraph; the visitor's permission sets are built by searching until all the matches are found. Its path.
std::string MakeFindPages(wq::Visit& visit) {
    using wq::test::SiteDatabaseFixture;
    const std::string db = "wq_" + std::to_string(kSiteId);
    auto& admin = SiteDatabaseFixture::Admin();
    auto features = visit.Features();
    const auto started = std::chrono::steady_clock::now();
    const long section = features->InsertFeature2(wq::SectionComponent, "Pond pages", 0, 0, false);
    const long sectionNav = std::stol(
        admin.Scalar("SELECT navigationid FROM " + db + ".navigation WHERE featureid = " + std::to_string(section)));
    for (long i = 1; i <= kFindPages; ++i) {
        if (features->InsertFeature2(wq::SecurePageComponent, "Pond page " + std::to_string(i), sectionNav, 0,
                                     false) <= 0) {
            throw std::runtime_error("the pond pages were not made: " + SiteDatabaseFixture::ErrorReports());
        }
    }
    // a paragraph each; every (kFindPages / kFindMatches)th page, from the first, tells of a kingfisher
    admin.Exec("UPDATE " + db + ".text t INNER JOIN " + db +
               ".feature f ON f.featureid = t.featureid SET t.text = CONCAT('<p>', f.featurename, "
               "IF(MOD(CAST(SUBSTRING(f.featurename, 11) AS UNSIGNED), " +
               std::to_string(kFindPages / kFindMatches) +
               ") = 1, ': a kingfisher dives from the alder.', ': reeds and still water at dawn.'), '</p>') "
               "WHERE t.subfeatureid = 0 AND f.featurename LIKE 'Pond page %'");
    const long find = features->InsertFeature2(wq::SecurePageComponent, "Find", 0, 0, false);
    admin.Exec("UPDATE " + db +
               ".text SET text = '<p>Pages about it:</p><div class=\"found\"><#Embed.13.0/0.0.0.0.kingfisher#>"
               "</div>' WHERE subfeatureid = 0 AND featureid = " +
               std::to_string(find));
    std::cerr << "wqforum_bench: " << kFindPages << " pond pages made in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
              << " s\n";
    visit.SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    visit.CurrentUser()->HasPermission(find, "View Page");
    const std::string groups = visit.CurrentUser()->AllUserGroups();
    // each search builds some of the missing permission sets: search until every match is found
    for (int round = 0; round < 1000; ++round) {
        const auto results =
            features->Search()->GetSearchResults(0, groups, 100, 0, "kingfisher", false, false, find, false, false,
                                                 false);
        if (results->TotalResults() >= kFindMatches) {
            return "/" + std::to_string(find) + "/" + features->GetFeature(find)->ComponentFile();
        }
    }
    throw std::runtime_error("the search does not find the " + std::to_string(kFindMatches) + " pages");
}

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
    wq::page::RegisterClasses();
    Fixture fixture;
    auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
    auto features = visit->Features();
    features->InstallMandatoryComponents(kSiteId);
    const long text = features->InsertFeature2(wq::SecurePageComponent, "Text one", 0, 0, false);
    admin.Exec("UPDATE " + db + ".text SET text = '<p>The text of page " + std::to_string(text) +
               ", a paragraph of the kind a site shows.</p>' WHERE featureid = " + std::to_string(text));
    const long layout = std::stol(admin.Scalar("SELECT layoutfeatureid FROM wq_wendquill.site WHERE siteid = " + id));
    auto element = features->Layout()->CreateElement(layout, "Top");
    element->Update();
    features->Layout()->CreateZone(element->ElementId(), 1, "text", "vertical", "");
    const long forumPage = features->InsertFeature2(wq::ForumComponent, "Forum", 0, 0, false);
    if (text < 1 || forumPage < 1 || visit->IsShutDown()) {
        throw std::runtime_error("the pages were not made: " + SiteDatabaseFixture::ErrorReports());
    }
    const auto started = std::chrono::steady_clock::now();
    // The postings are saved as the forum's page saves them: in a web request of the page, here a guest's.
    auto context = std::make_shared<wq::platform::asp::FakeScriptingContext>();
    context->Request().SetServerVariable("HTTP_HOST", "127.0.0.1");
    context->Request().SetServerVariable("SERVER_NAME", "127.0.0.1");
    context->Request().SetServerVariable("SCRIPT_NAME", PathOf(forumPage));
    context->Request().SetServerVariable("REMOTE_ADDR", "127.0.0.1");
    auto web = std::make_shared<wq::Visit>();
    web->OnStartPage(context);
    web->Configure2(kSiteId, forumPage);
    auto forum = web->Features()->Forum();
    const long member = 0;
    long firstThread = 0;
    for (long t = 0; t < kThreads; ++t) {
        long threadId = 0;
        for (long p = 0; p < kPostingsPerThread; ++p) {
            auto posting = forum->CreateElement(forumPage, "Re:", threadId, threadId, member, "Reader", false,
                                                "127.0.0.1");
            posting->Title(p == 0 ? "Thread " + std::to_string(t + 1) : "Reply " + std::to_string(p));
            const bool matches = p == 7 && t % (kThreads / kMatchingThreads) == 0;
            posting->Text("Posting " + std::to_string(p + 1) + " of thread " + std::to_string(t + 1) +
                          (matches ? ": a kingfisher sighting by the reed beds." : ": the reed beds at dawn."));
            posting->Published(true);
            posting->Update();
            if (web->IsShutDown()) {
                throw std::runtime_error("a posting was not saved: " + SiteDatabaseFixture::ErrorReports());
            }
            if (p == 0) {
                threadId = posting->ThreadId();
            }
        }
        if (t == 0) {
            firstThread = threadId;
        }
    }
    web->ShutDown();
    std::cerr << "wqforum_bench: " << kThreads * kPostingsPerThread << " postings made in "
              << std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started).count()
              << " s\n";
    fixture.findPath = MakeFindPages(*visit);
    visit->SetCurrentUser2(std::stol(std::string(kVisitorId)), "127.0.0.1");
    visit->CurrentUser()->HasPermission(text, "View Page"); // the permission set, computed and stored
    visit->CurrentUser()->HasPermission(forumPage, "View Page");
    fixture.site = wq::platform::Paths::WQPath() + "/wwwroot/sites/" + id;
    fixture.userId = wq::SignedCookies::Sign(UserIdCookieName(), kVisitorId);
    fixture.textPath = PathOf(text);
    fixture.threadPath = PathOf(forumPage) + "?threadid=" + std::to_string(firstThread) + "&startpoint=10";
    fixture.searchPath = PathOf(forumPage) + "?searchstring=kingfisher";
    return fixture;
}

int Serve(const wq::host::StopSignals& signals, std::uint16_t port, std::size_t queryCacheMb, int ioThreads) {
    const Fixture fixture = MakeSite();
    std::filesystem::create_directories(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().SetFolder(wq::platform::Paths::WQPath() + "/cache/generation");
    wq::Generations::Instance().StartWatch();
    wq::QueryCache::Instance().Configure(queryCacheMb << 20, std::chrono::seconds(30));
    const auto hits = std::make_shared<wq::PageHitWriter>(wq::test::BaseConnectionString(), [](std::string_view) {});
    wq::PageHitWriter::Install(hits);
    wq::test::RegisterForumStandIn();
    wq::platform::asp::PageRunnerRegistry::Register(std::make_shared<wq::page::WqPageRunner>());
    wq::host::Host host(
        wq::bench::OneSiteHostOptions(kSiteId, port, fixture.site, wq::test::BaseConnectionString(), ioThreads));
    if (!host.Start().empty()) {
        std::cerr << "wqforum_bench: port " << port << " cannot be listened on\n";
        return 1;
    }
    std::cout << "READY " << fixture.site << " " << fixture.threadPath << " " << UserIdCookieName() << "="
              << fixture.userId << " " << fixture.searchPath << " " << fixture.textPath << " " << fixture.findPath << std::endl;
    signals.Wait();
    host.Stop();
    wq::platform::asp::PageRunnerRegistry::Register(nullptr);
    wq::PageHitWriter::Install(nullptr);
    hits->Stop();
    wq::Generations::Instance().StopWatch();
    wq::test::SiteDatabaseFixture::DropSite(kSiteId);
    wq::test::SiteDatabaseFixture::DropMasterDatabase();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "serve" && argc == 5) {
            const wq::host::StopSignals signals; // before any thread starts
            return Serve(signals, static_cast<std::uint16_t>(std::stoi(argv[2])), std::stoul(argv[3]),
                         std::stoi(argv[4]));
        }
        std::cerr << "usage: wqforum_bench serve PORT QUERY_CACHE_MB IO_THREADS\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "wqforum_bench: " << e.what() << "\n";
        return 1;
    }
}
