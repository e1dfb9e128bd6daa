// The routing table picks the web server of a request in the order the web server did (address and host exact
// before either is empty), routes only started servers, listens once per (address, port), and finds the directory
// of a path by its longest web path; URL paths are decoded once and refused when they could leave the root.

#include "host/RoutingTable.h"
#include "host/Binding.h"
#include "host/UrlPath.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace wq::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

DirectoryConfig Directory(std::string webPath, std::string physicalPath) {
    DirectoryConfig directory;
    directory.webPath = std::move(webPath);
    directory.physicalPath = std::move(physicalPath);
    return directory;
}

WebServerConfig Server(long number, std::vector<std::string> bindings, long state = WebServerConfig::kStarted) {
    WebServerConfig server;
    server.number = number;
    server.comment = "wQ" + std::to_string(number);
    server.state = state;
    server.bindings = std::move(bindings);
    server.directories = {Directory("/", "/srv/" + std::to_string(number))};
    return server;
}

TEST(RoutingTableTest, BindingsMatchAddressAndHostBeforeTheEmptyOnes) {
    HostConfig config;
    config.servers = {Server(1, {"10.0.0.1:80:shop.example"}),
                      Server(2, {":80:shop.example"}),
                      Server(3, {"10.0.0.1:80:"}),
                      Server(4, {":80:"}),
                      Server(5, {":8080:Other.Example"}),
                      Server(6, {":80:stopped.example"}, 4)};
    const RoutingTable table(std::move(config));
    struct Case {
        const char* local;
        std::uint16_t port;
        const char* host;
        long server; // 0: none
    };
    const Case cases[] = {
        {"10.0.0.1", 80, "shop.example", 1},
        {"10.0.0.1", 80, "SHOP.example.:80", 1}, // no case, port or trailing dot
        {"10.0.0.2", 80, "shop.example", 2},
        {"10.0.0.1", 80, "else.example", 3},
        {"10.0.0.2", 80, "else.example", 4},
        {"10.0.0.2", 80, "", 4},
        {"10.0.0.2", 8080, "other.example", 5},
        {"10.0.0.2", 8080, "shop.example", 0},
        {"10.0.0.2", 81, "shop.example", 0},
        {"10.0.0.2", 80, "stopped.example", 4}, // a stopped server is not routed
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + ":" + std::to_string(c.port) + " " + c.host);
        const WebServerConfig* server = table.Match(c.local, c.port, c.host);
        EXPECT_EQ(server ? server->number : 0, c.server);
    }
}

// A Host that is the address literal the request came to, and that no binding names, reaches a server bound there:
// the root site's before one of a lower number, a single address before every address; another address's literal,
// or a name, does not. The root site's name is the one printed for its listener.
TEST(RoutingTableTest, TheAddressLiteralReachesTheServerBoundThere) {
    HostConfig config;
    config.servers = {Server(1, {"127.0.0.1:8080:shop.example"}), Server(2, {"127.0.0.1:8080:localhost"}),
                      Server(3, {":9090:www.example"}), Server(4, {"127.0.0.1:9090:other.example"}),
                      Server(6, {"10.0.0.1:7070:a.example", "10.0.0.1:7070:b.example"})};
    config.rootServerNumber = 2;
    const RoutingTable table(std::move(config));
    struct Case {
        const char* local;
        std::uint16_t port;
        const char* host;
        long server; // 0: none
    };
    const Case cases[] = {
        {"127.0.0.1", 8080, "127.0.0.1", 2},      // the root site's, though server 1 has the lower number
        {"127.0.0.1", 8080, "127.0.0.1:1234", 2}, // the Host's port does not count
        {"127.0.0.1", 8080, "127.0.0.2", 0},      // not the address it came to
        {"127.0.0.1", 8080, "[::1]", 0},
        {"127.0.0.1", 9090, "127.0.0.1", 4}, // the single address before every address
        {"192.168.1.5", 9090, "192.168.1.5", 3},
        {"10.0.0.1", 7070, "10.0.0.1", 6},
        {"127.0.0.1", 8080, "unknown.example", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.local) + ":" + std::to_string(c.port) + " " + c.host);
        const WebServerConfig* server = table.Match(c.local, c.port, c.host);
        EXPECT_EQ(server ? server->number : 0, c.server);
    }
    EXPECT_EQ(table.RootHostName({"127.0.0.1", 8080}), "localhost");
    EXPECT_EQ(table.RootHostName({"", 9090}), "");
}

TEST(RoutingTableTest, ListensOncePerAddressAndPortAndReportsBadBindings) {
    HostConfig config;
    config.servers = {Server(1, {"127.0.0.1:8080:a", "127.0.0.1:8080:b", "127.0.0.2:9090:"}),
                      Server(2, {":9090:x", "nonsense", "1.2.3.4:99999:"}), Server(3, {"127.0.0.3:7070:"}, 4),
                      Server(4, {"127.0.0.1:8080:a"})};
    config.rootServerNumber = 1;
    const RoutingTable table(std::move(config));
    // 127.0.0.2:9090 is taken by the every-address listener of port 9090; a stopped server listens nowhere.
    EXPECT_THAT(table.Endpoints(),
                ElementsAre(RoutingTable::Endpoint{"", 9090}, RoutingTable::Endpoint{"127.0.0.1", 8080}));
    EXPECT_TRUE(table.IsRootEndpoint({"127.0.0.1", 8080}));
    EXPECT_TRUE(table.IsRootEndpoint({"", 9090})); // the root's 127.0.0.2:9090 is served by that listener
    EXPECT_FALSE(table.IsRootEndpoint({"127.0.0.3", 7070}));
    EXPECT_THAT(table.Problems(), ElementsAre(HasSubstr("\"nonsense\""), HasSubstr("\"1.2.3.4:99999:\""),
                                              HasSubstr("web server 4 (wQ4): the binding \"127.0.0.1:8080:a\" "
                                                        "belongs to another web server")));
}

TEST(RoutingTableTest, TheLongestWebPathServesAPath) {
    HostConfig config;
    WebServerConfig server = Server(1, {":80:"});
    server.directories = {Directory("/", "/srv/root"), Directory("/v", "/srv/v"), Directory("/sites", "/srv/sites"),
                          Directory("/sites/12", "/srv/12")};
    config.servers = {server};
    const RoutingTable table(std::move(config));
    const WebServerConfig& routed = table.Config().servers[0];
    struct Case {
        const char* path;
        const char* directory;
        const char* rest;
    };
    const Case cases[] = {
        {"/", "/srv/root", "/"},
        {"/index.html", "/srv/root", "/index.html"},
        {"/v", "/srv/v", ""},
        {"/V/css/wq.css", "/srv/v", "/css/wq.css"},
        {"/vx/a", "/srv/root", "/vx/a"},
        {"/sites/12/", "/srv/12", "/"},
        {"/sites/123/a", "/srv/sites", "/123/a"},
        {"/sites/12/7/page.wq", "/srv/12", "/7/page.wq"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string rest;
        const DirectoryConfig* directory = table.FindDirectory(routed, c.path, rest);
        ASSERT_NE(directory, nullptr);
        EXPECT_EQ(directory->physicalPath, c.directory);
        EXPECT_EQ(rest, c.rest);
    }
}

TEST(UrlPathTest, DecodesOnceAndRefusesWhatCouldLeaveTheRoot) {
    struct Case {
        const char* raw;
        const char* decoded; // nullptr: refused
    };
    const std::string longName(256, 'a');
    const std::string longPath = "/" + longName;
    const Case cases[] = {
        {"/", "/"},
        {"/a%20b/c.html", "/a b/c.html"},
        {"/a/./b//c", "/a/b/c"},
        {"/a/b/../c", "/a/c"},
        {"/a/b/..", "/a/"},
        {"/folder/", "/folder/"},
        {"/%252e%252e/x", "/%2e%2e/x"}, // decoded once only
        {"/%2e%2e/x", nullptr},
        {"/%2e%2e%2fetc/passwd", nullptr},
        {"/a/../../etc", nullptr},
        {"/..\\etc", nullptr},
        {"/a%5c..%5cb", nullptr},
        {"/a%00.html", nullptr},
        {"/a%zz", nullptr},
        {"/a%2", nullptr},
        {"relative", nullptr},
        {longPath.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.raw).substr(0, 40));
        const auto decoded = UrlPath::Decode(c.raw);
        if (c.decoded) {
            ASSERT_TRUE(decoded.has_value());
            EXPECT_EQ(*decoded, c.decoded);
        } else {
            EXPECT_FALSE(decoded.has_value()) << *decoded;
        }
    }
    EXPECT_EQ(UrlPath::Extension("/a.b/Page.WQ"), ".wq");
    EXPECT_EQ(UrlPath::Extension("/a.b/page"), "");
}

TEST(BindingTest, ReadsAddressPortAndHost) {
    const auto binding = Binding::Parse("10.0.0.1:8080:Shop.Example.");
    ASSERT_TRUE(binding);
    EXPECT_EQ(binding->address, "10.0.0.1");
    EXPECT_EQ(binding->port, 8080);
    EXPECT_EQ(binding->host, "shop.example");
    EXPECT_EQ(Binding::Parse(":80:")->address, "");
    EXPECT_FALSE(Binding::Parse("10.0.0.1:80"));
    EXPECT_FALSE(Binding::Parse(":0:"));
    EXPECT_FALSE(Binding::Parse(":http:"));
    EXPECT_EQ(Binding::NormaliseHost("[::1]:8080"), "[::1]");
}

} // namespace
} // namespace wq::host
