// The upload component's parser against the plainest reading of the same body: a body of 64 MB holding one file,
// read from memory through the same BinaryRead (the pause between reads 0), parsed and its file stored in the upload
// folder, against reading it in windows of 100000 bytes and writing every window to one file. The goal is at least
// 0.25 of the plain reading's MB/s, that is at most 4 times its time. After the runs the program prints the ratio.

#include "upload/Upload.h"
#include "bench/RatioReporter.h"
#include "platform/asp/FakeScriptingContext.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>

namespace {

namespace asp = wq::platform::asp;

// Holds the boundary without the two hyphens a delimiter line puts before it. Body adds those, and
// two more after the last one to close the form.
const std::string kBoundary = "----WebKitFormBoundaryBench0123456";

// The body: a text field and one file of 64 MB of random bytes.
const std::string& Body() {
    // Built on the first call and kept until the program ends, so both benchmarks read the same
    // bytes and MemoryRequest may hold a plain reference to them.
    static const std::string body = [] {
        std::string file(64u << 20, '\0');
        // The fixed seed gives the same bytes in every run.
        std::mt19937_64 random(42);
        // 64u << 20 is 67108864, a multiple of 8, so the 8-byte steps fill the file to its last
        // byte.
        for (std::size_t i = 0; i + 8 <= file.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(file.data() + i, &value, 8);
        }
        return "--" + kBoundary + "\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nbench\r\n--" + kBoundary +
               "\r\nContent-Disposition: form-data; name=\"doc\"; filename=\"big.bin\"\r\nContent-Type: "
               "application/octet-stream\r\n\r\n" +
               file + "\r\n--" + kBoundary + "--\r\n";
    }();
    return body;
}

// A request whose body lies in memory. Only TotalBytes and BinaryRead give data; the collections
// and the raw query string stay empty. The body must outlive the request.
class MemoryRequest : public asp::Request {
public:
    explicit MemoryRequest(const std::string& body) : body_(body) {}
    const asp::RequestCollection& QueryString() const override { return empty_; }
    const asp::RequestCollection& Form() const override { return empty_; }
    const asp::RequestCollection& Cookies() const override { return empty_; }
    const asp::RequestCollection& ServerVariables() const override { return empty_; }
    std::string RawQueryString() const override { return {}; }
    std::int64_t TotalBytes() const override { return static_cast<std::int64_t>(body_.size()); }
    wq::platform::Bytes BinaryRead(std::int64_t count) override {
        // Cuts the count to what is left, so the last read is short and a read at the end returns
        // no bytes. In windows of 100000, the file alone makes 671 full reads and 8864 bytes more,
        // to which the form's own lines add a little.
        const std::size_t n = std::min(static_cast<std::size_t>(count), body_.size() - position_);
        wq::platform::Bytes out(body_.begin() + static_cast<std::ptrdiff_t>(position_),
                                body_.begin() + static_cast<std::ptrdiff_t>(position_ + n));
        // The position only moves forward. A second pass over the body needs a new request, which
        // is why both benchmarks make a context in each iteration.
        position_ += n;
        return out;
    }

private:
    // A reference, so that making a request inside the timed loop does not copy 64 MB.
    const std::string& body_;
    std::size_t position_ = 0;
    asp::RequestCollection empty_;
};

class MemoryContext : public asp::ScriptingContext {
public:
    explicit MemoryContext(const std::string& body) : request_(body) {}
    asp::Request& Request() override { return request_; }
    asp::Response& Response() override { return response_; }
    asp::Server& Server() override { return server_; }
    asp::Session& Session() override { return session_; }

private:
    MemoryRequest request_;
    asp::FakeResponse response_;
    asp::FakeServer server_;
    asp::FakeSession session_;
};

const std::filesystem::path& Folder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wq-bench-upload-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in place, so from here on pattern is the
        // real path of the new folder.
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("no temporary folder");
        }
        std::filesystem::create_directories(pattern + "/files");
        std::filesystem::create_directories(pattern + "/progress");
        return std::filesystem::path(pattern);
    }();
    return folder;
}

void BM_UploadParse(benchmark::State& state) {
    const std::string& body = Body();
    for (auto _ : state) {
        wq::upload::Upload upload(std::make_shared<MemoryContext>(body), {Folder().string()});
        // Any pause between reads would be counted in the measured time.
        upload.SetReadPause(std::chrono::milliseconds(0));
        upload.DoUpload((Folder() / "files").string(), (Folder() / "progress").string(), "bench");
        if (!upload.Error().empty()) {
            state.SkipWithError(upload.Error().c_str());
            break;
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

void BM_PlainReadAndWrite(benchmark::State& state) {
    const std::string& body = Body();
    const std::string target = (Folder() / "files" / "plain.bin").string();
    for (auto _ : state) {
        MemoryContext context(body);
        auto& request = context.Request();
        // O_TRUNC empties the file again, so each iteration writes the whole body to the same
        // name.
        const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        for (std::int64_t left = request.TotalBytes(); left > 0;) {
            const auto bytes = request.BinaryRead(std::min<std::int64_t>(left, 100000));
            // A short write counts as a failure too, and so does a failed open, since writing to
            // descriptor -1 returns -1. The break leaves the window loop, and the file is still
            // closed below.
            if (::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
                state.SkipWithError("write failed");
                break;
            }
            left -= static_cast<std::int64_t>(bytes.size());
        }
        ::close(fd);
    }
    // Iterations times body size lets the library report bytes per second, over the same size as
    // in the parser's run.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(body.size()));
}

BENCHMARK(BM_UploadParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndWrite)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    wq::bench::RatioReporter reporter(
        {{"upload parse / plain read and write (64 MB, one file)", "BM_UploadParse", "BM_PlainReadAndWrite", 4.0}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    std::error_code ec;
    // With the error code, a failed removal does not throw and leaves the exit status alone. If a
    // filter on the command line ran neither benchmark, Folder makes the folder here and it is
    // removed at once.
    std::filesystem::remove_all(Folder(), ec);
    return 0;
}
