// The HTTP client against a real local stand-in: every HTTP answer comes back as a response whatever its
// status; an exchange without one raises HttpError of the named kind (refused schemes and addresses, unknown
// hosts, time-outs, failed connections and certificates, bodies past their limit); redirects are followed only
// to the same host and at most five times; credentials, headers and bodies reach the server as sent; user
// information never reaches an error's text.

#include "platform/net/HttpClient.h"
#include "tests/support/FreePort.h"
#include "tests/support/HttpStandIn.h"
#include "tests/support/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

namespace wq::platform {
namespace {

using test::HttpStandIn;
using test::StandInAnswer;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::Pair;
using Kind = HttpError::ErrorKind;

const char* KindName(Kind kind) {
    switch (kind) {
    case Kind::Refused:
        return "Refused";
    case Kind::HostNotFound:
        return "HostNotFound";
    case Kind::Timeout:
        return "Timeout";
    case Kind::Connect:
        return "Connect";
    case Kind::Tls:
        return "Tls";
    case Kind::TooLarge:
        return "TooLarge";
    case Kind::Other:
        return "Other";
    }
    return "?";
}

using test::FreePort;

class HttpClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        standIn.Answer("/ok",
                       {.status = 200, .headers = {{"Content-Type", "text/xml; charset=utf-8"}}, .body = "<a/>"});
        standIn.Answer("/missing", {.status = 404, .reason = "Not Found", .body = "gone"});
        standIn.Answer("/broken", {.status = 500, .reason = "Server Error"});
        standIn.Answer("/moved", {.status = 302, .redirect = "/ok"});
        standIn.Answer("/moved-absolute", {.status = 301, .redirect = standIn.Url("/ok")});
        standIn.Answer("/away", {.status = 302, .redirect = standIn.Url("/ok", "localhost")});
        standIn.Answer("/loop", {.status = 307, .redirect = "/loop"});
        standIn.Answer("/big", {.status = 200, .body = std::string(1000, 'x')});
        standIn.Answer("/big-unsized", {.status = 200, .body = std::string(1000, 'x'), .omitLength = true});
        standIn.Answer("/slow", {.status = 200, .body = "late", .delayMs = 2000});
        standIn.Answer("/private", {.status = 200, .body = "secret data", .user = "ann", .password = "p:ss wörd"});
    }

    HttpRequest Request(const std::string& url) const {
        HttpRequest request(url);
        request.AllowHosts("127.0.0.1");
        return request;
    }

    HttpStandIn standIn;
};

TEST_F(HttpClientTest, AnswersUrlsAsResponsesOrNamedErrors) {
    struct Case {
        const char* what;
        std::string url;
        std::function<void(HttpRequest&)> adjust;
        std::optional<long> status; // a response with this status, or:
        Kind kind = Kind::Other;    // an HttpError of this kind
        std::string lastPath = "";  // the path the response came from
    };
    const auto nothing = [](HttpRequest&) {};
    const auto disallow = [](HttpRequest& request) { request.AllowHosts(""); };
    const std::string port = std::to_string(standIn.Port());
    const Case cases[] = {
        {"an answer", standIn.Url("/ok"), nothing, 200, Kind::Other, "/ok"},
        {"a 404 is an answer", standIn.Url("/missing"), nothing, 404},
        {"a 500 is an answer", standIn.Url("/broken"), nothing, 500},
        {"same-host redirect followed", standIn.Url("/moved"), nothing, 200, Kind::Other, "/ok"},
        {"absolute same-host redirect followed", standIn.Url("/moved-absolute"), nothing, 200, Kind::Other, "/ok"},
        {"redirect to another host handed back", standIn.Url("/away"), nothing, 302, Kind::Other, "/away"},
        {"redirects not followed when told", standIn.Url("/moved"),
         [](HttpRequest& request) { request.FollowRedirects(false); }, 302, Kind::Other, "/moved"},
        {"the sixth redirect handed back", standIn.Url("/loop"), nothing, 307, Kind::Other, "/loop"},
        {"host names are compared without case", "http://127.0.0.1:" + port + "/ok",
         [](HttpRequest& request) { request.AllowHosts(" LOCALHOST , 127.0.0.1 "); }, 200},
        {"body at its limit", standIn.Url("/big"), [](HttpRequest& request) { request.LowerMaxBodyBytes(1000); }, 200},
        {"body past its limit", standIn.Url("/big"), [](HttpRequest& request) { request.LowerMaxBodyBytes(999); },
         std::nullopt, Kind::TooLarge},
        {"unsized body past its limit", standIn.Url("/big-unsized"),
         [](HttpRequest& request) { request.LowerMaxBodyBytes(999); }, std::nullopt, Kind::TooLarge},
        {"a lowered time limit", standIn.Url("/slow"),
         [](HttpRequest& request) { request.LowerTimeout(std::chrono::milliseconds(300)); }, std::nullopt,
         Kind::Timeout},
        {"loopback without being allowed", standIn.Url("/ok"), disallow, std::nullopt, Kind::Refused},
        {"an allowed address is not an allowed name", standIn.Url("/ok", "localhost"), nothing, std::nullopt,
         Kind::Refused},
        {"IPv4-mapped loopback", "http://[::ffff:127.0.0.1]:" + port + "/ok", nothing, std::nullopt, Kind::Refused},
        {"IPv6 loopback", "http://[::1]:" + port + "/ok", nothing, std::nullopt, Kind::Refused},
        {"private address", "http://10.20.30.40/", nothing, std::nullopt, Kind::Refused},
        {"private 172.16/12", "http://172.31.0.1/", nothing, std::nullopt, Kind::Refused},
        {"private 192.168/16", "http://192.168.1.1/", nothing, std::nullopt, Kind::Refused},
        {"link-local address", "http://169.254.169.254/latest", nothing, std::nullopt, Kind::Refused},
        {"unspecified address", "http://0.0.0.0:" + port + "/ok", nothing, std::nullopt, Kind::Refused},
        {"unique-local IPv6", "http://[fd00::1]/", nothing, std::nullopt, Kind::Refused},
        {"another scheme", "ftp://127.0.0.1:" + port + "/ok", nothing, std::nullopt, Kind::Refused},
        {"file scheme", "file:///etc/passwd", nothing, std::nullopt, Kind::Refused},
        {"not a URL", "no url at all", nothing, std::nullopt, Kind::Other},
        {"unknown host", "http://no-such-host.invalid/", nothing, std::nullopt, Kind::HostNotFound},
        {"nothing listening", "http://127.0.0.1:" + std::to_string(FreePort()) + "/", nothing, std::nullopt,
         Kind::Connect},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequest request = Request(c.url);
        c.adjust(request);
        try {
            const HttpResponse response = HttpClient::Send(request);
            ASSERT_TRUE(c.status) << "answered " << response.Status;
            EXPECT_EQ(response.Status, *c.status);
            if (!c.lastPath.empty()) {
                EXPECT_EQ(response.LastUrl, standIn.Url(c.lastPath));
            }
        } catch (const HttpError& error) {
            ASSERT_FALSE(c.status) << KindName(error.Kind()) << ": " << error.Description();
            EXPECT_STREQ(KindName(error.Kind()), KindName(c.kind)) << error.Description();
            EXPECT_EQ(error.Source(), "HttpClient");
            EXPECT_GT(error.Number(), 0);
        }
    }
}

TEST_F(HttpClientTest, ResponseCarriesStatusReasonTypeAndBody) {
    const HttpResponse ok = HttpClient::Send(Request(standIn.Url("/ok")));
    EXPECT_EQ(ok.Status, 200);
    EXPECT_EQ(ok.Reason, "OK");
    EXPECT_EQ(ok.ContentType, "text/xml; charset=utf-8");
    EXPECT_EQ(ok.Body, "<a/>");
    const HttpResponse missing = HttpClient::Send(Request(standIn.Url("/missing")));
    EXPECT_EQ(missing.Reason, "Not Found");
    EXPECT_EQ(missing.Body, "gone");
}

TEST_F(HttpClientTest, FollowsAtMostFiveRedirects) {
    const HttpResponse response = HttpClient::Send(Request(standIn.Url("/loop")));
    EXPECT_EQ(response.Status, 307);
    EXPECT_EQ(standIn.Requests().size(), 6u);
}

TEST_F(HttpClientTest, SendsMethodHeadersInOrderAndBody) {
    HttpRequest request = Request(standIn.Url("/ok?a=1&b=%20"));
    request.Method("POST");
    request.AddHeader("X-First", "1");
    request.AddHeader("Content-Type", "text/xml");
    request.AddHeader("X-Last", "3");
    request.Body("<q>é</q>");
    EXPECT_EQ(HttpClient::Send(request).Status, 200);
    const auto requests = standIn.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].target, "/ok?a=1&b=%20");
    EXPECT_EQ(requests[0].body, "<q>é</q>");
    EXPECT_EQ(requests[0].Header("Content-Type"), "text/xml");
    std::vector<std::string> own;
    for (const auto& [name, value] : requests[0].headers) {
        if (name.starts_with("X-") || name == "Content-Type") {
            own.push_back(name);
        }
    }
    EXPECT_THAT(own, ElementsAre("X-First", "Content-Type", "X-Last"));
}

TEST_F(HttpClientTest, A303AfterAPostIsFollowedWithAGet) {
    standIn.Answer("/form", {.status = 303, .redirect = "/ok"});
    HttpRequest request = Request(standIn.Url("/form"));
    request.Method("POST");
    request.Body("x=1");
    EXPECT_EQ(HttpClient::Send(request).Status, 200);
    const auto requests = standIn.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].body, "");
}

TEST_F(HttpClientTest, SendsBasicCredentials) {
    HttpRequest request = Request(standIn.Url("/private"));
    EXPECT_EQ(HttpClient::Send(request).Status, 401);
    request.Credentials("ann", "wrong");
    EXPECT_EQ(HttpClient::Send(request).Status, 401);
    request.Credentials("ann", "p:ss wörd");
    const HttpResponse response = HttpClient::Send(request);
    EXPECT_EQ(response.Status, 200);
    EXPECT_EQ(response.Body, "secret data");
    EXPECT_EQ(standIn.Requests().front().Header("Authorization"), "");
    EXPECT_EQ(standIn.Requests().back().Header("Authorization"), "Basic " + Base64::Encode("ann:p:ss wörd"));
}

TEST_F(HttpClientTest, StreamsTheBodyIntoAFileAndRemovesItWhenTooLarge) {
    test::TempFolder folder;
    HttpRequest request = Request(standIn.Url("/big"));
    request.BodyFile(folder.At("body.bin"));
    const HttpResponse response = HttpClient::Send(request);
    EXPECT_EQ(response.Status, 200);
    EXPECT_THAT(response.Body, IsEmpty());
    EXPECT_EQ(test::FileContents(folder.At("body.bin")), std::string(1000, 'x'));

    request.Url(standIn.Url("/big-unsized"));
    request.LowerMaxBodyBytes(10);
    EXPECT_THROW(HttpClient::Send(request), HttpError);
    EXPECT_FALSE(std::filesystem::exists(folder.At("body.bin")));
}

TEST_F(HttpClientTest, ErrorsNameTheUrlWithoutUserInformation) {
    HttpRequest request("http://ann:topsecret@10.0.0.7:8080/feed?q=1");
    try {
        HttpClient::Send(request);
        FAIL() << "a private address was reached";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.Kind(), Kind::Refused);
        EXPECT_THAT(error.Description(), HasSubstr("http://10.0.0.7:8080/feed?q=1"));
        EXPECT_THAT(error.Description(), Not(HasSubstr("topsecret")));
        EXPECT_THAT(error.Description(), Not(HasSubstr("ann")));
    }
    EXPECT_EQ(HttpClient::WithoutUserInformation("https://u:p@Example.com/a?b"), "https://Example.com/a?b");
}

TEST_F(HttpClientTest, LimitsAreLoweredNeverRaised) {
    HttpRequest request("http://example.com/");
    EXPECT_EQ(request.Timeout(), HttpRequest::kTimeout);
    request.LowerTimeout(std::chrono::seconds(60));
    request.LowerConnectTimeout(std::chrono::seconds(60));
    request.LowerMaxBodyBytes(HttpRequest::kMaxBodyBytes + 1);
    EXPECT_EQ(request.Timeout(), std::chrono::seconds(30));
    EXPECT_EQ(request.ConnectTimeout(), std::chrono::seconds(10));
    EXPECT_EQ(request.MaxBodyBytes(), 20u * 1024 * 1024);
    request.LowerTimeout(std::chrono::seconds(2));
    request.LowerTimeout(std::chrono::seconds(5));
    EXPECT_EQ(request.Timeout(), std::chrono::seconds(2));
}

TEST(HttpClientTls, RefusesASelfSignedCertificate) {
    HttpStandIn standIn(HttpStandIn::Tls::On);
    standIn.Answer("/ok", {.status = 200, .body = "x"});
    HttpRequest request(standIn.Url("/ok"));
    request.AllowHosts("127.0.0.1");
    try {
        HttpClient::Send(request);
        FAIL() << "an unverified certificate was taken";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.Kind(), Kind::Tls) << error.Description();
    }
    // The handshake was refused before any request was sent.
    EXPECT_THAT(standIn.Requests(), IsEmpty());
}

TEST(HttpClientUrls, SchemeHostAndPortOfAUrl) {
    struct Case {
        const char* url;
        const char* scheme;
        const char* host;
        long port;
    };
    const Case cases[] = {
        {"http://Example.ORG/a", "http", "example.org", 80},
        {"HTTPS://example.org/a?b=1", "https", "example.org", 443},
        {"https://ann:pw@example.org:8443/x", "https", "example.org", 8443},
        {"http://[2001:db8::1]:81/", "http", "2001:db8::1", 81},
        {"ftp://example.org/f", "ftp", "example.org", 21},
        {"not a url", "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(HttpClient::SchemeOf(c.url), c.scheme);
        EXPECT_EQ(HttpClient::HostOf(c.url), c.host);
        EXPECT_EQ(HttpClient::PortOf(c.url), c.port);
    }
}

TEST(HttpClientAddresses, TellsPublicAddressesFromTheMachinesOwn) {
    struct Case {
        const char* address;
        bool isPublic;
    };
    const Case cases[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"172.15.255.255", true},
        {"172.32.0.1", true},
        {"192.169.0.1", true},
        {"169.253.0.1", true},
        {"127.0.0.1", false},
        {"127.255.0.9", false},
        {"10.0.0.1", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"192.168.0.1", false},
        {"169.254.169.254", false},
        {"0.0.0.0", false},
        {"2001:db8::1", true},
        {"2606:4700::1111", true},
        {"::1", false},
        {"::", false},
        {"fc00::1", false},
        {"fdff::1", false},
        {"fe80::1", false},
        {"febf::1", false},
        {"fec0::1", true},
        {"::ffff:127.0.0.1", false},
        {"::ffff:10.1.1.1", false},
        {"::ffff:8.8.8.8", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        sockaddr_storage storage{};
        if (inet_pton(AF_INET, c.address, &reinterpret_cast<sockaddr_in*>(&storage)->sin_addr) == 1) {
            storage.ss_family = AF_INET;
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &reinterpret_cast<sockaddr_in6*>(&storage)->sin6_addr), 1);
            storage.ss_family = AF_INET6;
        }
        EXPECT_EQ(HttpClient::IsPublicAddress(reinterpret_cast<const sockaddr*>(&storage)), c.isPublic);
    }
    sockaddr local{};
    local.sa_family = AF_UNIX;
    EXPECT_FALSE(HttpClient::IsPublicAddress(&local));
}

} // namespace
} // namespace wq::platform
