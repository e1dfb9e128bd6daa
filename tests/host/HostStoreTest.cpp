// The host serves what the web-server configuration store holds, written through the store's objects as the system
// writes it: each request reaches the server its binding names and is served from that server's directories with
// their default documents, MIME types and custom errors; a change written while the host runs is served without a
// restart; a document that cannot be parsed leaves the host with the table it has. The configuration the host takes
// from the store carries every value the routing uses, resolved as the store resolves it.

#include "tests/host/HostFixture.h"

#include "host/MetabaseConfigSource.h"
#include "platform/automation/Conversions.h"
#include "platform/iis/Metabase.h"
#include "tests/support/StoreValues.h"

#include <optional>

namespace wq::host::testing {
namespace {

using platform::Variant;
using platform::iis::AdsObjectPtr;
using platform::iis::Metabase;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class HostStoreTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("mime.types", "text/html\thtml htm\ntext/css\tcss\nimage/png\tpng\n");
        store.emplace(root.At("metabase"), platform::MimeTypes(root.At("mime.types")));
        // As the installation settings leave the service: each server's own error mode applies.
        auto service = Bind("W3SVC");
        service->Put(platform::iis::MetabaseProperty::HttpErrorsLocked, Variant(false));
        service->SetInfo();
    }

    AdsObjectPtr Bind(const std::string& path) const {
        auto object = store->Bind("IIS://localhost/" + path);
        if (!object) {
            throw std::runtime_error("nothing at " + path);
        }
        return object;
    }

    // The main web server of a site as the system writes it: bindings, comment, ROOT on the site's folder with the
    // default documents, custom errors and page script map, the shared "v" folder, and started.
    AdsObjectPtr WriteSiteServer(int number, long siteId, std::vector<std::string> bindings) {
        root.Put("wwwroot/sites/" + std::to_string(siteId) + "/gs/Custom404ErrorHandler.wq", "PageType=0");
        auto server = Bind("W3SVC")->Create("IIsWebServer", std::to_string(number));
        server->Put("ServerBindings", test::StoreTexts(std::move(bindings)));
        server->Put("ServerComment", Variant("wQ" + std::to_string(siteId)));
        server->Put(platform::iis::MetabaseProperty::ErrorMode, Variant("Custom"));
        server->SetInfo();
        auto rootDirectory = server->Create("IIsWebVirtualDir", "ROOT");
        rootDirectory->Put("Path", Variant(root.At("wwwroot/sites/" + std::to_string(siteId))));
        rootDirectory->Put("DefaultDoc", Variant("default.wq,index.html"));
        rootDirectory->Put("HttpErrors",
                           test::StoreTexts({"403,14,URL,/gs/Custom404ErrorHandler.wq",
                                             "404,*,URL,/gs/Custom404ErrorHandler.wq", "500,100,URL,/gs/500.wq"}));
        rootDirectory->Put("AccessRead", Variant(true));
        rootDirectory->Put("AccessScript", Variant(true));
        rootDirectory->Put("ScriptMaps", test::StoreTexts({".wq,wqpage,5,GET,HEAD,POST"}));
        rootDirectory->Put("MimeMap", test::StoreMimeEntries({{".svg", "image/svg+xml"}}));
        rootDirectory->SetInfo();
        auto v = rootDirectory->Create("IIsWebVirtualDir", "v");
        v->Put("Path", Variant(root.At("wwwroot/v")));
        v->SetInfo();
        server->Start();
        return server;
    }

    void StartFromStore() { StartHostFrom(std::make_shared<MetabaseConfigSource>(root.At("metabase"), Binding{})); }

    HttpResult GetFrom(std::uint16_t onPort, const std::string& host, const std::string& path) {
        HttpClient client;
        return client.Fetch({Url(path, onPort), "GET", {"Host: " + host}});
    }
    // The custom error page answers with the query string it was given.
    void UseErrorPage() {
        UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
            context.Response().Write(platform::CStr(context.Request().ServerVariables()("QUERY_STRING")));
        });
    }

    std::optional<Metabase> store;
};

TEST_F(HostStoreTest, RequestsAreServedAsTheStoreConfiguresThem) {
    root.Put("wwwroot/sites/12/index.html", "twelve");
    root.Put("wwwroot/v/logo.svg", "<svg/>");
    root.Put("wwwroot/v/data.xyz", "no type");
    const std::string p = std::to_string(port);
    WriteSiteServer(1, kSiteId, {"127.0.0.1:" + p + ":www.example"});
    WriteSiteServer(2, 12, {"127.0.0.1:" + p + ":"});
    WriteSiteServer(3, 13, {"127.0.0.1:" + p + ":stopped.example"})->Stop();
    UseErrorPage();
    StartFromStore();
    ASSERT_TRUE(failures.empty());

    struct Case {
        const char* host;
        const char* path;
        const char* contentType; // nullptr: not checked
        std::string body;
    };
    const Case cases[] = {
        {"www.example", "/", "text/html", "<p>home</p>"},                       // the second default document
        {"WWW.Example", "/v/css/wq.css", "text/css", "body { color: black; }"}, // the service's MIME map
        {"www.example", "/v/logo.svg", "image/svg+xml", "<svg/>"},              // ROOT's own map reaches "v"
        {"www.example", "/v/data.xyz", nullptr, "404;http://www.example:" + p + "/v/data.xyz"}, // no type
        {"other.example", "/", "text/html", "twelve"},                                          // every host
        {"stopped.example", "/", "text/html", "twelve"}, // a stopped server is not routed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + c.path);
        const auto result = GetFrom(port, c.host, c.path);
        EXPECT_EQ(result.status, 200);
        EXPECT_EQ(result.body, c.body);
        if (c.contentType) {
            EXPECT_EQ(result.Header("content-type"), c.contentType);
        }
    }
}

TEST_F(HostStoreTest, AChangeWrittenWhileTheHostRunsIsServedWithoutARestart) {
    root.Put("wwwroot/sites/12/index.html", "twelve");
    const std::string p = std::to_string(port);
    auto server = WriteSiteServer(1, kSiteId, {"127.0.0.1:" + p + ":www.example"});
    StartFromStore();
    ASSERT_EQ(GetFrom(port, "www.example", "/").body, "<p>home</p>");

    // A new binding on another port: a listener opens for it.
    const std::uint16_t second = FreePort();
    server->Put("ServerBindings", test::StoreTexts({"127.0.0.1:" + p + ":www.example",
                                                    "127.0.0.1:" + std::to_string(second) + ":www.example"}));
    server->SetInfo();
    EXPECT_TRUE(Eventually([&] { return GetFrom(second, "www.example", "/").body == "<p>home</p>"; }));

    // A site made meanwhile: a new document of the store.
    WriteSiteServer(2, 12, {"127.0.0.1:" + p + ":new.example"});
    EXPECT_TRUE(Eventually([&] { return GetFrom(port, "new.example", "/").body == "twelve"; }));

    // The first server stops: its host name is no longer routed and its own port closes.
    server->Stop();
    EXPECT_TRUE(Eventually([&] { return GetFrom(port, "www.example", "/").status == 400; }));
    EXPECT_TRUE(Eventually([&] { return !GetFrom(second, "www.example", "/").error.empty(); }));
    EXPECT_EQ(GetFrom(port, "new.example", "/").body, "twelve");
}

TEST_F(HostStoreTest, ADocumentThatCannotBeParsedLeavesTheHostWithTheTableItHas) {
    auto server = WriteSiteServer(1, kSiteId, {"127.0.0.1:" + std::to_string(port) + ":www.example"});
    StartFromStore();
    ASSERT_EQ(GetFrom(port, "www.example", "/").body, "<p>home</p>");
    const auto unreadable = [this] {
        std::size_t count = 0;
        for (const std::string& report : errors->Reports()) {
            count += report.find("could not be read") != std::string::npos ? 1 : 0;
        }
        return count;
    };

    root.Put("metabase/W3SVC/9.xml", "<Object Class=\"IIsWebServer\" Name=\"9\"><Property");
    ASSERT_TRUE(Eventually([&] { return unreadable() >= 1; }));
    EXPECT_THAT(errors->Reports(), Contains(HasSubstr("goes on with the one it has: The configuration document")));
    // A change while the store cannot be read is not taken either: the server is still served.
    server->Stop();
    ASSERT_TRUE(Eventually([&] { return unreadable() >= 2; }));
    EXPECT_EQ(GetFrom(port, "www.example", "/").body, "<p>home</p>");

    // Once the document is gone the store is read again, with the server stopped.
    std::filesystem::remove(root.At("metabase/W3SVC/9.xml"));
    EXPECT_TRUE(Eventually([&] { return !GetFrom(port, "www.example", "/").error.empty(); }));
}

TEST_F(HostStoreTest, TheConfigurationCarriesTheStoresResolvedValues) {
    auto service = Bind("W3SVC");
    service->Put(platform::iis::MetabaseProperty::RequestLimit, Variant(1000000));
    service->SetInfo();
    auto gzip = Bind("W3SVC/Filters/Compression/gzip");
    gzip->Put("HcDoStaticCompression", Variant(true));
    gzip->SetInfo();

    // An old copy of the root site's server, stopped, holds the root binding too.
    WriteSiteServer(1, kSiteId, {"127.0.0.1:8080:localhost"})->Stop();
    auto main = WriteSiteServer(2, kSiteId, {"127.0.0.1:8080:Localhost.", ":80:www.example"});
    main->Put("LogType", Variant(1));
    main->Put("LogOdbcTableName", Variant("wq_4711"));
    main->Put("MimeMap", test::StoreMimeEntries({{".foo", "text/x-foo"}}));
    main->SetInfo();
    auto mainRoot = Bind("W3SVC/2/ROOT");
    mainRoot->Put("DoStaticCompression", Variant(true));
    mainRoot->Put("AspMaxRequestEntityAllowed", Variant(256400000));
    mainRoot->SetInfo();
    auto v = Bind("W3SVC/2/ROOT/v");
    v->Put("AccessScript", Variant(false));
    v->Put("MimeMap", test::StoreMimeEntries({{".CSS", "text/x-v"}}));
    v->SetInfo();
    auto redirect = Bind("W3SVC")->Create("IIsWebServer", "3");
    redirect->Put("ServerComment", Variant("wQ4711_301"));
    redirect->Put("ServerBindings", test::StoreTexts({":80:old.example"}));
    redirect->SetInfo();
    auto redirectRoot = redirect->Create("IIsWebVirtualDir", "ROOT");
    redirectRoot->Put("HttpRedirect", Variant("http://www.example/, PERMANENT"));
    redirectRoot->SetInfo();
    redirect->Start();

    MetabaseConfigSource source(root.At("metabase"), Binding{"127.0.0.1", 8080, "localhost"});
    EXPECT_EQ(source.WatchFolder(), root.At("metabase"));
    const HostConfig config = source.Load();
    EXPECT_EQ(config.rootServerNumber, 2) << "the started server with the root binding";
    EXPECT_EQ(config.maxAllowedContentLength, 1000000);
    EXPECT_TRUE(config.staticCompression);
    EXPECT_FALSE(config.dynamicCompression);
    EXPECT_EQ(config.mimeMap.at(".css"), "text/css");
    ASSERT_EQ(config.servers.size(), 3u);

    const WebServerConfig& site = config.servers[1];
    EXPECT_EQ(site.number, 2);
    EXPECT_EQ(site.comment, "wQ4711");
    EXPECT_EQ(site.state, WebServerConfig::kStarted);
    EXPECT_EQ(config.servers[0].state, 4);
    EXPECT_THAT(site.bindings, ElementsAre("127.0.0.1:8080:Localhost.", ":80:www.example"));
    EXPECT_EQ(site.errorMode, "Custom");
    EXPECT_EQ(site.logType, 1);
    EXPECT_EQ(site.logOdbcTableName, "wq_4711");
    EXPECT_TRUE(site.doStaticCompression);
    EXPECT_FALSE(site.doDynamicCompression);
    ASSERT_EQ(site.directories.size(), 2u);

    struct Case {
        std::string webPath;
        std::string physicalPath;
        bool accessScript;
        std::vector<std::pair<std::string, std::string>> mimeMap;
    };
    const Case cases[] = {
        {"/", root.At("wwwroot/sites/4711"), true, {{".foo", "text/x-foo"}, {".svg", "image/svg+xml"}}},
        {"/v", root.At("wwwroot/v"), false, {{".css", "text/x-v"}, {".foo", "text/x-foo"}, {".svg", "image/svg+xml"}}},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const DirectoryConfig& directory = site.directories[i];
        SCOPED_TRACE(c.webPath);
        EXPECT_EQ(directory.webPath, c.webPath);
        EXPECT_EQ(directory.physicalPath, c.physicalPath);
        EXPECT_THAT(directory.defaultDocuments, ElementsAre("default.wq", "index.html"));
        EXPECT_TRUE(directory.httpRedirect.empty());
        ASSERT_EQ(directory.httpErrors.size(), 3u);
        EXPECT_EQ(directory.httpErrors[0].status, 403);
        EXPECT_EQ(directory.httpErrors[0].subStatus, "14");
        EXPECT_EQ(directory.httpErrors[0].type, "URL");
        EXPECT_EQ(directory.httpErrors[0].path, "/gs/Custom404ErrorHandler.wq");
        EXPECT_TRUE(directory.accessRead);
        EXPECT_EQ(directory.accessScript, c.accessScript);
        ASSERT_EQ(directory.scriptMaps.size(), 1u);
        EXPECT_EQ(directory.scriptMaps[0].extension, ".wq");
        EXPECT_THAT(directory.scriptMaps[0].verbs, ElementsAre("GET", "HEAD", "POST"));
        EXPECT_THAT(directory.mimeMap, ElementsAreArray(c.mimeMap));
        EXPECT_EQ(directory.aspMaxRequestEntityAllowed, 256400000);
    }

    const WebServerConfig& redirecting = config.servers[2];
    ASSERT_EQ(redirecting.directories.size(), 1u);
    EXPECT_EQ(redirecting.directories[0].httpRedirect, "http://www.example/, PERMANENT");
}

} // namespace
} // namespace wq::host::testing
