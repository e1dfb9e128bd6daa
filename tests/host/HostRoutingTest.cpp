// Over real HTTP: a request reaches the web server its binding names, is served from that server's directories
// with their default documents, redirects, MIME types, access flags and custom errors, and a `.wq` file runs as
// a page with the site and feature ids of the folder it lies in.

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"

#include <filesystem>
#include <mutex>
#include <sstream>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

class HostRoutingTest : public HostTest {};

// What a page saw of its request, kept by the test page runner.
struct PageCall {
    long pageType = -1;
    long siteId = -1;
    long featureId = -1;
    std::string scriptPath;
    std::string url;
    std::string queryString;
};

TEST_F(HostRoutingTest, TheBindingPicksTheServerByAddressPortAndHost) {
    const std::uint16_t second = FreePort();
    root.Put("wwwroot/sites/1/index.html", "shop");
    root.Put("wwwroot/sites/2/index.html", "every host");
    root.Put("wwwroot/sites/3/index.html", "second port");
    auto server = [&](long number, std::vector<std::string> bindings, long state = WebServerConfig::kStarted) {
        WebServerConfig s = SiteServer(std::move(bindings));
        s.number = number;
        s.state = state;
        s.directories = {s.directories[0]};
        s.directories[0].physicalPath = root.At("wwwroot/sites/" + std::to_string(number));
        return s;
    };
    const std::string p = std::to_string(port);
    const std::string q = std::to_string(second);
    StartHost(Config({server(1, {"127.0.0.1:" + p + ":shop.test"}), server(2, {":" + p + ":"}),
                      server(3, {"127.0.0.1:" + q + ":only.test"}), server(4, {":" + q + ":"}, 4)}));
    EXPECT_TRUE(failures.empty());
    struct Case {
        std::uint16_t port;
        const char* host;
        long status;
        const char* body;
    };
    const Case cases[] = {
        {port, "shop.test", 200, "shop"},
        {port, "SHOP.Test.:" /* port added below */, 200, "shop"},
        {port, "other.test", 200, "every host"},
        {second, "only.test", 200, "second port"},
        {second, "other.test", 400, "No site answers to other.test on this address.\r\n"}, // server 4 is stopped
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " on " + std::to_string(c.port));
        HttpClient client;
        std::string host = c.host;
        if (host.back() == ':') {
            host += std::to_string(c.port);
        }
        const auto result = client.Fetch({Url("/", c.port), "GET", {"Host: " + host}});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
    }
}

// The root site as the set-up binds it, "127.0.0.1:<port>:localhost", beside another site on the same address and
// port: its name in any case, with a trailing dot or another port, and the address literal reach it; a name no
// binding has gets 400 with a body that names it, encoded. The host does not listen on ::1 (no binding is there),
// so "[::1]" reaches it only as a Host header on the IPv4 listener, which is not its address.
TEST_F(HostRoutingTest, TheRootSiteAnswersItsNameAndItsAddressAndAnUnknownNameIsToldWhy) {
    root.Put("wwwroot/sites/1/index.html", "root site");
    root.Put("wwwroot/sites/2/index.html", "shop");
    auto server = [&](long number, std::string binding) {
        WebServerConfig s = SiteServer({std::move(binding)});
        s.number = number;
        s.directories = {s.directories[0]};
        s.directories[0].physicalPath = root.At("wwwroot/sites/" + std::to_string(number));
        return s;
    };
    const std::string p = std::to_string(port);
    // The other site has the lower number: the address literal still goes to the root site.
    HostConfig config =
        Config({server(2, "127.0.0.1:" + p + ":shop.test"), server(1, "127.0.0.1:" + p + ":localhost")});
    config.rootServerNumber = 1;
    std::ostringstream printed;
    console = &printed;
    StartHost(std::move(config));
    ASSERT_TRUE(failures.empty());
    EXPECT_THAT(printed.str(),
                HasSubstr("listening on http://localhost:" + p + "/ (also http://127.0.0.1:" + p + "/)"));

    const std::string unknown = " on this address.\r\n";
    struct Case {
        std::string host;
        long status;
        std::string body;
    };
    const Case cases[] = {
        {"localhost", 200, "root site"},
        {"localhost:" + p, 200, "root site"},
        {"127.0.0.1:" + p, 200, "root site"},
        {"127.0.0.1", 200, "root site"},
        {"LOCALHOST:" + p, 200, "root site"},
        {"localhost.:" + p, 200, "root site"},
        {"localhost:1", 200, "root site"}, // the listener's port decides, not the one the client was forwarded from
        {"127.0.0.1:1", 200, "root site"},
        {"shop.test", 200, "shop"},
        {"unknown.example:" + p, 400, "No site answers to unknown.example:" + p + unknown},
        {"[::1]:" + p, 400, "No site answers to [::1]:" + p + unknown},
        {"127.0.0.2", 400, "No site answers to 127.0.0.2" + unknown},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.host);
        HttpClient client;
        const auto result = client.Fetch({Url("/"), "GET", {"Host: " + c.host}});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.body, c.body);
        if (c.status == 400) {
            EXPECT_THAT(result.Header("content-type"), StartsWith("text/plain"));
        }
    }
    // Over a raw connection: a name libcurl would not send, and HTTP/1.0 without a Host header.
    {
        RawConnection raw(port);
        raw.Send("GET / HTTP/1.1\r\nHost: a<b>.example\r\nConnection: close\r\n\r\n");
        EXPECT_THAT(raw.Receive(), StartsWith("HTTP/1.1 400 ")) << "not a host name: refused before routing";
    }
    {
        RawConnection raw(port);
        raw.Send("GET / HTTP/1.0\r\n\r\n");
        const std::string answer = raw.Receive();
        EXPECT_THAT(answer, StartsWith("HTTP/1.1 400 "));
        EXPECT_THAT(answer, HasSubstr("No site answers to a request without a host name" + unknown));
    }
}

TEST_F(HostRoutingTest, FoldersAnswerTheirDefaultDocumentOrAreForbidden) {
    root.Put("wwwroot/sites/4711/sub/readme.txt", "text");
    root.Put("wwwroot/sites/4711/empty/readme.txt", "text");
    root.Put("wwwroot/sites/4711/sub/index.html", "sub home");
    StartHost();
    auto home = Get("/");
    EXPECT_EQ(home.status, 200);
    EXPECT_EQ(home.body, "<p>home</p>");
    EXPECT_EQ(home.Header("content-type"), "text/html");

    auto folder = Get("/sub?x=1");
    EXPECT_EQ(folder.status, 301);
    EXPECT_EQ(folder.Header("location"), "/sub/?x=1");
    EXPECT_EQ(Get("/sub/").body, "sub home");
    // No default document and no handler page: the plain 403.
    EXPECT_EQ(Get("/empty/").status, 403);
}

TEST_F(HostRoutingTest, ARedirectServerKeepsThePathAndTheQuery) {
    auto redirecting = [&](std::string target) {
        WebServerConfig server = SiteServer({"127.0.0.1:" + std::to_string(port) + ":"});
        server.directories.resize(1);
        server.directories[0].httpRedirect = std::move(target);
        return Config({server});
    };
    StartHost(redirecting("http://new.example/, PERMANENT"));
    auto permanent = Get("/a/b.html?x=1&y=2");
    EXPECT_EQ(permanent.status, 301);
    EXPECT_EQ(permanent.Header("location"), "http://new.example/a/b.html?x=1&y=2");
    host->Stop();

    StartHost(redirecting("https://other.example"));
    auto temporary = Get("/");
    EXPECT_EQ(temporary.status, 302);
    EXPECT_EQ(temporary.Header("location"), "https://other.example/");
}

TEST_F(HostRoutingTest, FilesNeedAMimeTypeAndReadAccessAndScriptsOfOtherKindsAreNeverServed) {
    root.Put("wwwroot/sites/4711/logo.svg", "<svg/>");
    root.Put("wwwroot/sites/4711/data.xyz", "?");
    root.Put("wwwroot/sites/4711/old.asp", "<% secret %>");
    root.Put("wwwroot/sites/4711/page.wq", "PageType=0\n");
    StartHost();
    struct Case {
        const char* path;
        long status;
        const char* type;
    };
    const Case cases[] = {
        {"/logo.svg", 200, "image/svg+xml"}, // the directory's own map
        {"/v/css/wq.css", 200, "text/css"},  // the service's map, through the virtual folder
        {"/data.xyz", 404, nullptr},         // no MIME type anywhere
        {"/old.asp", 404, nullptr},
        {"/page.wq", 501, "text/plain; charset=utf-8"}, // no page runner registered
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = Get(c.path);
        EXPECT_EQ(result.status, c.status);
        if (c.type) {
            EXPECT_EQ(result.Header("content-type"), c.type);
        }
    }
    EXPECT_THAT(Get("/page.wq").body, HasSubstr("/page.wq cannot run, because the page library"));

    HostConfig config = DefaultConfig();
    config.servers[0].directories[0].accessRead = false;
    config.servers[0].directories[0].accessScript = false;
    source->Set(config);
    host->Reload();
    EXPECT_EQ(Get("/index.html").status, 403);
    EXPECT_EQ(Get("/page.wq").status, 403);
    EXPECT_EQ(Get("/v/css/wq.css").status, 200); // the virtual folder keeps its own flags
}

TEST_F(HostRoutingTest, APageRunsWithTheSiteAndFeatureOfItsFolder) {
    root.Put("wwwroot/sites/4711/default.wq", "PageType=0\r\n(the home page)");
    root.Put("wwwroot/sites/4711/12/text.wq", "PageType=1");
    root.Put("wwwroot/sites/4711/gs/system.wq", "  PageType=2  ");
    root.Put("wwwroot/v/tool.wq", "PageType=0");
    root.Put("wwwroot/sites/4711/broken.wq", "<% no page type %>");
    std::mutex mutex;
    PageCall call;
    UsePages(
        [&](platform::asp::ScriptingContext& context, long type, long site, long feature, const std::string& path) {
            const std::lock_guard lock(mutex);
            call = {type, site, feature, path, platform::CStr(context.Request().ServerVariables()("URL")), ""};
            context.Response().Write("ran");
        });
    StartHost();
    struct Case {
        const char* path;
        long type, site, feature;
        const char* file;
        const char* url;
    };
    const Case cases[] = {
        {"/", 0, kSiteId, 0, "wwwroot/sites/4711/default.wq", "/default.wq"},
        {"/12/Text.WQ", 1, kSiteId, 12, "wwwroot/sites/4711/12/text.wq", "/12/Text.WQ"},
        {"/gs/system.wq", 2, kSiteId, 0, "wwwroot/sites/4711/gs/system.wq", "/gs/system.wq"},
        {"/sites/4711/12/text.wq", 1, kSiteId, 12, "wwwroot/sites/4711/12/text.wq", "/sites/4711/12/text.wq"},
        {"/v/tool.wq", 0, 0, 0, "wwwroot/v/tool.wq", "/v/tool.wq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = Get(c.path);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, "ran");
        const std::lock_guard lock(mutex);
        EXPECT_EQ(call.pageType, c.type);
        EXPECT_EQ(call.siteId, c.site);
        EXPECT_EQ(call.featureId, c.feature);
        EXPECT_EQ(call.scriptPath, root.At(c.file));
        EXPECT_EQ(call.url, c.url);
    }
    // A page file that does not name its page type is a server error, reported.
    EXPECT_EQ(Get("/broken.wq").status, 500);
    EXPECT_TRUE(errors->WaitFor("broken.wq does not begin with a line \"PageType=\""));
}

// A default document in a folder below (the root site's "<log-on id>/logon.wq") runs as if its own address had been
// asked for: its URL, SCRIPT_NAME, PATH_INFO and folder, the request's query string, the feature of its folder.
// A name that would climb out of the folder or is not a plain path is passed over.
TEST_F(HostRoutingTest, ADefaultDocumentInAFolderRunsAsTheDocumentsOwnAddress) {
    root.Put("wwwroot/sites/4711/12/logon.wq", "PageType=0");
    root.Put("wwwroot/sites/4711/default.wq", "PageType=0");
    root.Put("wwwroot/sites/4711/sub/readme.txt", "text");
    root.Put("wwwroot/sites/4712/page.wq", "PageType=0");
    root.Put("wwwroot/sites/4711/gs/Custom404ErrorHandler.wq", "PageType=0");
    std::mutex mutex;
    PageCall call;
    std::string scriptName, pathInfo, folder;
    UsePages([&](platform::asp::ScriptingContext& context, long type, long site, long feature,
                 const std::string& path) {
        const std::lock_guard lock(mutex);
        const auto& variables = context.Request().ServerVariables();
        call = {type, site, feature, path, platform::CStr(variables("URL")), platform::CStr(variables("QUERY_STRING"))};
        scriptName = platform::CStr(variables("SCRIPT_NAME"));
        pathInfo = platform::CStr(variables("PATH_INFO"));
        folder = context.Server().MapPath(".");
        context.Response().Write("ran");
    });
    HostConfig config = DefaultConfig();
    for (auto& directory : config.servers[0].directories) {
        directory.defaultDocuments = {"",
                                      "/12/logon.wq",
                                      "../4712/page.wq",
                                      "./12/logon.wq",
                                      "12//logon.wq",
                                      "12\\logon.wq",
                                      "12/logon.wq",
                                      "default.wq"};
    }
    StartHost(config);
    struct Case {
        const char* path;
        long feature;
        const char* url;
        const char* query;
        const char* folder;
    };
    const Case cases[] = {
        {"/?rfid=12&action=logout", 12, "/12/logon.wq", "rfid=12&action=logout", "wwwroot/sites/4711/12"},
        {"/sites/4711/", 12, "/sites/4711/12/logon.wq", "", "wwwroot/sites/4711/12"},
        // no folder 12 below sub/ nor below site 4712: the next document, a plain name, or none
        {"/sites/4712/", -1, "/gs/Custom404ErrorHandler.wq", nullptr, "wwwroot/sites/4711/gs"},
        {"/sub/", -1, "/gs/Custom404ErrorHandler.wq", nullptr, "wwwroot/sites/4711/gs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = Get(c.path);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, "ran");
        const std::lock_guard lock(mutex);
        if (c.feature >= 0) {
            EXPECT_EQ(call.featureId, c.feature);
            EXPECT_EQ(call.siteId, kSiteId);
            EXPECT_EQ(call.scriptPath, root.At("wwwroot/sites/4711/12/logon.wq"));
            EXPECT_EQ(call.queryString, c.query);
        } else {
            EXPECT_THAT(call.queryString, StartsWith("403;")); // 403.14: no default document
        }
        EXPECT_EQ(call.url, c.url);
        EXPECT_EQ(scriptName, c.url);
        EXPECT_EQ(pathInfo, c.url);
        EXPECT_EQ(folder, root.At(c.folder));
    }
    // Without the folder the next document serves the site's own folder.
    std::filesystem::remove_all(root.At("wwwroot/sites/4711/12"));
    EXPECT_EQ(Get("/").body, "ran");
    const std::lock_guard lock(mutex);
    EXPECT_EQ(call.url, "/default.wq");
    EXPECT_EQ(call.featureId, 0);
}

TEST_F(HostRoutingTest, TheNotFoundPageReceivesTheStatusAndTheFullUrl) {
    root.Put("wwwroot/sites/4711/gs/Custom404ErrorHandler.wq", "PageType=0");
    root.Put("wwwroot/sites/4711/empty/readme.txt", "text");
    std::mutex mutex;
    PageCall call;
    bool failNext = false;
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string& path) {
        const std::lock_guard lock(mutex);
        const auto& variables = context.Request().ServerVariables();
        call.scriptPath = path;
        call.url = platform::CStr(variables("SCRIPT_NAME"));
        call.queryString = platform::CStr(variables("QUERY_STRING"));
        if (failNext) {
            throw std::runtime_error("the handler failed");
        }
        if (call.queryString.starts_with("404;")) {
            context.Response().SetStatus("404 Not Found");
        }
        context.Response().Write("handled " + platform::CStr(variables("REQUEST_METHOD")));
    });
    StartHost();
    const std::string base = "http://127.0.0.1:" + std::to_string(port);

    const auto missing = Get("/no/such/page.html?a=1&b=%20");
    EXPECT_EQ(missing.status, 404);
    EXPECT_EQ(missing.body, "handled GET");
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(call.url, "/gs/Custom404ErrorHandler.wq");
        EXPECT_EQ(call.queryString, "404;" + base + "/no/such/page.html?a=1&b=%20");
    }
    // A folder without a default document: 403.14 goes to the same page, which sets no status (200).
    const auto folder = Get("/empty/");
    EXPECT_EQ(folder.status, 200);
    {
        const std::lock_guard lock(mutex);
        EXPECT_EQ(call.queryString, "403;" + base + "/empty/");
    }
    // The handler fails: the plain status, no details, and the connection stays usable.
    {
        const std::lock_guard lock(mutex);
        failNext = true;
    }
    HttpClient client;
    const auto failed = client.Fetch({Url("/gone.html")});
    EXPECT_EQ(failed.status, 404);
    EXPECT_EQ(failed.body, "404 Not Found\r\n");
    EXPECT_EQ(client.Fetch({Url("/index.html")}).status, 200);
    EXPECT_EQ(client.NewConnections(), 0);
    EXPECT_TRUE(errors->WaitFor("the handler failed"));
}

TEST_F(HostRoutingTest, WithoutTheHandlerPageANotFoundIsThePlainStatus) {
    StartHost();
    const auto result = Get("/missing.html");
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "404 Not Found\r\n");
}

TEST_F(HostRoutingTest, AFileErrorEntrySendsThatFileWithTheStatus) {
    root.Put("wwwroot/errors/404.html", "<h1>gone</h1>");
    HostConfig config = DefaultConfig();
    config.servers[0].directories[0].httpErrors = {{404, "*", "FILE", root.At("wwwroot/errors/404.html")}};
    StartHost(config);
    const auto result = Get("/missing.html");
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, "<h1>gone</h1>");
    EXPECT_EQ(result.Header("content-type"), "text/html");
    // An entry that points outside the web root is not sent.
    config.servers[0].directories[0].httpErrors = {{404, "*", "FILE", root.At("sites_secure/4711/secret.txt")}};
    source->Set(config);
    host->Reload();
    EXPECT_EQ(Get("/missing.html").body, "404 Not Found\r\n");
}

} // namespace
} // namespace wq::host::testing
