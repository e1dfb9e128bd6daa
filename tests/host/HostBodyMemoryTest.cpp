// The bodies held whole before their page runs (urlencoded forms, chunked bodies) share the host's body memory:
// a form waits while earlier ones hold it and is served once they are done, waits no longer than the head's time
// (503), gets 503 at once when it could never fit or when its fields would cost more than there is, and a form past
// the directory's limit is refused (413). With 24 clients posting a 29 MB form each, the host's memory stays within
// the budget.

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>

namespace wq::host::testing {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr std::size_t kClients = 24;
constexpr std::int64_t kFormBytes = 29'000'000;

// What the process holds in memory now.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

class HostBodyMemoryTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
        UsePages([this](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
            const auto& form = context.Request().Form();
            if (platform::CStr(context.Request().QueryString()("hold")) == "1") {
                ++held;
                hold.wait_for(std::chrono::seconds(10));
            }
            // the value's length, without a copy of it: a page's own copies are no part of the host's memory
            const auto& values = form.Values("f");
            context.Response().Write("form " + std::to_string(values.empty() ? 0 : values.front().size()) + " " +
                                     std::to_string(form.Count()));
        });
    }
    static std::string FormRequest(std::string_view query, const std::string& body) {
        return "POST /page.wq" + std::string(query) +
               " HTTP/1.1\r\nHost: a\r\nConnection: close\r\nContent-Type: application/x-www-form-urlencoded\r\n"
               "Content-Length: " +
               std::to_string(body.size()) + "\r\n\r\n" + body;
    }
    static std::string Form(std::size_t bytes) { return "f=" + std::string(bytes - 2, 'v'); }

    std::promise<void> release;
    std::shared_future<void> hold = release.get_future().share();
    std::atomic<int> held{0};
};

TEST_F(HostBodyMemoryTest, AFormWaitsWhileEarlierFormsHoldTheMemory) {
    settings.bodyMemoryBytes = 1 << 20;
    StartHost();
    RawConnection first(port);
    first.Send(FormRequest("?hold=1", Form(300'000)));
    ASSERT_TRUE(Eventually([&] { return held == 1; }));
    const std::uint64_t firstShare = host->Bodies().Used();
    EXPECT_GE(firstShare, 600'000u) << "a form counts as it came and parsed";

    RawConnection second(port);
    second.Send(FormRequest("", Form(300'000)));
    EXPECT_EQ(second.ReceiveSome(std::chrono::milliseconds(300)), "") << "it waits for the memory";
    EXPECT_EQ(host->Bodies().Used(), firstShare);
    release.set_value();
    EXPECT_THAT(first.ReceiveSome(), HasSubstr("form 299998 1"));
    EXPECT_THAT(second.ReceiveSome(), AllOf(StartsWith("HTTP/1.1 200"), HasSubstr("form 299998 1")));
    EXPECT_TRUE(Eventually([&] { return host->Bodies().Used() == 0; })) << "every share goes back";
}

TEST_F(HostBodyMemoryTest, AFormThatCannotBeHeldGets503AndOnePastTheLimit413) {
    settings.bodyMemoryBytes = 1 << 20;
    settings.headerTimeout = std::chrono::seconds(1);
    HostConfig config = DefaultConfig();
    config.servers[0].directories[0].aspMaxRequestEntityAllowed = 400'000;
    StartHost(config);
    std::string fields;
    while (fields.size() < 100'000) {
        fields += "a&";
    }
    struct Case {
        const char* name;
        std::string request;
        const char* status;
    };
    const Case cases[] = {
        {"a form past the directory's limit", FormRequest("", Form(400'001)), "413"},
        {"a form within it", FormRequest("", Form(400'000)), "200"},
        {"a form of many fields, each costing its bookkeeping", FormRequest("", fields), "503"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawConnection connection(port);
        connection.Send(c.request);
        const std::string answer = connection.Receive();
        EXPECT_THAT(answer, StartsWith(std::string("HTTP/1.1 ") + c.status));
        if (std::string_view(c.status) == "503") {
            EXPECT_THAT(answer, HasSubstr("Retry-After: 5"));
        }
    }

    // A smaller budget than one form: 503 at once. A form behind a held one waits the head's time, then 503.
    RawConnection holding(port);
    holding.Send(FormRequest("?hold=1", Form(300'000)));
    ASSERT_TRUE(Eventually([&] { return held == 1; }));
    RawConnection waiting(port);
    const auto started = std::chrono::steady_clock::now();
    waiting.Send(FormRequest("", Form(300'000)));
    EXPECT_THAT(waiting.Receive(), StartsWith("HTTP/1.1 503"));
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(900));
    release.set_value();
    EXPECT_THAT(holding.ReceiveSome(), StartsWith("HTTP/1.1 200"));
    EXPECT_TRUE(Eventually([&] { return host->Bodies().Used() == 0; }));
}

TEST_F(HostBodyMemoryTest, AFormLargerThanTheWholeBudgetGets503AtOnce) {
    settings.bodyMemoryBytes = 1 << 20;
    StartHost();
    RawConnection connection(port);
    connection.Send(FormRequest("", Form(600'000)).substr(0, 1000)); // the head is enough to know
    EXPECT_THAT(connection.Receive(std::chrono::seconds(2)), StartsWith("HTTP/1.1 503"));
    EXPECT_TRUE(connection.Closed());
}

TEST_F(HostBodyMemoryTest, MemoryStaysWithinTheBudgetWhile24ClientsPostLargeForms) {
    StartHost();
    const std::size_t budget = settings.bodyMemoryBytes;
    const std::size_t before = ResidentBytes();
    std::atomic<bool> done{false};
    std::atomic<std::size_t> peak{before};
    std::thread watch([&] {
        while (!done) {
            peak = std::max<std::size_t>(peak, ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    std::vector<std::future<HttpResult>> answers;
    for (std::size_t i = 0; i < kClients; ++i) {
        answers.push_back(std::async(std::launch::async, [&] {
            // the form is made as it is sent, so the clients hold none of it
            auto sent = std::make_shared<std::int64_t>(0);
            HttpRequest request{Url("/page.wq"), "POST", {"Content-Type: application/x-www-form-urlencoded"}};
            request.bodyLength = kFormBytes;
            request.timeoutSeconds = 120;
            request.source = [sent](char* buffer, std::size_t size) -> std::size_t {
                const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kFormBytes - *sent, size));
                std::fill_n(buffer, n, 'v');
                if (*sent == 0 && n >= 2) {
                    buffer[0] = 'f';
                    buffer[1] = '=';
                }
                *sent += static_cast<std::int64_t>(n);
                return n;
            };
            HttpClient client;
            return client.Fetch(request);
        }));
    }
    for (auto& answer : answers) {
        const HttpResult result = answer.get();
        EXPECT_EQ(result.status, 200) << result.error;
        EXPECT_EQ(result.body, "form " + std::to_string(kFormBytes - 2) + " 1");
    }
    done = true;
    watch.join();
    const std::size_t grown = peak - before;
    std::cout << "the host grew by " << (grown >> 20) << " MB at most, within a budget of " << (budget >> 20)
              << " MB\n";
    EXPECT_LT(grown, budget + (std::size_t{48} << 20)) << "beside the bodies: buffers, stacks and the allocator's own";
    EXPECT_TRUE(Eventually([&] { return host->Bodies().Used() == 0; }));
}

} // namespace
} // namespace wq::host::testing
