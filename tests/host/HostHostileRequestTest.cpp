// Requests a hostile client sends, over real connections: heads counted whole against the head limit (431, and 414
// for a target longer than the host takes), a second Host header or one that names no host (400), the authority of
// an absolute target deciding the web server, methods a page does not answer (405 with Allow, 501 for one the host
// does not know), and chunk-size lines without end (400 before the host has taken much of them).

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

class HostHostileRequestTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
        UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
            auto& request = context.Request();
            context.Response().Write("page " + platform::CStr(request.ServerVariables()("REQUEST_METHOD")) + " " +
                                     platform::CStr(request.ServerVariables()("HTTP_HOST")) + " " +
                                     std::to_string(request.TotalBytes()));
        });
    }
    // The answers to the request and to one more behind it on the same connection, which the host answers only
    // when it went on reading after the first (and then closes, as that one asks).
    struct Answers {
        std::string first;
        bool closedAfterIt = false;
    };
    Answers Exchange(std::string_view request) {
        RawConnection connection(port);
        connection.Send(std::string(request) + "GET /index.html HTTP/1.1\r\nHost: a\r\nConnection: close\r\n\r\n");
        const std::string all = connection.Receive();
        const std::size_t next = all.find("HTTP/1.1 ", 1);
        return {all.substr(0, next), next == std::string::npos};
    }
    // A request for /index.html whose head is exactly `bytes` long, padded by one header.
    static std::string HeadOfSize(std::size_t bytes) {
        const std::string start = "GET /index.html HTTP/1.1\r\nHost: a\r\nX-Pad: ";
        return start + std::string(bytes - start.size() - 4, 'p') + "\r\n\r\n";
    }
    // A head of `count` headers of 35 bytes each.
    static std::string ManyHeaders(int count) {
        std::string head = "GET /index.html HTTP/1.1\r\nHost: a\r\n";
        for (int i = 0; i < count; ++i) {
            const std::string number = std::to_string(10000 + i);
            head += "X-Header-" + number + ": " + std::string(17, 'v') + "\r\n";
        }
        return head + "\r\n";
    }
};

TEST_F(HostHostileRequestTest, EveryByteOfTheHeadCountsAndALongTargetIs414) {
    StartHost();
    std::string segments;
    while (segments.size() < 5200) {
        segments += "/a";
    }
    struct Case {
        const char* name;
        std::string request;
        const char* status;
        bool closes;
    };
    const Case cases[] = {
        {"300 headers (10 KiB)", ManyHeaders(300), "200", false},
        {"700 headers (24 KiB)", ManyHeaders(700), "431", true},
        {"1,000 headers (35 KiB)", ManyHeaders(1000), "431", true},
        {"a head of exactly 16 KiB", HeadOfSize(16384), "200", false},
        {"a head one byte longer", HeadOfSize(16385), "431", true},
        {"a 5,200-byte name", "GET /" + std::string(5200, 'n') + " HTTP/1.1\r\nHost: a\r\n\r\n", "414", true},
        {"a 5,200-byte path of short names", "GET " + segments + " HTTP/1.1\r\nHost: a\r\n\r\n", "414", true},
        {"a request line longer than the head may be", "GET /" + std::string(20000, 'n') + " HTTP/1.1\r\n\r\n", "414",
         true},
        {"a long query string", "GET /index.html?q=" + std::string(10000, 'q') + " HTTP/1.1\r\nHost: a\r\n\r\n", "200",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answers answers = Exchange(c.request);
        EXPECT_THAT(answers.first, StartsWith(std::string("HTTP/1.1 ") + c.status));
        EXPECT_EQ(answers.closedAfterIt, c.closes);
    }
}

TEST_F(HostHostileRequestTest, OneHostHeaderNamingAHostAndTheAbsoluteTargetsAuthorityDecides) {
    root.Put("wwwroot/sites/5/page.wq", "PageType=9");
    WebServerConfig local = SiteServer({"127.0.0.1:" + std::to_string(port) + ":localhost"});
    WebServerConfig other = SiteServer({"127.0.0.1:" + std::to_string(port) + ":other.example"});
    other.number = 5;
    other.directories[0].physicalPath = root.At("wwwroot/sites/5");
    StartHost(Config({local, other}));
    const std::string page = " /page.wq HTTP/1.1\r\n";
    struct Case {
        const char* name;
        std::string request;
        const char* answer;  // the start of the status line, or of what the page wrote
        bool refused = true; // a status: the head is refused, and the connection closes
    };
    const Case cases[] = {
        {"one Host header", "GET" + page + "Host: localhost\r\n\r\n", "page GET localhost 0"},
        {"two Host headers", "GET" + page + "Host: localhost\r\nHost: other.example\r\n\r\n", "HTTP/1.1 400"},
        {"the absolute form names the other host",
         "GET http://other.example/page.wq HTTP/1.1\r\nHost: localhost\r\n\r\n", "page GET other.example 0"},
        {"the absolute form without a Host header (HTTP/1.0)", "GET HTTP://OTHER.example:80/page.wq HTTP/1.0\r\n\r\n",
         "page GET OTHER.example:80 0"},
        {"the absolute form naming a host nobody binds",
         "GET http://nobody.example/ HTTP/1.1\r\nHost: localhost\r\n\r\n", "HTTP/1.1 400", false},
        {"the absolute form with a user", "GET http://me@other.example/page.wq HTTP/1.1\r\nHost: localhost\r\n\r\n",
         "HTTP/1.1 400"},
        {"the absolute form of another scheme", "GET ftp://other.example/page.wq HTTP/1.1\r\nHost: localhost\r\n\r\n",
         "HTTP/1.1 400"},
        {"a port with markup", "GET" + page + "Host: localhost:1<script>x()</script>\r\n\r\n", "HTTP/1.1 400"},
        {"a host with a quote", "GET" + page + "Host: local\"host\r\n\r\n", "HTTP/1.1 400"},
        {"a host with a blank", "GET" + page + "Host: local host\r\n\r\n", "HTTP/1.1 400"},
        {"a port past 65535", "GET" + page + "Host: localhost:65536\r\n\r\n", "HTTP/1.1 400"},
        {"a colon without a port", "GET" + page + "Host: localhost:\r\n\r\n", "HTTP/1.1 400"},
        {"a port", "GET" + page + "Host: localhost:8080\r\n\r\n", "page GET localhost:8080 0"},
        {"an IPv6 address", "GET" + page + "Host: [::1]:8080\r\n\r\n", "HTTP/1.1 400", false}, // bound by nobody
        {"no IPv6 address in brackets", "GET" + page + "Host: [::g]\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answers answers = Exchange(c.request);
        if (std::string_view(c.answer).starts_with("HTTP/")) {
            EXPECT_THAT(answers.first, StartsWith(c.answer));
            EXPECT_EQ(answers.closedAfterIt, c.refused) << "a refused head closes the connection";
        } else {
            EXPECT_THAT(answers.first, AllOf(StartsWith("HTTP/1.1 200"), HasSubstr(c.answer)));
        }
    }
}

TEST_F(HostHostileRequestTest, AnIPv6HostHeaderReachesTheServerOfEveryHost) {
    StartHost(); // the default binding takes every host name
    EXPECT_THAT(Exchange("GET /page.wq HTTP/1.1\r\nHost: [::1]:8080\r\n\r\n").first,
                AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("page GET [::1]:8080 0")));
}

TEST_F(HostHostileRequestTest, APageAnswersTheVerbsOfItsScriptMap) {
    HostConfig config = DefaultConfig();
    DirectoryConfig everyVerb = config.servers[0].directories[0];
    everyVerb.webPath = "/any";
    everyVerb.physicalPath = root.At("wwwroot/sites/4711");
    everyVerb.scriptMaps = {{".wq", {}}};
    config.servers[0].directories.push_back(everyVerb);
    StartHost(config);
    struct Case {
        const char* method;
        const char* path;
        long status;
        const char* allow;
    };
    const Case cases[] = {
        {"GET", "/page.wq", 200, ""},
        {"HEAD", "/page.wq", 200, ""},
        {"POST", "/page.wq", 200, ""},
        {"PUT", "/page.wq", 405, "GET, HEAD, POST"},
        {"DELETE", "/page.wq", 405, "GET, HEAD, POST"},
        {"TRACE", "/page.wq", 405, "GET, HEAD, POST"},
        {"PATCH", "/page.wq", 405, "GET, HEAD, POST"},
        {"OPTIONS", "/page.wq", 405, "GET, HEAD, POST"},
        {"BREW", "/page.wq", 501, ""},
        {"get", "/page.wq", 501, ""}, // methods are case-sensitive
        {"PUT", "/index.html", 405, "GET, HEAD"},
        {"BREW", "/index.html", 501, ""},
        {"PUT", "/any/page.wq", 200, ""}, // a script map that lists no verbs takes every one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + " " + c.path);
        HttpClient client;
        const auto result = client.Fetch({Url(c.path), c.method});
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.Header("allow"), c.allow);
        if (c.status == 200 && std::string_view(c.method) != "HEAD") {
            EXPECT_THAT(result.body, StartsWith(std::string("page ") + c.method));
        }
    }
}

TEST_F(HostHostileRequestTest, AChunkSizeLineIsBounded) {
    StartHost();
    const std::string head = "POST /page.wq HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        const char* name;
        std::string body;
        const char* answer;
    };
    const std::string chunks = std::string(20, 'c') + "\r\n" + std::string(32, 'c'); // 20 and 32 bytes
    const Case cases[] = {
        {"a size line of 4 KiB", "5;" + std::string(4094, 'e') + "\r\nabcde\r\n0\r\n\r\n", "page POST a 5"},
        {"a size line one byte longer", "5;" + std::string(4095, 'e') + "\r\nabcde\r\n0\r\n\r\n", "HTTP/1.1 400"},
        {"a size line of leading zeros", std::string(5000, '0') + "5\r\nabcde\r\n0\r\n\r\n", "HTTP/1.1 400"},
        {"a later size line past the bound",
         "14\r\n" + chunks.substr(0, 20) + "\r\n20;" + std::string(8000, 'e') + "\r\n" + chunks.substr(22) +
             "\r\n0\r\n\r\n",
         "HTTP/1.1 400"},
        {"trailers within the bound", "5\r\nabcde\r\n0\r\nX-T: " + std::string(1000, 't') + "\r\n\r\n",
         "page POST a 5"},
        {"trailers past the bound", "5\r\nabcde\r\n0\r\nX-T: " + std::string(8000, 't') + "\r\n\r\n", "HTTP/1.1 400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Answers answers = Exchange(head + c.body);
        if (std::string_view(c.answer).starts_with("HTTP/")) {
            EXPECT_THAT(answers.first, StartsWith(c.answer));
            EXPECT_TRUE(answers.closedAfterIt);
        } else {
            EXPECT_THAT(answers.first, AllOf(StartsWith("HTTP/1.1 200"), HasSubstr(c.answer)));
            EXPECT_FALSE(answers.closedAfterIt);
        }
    }

    // An extension of 100 MB is refused as soon as the bound is passed, long before the client is done with it.
    RawConnection endless(port);
    ASSERT_TRUE(endless.Send(head + "5;"));
    const std::string piece(64 * 1024, 'e');
    std::size_t sent = 0;
    while (sent < 100'000'000 && endless.Send(piece)) {
        sent += piece.size();
    }
    EXPECT_THAT(endless.Receive(), StartsWith("HTTP/1.1 400"));
    EXPECT_LT(sent, 100'000'000u);
}

} // namespace
} // namespace wq::host::testing
