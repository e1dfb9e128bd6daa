// wqpage_bench PORT IO_THREADS
//
// The server of the page benchmark: a fixture installation (the master database and a site with its mandatory
// pages, a section and two text pages, on the server of WQ_TEST_CONN_STR) served by the host on 127.0.0.1:PORT
// with the caches of wqhost (the query cache, the generations and their watch, the page cache, the page-hit
// writer) until SIGINT or SIGTERM. The site keeps its pages for 10 minutes (QueryCacheTtl). Its text page renders
// as the file "textpage.html" beside it holds, so that both answers carry the same bytes; the first request of a
// visitor stores it, the next ones come from the page cache.
// The same page file is also served as "uncounted.wq" beside it, a name the page-hit recorder does not count: the
// same page with hit recording off.
// It prints "READY <text page path> <static file path> <uncounted page path>" once it serves, then "COOKIE <Cookie
// header>": one visitor's fixed cookies (the anonymous id -17 and a first referrer), signed as the site's pages sign
// them, so that every request comes from the same known visitor. At its end it prints "HITS <handed to the writer>
// <written> <not kept> <spill files written> <spill files left>" (the spilled hits are written back first).

#include "bench/FixedConfigSource.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/visit/SignedCookies.h"
#include "core/request/visit/Visit.h"
#include "core/search/PageHitWriter.h"
#include "core/users/User.h"
#include "host/Host.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/consumer/WqWebPage.h"
#include "page/runner/PageCache.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/scripting/Paths.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

namespace {

constexpr long kSiteId = 91003;

// A text page of about 10 KB.
std::string TextPageHtml() {
    std::ostringstream html;
    html << "<!DOCTYPE html>\n<html><head><title>Text one</title></head><body><div id=\"container\">\n";
    for (int i = 0; html.tellp() < 10 * 1024 - 40; ++i) {
        html << "<p>Paragraph " << i << " of the text page the benchmark serves from the page cache.</p>\n";
    }
    html << "</div></body></html>\n";
    return html.str();
}

// The Cookie header of the benchmark's visitor, as the host sent the cookies to it.
std::string VisitorCookies() {
    std::string header;
    for (const auto& [suffix, value] :
         {std::pair<std::string_view, std::string_view>{"-userid", "-17"}, {"-referer", "http://first.example/"}}) {
        const std::string name = std::to_string(kSiteId) + std::string(suffix);
        header += (header.empty() ? "" : "; ") + wq::platform::asp::URLEncode(name) + "=" +
                  wq::platform::asp::URLEncode(wq::SignedCookies::Sign(name, value));
    }
    return header;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: wqpage_bench PORT IO_THREADS\n";
        return 2;
    }
    const wq::host::StopSignals signals; // before any thread starts
    const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
    using wq::test::SiteDatabaseFixture;
    try {
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::CreateSite(kSiteId);
        const std::string db = "wq_" + std::to_string(kSiteId);
        SiteDatabaseFixture::Admin().Exec(
            {"UPDATE wq_wendquill.site SET sitestarted = -1, querycachettl = 10 WHERE siteid = " +
                 std::to_string(kSiteId),
             "UPDATE wq_wendquill.installation SET webmasterusername = 'webmaster'",
             "INSERT INTO " + db +
                 ".group_table(groupname, displayname, sequence) VALUES('owner', 'Owner', 1), ('visitor', 'Visitor', "
                 "2)"});
        long textPage = 0;
        {
            auto visit = SiteDatabaseFixture::SiteVisit(kSiteId);
            auto features = visit->Features();
            features->InstallMandatoryComponents(kSiteId);
            const long section = features->InsertFeature2(wq::SectionComponent, "Section", 0, 0, false);
            const long sectionNav = std::stol(SiteDatabaseFixture::Admin().Scalar(
                "SELECT navigationid FROM " + db + ".navigation WHERE featureid = " + std::to_string(section)));
            textPage = features->InsertFeature2(wq::SecurePageComponent, "Text one", sectionNav, 0, false);
            features->InsertFeature2(wq::SecurePageComponent, "Text two", sectionNav, 0, false);
            visit->SetCurrentUser2(-17, "127.0.0.1");
            visit->CurrentUser()->HasPermission(textPage, "View Page"); // computes the pages' permission set
        }
        const std::string textPath =
            "/" + std::to_string(textPage) + "/" +
            SiteDatabaseFixture::Admin().Scalar("SELECT componentfile FROM " + db +
                                                ".feature WHERE featureid = " + std::to_string(textPage));

        // The same page under a name the page-hit recorder does not count: the text page with hit recording off.
        const std::string uncountedPath = "/" + std::to_string(textPage) + "/uncounted.wq";
        const std::string root = wq::platform::Paths::WQPath();
        const std::string webRoot = root + "/wwwroot";
        const std::string site = webRoot + "/sites/" + std::to_string(kSiteId);
        const std::string html = TextPageHtml();
        std::ofstream(site + "/textpage.html", std::ios::binary) << html;
        std::filesystem::copy_file(site + textPath, site + uncountedPath);

        std::filesystem::create_directories(root + "/cache/generation");
        wq::QueryCache::Instance().Configure(64 << 20, std::chrono::seconds(30));
        wq::Generations::Instance().StartWatch();
        auto hits = std::make_shared<wq::PageHitWriter>(
            wq::test::BaseConnectionString(), [](std::string_view d) { std::cerr << "hits: " << d << "\n"; },
            root + "/spool/pagehits");
        if (std::getenv("WQ_BENCH_NO_HIT_WRITER") == nullptr) {
            wq::PageHitWriter::Install(hits);
        }
        wq::page::RegisterClasses();
        auto runner =
            std::make_shared<wq::page::WqPageRunner>([](std::string_view d) { std::cerr << "page: " << d << "\n"; },
                                                     [html](wq::page::WqWebPage&) {
                                                         wq::page::RenderedPage rendered;
                                                         rendered.html = html;
                                                         rendered.reads = std::make_shared<wq::page::RequestReads>();
                                                         return rendered;
                                                     });
        runner->SetPageCache(std::make_shared<wq::page::PageCache>(64 << 20));
        wq::platform::asp::PageRunnerRegistry::Register(runner);

        wq::host::WebServerConfig server;
        server.number = 1;
        server.comment = "wQ" + std::to_string(kSiteId);
        server.state = wq::host::WebServerConfig::kStarted;
        server.bindings = {"127.0.0.1:" + std::to_string(port) + ":"};
        wq::host::DirectoryConfig directory;
        directory.webPath = "/";
        directory.physicalPath = site;
        directory.defaultDocuments = {"textpage.html"};
        directory.scriptMaps = {{".wq", {"GET", "HEAD", "POST"}}};
        server.directories = {directory};
        wq::host::HostConfig config;
        config.servers = {server};
        config.mimeMap = {{".html", "text/html"}};

        wq::host::Host::Options options;
        options.webRoot = webRoot;
        options.connectionString = wq::test::BaseConnectionString();
        options.settings.ioThreads = static_cast<std::size_t>(std::stoul(argv[2]));
        options.settings.pageWorkers = 32;
        options.settings.backgroundPassInterval = std::chrono::seconds(0);
        options.source = std::make_shared<wq::bench::FixedConfigSource>(config);
        wq::host::Host host(options);
        if (!host.Start().empty()) {
            std::cerr << "wqpage_bench: port " << port << " cannot be listened on\n";
            return 1;
        }
        std::cout << "READY " << textPath << " /textpage.html " << uncountedPath << std::endl;
        std::cout << "COOKIE " << VisitorCookies() << std::endl;
        signals.Wait();
        host.Stop();
        wq::platform::asp::PageRunnerRegistry::Register(nullptr);
        wq::PageHitWriter::Install(nullptr);
        // the spilled hits are written back before the end (at most five minutes)
        for (int i = 0; i < 3000 && hits->Written() + hits->NotKept() < hits->Received(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        hits->Stop();
        std::cout << "HITS " << hits->Received() << " " << hits->Written() << " " << hits->NotKept() << " "
                  << hits->Spilled() << " " << hits->SpillFiles() << std::endl;
        wq::Generations::Instance().StopWatch();
        SiteDatabaseFixture::DropSite(kSiteId);
        SiteDatabaseFixture::DropMasterDatabase();
    } catch (const std::exception& e) {
        std::cerr << "wqpage_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
