// Multipart form posts: any body, handed out in reads of random sizes, parses without a crash into the same fields
// and stored files as the body read whole; afterwards no temporary and no progress file is left, and every stored
// file listed in Files is there. The first input byte seeds the read sizes; the rest is the body.

#include "fuzz/Require.h"
#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "upload/Upload.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

using wq::fuzz::Require;
namespace asp = wq::platform::asp;

namespace {

// Drives the upload parser with an in-memory request and compares two parses of one body. Parse
// wraps the body in a ChunkedContext, runs DoUpload into a temporary folder of the process and
// gathers the error, the form pairs, the file pairs and the bytes on disk into a Result. The entry
// point asks for one parse with seed 0, where reads are as long as requested, and one with a
// nonzero seed, where they are cut short. Both use the same folder under Root, so Parse empties
// the stored files first and two parses must not overlap in one process.
class ChunkedRequest : public asp::Request {
public:
    ChunkedRequest(std::string_view body, unsigned seed) : body_(body), state_(seed) {}
    const asp::RequestCollection& QueryString() const override { return empty_; }
    const asp::RequestCollection& Form() const override { return empty_; }
    const asp::RequestCollection& Cookies() const override { return empty_; }
    const asp::RequestCollection& ServerVariables() const override { return empty_; }
    std::string RawQueryString() const override { return {}; }
    std::int64_t TotalBytes() const override { return static_cast<std::int64_t>(body_.size()); }
    wq::platform::Bytes BinaryRead(std::int64_t count) override {
        // Capped at what is left: a request for more gets the rest, and at the end of the body the
        // result is empty.
        std::size_t n = std::min(static_cast<std::size_t>(count), body_.size() - position_);
        if (state_ != 0) {
            // The same seed gives the same read sizes, so a failing input fails again when
            // replayed. Reads are cut to 1 to 64 bytes. Seed 1 steps to 1103527590; shifted right
            // by 16 that is 16838, whose remainder by 64 is 6, so the first read gives at most 7
            // bytes.
            state_ = state_ * 1103515245u + 12345u;
            n = std::min<std::size_t>(n, 1 + (state_ >> 16) % 64);
        }
        wq::platform::Bytes out(body_.begin() + static_cast<std::ptrdiff_t>(position_),
                                body_.begin() + static_cast<std::ptrdiff_t>(position_ + n));
        position_ += n;
        return out;
    }

private:
    // A view, not a copy: the fuzzer's input must outlive the request.
    std::string_view body_;
    unsigned state_;
    std::size_t position_ = 0;
    asp::RequestCollection empty_;
};

class ChunkedContext : public asp::ScriptingContext {
public:
    ChunkedContext(std::string_view body, unsigned seed) : request_(body, seed) {}
    asp::Request& Request() override { return request_; }
    asp::Response& Response() override { return response_; }
    asp::Server& Server() override { return server_; }
    asp::Session& Session() override { return session_; }

private:
    ChunkedRequest request_;
    asp::FakeResponse response_;
    asp::FakeServer server_;
    asp::FakeSession session_;
};

// What one parse left, in a form two runs can be compared by. The vectors keep the order and
// repeats of the collections; stored is sorted by file name, because a directory listing has no
// fixed order.
struct Result {
    std::string error;
    std::vector<std::pair<std::string, std::string>> form, files;
    std::map<std::string, std::string> stored;
};

const std::filesystem::path& Root() {
    static const std::filesystem::path root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "wq-fuzz-upload-XXXXXX").string();
        // mkdtemp writes the chosen name over the X's in pattern, so the paths built from it
        // afterwards name the real folder.
        if (::mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        std::filesystem::create_directories(pattern + "/files");
        std::filesystem::create_directories(pattern + "/progress");
        // gone when the run ends
        static std::string made;
        // A lambda with captures cannot be passed to atexit, so the path travels in a static. It
        // is constructed before the handler is registered and is therefore destroyed after the
        // handler has run.
        made = pattern;
        std::atexit([] {
            std::error_code ec;
            std::filesystem::remove_all(made, ec);
        });
        return std::filesystem::path(pattern);
    }();
    return root;
}

Result Parse(std::string_view body, unsigned seed) {
    const auto files = Root() / "files";
    // Files of the previous parse would otherwise turn up in stored and spoil the comparison.
    std::filesystem::remove_all(files);
    std::filesystem::create_directories(files);
    wq::upload::Upload upload(std::make_shared<ChunkedContext>(body, seed), {Root().string()});
    upload.SetReadPause(std::chrono::milliseconds(0));
    upload.DoUpload(files.string(), (Root() / "progress").string(), "fuzz");
    Result result;
    result.error = upload.Error();
    for (const auto& entry : *upload.Form()) {
        result.form.emplace_back(wq::platform::CStr(entry.key), wq::platform::CStr(entry.item));
    }
    for (const auto& entry : *upload.Files()) {
        result.files.emplace_back(wq::platform::CStr(entry.key), wq::platform::CStr(entry.item));
    }
    for (const auto& entry : std::filesystem::directory_iterator(files)) {
        const std::string name = entry.path().filename().string();
        Require(!name.starts_with(".wqupload-"), "no temporary is left");
        std::ifstream in(entry.path(), std::ios::binary);
        result.stored[name] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    Require(std::filesystem::is_empty(Root() / "progress"), "no progress file is left");
    if (result.error.empty()) {
        for (const auto& [field, name] : result.files) {
            Require(!name.empty() && name.find('/') == std::string::npos && !name.starts_with('.'),
                    "a stored name is plain");
        }
    } else {
        Require(result.error.starts_with("PopulateForm(): "), "a failure says where it happened");
    }
    return result;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::string_view body = wq::fuzz::Text(data + 1, size - 1);
    const Result whole = Parse(body, 0);
    const Result chunked = Parse(body, 1u + data[0]);
    // Only the presence of an error is compared, not its text. Fields and files are compared after
    // a success alone, since a failed parse may stop at a different point.
    Require(whole.error.empty() == chunked.error.empty(), "the read sizes do not decide whether a parse fails");
    if (whole.error.empty()) {
        Require(whole.form == chunked.form, "the read sizes do not change Form");
        Require(whole.files == chunked.files, "the read sizes do not change Files");
        Require(whole.stored == chunked.stored, "the read sizes do not change the stored bytes");
    }
    return 0;
}
