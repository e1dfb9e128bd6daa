// The request objects of a page, end to end through a test page runner over real HTTP: the query string, an
// urlencoded UTF-8 form, cookies both ways, the server variables, a 20 MB body streamed to BinaryRead, Redirect
// and End, Flush sending chunks, and what happens when a page fails.

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

#include <zlib.h>

#include <atomic>
#include <future>

namespace wq::host::testing {
namespace {

using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Installs a C++ callback in place of a page for each test, sends real HTTP requests to a started
// host and compares what the page saw with what the client received. The callbacks run on the
// host's side while the test thread waits for the answer, so state they share is guarded by a
// mutex, an atomic or a promise. Most tests use HttpClient, which keeps its connection between
// fetches; where the exact bytes or their timing matter, RawConnection is used instead. UsePages
// comes before the requests that rely on it, and settings are changed before StartHost.
class HostPageTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/page.wq", "PageType=0");
        root.Put("wwwroot/sites/4711/12/quiet.wq", "PageType=9");
    }
    // Static, so that callbacks without a capture can call it too.
    static std::string Text(const platform::Variant& value) { return platform::CStr(value); }
};

TEST_F(HostPageTest, QueryFormCookiesAndServerVariablesReachThePage) {
    // The callback fills seen on another thread than the one that checks it, so both sides take
    // this lock.
    std::mutex mutex;
    std::map<std::string, std::string> seen;
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        auto& request = context.Request();
        const std::lock_guard lock(mutex);
        seen["query a"] = Text(request.QueryString()("a"));
        // A name given several times yields its values joined by a comma and a space:
        // list=x&list=y becomes "x, y". The form field "name" below behaves the same way.
        seen["query list"] = Text(request.QueryString()("list"));
        seen["form name"] = Text(request.Form()("name"));
        seen["cookie c"] = Text(request.Cookies()("c"));
        // Asks the request itself without naming a collection; here the value comes from the query
        // string.
        seen["general"] = Text(request("a"));
        seen["total"] = std::to_string(request.TotalBytes());
        for (const char* name :
             {"REQUEST_METHOD",  "QUERY_STRING",   "URL",          "SCRIPT_NAME",        "PATH_INFO",
              "PATH_TRANSLATED", "SERVER_NAME",    "SERVER_PORT",  "SERVER_PORT_SECURE", "HTTPS",
              "SERVER_PROTOCOL", "REMOTE_ADDR",    "LOCAL_ADDR",   "HTTP_HOST",          "HTTP_REFERER",
              "HTTP_USER_AGENT", "HTTP_X_WQ_TEST", "CONTENT_TYPE", "CONTENT_LENGTH",     "INSTANCE_ID"}) {
            seen[name] = Text(request.ServerVariables()(name));
        }
        auto& cookie = context.Response().Cookies("out");
        // Holds a space, a semicolon, an equals sign and a two-byte UTF-8 letter, which would
        // break or change the header if sent raw. The client sees them as "a+b%3Bc%3D%C3%A9".
        cookie.value = "a b;c=\xC3\xA9";
        cookie.httpOnly = true;
        context.Response().Cookies("plain").value = "1";
        context.Response().Write("ok");
    });
    StartHost();
    HttpClient client;
    // Decoding turns + into a space, %26 into & and %C3%AB into one UTF-8 letter. The encoded text
    // is 32 bytes long, and this length, not the decoded one, is what TotalBytes and
    // CONTENT_LENGTH report.
    const std::string form = "name=Zo%C3%AB+%26+co&name=second";
    // The Host header names shop.test although the connection goes to the local host, which shows
    // that SERVER_NAME follows the header while LOCAL_ADDR follows the connection.
    const auto result = client.Fetch(
        {Url("/page.wq?a=1&list=x&list=y"),
         "POST",
         {"Host: shop.test:" + std::to_string(port), "Referer: http://from.test/", "User-Agent: wq-test",
          "X-WQ-Test: yes", "Cookie: c=caf%C3%A9+au+lait; other=1", "Content-Type: application/x-www-form-urlencoded"},
         form});
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "ok");
    // No session cookie: the page did not use its session.
    EXPECT_THAT(result.Headers("set-cookie"), ElementsAre("out=a+b%3Bc%3D%C3%A9; path=/; HttpOnly", "plain=1; path=/"));

    const std::lock_guard lock(mutex);
    const std::map<std::string, std::string> expected = {
        {"query a", "1"},
        {"query list", "x, y"},
        {"form name", "Zo\xC3\xAB & co, second"},
        {"cookie c", "caf\xC3\xA9 au lait"},
        {"general", "1"},
        {"total", std::to_string(form.size())},
        {"REQUEST_METHOD", "POST"},
        {"QUERY_STRING", "a=1&list=x&list=y"},
        {"URL", "/page.wq"},
        {"SCRIPT_NAME", "/page.wq"},
        {"PATH_INFO", "/page.wq"},
        {"PATH_TRANSLATED", root.At("wwwroot/sites/4711/page.wq")},
        {"SERVER_NAME", "shop.test"},
        {"SERVER_PORT", std::to_string(port)},
        {"SERVER_PORT_SECURE", "0"},
        {"HTTPS", "off"},
        {"SERVER_PROTOCOL", "HTTP/1.1"},
        {"REMOTE_ADDR", "127.0.0.1"},
        {"LOCAL_ADDR", "127.0.0.1"},
        {"HTTP_HOST", "shop.test:" + std::to_string(port)},
        {"HTTP_REFERER", "http://from.test/"},
        {"HTTP_USER_AGENT", "wq-test"},
        {"HTTP_X_WQ_TEST", "yes"},
        {"CONTENT_TYPE", "application/x-www-form-urlencoded"},
        {"CONTENT_LENGTH", std::to_string(form.size())},
        {"INSTANCE_ID", std::to_string(kServerNumber)},
    };
    // Walks the expected names, so one that the page never stored is created empty by seen[name]
    // and fails the comparison.
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(seen[name], value);
    }
}

TEST_F(HostPageTest, ForwardedHeadersAreBelievedOnlyFromTrustedProxies) {
    UsePages([](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        const auto& variables = context.Request().ServerVariables();
        context.Response().Write(Text(variables("REMOTE_ADDR")) + " " + Text(variables("HTTPS")));
    });
    const std::vector<std::string> forwarded = {"X-Forwarded-For: 203.0.113.9, 10.0.0.5, 127.0.0.1",
                                                "X-Forwarded-Proto: https"};
    StartHost();
    // No proxy is trusted yet, so both headers are ignored and the address and scheme of the
    // connection itself count.
    EXPECT_EQ(Get("/page.wq", forwarded).body, "127.0.0.1 off");
    // The host is stopped and started again around the change, so that the new one runs with the
    // trusted proxy. The page callback stays installed.
    host->Stop();
    settings.trustedProxies = {"127.0.0.1"};
    StartHost();
    // The rightmost address that is not a trusted proxy.
    EXPECT_EQ(Get("/page.wq", forwarded).body, "10.0.0.5 on");
    // A trusted proxy that sends no such headers counts as the client itself.
    EXPECT_EQ(Get("/page.wq").body, "127.0.0.1 off");
}

TEST_F(HostPageTest, ALargeBodyIsStreamedToBinaryRead) {
    // 20971520 bytes: 209 full windows of 100000 and a last one of 71520.
    constexpr std::int64_t kSize = 20 * 1024 * 1024;
    std::atomic<bool> clientDone{false};
    std::atomic<bool> readBeforeClientDone{false};
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        auto& request = context.Request();
        std::int64_t total = 0;
        std::uint32_t checksum = 0;
        bool first = true;
        for (;;) {
            const platform::Bytes window = request.BinaryRead(100000);
            if (first) {
                // Evaluated after the first BinaryRead has returned. If the client is still
                // sending at that moment, the body cannot have been collected in full before the
                // page ran.
                readBeforeClientDone = !clientDone;
                first = false;
            }
            if (window.empty()) {
                break;
            }
            // Each window must be filled completely, however the data arrived; only the one that
            // reaches the end of the body may be shorter.
            EXPECT_TRUE(window.size() == 100000 || total + static_cast<std::int64_t>(window.size()) == kSize);
            // The running value makes the checksum independent of how the body is cut, so the
            // page's windows and the client's pieces give the same result. Both sides start from 0
            // and have to keep doing so to match.
            checksum = static_cast<std::uint32_t>(adler32(checksum, window.data(), static_cast<uInt>(window.size())));
            total += static_cast<std::int64_t>(window.size());
        }
        context.Response().Write(std::to_string(request.TotalBytes()) + " " + std::to_string(total) + " " +
                                 std::to_string(checksum));
    });
    StartHost();
    std::int64_t sent = 0;
    std::uint32_t checksum = 0;
    HttpRequest request{Url("/page.wq"), "POST", {"Content-Type: application/octet-stream"}};
    request.bodyLength = kSize;
    // Called for piece after piece of the body; returning 0 says that there is no more, and this
    // is also the moment recorded as clientDone.
    request.source = [&](char* buffer, std::size_t size) -> std::size_t {
        const std::size_t n =
            static_cast<std::size_t>(std::min<std::int64_t>(kSize - sent, std::min<std::size_t>(size, 65536)));
        if (n == 0) {
            clientDone = true;
            return 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            // The pattern repeats every 251 bytes, and neither 65536 nor 100000 is a multiple of
            // that, so a piece that is repeated or swapped with another changes the checksum.
            buffer[i] = static_cast<char>((sent + static_cast<std::int64_t>(i)) * 31 % 251);
        }
        checksum =
            static_cast<std::uint32_t>(adler32(checksum, reinterpret_cast<Bytef*>(buffer), static_cast<uInt>(n)));
        sent += static_cast<std::int64_t>(n);
        // At most 65536 bytes a call means at least 320 calls, so the upload takes no less than
        // about 160 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(500)); // slow enough that the page starts first
        return n;
    };
    HttpClient client;
    const auto result = client.Fetch(request);
    EXPECT_EQ(result.status, 200) << result.error;
    EXPECT_EQ(result.body, std::to_string(kSize) + " " + std::to_string(kSize) + " " + std::to_string(checksum));
    EXPECT_TRUE(readBeforeClientDone) << "the page only started once the whole body had arrived";
}

TEST_F(HostPageTest, RedirectAndEndStopThePage) {
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        auto& response = context.Response();
        const std::string what = Text(context.Request().QueryString()("what"));
        // Written before the branches to show the difference: Redirect drops this text from the
        // answer, End still sends it.
        response.Write("before ");
        if (what == "redirect") {
            // Does not return to the page when it succeeds, and neither does End below; otherwise
            // "after" would be written as well.
            response.Redirect("/next.wq?a=1&b=<2>");
        }
        if (what == "end") {
            response.End();
        }
        response.Write("after");
    });
    StartHost();
    HttpClient client;
    const auto redirect = client.Fetch({Url("/page.wq?what=redirect")});
    EXPECT_EQ(redirect.status, 302);
    // The address goes into the header as given, but into the HTML body with &, < and > escaped.
    EXPECT_EQ(redirect.Header("location"), "/next.wq?a=1&b=<2>");
    EXPECT_THAT(redirect.body, AllOf(HasSubstr("<h1>Object Moved</h1>"), HasSubstr("a=1&amp;b=&lt;2&gt;"),
                                     ::testing::Not(HasSubstr("before"))));
    const auto end = client.Fetch({Url("/page.wq?what=end")});
    EXPECT_EQ(end.status, 200);
    EXPECT_EQ(end.body, "before ");
    EXPECT_EQ(client.Fetch({Url("/page.wq")}).body, "before after");
    // A page stopped early leaves the connection in order, so the last fetch needed no new one.
    EXPECT_EQ(client.NewConnections(), 0);
}

TEST_F(HostPageTest, FlushSendsWhatIsHeldAsAChunkAtOnce) {
    std::promise<void> firstPartSeen;
    auto seen = firstPartSeen.get_future().share();
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        auto& response = context.Response();
        response.Write("first part");
        response.Flush();
        // The head went out with the Flush, so a change to a header can no longer take effect and
        // throws.
        EXPECT_THAT([&] { response.SetContentType("text/plain"); }, ::testing::Throws<Error>());
        // The page cannot write the second part until the client has seen the first, which proves
        // that Flush does not wait for the end of the page. After five seconds it goes on
        // regardless, so a failure does not hang the test.
        seen.wait_for(std::chrono::seconds(5));
        response.Write("second part");
    });
    StartHost();
    RawConnection connection(port);
    connection.Send("GET /page.wq HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    std::string received;
    // One receive may bring any part of the answer, so the pieces are gathered until the text is
    // complete.
    while (received.find("first part") == std::string::npos) {
        const std::string more = connection.ReceiveSome();
        ASSERT_FALSE(more.empty()) << "the flushed part did not arrive while the page ran";
        received += more;
    }
    EXPECT_THAT(received, HasSubstr("Transfer-Encoding: chunked\r\n"));
    // The chunk size is hexadecimal: "first part" has 10 bytes, hence a, and "second part" further
    // down has 11, hence b. Ending here shows that nothing of the second part was sent yet.
    EXPECT_THAT(received, EndsWith("\r\n\r\na\r\nfirst part\r\n"));
    firstPartSeen.set_value();
    while (received.find("0\r\n\r\n") == std::string::npos) {
        const std::string more = connection.ReceiveSome();
        ASSERT_FALSE(more.empty());
        received += more;
    }
    EXPECT_THAT(received, EndsWith("b\r\nsecond part\r\n0\r\n\r\n"));
}

TEST_F(HostPageTest, AFailingPageAnswersTheServerErrorPageAndTheConnectionStaysUsable) {
    root.Put("wwwroot/sites/4711/gs/500-100.wq", "PageType=0");
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string& path) {
        auto& response = context.Response();
        // The same callback also runs for the error page, and the path tells the two apart.
        // Without this branch the error page would throw as well.
        if (path.ends_with("500-100.wq")) {
            response.SetStatus("500 Internal Server Error");
            response.Write("sorry: " + Text(context.Request().ServerVariables()("QUERY_STRING")));
            return;
        }
        // Unless it was flushed, this text is dropped: the client gets the error page's output
        // alone.
        response.Write("half an answer");
        if (Text(context.Request().QueryString()("flush")) == "1") {
            response.Flush();
        }
        throw Error(1234, "TestPage", "the page broke");
    });
    StartHost();
    HttpClient client;
    const auto failed = client.Fetch({Url("/page.wq")});
    EXPECT_EQ(failed.status, 500);
    EXPECT_EQ(failed.body, "sorry: 500;http://127.0.0.1:" + std::to_string(port) + "/page.wq");
    // Waited for rather than checked at once, since the log entry need not be there yet when the
    // client has its answer.
    EXPECT_TRUE(errors->WaitFor("page.wq failed: [1234] the page broke (TestPage)"));
    EXPECT_EQ(client.Fetch({Url("/index.html")}).status, 200);
    EXPECT_EQ(client.NewConnections(), 0);

    // Without the error page: the plain status, no details.
    std::filesystem::remove(root.At("wwwroot/sites/4711/gs/500-100.wq"));
    const auto plain = client.Fetch({Url("/page.wq")});
    EXPECT_EQ(plain.status, 500);
    EXPECT_EQ(plain.body, "500 Internal Server Error\r\n");

    // After a Flush the head has gone: the chunked body is ended and the connection closed.
    RawConnection connection(port);
    connection.Send("GET /page.wq?flush=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    const std::string answer = connection.Receive();
    // The status was sent with the Flush, so it stays 200 despite the failure. The chunk size e is
    // 14, the length of "half an answer"; after the closing 0 chunk the end of the connection
    // follows.
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 200 OK"));
    EXPECT_THAT(answer, EndsWith("e\r\nhalf an answer\r\n0\r\n\r\n"));
    EXPECT_TRUE(connection.Closed());
}

TEST_F(HostPageTest, HeaderTextsWithLineBreaksAreRefused) {
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        auto& response = context.Response();
        std::string numbers;
        // Each entry puts a CR, an LF or a NUL into a different header text, once into a header's
        // name. The charset is built with an explicit length of 7, since a plain literal would end
        // at the NUL and leave a valid "utf-8".
        const std::function<void()> attempts[] = {
            [&] { response.AddHeader("X-Test", "a\r\nSet-Cookie: evil=1"); },
            [&] { response.AddHeader("X-Te\nst", "a"); },
            [&] { response.SetContentType("text/html\r\nX-Evil: 1"); },
            [&] { response.SetCharset(std::string("utf-8\0x", 7)); },
            [&] { response.SetCacheControl("private\nX-Evil: 1"); },
            [&] { response.SetStatus("200 OK\r\nX-Evil: 1"); },
            [&] { response.Redirect("/next\r\nX-Evil: 1"); },
        };
        // Each refusal is caught on its own so that all the attempts are made. An accepted one
        // would leave "none " in the body, and an accepted Redirect would end the page there.
        for (const auto& attempt : attempts) {
            try {
                attempt();
                numbers += "none ";
            } catch (const Error& e) {
                numbers += std::to_string(e.Number()) + " ";
            }
        }
        // Shows that the refused calls leave the response usable: later headers and the body go
        // out normally.
        response.AddHeader("X-Fine", "yes");
        response.Write(numbers);
    });
    StartHost();
    const auto result = Get("/page.wq");
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "5 5 5 5 5 5 5 ");
    EXPECT_EQ(result.Header("x-fine"), "yes");
    EXPECT_EQ(result.Header("x-evil"), "");

    // A cookie value the page left with a line break fails the answer instead of splitting it.
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        context.Response().Cookies("c").value = "x\r\nX-Evil: 1";
    });
    const auto cookie = Get("/page.wq");
    // The page itself ran to its end, so the status comes from the check made when the cookie
    // header is put together.
    EXPECT_EQ(cookie.status, 500);
    EXPECT_EQ(cookie.Header("x-evil"), "");
}

TEST_F(HostPageTest, PageOutputIsCompressedAndHeadSendsNoBody) {
    HostConfig config = DefaultConfig();
    config.servers[0].doDynamicCompression = true;
    std::string text;
    // The 500 lines make 12890 bytes of very similar text, so gzip gets far below the quarter,
    // 3222 bytes, that is checked.
    for (int i = 0; i < 500; ++i) {
        text += "a line of page output " + std::to_string(i) + "\n";
    }
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        context.Response().Write(text);
    });
    StartHost(config);
    const auto compressed = Get("/page.wq", {"Accept-Encoding: gzip"});
    EXPECT_EQ(compressed.Header("content-encoding"), "gzip");
    EXPECT_LT(compressed.body.size(), text.size() / 4);
    HttpClient client;
    const auto head = client.Fetch({Url("/page.wq"), "HEAD"});
    EXPECT_EQ(head.status, 200);
    // HEAD reports the length that a GET without Accept-Encoding would have, so it is the
    // uncompressed size.
    EXPECT_EQ(head.Header("content-length"), std::to_string(text.size()));
    EXPECT_EQ(head.body, "");
    // Uses the same client after the HEAD: had a body been sent there, its bytes would be in the
    // way of this answer.
    EXPECT_EQ(client.Fetch({Url("/page.wq")}).body, text);
}

// A text written shared (a kept page's body) goes out as it is, and as if written by Write with whatever comes
// before or after it, a Clear, a Flush, unbuffered output, compression and HEAD.
TEST_F(HostPageTest, ASharedTextGoesOutAsIfWrittenWhateverComesWithIt) {
    HostConfig config = DefaultConfig();
    config.servers[0].doDynamicCompression = true;
    std::string longText;
    for (int i = 0; i < 500; ++i) {
        longText += "a line of kept output " + std::to_string(i) + "\n";
    }
    // Gives each call its own read-only string with shared ownership, so the text can outlive the
    // page callback that wrote it.
    const auto shared = [](std::string text) { return std::make_shared<const std::string>(std::move(text)); };
    UsePages([&](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
        auto& response = context.Response();
        const std::string what = Text(context.Request().QueryString()("what"));
        if (what == "alone") {
            response.WriteShared(shared("kept"));
        } else if (what == "then") {
            response.WriteShared(shared("kept"));
            response.Write(" and more");
        } else if (what == "after") {
            response.Write("first, ");
            response.WriteShared(shared("kept"));
        } else if (what == "clear") {
            response.WriteShared(shared("kept"));
            // Drops the shared text just like buffered text, so only "cleared" remains.
            response.Clear();
            response.Write("cleared");
        } else if (what == "flush") {
            response.WriteShared(shared("kept"));
            response.Flush();
            response.Write(" flushed");
        } else if (what == "unbuffered") {
            // Switched off before the first output, so that the shared text and the Write after it
            // both take the unbuffered way.
            response.SetBuffer(false);
            response.WriteShared(shared("kept"));
            response.Write(" unbuffered");
        } else if (what == "long") {
            response.WriteShared(shared(longText));
        }
    });
    StartHost(config);
    HttpClient client;
    // Pairs the branch asked for in the query string with the body the client must end up with,
    // whether it came in one piece or in chunks.
    const std::pair<const char*, const char*> cases[] = {
        {"alone", "kept"},    {"then", "kept and more"}, {"after", "first, kept"},
        {"clear", "cleared"}, {"flush", "kept flushed"}, {"unbuffered", "kept unbuffered"},
    };
    for (const auto& [what, body] : cases) {
        SCOPED_TRACE(what);
        const auto answer = client.Fetch({Url(std::string("/page.wq?what=") + what)});
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(answer.body, body);
    }
    // "kept" has 4 bytes: a shared text on its own is sent with its length.
    EXPECT_EQ(client.Fetch({Url("/page.wq?what=alone")}).Header("content-length"), "4");
    const auto compressed = Get("/page.wq?what=long", {"Accept-Encoding: gzip"});
    EXPECT_EQ(compressed.Header("content-encoding"), "gzip");
    EXPECT_LT(compressed.body.size(), longText.size() / 4);
    const auto head = client.Fetch({Url("/page.wq?what=long"), "HEAD"});
    // The long text serves for gzip, HEAD and plain GET in turn, which must agree with what Write
    // gives in the test above.
    EXPECT_EQ(head.Header("content-length"), std::to_string(longText.size()));
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(client.Fetch({Url("/page.wq?what=long")}).body, longText);
    EXPECT_EQ(client.NewConnections(), 0);
}

} // namespace
} // namespace wq::host::testing
