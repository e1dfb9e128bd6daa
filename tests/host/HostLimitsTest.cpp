// The host's limits over real connections: too large headers (431), bodies beyond the directory's limit (413, by
// Content-Length before anything is read and while a chunked body arrives), clients too slow with their headers or
// body (408) while other clients are served, malformed framing (400), full workers (503), 100-continue only after
// the limits passed, and unread bodies discarded or the connection closed.

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"

#include <future>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

// Runs a host with tightened limits and talks to it mostly over raw sockets, so that a request can
// be malformed, incomplete or slow on purpose. SetUp shortens the time limits and installs one
// page callback which, depending on the query string, drains the body, waits for the test, or
// answers without reading anything. A test changes the settings or the config first and calls
// StartHost afterwards. The held counter and the release promise let the test thread and the
// page's thread wait for each other.
class HostLimitsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        settings.headerTimeout = std::chrono::seconds(1);
        // One second here and for the headers keeps the 408 test short; the waits in that test are
        // chosen around these two values.
        settings.bodyRateWindow = std::chrono::seconds(1);
        root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
        UsePages([this](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
            auto& request = context.Request();
            if (platform::CStr(request.QueryString()("read")) == "1") {
                std::size_t total = 0;
                // A call returns at most 65536 bytes, and an empty piece marks the end of the
                // body.
                for (auto piece = request.BinaryRead(65536); !piece.empty(); piece = request.BinaryRead(65536)) {
                    total += piece.size();
                }
                context.Response().Write("read " + std::to_string(total));
                return;
            }
            if (platform::CStr(request.QueryString()("hold")) == "1") {
                // Counted before the wait, so a test that sees held above zero knows the page is
                // occupying its worker. The wait is bounded: without a release the page goes on
                // after ten seconds instead of hanging.
                ++held;
                hold.wait_for(std::chrono::seconds(10));
            }
            context.Response().Write("page " + std::to_string(request.TotalBytes()));
        });
    }
    HostConfig LimitedConfig(std::int64_t limit) const {
        HostConfig config = DefaultConfig();
        config.servers[0].directories[0].aspMaxRequestEntityAllowed = limit;
        return config;
    }
    // Opens a new connection for each request, so a refusal that closes the connection cannot
    // disturb the next case.
    std::string Exchange(std::string_view request, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        RawConnection connection(port);
        connection.Send(request);
        return connection.Receive(timeout);
    }

    // Must stay declared before hold, whose initializer takes the future from this promise.
    std::promise<void> release;
    std::shared_future<void> hold = release.get_future().share();
    std::atomic<int> held{0};
};

TEST_F(HostLimitsTest, MalformedRequestsAndTooLargeHeadersAreRefused) {
    StartHost();
    // 17 * 1024 is 17408 bytes, so this one value already exceeds the 16384 bytes of 16 KiB.
    const std::string big(17 * 1024, 'x');
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    // The HTTP/1.0 entry is the counterpart to the 1.1 request without Host: the same omission is
    // accepted there. The two Content-Length headers agree on purpose, to show that the repetition
    // itself is refused and not just a contradiction.
    const Case cases[] = {
        {"headers over 16 KiB", "GET / HTTP/1.1\r\nHost: a\r\nX-Big: " + big + "\r\n\r\n", "431"},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", "400"},
        {"HTTP/1.0 without Host", "GET /index.html HTTP/1.0\r\n\r\n", "200"},
        {"Content-Length and Transfer-Encoding",
         "POST /page.wq HTTP/1.1\r\nHost: a\r\nContent-Length: 5\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         "400"},
        {"two Content-Lengths", "POST /page.wq HTTP/1.1\r\nHost: a\r\nContent-Length: 1\r\nContent-Length: 1\r\n\r\nxx",
         "400"},
        {"an unknown transfer coding", "POST /page.wq HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: gzip\r\n\r\n", "400"},
        {"an unknown expectation", "POST /page.wq HTTP/1.1\r\nHost: a\r\nExpect: magic\r\nContent-Length: 1\r\n\r\nx",
         "417"},
        {"garbage", "HELLO\r\n\r\n", "400"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_THAT(Exchange(c.request), StartsWith(std::string("HTTP/1.1 ") + c.status));
    }
}

TEST_F(HostLimitsTest, ABodyBeyondTheLimitIsRefusedBeforeAndWhileItArrives) {
    StartHost(LimitedConfig(1000));
    // By Content-Length: at once, and a client that asked to continue is never told to.
    RawConnection asked(port);
    // 1001 is one byte over the limit, and no body byte is ever sent, so the refusal has to come
    // from the head alone.
    asked.Send("POST /page.wq HTTP/1.1\r\nHost: a\r\nContent-Length: 1001\r\nExpect: 100-continue\r\n\r\n");
    const std::string refusal = asked.Receive();
    EXPECT_THAT(refusal, StartsWith("HTTP/1.1 413"));
    EXPECT_THAT(refusal, Not(HasSubstr("100 Continue")));
    EXPECT_TRUE(asked.Closed());
    // Within the limit the client is told to continue.
    RawConnection allowed(port);
    // The body is held back until the interim answer has arrived; the final answer then reports
    // the 4 bytes of "abcd".
    allowed.Send("POST /page.wq HTTP/1.1\r\nHost: a\r\nContent-Length: 4\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_THAT(allowed.ReceiveSome(), StartsWith("HTTP/1.1 100 Continue\r\n\r\n"));
    allowed.Send("abcd");
    EXPECT_THAT(allowed.ReceiveSome(), AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("page 4")));
    // A chunked body is counted as it arrives.
    const std::string chunk(600, 'c');
    // Chunk sizes are hexadecimal: 258 is 2*256 + 5*16 + 8 = 600. One chunk fits into the limit of
    // 1000, both together make 1200, so only a running total over the chunks can lead to the 413.
    const std::string chunked = "POST /page.wq HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n\r\n258\r\n" +
                                chunk + "\r\n258\r\n" + chunk + "\r\n0\r\n\r\n";
    EXPECT_THAT(Exchange(chunked), StartsWith("HTTP/1.1 413"));
    const std::string small = "POST /page.wq HTTP/1.1\r\nHost: a\r\nConnection: close\r\n"
                              "Transfer-Encoding: chunked\r\n\r\n258\r\n" +
                              chunk + "\r\n0\r\n\r\n";
    EXPECT_THAT(Exchange(small), HasSubstr("page 600")); // whole before the page runs: TotalBytes is its length
}

TEST_F(HostLimitsTest, SlowClientsGet408WhileOthersAreServed) {
    // The body announced below is a thousand times this size, so the page starts and waits in
    // BinaryRead while the rest is still on its way.
    settings.bodyPreloadBytes = 1000;
    StartHost();
    // Headers that do not complete within the header time.
    RawConnection slowHeaders(port);
    // The blank line that ends the headers is left out, so the host keeps waiting for more.
    slowHeaders.Send("GET /index.html HTTP/1.1\r\nHost: a\r\n");
    // A streamed body that brings less than 64 KiB a second.
    RawConnection slowBody(port);
    slowBody.Send("POST /page.wq?read=1 HTTP/1.1\r\nHost: a\r\nContent-Length: 1000000\r\n\r\n");
    std::atomic<bool> stop{false};
    // 1000 bytes every 100 ms is about 10000 bytes a second. Data never stops coming, so it is the
    // low rate that ends the request and not silence.
    std::thread trickle([&] {
        while (!stop) {
            slowBody.Send(std::string(1000, 'x'));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    const auto started = std::chrono::steady_clock::now();
    int served = 0;
    // 700 ms stays below the one-second limits, so these requests are served while both slow
    // clients are still being waited for.
    while (std::chrono::steady_clock::now() - started < std::chrono::milliseconds(700)) {
        served += Get("/index.html").status == 200 ? 1 : 0;
    }
    EXPECT_GT(served, 5);
    EXPECT_THAT(slowHeaders.Receive(std::chrono::seconds(3)), StartsWith("HTTP/1.1 408"));
    EXPECT_TRUE(slowHeaders.Closed());
    const std::string answer = slowBody.Receive(std::chrono::seconds(3));
    // The thread uses slowBody and stop by reference, so it is joined before either goes out of
    // scope. It keeps sending until the answer is there, so that the rate stays low but not zero.
    stop = true;
    trickle.join();
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 408"));
}

TEST_F(HostLimitsTest, FullWorkersAnswer503) {
    settings.pageWorkers = 1;
    settings.maxWaitingRequests = 1;
    StartHost();
    auto first = std::async(std::launch::async, [&] { return Get("/page.wq?hold=1"); });
    // Only once the page is running is the single worker surely taken; a request sent earlier
    // could get it instead.
    while (held == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto second = std::async(std::launch::async, [&] { return Get("/page.wq"); }); // waits for the worker
    // Nothing signals that the second request has been queued, so the test gives it time. With one
    // page running and one waiting, the next request finds no place.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto refused = Get("/page.wq");
    EXPECT_EQ(refused.status, 503);
    EXPECT_EQ(refused.Header("retry-after"), "5");
    EXPECT_EQ(Get("/index.html").status, 200) << "static files need no worker";
    // Ends the held page, which frees the worker for the queued request. Done only after the
    // refusal was checked, as the workers would no longer be full.
    release.set_value();
    EXPECT_EQ(first.get().status, 200);
    EXPECT_EQ(second.get().status, 200);
}

TEST_F(HostLimitsTest, BeyondTheConnectionBoundClientsWaitInTheBacklog) {
    settings.maxConnections = 2;
    StartHost();
    // Held by pointer so that the connection can be closed in the middle of the test.
    auto first = std::make_unique<RawConnection>(port);
    RawConnection second(port);
    ASSERT_TRUE(first->Send("GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n"));
    // Waiting for both answers proves that the host has taken on both connections; they stay open
    // and use up the bound of 2.
    ASSERT_THAT(first->ReceiveSome(), StartsWith("HTTP/1.1 200"));
    ASSERT_TRUE(second.Send("GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n"));
    ASSERT_THAT(second.ReceiveSome(), StartsWith("HTTP/1.1 200"));
    RawConnection third(port); // connected by the kernel, not yet taken on by the host
    ASSERT_TRUE(third.Send("GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n"));
    // An empty result means that nothing arrived within the 300 ms.
    EXPECT_EQ(third.ReceiveSome(std::chrono::milliseconds(300)), "");
    // Closing one connection makes room, and the third client is answered without sending its
    // request again.
    first.reset();
    EXPECT_THAT(third.ReceiveSome(), StartsWith("HTTP/1.1 200"));
}

TEST_F(HostLimitsTest, AnUnreadBodyIsDiscardedOrTheConnectionCloses) {
    settings.bodyPreloadBytes = 1000;
    StartHost();
    RawConnection connection(port);
    const std::string body(50000, 'b');
    // The second request follows the body directly on the same connection. The page never reads
    // the 50000 bytes, so unless the host skips exactly that many, it would take body bytes for
    // the next request line.
    connection.Send("POST /page.wq HTTP/1.1\r\nHost: a\r\nContent-Length: 50000\r\n\r\n" + body +
                    "GET /index.html HTTP/1.1\r\nHost: a\r\n\r\n");
    std::string answers;
    while (answers.find("<p>home</p>") == std::string::npos) {
        const std::string more = connection.ReceiveSome();
        ASSERT_FALSE(more.empty()) << answers;
        answers += more;
    }
    EXPECT_THAT(answers, AllOf(HasSubstr("page 50000"), HasSubstr("<p>home</p>")));

    RawConnection large(port);
    // Only 70000 of the announced 3000000 bytes are sent, so the page's answer cannot depend on
    // the whole body arriving.
    large.Send("POST /page.wq HTTP/1.1\r\nHost: a\r\nContent-Length: 3000000\r\n\r\n" + std::string(70000, 'b'));
    EXPECT_THAT(large.Receive(), HasSubstr("page 3000000"));
    EXPECT_TRUE(large.Closed()) << "more than 1 MiB left unread: the connection closes";
}

} // namespace
} // namespace wq::host::testing
