#pragma once
// A posted body for the upload component: a request that hands its body out in reads of at most a given size (as
// a network delivers it), with a hook that runs before each read, and multipart bodies built from parts.

#include "platform/asp/FakeScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "upload/Upload.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wq::test {

class BodyRequest : public platform::asp::Request {
public:
    explicit BodyRequest(std::string body, std::size_t readSize = 0, std::int64_t claimed = -1)
        : body_(std::move(body)), readSize_(readSize), claimed_(claimed) {}

    const platform::asp::RequestCollection& QueryString() const override { return empty_; }
    const platform::asp::RequestCollection& Form() const override { return empty_; }
    const platform::asp::RequestCollection& Cookies() const override { return empty_; }
    const platform::asp::RequestCollection& ServerVariables() const override { return empty_; }
    std::string RawQueryString() const override { return {}; }
    std::int64_t TotalBytes() const override {
        ++totalAsked_;
        return claimed_ >= 0 ? claimed_ : static_cast<std::int64_t>(body_.size());
    }
    platform::Bytes BinaryRead(std::int64_t count) override {
        if (beforeRead) {
            beforeRead(position_);
        }
        ++reads_;
        std::size_t n = std::min(static_cast<std::size_t>(count), body_.size() - position_);
        if (readSize_ > 0) {
            n = std::min(n, readSize_);
        }
        platform::Bytes out(body_.begin() + static_cast<std::ptrdiff_t>(position_),
                            body_.begin() + static_cast<std::ptrdiff_t>(position_ + n));
        position_ += n;
        return out;
    }

    // Runs before each read with the number of bytes delivered so far.
    std::function<void(std::size_t delivered)> beforeRead;
    std::size_t Delivered() const { return position_; }
    long Reads() const { return reads_; }
    long TotalAsked() const { return totalAsked_; }

private:
    std::string body_;
    std::size_t readSize_;
    std::int64_t claimed_;
    std::size_t position_ = 0;
    long reads_ = 0;
    mutable long totalAsked_ = 0;
    platform::asp::RequestCollection empty_;
};

class BodyContext : public platform::asp::ScriptingContext {
public:
    explicit BodyContext(std::unique_ptr<BodyRequest> request) : request_(std::move(request)) {}
    BodyRequest& Request() override { return *request_; }
    platform::asp::FakeResponse& Response() override { return response_; }
    platform::asp::FakeServer& Server() override { return server_; }
    platform::asp::FakeSession& Session() override { return session_; }

private:
    std::unique_ptr<BodyRequest> request_;
    platform::asp::FakeResponse response_;
    platform::asp::FakeServer server_;
    platform::asp::FakeSession session_;
};

// One part of a multipart body: a text field, or a file field when `fileName` is set.
struct BodyPart {
    std::string name;
    std::optional<std::string> fileName;
    std::string content;
};

inline std::string MultipartBody(const std::string& boundary, const std::vector<BodyPart>& parts) {
    std::string body;
    for (const auto& part : parts) {
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"";
        if (part.fileName) {
            body += "; filename=\"" + *part.fileName + "\"\r\nContent-Type: application/octet-stream";
        }
        body += "\r\n\r\n" + part.content + "\r\n";
    }
    return body + "--" + boundary + "--\r\n";
}

// The names and contents of the files in a folder.
inline std::map<std::string, std::string> FolderFiles(const std::filesystem::path& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// The entries of a dictionary as text pairs, in order.
inline std::vector<std::pair<std::string, std::string>> Entries(const platform::Dictionary& dictionary) {
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& entry : dictionary) {
        entries.emplace_back(platform::CStr(entry.key), platform::CStr(entry.item));
    }
    return entries;
}

} // namespace wq::test
