// wqhost_bench PORT POOL_SIZE LOG_TYPE IO_THREADS
//
// The server of the host benchmark: a fixture installation (the master database and one site database on the
// server of WQ_TEST_CONN_STR, a site folder with a 30 KB HTML file and a page "probe.wq"), served by the host on
// 127.0.0.1:PORT until SIGINT or SIGTERM. The page opens a Visit for the site, runs one SELECT and shuts down;
// "bare.wq" only writes a word (what a page costs the host itself).
// POOL_SIZE is the connection pool's capacity (0: no pool), LOG_TYPE the site's LogType (1: every request logged).
// It prints "READY <site folder>" once it serves, and at its end "LOG <rows handed to the access log> <written>
// <not written> <rows in the table>".

#include "bench/FixedConfigSource.h"
#include "core/request/data/DB.h"
#include "core/request/visit/Visit.h"
#include "host/AccessLog.h"
#include "host/Host.h"
#include "host/StopSignals.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/scripting/Paths.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

constexpr long kSiteId = 91002;
constexpr long kBarePage = 3; // the page type of "bare.wq": a page that opens no visit

class ProbePage : public wq::platform::asp::PageRunner {
public:
    void run(std::shared_ptr<wq::platform::asp::ScriptingContext> context, long pageType, long siteId, long,
             const std::string&) override {
        if (pageType == kBarePage) {
            context->Response().Write("bare");
            return;
        }
        auto visit = std::make_shared<wq::Visit>();
        visit->OnStartPage(context);
        visit->Configure2(siteId);
        std::string answer = "no site";
        if (auto db = visit->SiteDB()) {
            auto rs = db->RunQuery("SELECT COUNT(*) AS n FROM feature;");
            answer = rs ? "features: " + std::to_string(rs->RecordCount()) : "query failed";
        }
        visit->ShutDown();
        context->Response().Write(answer);
    }
    bool UsesSessionState(long) const override { return false; }
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: wqhost_bench PORT POOL_SIZE LOG_TYPE IO_THREADS\n";
        return 2;
    }
    const wq::host::StopSignals signals; // before any thread starts
    const auto port = static_cast<std::uint16_t>(std::stoi(argv[1]));
    using wq::test::SiteDatabaseFixture;
    try {
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::CreateSite(kSiteId);
        SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " +
                                          std::to_string(kSiteId));
        SiteDatabaseFixture::Admin().Exec("CREATE DATABASE IF NOT EXISTS wq_logs");
        SiteDatabaseFixture::Admin().Exec(
            "CREATE TABLE IF NOT EXISTS wq_logs.wq_91002(ClientHost VARCHAR(255), username VARCHAR(255), "
            "LogTime DATETIME, service VARCHAR(255), machine VARCHAR(255), serverip VARCHAR(50), processingtime INT, "
            "bytesrecvd INT, bytessent INT, servicestatus INT, win32status INT, operation VARCHAR(255), "
            "target VARCHAR(255), parameters VARCHAR(255) )");

        const std::string webRoot = wq::platform::Paths::WQPath() + "/wwwroot";
        const std::string site = webRoot + "/sites/" + std::to_string(kSiteId);
        std::filesystem::create_directories(site);
        {
            std::ofstream html(site + "/page30k.html");
            html << "<html><head><title>30 KB</title></head><body>\n";
            for (int i = 0; html.tellp() < 30 * 1024 - 40; ++i) {
                html << "<p>Paragraph " << i << " of the static page the benchmark serves.</p>\n";
            }
            html << "</body></html>\n";
            std::ofstream(site + "/probe.wq") << "PageType=0\n";
            std::ofstream(site + "/bare.wq") << "PageType=" << kBarePage << "\n";
        }
        wq::platform::asp::PageRunnerRegistry::Register(std::make_shared<ProbePage>());

        wq::host::WebServerConfig server;
        server.number = 1;
        server.comment = "wQ" + std::to_string(kSiteId);
        server.state = wq::host::WebServerConfig::kStarted;
        server.bindings = {"127.0.0.1:" + std::to_string(port) + ":"};
        server.logType = std::stol(argv[3]);
        server.logOdbcTableName = "wq_" + std::to_string(kSiteId);
        wq::host::DirectoryConfig root;
        root.webPath = "/";
        root.physicalPath = site;
        root.defaultDocuments = {"page30k.html"};
        root.scriptMaps = {{".wq", {"GET", "HEAD", "POST"}}};
        server.directories = {root};
        wq::host::HostConfig config;
        config.servers = {server};
        config.mimeMap = {{".html", "text/html"}};
        auto source = std::make_shared<wq::bench::FixedConfigSource>(config);

        wq::host::Host::Options options;
        options.webRoot = webRoot;
        options.connectionString = wq::test::BaseConnectionString();
        options.settings.ioThreads = static_cast<std::size_t>(std::stoul(argv[4]));
        options.settings.pageWorkers = 32;
        options.settings.connectionPoolSize = static_cast<std::size_t>(std::stoul(argv[2]));
        options.settings.backgroundPassInterval = std::chrono::seconds(0);
        options.source = source;
        wq::host::Host host(options);
        if (!host.Start().empty()) {
            std::cerr << "wqhost_bench: port " << port << " cannot be listened on\n";
            return 1;
        }
        std::cout << "READY " << site << std::endl;
        signals.Wait();
        host.Stop();
        if (host.Log() != nullptr) {
            std::cout << "LOG " << host.Log()->Received() << " " << host.Log()->Written() << " "
                      << host.Log()->NotWritten() << " "
                      << SiteDatabaseFixture::Admin().Scalar("SELECT COUNT(*) FROM wq_logs.wq_91002") << std::endl;
        }
        SiteDatabaseFixture::DropSite(kSiteId);
        SiteDatabaseFixture::DropMasterDatabase();
        SiteDatabaseFixture::Admin().Exec("DROP TABLE IF EXISTS wq_logs.wq_91002");
    } catch (const std::exception& e) {
        std::cerr << "wqhost_bench: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
