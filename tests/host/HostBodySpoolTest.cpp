// A chunked body longer than the preload size goes to a spool file of the installation that has no name, so that one
// client cannot fill the host's body memory: the page reads it whole through BinaryRead (a chunked form through
// Form), the budget gets back what the body held in memory, and nothing is ever named in the spool folder, so a host
// killed mid-body leaves nothing behind. A 400 MB chunked body gets 413 as soon as it passes the directory's limit,
// the connection closes, and the host grows by less than 64 MB; ten 50 MB chunked posts at once are answered with the
// host under 64 MB more (and so are ten with a Content-Length, which their pages read as they arrive), while a small
// post answers within a second.

#include "tests/host/HostFixture.h"

#include "host/HttpConnection.h"
#include "platform/automation/Conversions.h"

#include <unistd.h>
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// What the process holds in memory now.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// The byte at a position of the bodies the tests send.
char ByteAt(std::uint64_t at) {
    return static_cast<char>(at * 31 % 251);
}

// The largest resident size of the process while it lives.
class PeakWatch {
public:
    PeakWatch() : before_(ResidentBytes()), peak_(before_) {
        thread_ = std::thread([this] {
            while (!done_) {
                peak_ = std::max<std::size_t>(peak_, ResidentBytes());
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        });
    }
    ~PeakWatch() { Stop(); }
    PeakWatch(const PeakWatch&) = delete;
    PeakWatch& operator=(const PeakWatch&) = delete;
    std::size_t Grown() {
        Stop();
        return peak_ - before_;
    }

private:
    void Stop() {
        done_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    std::size_t before_;
    std::atomic<std::size_t> peak_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

class HostBodySpoolTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/page.wq", "PageType=9");
        UsePages([this](platform::asp::ScriptingContext& context, long, long, long, const std::string&) {
            auto& request = context.Request();
            if (platform::CStr(request.QueryString()("form")) == "1") {
                const auto& values = request.Form().Values("f");
                context.Response().Write("form " + std::to_string(values.empty() ? 0 : values.front().size()));
                return;
            }
            // the body read as a page reads a large one, in windows, with its size and checksum
            ++reading;
            std::uint64_t total = 0;
            auto checksum = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
            for (auto window = request.BinaryRead(65536); !window.empty(); window = request.BinaryRead(65536)) {
                checksum =
                    static_cast<std::uint32_t>(adler32(checksum, window.data(), static_cast<uInt>(window.size())));
                total += window.size();
            }
            context.Response().Write("read " + std::to_string(request.TotalBytes()) + " " + std::to_string(total) +
                                     " " + std::to_string(checksum));
        });
    }
    static std::string ChunkedHead(std::string_view query, std::string_view type = "application/octet-stream") {
        return "POST /page.wq" + std::string(query) +
               " HTTP/1.1\r\nHost: a\r\nConnection: close\r\nTransfer-Encoding: chunked\r\nContent-Type: " +
               std::string(type) + "\r\n\r\n";
    }
    // One chunk of `size` bytes of the body from `at` on.
    static std::string Chunk(std::uint64_t at, std::size_t size) {
        std::string chunk;
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", size);
        chunk += line;
        for (std::size_t i = 0; i < size; ++i) {
            chunk += ByteAt(at + i);
        }
        return chunk + "\r\n";
    }
    static std::uint32_t Checksum(std::uint64_t bytes) {
        auto checksum = static_cast<std::uint32_t>(adler32(0, nullptr, 0));
        std::string piece;
        for (std::uint64_t at = 0; at < bytes; at += piece.size()) {
            piece.clear();
            for (std::uint64_t i = at; i < std::min(bytes, at + 65536); ++i) {
                piece += ByteAt(i);
            }
            checksum = static_cast<std::uint32_t>(
                adler32(checksum, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(piece.size())));
        }
        return checksum;
    }
    // Posts a small form while the large posts go on, then takes their answers: the form answers within a second,
    // each large body is read whole, and the host grew by less than 64 MB meanwhile.
    void SmallPostAndTheLargeOnes(std::vector<std::future<HttpResult>>& answers, std::uint64_t bytes,
                                  PeakWatch& memory);
    // The names in the spool folder of request bodies.
    std::vector<std::string> SpoolNames() const {
        std::vector<std::string> names;
        const std::string folder = HttpConnection::SpoolFolder(WebRoot());
        if (std::filesystem::exists(folder)) {
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                names.push_back(entry.path().filename().string());
            }
        }
        return names;
    }
    // The descriptors of this process open on a file of the spool folder (an unnamed file shows as the folder's
    // path followed by a number).
    std::size_t OpenSpoolFiles() const {
        const std::string folder = HttpConnection::SpoolFolder(WebRoot());
        std::size_t open = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            const auto target = std::filesystem::read_symlink(entry.path(), ec);
            open += !ec && target.string().starts_with(folder + "/") ? 1 : 0;
        }
        return open;
    }
    // A chunked body of `bytes` posted as a client streams it (libcurl, no Content-Length), made as it is sent.
    // With `declared`, the body has a Content-Length instead (and is streamed to the page as it arrives).
    HttpResult PostChunked(std::uint64_t bytes, bool declared = false, long timeoutSeconds = 120) {
        auto sent = std::make_shared<std::uint64_t>(0);
        HttpRequest request{Url("/page.wq"), "POST", {"Content-Type: application/octet-stream"}};
        if (declared) {
            request.bodyLength = static_cast<curl_off_t>(bytes);
        } else {
            request.headers.push_back("Transfer-Encoding: chunked");
        }
        request.timeoutSeconds = timeoutSeconds;
        request.source = [sent, bytes](char* buffer, std::size_t size) -> std::size_t {
            const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(bytes - *sent, size));
            for (std::size_t i = 0; i < n; ++i) {
                buffer[i] = ByteAt(*sent + i);
            }
            *sent += n;
            return n;
        };
        HttpClient client;
        return client.Fetch(request);
    }

    std::atomic<int> reading{0}; // pages that began to read their body
};

TEST_F(HostBodySpoolTest, AChunkedBodyPastThePreloadSizeReachesThePageWholeFromAFileWithoutAName) {
    settings.bodyMemoryBytes = 16 << 20; // less than the body, more than the form below takes parsed
    StartHost();
    constexpr std::uint64_t kBytes = 20 << 20;
    constexpr std::size_t kChunk = 1 << 20;
    RawConnection connection(port);
    ASSERT_TRUE(connection.Send(ChunkedHead("")));
    std::uint64_t at = 0;
    for (; at < kBytes / 2; at += kChunk) {
        ASSERT_TRUE(connection.Send(Chunk(at, kChunk)));
    }
    // half of it has come: it lies in a file nobody can open by a name, and holds nothing of the budget
    ASSERT_TRUE(Eventually([&] { return OpenSpoolFiles() == 1; }));
    EXPECT_THAT(SpoolNames(), IsEmpty());
    EXPECT_EQ(host->Bodies().Used(), 0u);
    for (; at < kBytes; at += kChunk) {
        ASSERT_TRUE(connection.Send(Chunk(at, kChunk)));
    }
    ASSERT_TRUE(connection.Send("0\r\n\r\n"));
    const std::string answer = connection.Receive(std::chrono::seconds(30));
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 200"));
    EXPECT_THAT(answer, HasSubstr("read " + std::to_string(kBytes) + " " + std::to_string(kBytes) + " " +
                                  std::to_string(Checksum(kBytes))));
    EXPECT_TRUE(Eventually([&] { return OpenSpoolFiles() == 0; })) << "the file goes with its request";
    EXPECT_THAT(SpoolNames(), IsEmpty());

    // a chunked form past the preload size comes back whole to Form
    RawConnection form(port);
    const std::string value(3 << 20, 'v');
    ASSERT_TRUE(form.Send(ChunkedHead("?form=1", "application/x-www-form-urlencoded")));
    const std::string fields = "f=" + value;
    for (std::size_t from = 0; from < fields.size(); from += kChunk) {
        const std::string piece = fields.substr(from, kChunk);
        char line[32];
        std::snprintf(line, sizeof line, "%zx\r\n", piece.size());
        ASSERT_TRUE(form.Send(line + piece + "\r\n"));
    }
    ASSERT_TRUE(form.Send("0\r\n\r\n"));
    EXPECT_THAT(form.Receive(std::chrono::seconds(30)), HasSubstr("form " + std::to_string(value.size())));
    EXPECT_TRUE(Eventually([&] { return host->Bodies().Used() == 0; }));
}

TEST_F(HostBodySpoolTest, A400MbChunkedBodyGets413OncePastTheLimitWithoutFillingTheMemory) {
    constexpr std::int64_t kLimit = 100 << 20;
    constexpr std::uint64_t kBytes = std::uint64_t{400} << 20;
    constexpr std::size_t kChunk = 1 << 20;
    HostConfig config = DefaultConfig();
    config.maxAllowedContentLength = 1 << 30;
    config.servers[0].directories[0].aspMaxRequestEntityAllowed = kLimit;
    StartHost(config);
    PeakWatch memory;
    RawConnection connection(port);
    ASSERT_TRUE(connection.Send(ChunkedHead("")));
    // the client sends on until the host stops taking it; the answer is read meanwhile
    std::atomic<std::uint64_t> sent{0};
    std::thread client([&] {
        const std::string chunk = Chunk(0, kChunk); // the same bytes again and again: the host only counts them
        while (sent < kBytes && connection.Send(chunk)) {
            sent += kChunk;
        }
    });
    std::string answer;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (answer.find("\r\n\r\n") == std::string::npos && std::chrono::steady_clock::now() < until) {
        answer += connection.ReceiveSome(std::chrono::milliseconds(200));
    }
    connection.Receive(std::chrono::seconds(2)); // on to the close
    client.join();
    const std::size_t grown = memory.Grown();
    EXPECT_THAT(answer, StartsWith("HTTP/1.1 413"));
    EXPECT_TRUE(connection.Closed());
    EXPECT_LT(sent.load(), kBytes) << "the connection closed once past the limit";
    EXPECT_LT(sent.load(), static_cast<std::uint64_t>(kLimit) + (std::uint64_t{32} << 20));
    std::cout << "the host grew by " << (grown >> 20) << " MB taking " << (sent.load() >> 20) << " MB\n";
    EXPECT_LT(grown, std::size_t{64} << 20);
    EXPECT_TRUE(Eventually([&] { return OpenSpoolFiles() == 0; }));
    EXPECT_THAT(SpoolNames(), IsEmpty());
}

TEST_F(HostBodySpoolTest, TenLargePostsAtOnceLeaveTheMemoryAndASmallPostAlone) {
    constexpr std::uint64_t kBytes = 50 << 20;
    constexpr int kClients = 10;
    HostConfig config = DefaultConfig();
    config.maxAllowedContentLength = 1 << 30;
    StartHost(config);
    for (const bool declared : {false, true}) {
        SCOPED_TRACE(declared ? "with a Content-Length" : "chunked");
        PeakWatch memory;
        reading = 0;
        std::vector<std::future<HttpResult>> answers;
        for (int i = 0; i < kClients; ++i) {
            answers.push_back(std::async(std::launch::async, [&] { return PostChunked(kBytes, declared); }));
        }
        // while they arrive (in their spool files, or read by their pages as they come), a small post
        ASSERT_TRUE(Eventually([&] { return declared ? reading >= 1 : OpenSpoolFiles() >= 1; }));
        ASSERT_NO_FATAL_FAILURE(SmallPostAndTheLargeOnes(answers, kBytes, memory));
    }
}

void HostBodySpoolTest::SmallPostAndTheLargeOnes(std::vector<std::future<HttpResult>>& answers, std::uint64_t bytes,
                                                 PeakWatch& memory) {
    HttpClient client;
    const auto started = std::chrono::steady_clock::now();
    const HttpResult small = client.Fetch(
        HttpRequest(Url("/page.wq?form=1"), "POST", {"Content-Type: application/x-www-form-urlencoded"}, "f=abc"));
    const auto took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(small.status, 200);
    EXPECT_EQ(small.body, "form 3");
    EXPECT_LT(took, std::chrono::seconds(1));
    const std::string expected =
        "read " + std::to_string(bytes) + " " + std::to_string(bytes) + " " + std::to_string(Checksum(bytes));
    for (auto& answer : answers) {
        const HttpResult result = answer.get();
        EXPECT_EQ(result.status, 200) << result.error;
        EXPECT_EQ(result.body, expected);
    }
    const std::size_t grown = memory.Grown();
    std::cout << "the host grew by " << (grown >> 20) << " MB taking " << answers.size() << " bodies of "
              << (bytes >> 20) << " MB\n";
    EXPECT_LT(grown, std::size_t{64} << 20);
    EXPECT_TRUE(Eventually([&] { return OpenSpoolFiles() == 0 && host->Bodies().Used() == 0; }));
    EXPECT_THAT(SpoolNames(), IsEmpty());
}

} // namespace
} // namespace wq::host::testing
