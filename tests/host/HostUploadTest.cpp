// Uploads through the host: a multipart post above the preload size streams to the upload component's BinaryRead and
// takes no share of the body memory, so an 8 MB upload succeeds with 1 MB of body memory while a 300 KB form beside
// it gets its share at once; the host's memory grows by less than 16 MB while a 64 MB upload streams; a chunked
// multipart body gets 411 and one over the limit 413, both before the body is read; a client that stops halfway
// leaves neither a stored file nor a progress file; and a progress poll of the same session answers while the upload
// runs (the receiving page uses no session state).

#include "tests/host/HostFixture.h"

#include "platform/automation/Conversions.h"
#include "upload/Upload.h"

#include <unistd.h>

#include <atomic>
#include <fstream>
#include <future>

namespace wq::host::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Multipart posts go to a page that hands them to the upload component, and each test then checks
// the answer, the stored files and the progress folder. StreamedBody makes the bytes and
// PostUpload sends them, blocking until the answer is there. The page handler set in SetUp runs
// inside the test process, so the fixture's atomics carry the read pause to it and the upload
// counts back. Tests that act during an upload wait for a progress file to appear first. Settings
// and configuration must be changed before StartHost.
const std::string kBoundary = "----hostUploadBoundary42";

// The second number in statm is the resident size in pages, hence the multiplication. It covers
// the whole test process, so the client's memory counts as well as the host's. If the file cannot
// be read the result is 0.
std::size_t ResidentBytes() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Ends with the blank line that closes the part's headers; the file's bytes start right after it.
std::string Head() {
    return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"big.bin\"\r\n" +
           "Content-Type: application/octet-stream\r\n\r\n";
}
// The leading line break belongs to the boundary, not to the file, so the stored size is exactly
// the bytes between Head and Tail. The two final dashes end the whole body.
std::string Tail() {
    return "\r\n--" + kBoundary + "--\r\n";
}

// A multipart body of one file of `size` bytes, made as it is sent (never held whole).
struct StreamedBody {
    explicit StreamedBody(std::size_t fileSize) : size(fileSize), head(Head()), tail(Tail()) {}
    // Announced as the request's length, so it must equal the total that Read hands out.
    curl_off_t Length() const { return static_cast<curl_off_t>(head.size() + size + tail.size()); }
    // Fills the buffer from wherever the last call stopped, crossing from head to file to tail
    // within one call if there is room. Returns 0 once all is sent, which ends the body.
    std::size_t Read(char* buffer, std::size_t room) {
        std::size_t n = 0;
        while (n < room) {
            if (sent < head.size()) {
                buffer[n++] = head[sent];
            } else if (sent < head.size() + size) {
                // The file part goes in blocks, limited by the room left and by the file bytes
                // left.
                const std::size_t chunk = std::min(room - n, head.size() + size - sent);
                std::memset(buffer + n, 'u', chunk);
                n += chunk;
                sent += chunk;
                // sent has already moved by the whole block; the increment at the end of the loop
                // would count one byte too many.
                continue;
            } else if (sent < head.size() + size + tail.size()) {
                buffer[n++] = tail[sent - head.size() - size];
            } else {
                break;
            }
            ++sent;
        }
        return n;
    }
    std::size_t size;
    std::string head, tail;
    // Position in the whole body, kept between calls and not reset, so each object serves a single
    // post.
    std::size_t sent = 0;
};

class HostUploadTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        root.Put("wwwroot/sites/4711/upload.wq", "PageType=9"); // the receiving page: no session state
        root.Put("wwwroot/sites/4711/page.wq", "PageType=0");
        std::filesystem::create_directories(root.At("wwwroot/sites/4711/files"));
        std::filesystem::create_directories(root.At("wwwroot/sites/4711/progress"));
        UsePages([this](platform::asp::ScriptingContext& context, long, long, long, const std::string& path) {
            auto& request = context.Request();
            if (!path.ends_with("upload.wq")) {
                // Creates session state, so the answer brings the session cookie that the poll
                // test picks up.
                context.Session().SetValue("seen", platform::Variant(true));
                const auto& values = request.Form().Values("f");
                context.Response().Write("form " + std::to_string(values.empty() ? 0 : values.front().size()));
                return;
            }
            // Shares no ownership: the pointer refers to the context but never deletes it. The
            // context belongs to the caller and outlives this call, and upload with it.
            const std::shared_ptr<platform::asp::ScriptingContext> shared(std::shared_ptr<void>(), &context);
            upload::Upload upload(shared, {SiteFolder()});
            // Read once per request, so a new pause does not affect an upload already running.
            upload.SetReadPause(std::chrono::milliseconds(readPauseMs.load()));
            const std::string uploadId = platform::CStr(request.QueryString()("uploadid"));
            // Polls return before the counters, so these count uploads only.
            if (request.QueryString().Exists("progress")) {
                context.Response().Write(upload.GetProgressData(SiteFolder() + "/progress", uploadId));
                return;
            }
            ++uploadsStarted;
            upload.DoUpload(SiteFolder() + "/files", SiteFolder() + "/progress", uploadId);
            context.Response().Write("error:" + upload.Error() + "|files:" + std::to_string(upload.Files()->Count()));
            // Reached only when DoUpload has returned, whether or not it reported an error.
            ++uploadsDone;
        });
    }
    std::map<std::string, std::uintmax_t> Stored() const {
        std::map<std::string, std::uintmax_t> files;
        for (const auto& entry : std::filesystem::directory_iterator(root.At("wwwroot/sites/4711/files"))) {
            files[entry.path().filename().string()] = entry.file_size();
        }
        return files;
    }
    bool ProgressEmpty() const { return std::filesystem::is_empty(root.At("wwwroot/sites/4711/progress")); }
    // The body is captured by reference and used up by the sending, so it must outlive the call.
    HttpResult PostUpload(StreamedBody& body, const std::string& query, std::vector<std::string> headers = {}) {
        HttpRequest request(Url("/upload.wq" + query), "POST", std::move(headers));
        request.headers.push_back("Content-Type: multipart/form-data; boundary=" + kBoundary);
        request.source = [&body](char* buffer, std::size_t room) { return body.Read(buffer, room); };
        request.bodyLength = body.Length();
        request.timeoutSeconds = 120;
        HttpClient client;
        return client.Fetch(request);
    }

    std::atomic<long> readPauseMs{0};
    std::atomic<int> uploadsStarted{0};
    std::atomic<int> uploadsDone{0};
};

TEST_F(HostUploadTest, AnUploadStreamsBesideTheBodyBudget) {
    // The body is eight times this budget, so it could not be held in it.
    settings.bodyMemoryBytes = 1 << 20;
    StartHost();
    // Slows the component's reading, so the upload is still running when the form is sent.
    readPauseMs = 20;
    StreamedBody body(8 << 20);
    auto upload = std::async(std::launch::async, [&] { return PostUpload(body, "?uploadid=budget"); });
    ASSERT_TRUE(Eventually([&] { return !ProgressEmpty(); }));
    // a form beside it gets its share of the body memory at once
    HttpClient client;
    // Two bytes for "f=" and 299998 for the value make 300000; the page answers with the value's
    // length.
    HttpRequest form(Url("/page.wq"), "POST", {"Content-Type: application/x-www-form-urlencoded"},
                     "f=" + std::string(300000 - 2, 'v'));
    const auto started = std::chrono::steady_clock::now();
    const HttpResult answer = client.Fetch(form);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(1));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.body, "form 299998");
    // Without this the short time above would prove nothing, as the upload might have ended before
    // the form was sent.
    EXPECT_FALSE(ProgressEmpty()) << "the upload was still running";
    const HttpResult result = upload.get();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "error:|files:1");
    EXPECT_EQ(Stored(), (std::map<std::string, std::uintmax_t>{{"big.bin", 8u << 20}}));
    EXPECT_TRUE(ProgressEmpty());
}

TEST_F(HostUploadTest, TheHostsMemoryStaysSmallWhileSixtyFourMegabytesStream) {
    settings.maxUnreadBodyBytes = 1 << 20;
    HostConfig config = DefaultConfig();
    // The limit must admit the file of 67108864 bytes plus its head and tail.
    config.maxAllowedContentLength = 256400000;
    StartHost(config);
    // Taken after the start, so the memory the host needs to start is not counted.
    const std::size_t before = ResidentBytes();
    std::atomic<bool> done{false};
    // Written by the sampler alone and read here only after the join, so it needs no atomic.
    std::size_t peak = before;
    std::thread sampler([&] {
        while (!done) {
            peak = std::max(peak, ResidentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    StreamedBody body(64 << 20);
    const HttpResult result = PostUpload(body, "?uploadid=big");
    // Must come before the join, as the sampler loops until it is set.
    done = true;
    sampler.join();
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "error:|files:1");
    EXPECT_EQ(Stored(), (std::map<std::string, std::uintmax_t>{{"big.bin", 64u << 20}}));
    // peak starts at before and only grows, so the unsigned difference cannot wrap. A body held
    // whole would add 64 MB.
    EXPECT_LT(peak - before, std::size_t{16} << 20);
}

TEST_F(HostUploadTest, AChunkedMultipartBodyGets411AndOneOverTheLimit413BeforeItIsRead) {
    HostConfig config = DefaultConfig();
    // 5242880 bytes, less than the 6000000 announced below.
    config.maxAllowedContentLength = 5 << 20;
    StartHost(config);
    {
        RawConnection raw(port);
        // No chunk follows the headers, so the answer can only rest on them.
        ASSERT_TRUE(raw.Send("POST /upload.wq?uploadid=c HTTP/1.1\r\nHost: a\r\nTransfer-Encoding: chunked\r\n"
                             "Content-Type: multipart/form-data; boundary=" +
                             kBoundary + "\r\n\r\n"));
        EXPECT_THAT(raw.ReceiveSome(), StartsWith("HTTP/1.1 411"));
    }
    {
        RawConnection raw(port);
        // Only the part's head is sent of the 6000000 bytes; a host that waited for the rest would
        // not answer here.
        ASSERT_TRUE(raw.Send("POST /upload.wq?uploadid=o HTTP/1.1\r\nHost: a\r\nContent-Length: 6000000\r\n"
                             "Content-Type: multipart/form-data; boundary=" +
                             kBoundary + "\r\n\r\n" + Head()));
        EXPECT_THAT(raw.ReceiveSome(), StartsWith("HTTP/1.1 413"));
    }
    EXPECT_EQ(uploadsStarted, 0);
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(ProgressEmpty());
}

TEST_F(HostUploadTest, AClientThatStopsHalfwayLeavesNoFileAndNoProgress) {
    StartHost();
    // Half of this body ends inside the file's data, while Content-Length announces all of it.
    const std::string body = Head() + std::string(3 << 20, 'h') + Tail();
    {
        RawConnection raw(port);
        ASSERT_TRUE(raw.Send("POST /upload.wq?uploadid=half HTTP/1.1\r\nHost: a\r\nContent-Length: " +
                             std::to_string(body.size()) + "\r\nContent-Type: multipart/form-data; boundary=" +
                             kBoundary + "\r\n\r\n" + body.substr(0, body.size() / 2)));
        // The upload must have begun before the connection closes, or the empty folders below
        // would show nothing.
        ASSERT_TRUE(Eventually([&] { return !ProgressEmpty(); }));
    } // the connection closes
    // Waits for DoUpload to return, so the folders are checked after its cleanup.
    ASSERT_TRUE(Eventually([&] { return uploadsDone == 1; }));
    EXPECT_TRUE(Stored().empty());
    EXPECT_TRUE(ProgressEmpty());
}

TEST_F(HostUploadTest, APollOfTheSameSessionAnswersWhileTheUploadRuns) {
    StartHost();
    // a session of the browser, made by a page that uses session state
    std::string id;
    for (const std::string& cookie : Get("/page.wq").Headers("set-cookie")) {
        if (cookie.starts_with("WQSESSIONID=")) {
            // "WQSESSIONID=" is 12 characters long: in "WQSESSIONID=abc; path=/" the semicolon is
            // at 15, which leaves 3 for the id. Without a semicolon the rest of the text is taken.
            id = cookie.substr(12, cookie.find(';') - 12);
        }
    }
    ASSERT_FALSE(id.empty());
    readPauseMs = 20;
    StreamedBody body(6 << 20);
    auto upload = std::async(std::launch::async,
                             [&] { return PostUpload(body, "?uploadid=poll1", {"Cookie: WQSESSIONID=" + id}); });
    ASSERT_TRUE(Eventually([&] { return !ProgressEmpty(); }));
    const HttpResult poll = Get("/upload.wq?progress=1&uploadid=poll1", {"Cookie: WQSESSIONID=" + id});
    EXPECT_EQ(poll.status, 200);
    // The progress data holds the length of the whole request body, head and tail included, on a
    // line of its own. Length does not touch sent, which the uploading thread is changing.
    EXPECT_THAT(poll.body, HasSubstr("\r\n" + std::to_string(body.Length()) + "\r\n"));
    EXPECT_EQ(uploadsDone, 0) << "the poll answered while the upload ran";
    EXPECT_EQ(upload.get().body, "error:|files:1");
    // Once the upload has ended, its id has no progress left to report.
    EXPECT_EQ(Get("/upload.wq?progress=1&uploadid=poll1", {"Cookie: WQSESSIONID=" + id}).body, "");
}

} // namespace
} // namespace wq::host::testing
