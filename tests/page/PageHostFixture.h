#pragma once
// The page library served by a host started in the test process: the test installation with a master database and
// one started site (kPageSite) whose folder holds a home page, the status page gs/404.wq and the not-found handler,
// a web server for a site folder, the page runner with the rendering a test gives it, and requests over real HTTP.

#include "tests/host/HostFixture.h"

#include "core/features/Features.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/HttpEncoding.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/SiteLogOn.h"
#include "tests/support/TestServer.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace wq::host::testing {

inline constexpr long kPageSite = 91001;
inline constexpr long kMissingSite = 91002;

class PageHostTest : public HostTest {
protected:
    static void SetUpTestSuite() {
        installation = test::SiteDatabaseFixture::UseTestInstallation();
        test::SiteDatabaseFixture::CreateMasterDatabase();
        test::SiteDatabaseFixture::CreateSite(kPageSite);
        test::SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " +
                                                std::to_string(kPageSite));
    }
    static void TearDownTestSuite() {
        test::SiteDatabaseFixture::DropSite(kPageSite);
        test::SiteDatabaseFixture::DropMasterDatabase();
    }
    void SetUp() override {
        HostTest::SetUp();
        for (const long site : {kPageSite, kMissingSite}) {
            const std::string folder = installation + "/wwwroot/sites/" + std::to_string(site);
            std::filesystem::create_directories(folder);
            std::ofstream(folder + "/default.wq") << "PageType=0\nthe site's home page\n";
            std::filesystem::create_directories(folder + "/gs");
            std::ofstream(folder + "/gs/404.wq") << "PageType=status 404\n";
            std::ofstream(folder + "/gs/Custom404ErrorHandler.wq") << "PageType=notfound\n";
        }
        UseRenderer({});
    }
    // The runner with this rendering of web pages (none: WqWebPage.Main), and the page cache (none: no cache).
    std::shared_ptr<page::WqPageRunner> UseRenderer(page::WqPageRunner::Renderer render,
                                                    std::shared_ptr<page::PageCache> cache = nullptr) {
        auto runner = std::make_shared<page::WqPageRunner>(
            [this](std::string_view description) { errors->Report("RunPage", description); }, std::move(render));
        runner->SetPageCache(std::move(cache));
        platform::asp::PageRunnerRegistry::Register(runner);
        return runner;
    }
    static void WritePage(const std::string& path, const std::string& firstLine) {
        const std::string file = installation + "/wwwroot/sites/" + std::to_string(kPageSite) + path;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file) << firstLine << "\n";
    }
    // The page site made ready for an owner who logs in through its log-on page: the page classes registered, the
    // groups "owner" and "visitor", the mandatory pages, what `features` adds in the same visit, and the owner user
    // `name`. The log-on page's feature id; 0 where a step failed (the failure is reported).
    static long SetUpOwnersSite(const std::string& name, const std::string& password,
                                const std::function<void(wq::Visit&)>& features) {
        page::RegisterClasses();
        test::CreateOwnerAndVisitorGroups(kPageSite);
        auto visit = test::SiteDatabaseFixture::SiteVisit(kPageSite);
        visit->Features()->InstallMandatoryComponents(kPageSite);
        features(*visit);
        if (::testing::Test::HasFatalFailure()) {
            return 0;
        }
        test::CreateOwnerUser(*visit, kPageSite, name, password);
        if (visit->IsShutDown()) {
            ADD_FAILURE() << test::SiteDatabaseFixture::ErrorReports();
            return 0;
        }
        visit->ShutDown();
        const long logon = test::SiteDatabaseFixture::SiteVisit(kPageSite)->Site()->LogonFeatureId();
        EXPECT_GT(logon, 0);
        return logon;
    }
    // The address of a page of the page site: "/", the feature's id, "/", its component file.
    static std::string PathOf(long featureId) {
        const std::string id = std::to_string(featureId);
        return "/" + id + "/" +
               test::SiteDatabaseFixture::Admin().Scalar("SELECT componentfile FROM wq_" + std::to_string(kPageSite) +
                                                         ".feature WHERE featureid = " + id);
    }
    // A web server for the site's folder in the installation; `defaultDocuments`, when given, in place of the
    // fixture's.
    void Serve(long site, const std::vector<std::string>& defaultDocuments = {}) {
        WebServerConfig server = SiteServer({"127.0.0.1:" + std::to_string(port) + ":"});
        for (auto& directory : server.directories) {
            if (!defaultDocuments.empty()) {
                directory.defaultDocuments = defaultDocuments;
            }
            if (directory.webPath == "/") {
                directory.physicalPath = installation + "/wwwroot/sites/" + std::to_string(site);
            } else if (directory.webPath == "/sites") {
                directory.physicalPath = installation + "/wwwroot/sites";
            }
        }
        source = std::make_shared<TestConfigSource>();
        source->Set(Config({server}));
        Host::Options options;
        options.webRoot = installation + "/wwwroot";
        options.connectionString = test::BaseConnectionString();
        options.settings = settings;
        options.source = source;
        options.errors = errors;
        host = std::make_unique<Host>(std::move(options));
        failures = host->Start();
        ASSERT_TRUE(failures.empty());
    }
    HttpResult Fetch(const std::string& path, std::vector<std::string> headers = {}) {
        HttpClient client;
        return client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + path, "GET", std::move(headers)));
    }
    // The Set-Cookie headers with the name and value decoded (the host URL-encodes both).
    static std::vector<std::string> Cookies(const HttpResult& result) {
        std::vector<std::string> cookies;
        for (const std::string& header : result.Headers("set-cookie")) {
            const auto end = header.find(';');
            cookies.push_back(platform::asp::URLDecode(header.substr(0, end)) +
                              (end == std::string::npos ? "" : header.substr(end)));
        }
        return cookies;
    }
    static std::string SiteCookie(long site, const std::string& suffix) { return std::to_string(site) + suffix; }
    // The Cookie header after a log-in through the log-on page at that path (the feature's page of the served site).
    std::string LogIn(const std::string& logonPath, long logonFeatureId, const std::string& name,
                      const std::string& password) {
        HttpClient client;
        const HttpResult result =
            client.Fetch(HttpRequest("http://127.0.0.1:" + std::to_string(port) + logonPath, "POST",
                                     {"Content-Type: application/x-www-form-urlencoded"},
                                     test::LogOnPost(logonFeatureId, name, password)));
        return test::CookieHeader(result.Headers("set-cookie"));
    }

    static inline std::string installation;
};

} // namespace wq::host::testing
