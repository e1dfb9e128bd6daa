// The page runner through a host started in the test process, over real HTTP: a web page of a site reaches the
// entry object, gets the visitor cookies with their attributes and answers 501 naming the member that is not built
// yet (reported once); a site without a database answers 404, a stopped site 503; a request without cookies makes
// no session.

#include "tests/host/HostFixture.h"

#include "host/PageFile.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "tests/support/SiteDatabaseFixture.h"
#include "tests/support/TestServer.h"

#include <filesystem>
#include <fstream>

namespace wq::host::testing {
namespace {

using test::SiteDatabaseFixture;
using ::testing::AllOf;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

constexpr long kPageSite = 91001;
constexpr long kMissingSite = 91002;

class PageRunnerTest : public HostTest {
protected:
    static void SetUpTestSuite() {
        installation = SiteDatabaseFixture::UseTestInstallation();
        SiteDatabaseFixture::CreateMasterDatabase();
        SiteDatabaseFixture::CreateSite(kPageSite);
        SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " +
                                          std::to_string(kPageSite));
    }
    static void TearDownTestSuite() {
        SiteDatabaseFixture::DropSite(kPageSite);
        SiteDatabaseFixture::DropMasterDatabase();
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
        PageRunnerRegistry::Register(std::make_shared<page::WqPageRunner>(
            [this](std::string_view description) { errors->Report("RunPage", description); }));
    }
    // A web server for the site's folder in the installation.
    void Serve(long site) {
        WebServerConfig server = SiteServer({"127.0.0.1:" + std::to_string(port) + ":"});
        for (auto& directory : server.directories) {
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

    static inline std::string installation;
};

TEST_F(PageRunnerTest, AWebPageGetsTheVisitorCookiesAndNamesTheMemberNotBuilt) {
    Serve(kPageSite);
    const HttpResult first = Fetch("/");
    EXPECT_EQ(first.status, 501);
    EXPECT_THAT(first.body, HasSubstr("WqWebPage.Main is not built yet"));
    const auto cookies = Cookies(first);
    for (const std::string suffix : {"-referer=", "-userid=-"}) {
        EXPECT_THAT(cookies, Contains(AllOf(StartsWith(SiteCookie(kPageSite, suffix)), HasSubstr("; path=/"),
                                            HasSubstr("; HttpOnly"), HasSubstr("; SameSite=Lax"))));
    }
    EXPECT_THAT(cookies, Contains(AllOf(StartsWith(SiteCookie(kPageSite, "-userid=")), HasSubstr("; expires="))));
    // A request without cookies writes no session value, so none is made.
    EXPECT_THAT(cookies, ::testing::Not(Contains(HasSubstr("SESSIONID"))));

    // The visitor comes back with the cookies as they were sent: the signed referrer stays, the signed
    // anonymous id is sent again.
    std::string sent;
    std::string userId;
    for (const std::string& header : first.Headers("set-cookie")) {
        const std::string pair = header.substr(0, header.find(';'));
        sent += (sent.empty() ? "" : "; ") + pair;
        if (platform::asp::URLDecode(pair).starts_with(SiteCookie(kPageSite, "-userid="))) {
            userId = platform::asp::URLDecode(pair);
        }
    }
    ASSERT_FALSE(userId.empty());
    const HttpResult second = Fetch("/default.wq", {"Cookie: " + sent});
    EXPECT_EQ(second.status, 501);
    EXPECT_THAT(Cookies(second), Contains(StartsWith(userId + ";")));
    EXPECT_THAT(Cookies(second), ::testing::Not(Contains(StartsWith(SiteCookie(kPageSite, "-referer")))));
    // An anonymous id that is not signed is no id: a new one is given.
    const HttpResult third = Fetch("/default.wq", {"Cookie: " + SiteCookie(kPageSite, "-userid=-17")});
    EXPECT_THAT(Cookies(third), Contains(StartsWith(SiteCookie(kPageSite, "-userid=-"))));
    EXPECT_THAT(Cookies(third), ::testing::Not(Contains(StartsWith(SiteCookie(kPageSite, "-userid=-17;")))));

    // Reported once for the process, however often it is met.
    long reports = 0;
    for (const auto& report : errors->Reports()) {
        reports += report.find("WqWebPage.Main is not built yet") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(reports, 1);
}

TEST_F(PageRunnerTest, ASiteWithoutADatabaseAnswers404AndAStoppedSite503) {
    Serve(kMissingSite);
    const HttpResult missing = Fetch("/default.wq");
    EXPECT_EQ(missing.status, 404);
    EXPECT_THAT(Cookies(missing), IsEmpty());
    host->Stop();
    host.reset();

    SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = 0 WHERE siteid = " +
                                      std::to_string(kPageSite));
    Serve(kPageSite);
    const HttpResult stopped = Fetch("/default.wq");
    SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitestarted = -1 WHERE siteid = " +
                                      std::to_string(kPageSite));
    EXPECT_EQ(stopped.status, 503);
    EXPECT_EQ(stopped.body, "This site is stopped.");
    EXPECT_THAT(stopped.Header("content-type"), StartsWith("text/plain"));
}

TEST_F(PageRunnerTest, AStatusPageAnswersItsStatusTitledWithTheSiteName) {
    SiteDatabaseFixture::Admin().Exec("UPDATE wq_wendquill.site SET sitename = 'Ann & <Bob>' WHERE siteid = " +
                                      std::to_string(kPageSite));
    Serve(kPageSite);
    const HttpResult page = Fetch("/gs/404.wq");
    EXPECT_EQ(page.status, 404);
    EXPECT_THAT(page.body, HasSubstr("<title>Ann &amp; &lt;Bob&gt;</title></head><body><p>404</p>"));
    EXPECT_THAT(Cookies(page), IsEmpty());
    // The handler of missing pages needs the site's friendly addresses, which are not built yet.
    const HttpResult missing = Fetch("/no/such/page.htm");
    EXPECT_EQ(missing.status, 501);
    EXPECT_THAT(missing.body, HasSubstr("DirectURLs.CheckForDirectURL2 is not built yet"));
}

TEST(PageFileTest, TheKindsOfPageFiles) {
    struct Case {
        std::string line;
        std::optional<long> type;
    };
    const Case cases[] = {
        {"PageType=0", 0},
        {" pagetype=2 \r", 2},
        {"PageType=notfound", kPageKindNotFound},
        {"PageType=status 404", kPageKindStatus + 404},
        {"PageType=Status  500", kPageKindStatus + 500},
        {"PageType=status 99", std::nullopt},
        {"PageType=status 600", std::nullopt},
        {"PageType=status", std::nullopt},
        {"PageType=1404", std::nullopt},
        {"PageType=missing", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(PageFile::ParseFirstLine(c.line), c.type);
    }
}

} // namespace
} // namespace wq::host::testing
