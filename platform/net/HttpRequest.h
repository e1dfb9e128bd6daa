#pragma once
// One request for the HTTP client (HttpClient::Send): method, URL, headers in the order they are sent, body,
// Basic credentials, the hosts whose private or loopback addresses may be reached, whether redirects are
// followed, and the limits of the exchange. The limits start at the installation-wide values (connect 10 s,
// whole exchange 30 s, body 20 MB); a caller may lower them for one request, never raise them.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform {

class HttpRequest {
public:
    static constexpr std::chrono::milliseconds kConnectTimeout{10'000};
    static constexpr std::chrono::milliseconds kTimeout{30'000};
    static constexpr std::uint64_t kMaxBodyBytes = 20ull * 1024 * 1024;
    static constexpr int kMaxRedirects = 5;

    HttpRequest() = default;
    explicit HttpRequest(std::string url, std::string method = "GET")
        : method_(std::move(method)), url_(std::move(url)) {}

    const std::string& Method() const noexcept { return method_; }
    void Method(std::string_view method) { method_ = method; }
    const std::string& Url() const noexcept { return url_; }
    void Url(std::string_view url) { url_ = url; }

    // Sent in this order, after the ones libcurl writes itself (Host, and Authorization for credentials).
    const std::vector<std::pair<std::string, std::string>>& Headers() const noexcept { return headers_; }
    void AddHeader(std::string_view name, std::string_view value) { headers_.emplace_back(name, value); }

    const std::string& Body() const noexcept { return body_; }
    void Body(std::string_view body) { body_ = body; }

    // Basic credentials; sent only when the user name is not empty.
    void Credentials(std::string_view userName, std::string_view password) {
        userName_ = userName;
        password_ = password;
    }
    const std::string& UserName() const noexcept { return userName_; }
    const std::string& Password() const noexcept { return password_; }

    // Host names or literal addresses (no ports, compared case-insensitively) whose loopback, private,
    // link-local or unspecified addresses may be reached; every other such address is refused.
    // `list` is comma-separated; blanks around the names are ignored.
    void AllowHosts(std::string_view list);
    const std::vector<std::string>& AllowedHosts() const noexcept { return allowedHosts_; }
    // Whether the URL's host (lower case, IPv6 brackets dropped) is one of the allowed hosts.
    bool HostIsAllowed(std::string_view host) const;

    // On by default: redirects to the same host are followed (at most kMaxRedirects, never from https to
    // http); off, every redirect answer is handed back as it came.
    bool FollowRedirects() const noexcept { return followRedirects_; }
    void FollowRedirects(bool follow) noexcept { followRedirects_ = follow; }

    // Off by default (libcurl may then agree HTTP/2 over TLS, which has no reason phrase); on, HTTP/1.1 is asked for,
    // so that the answer's status line carries its reason phrase.
    bool Http11() const noexcept { return http11_; }
    void Http11(bool on) noexcept { http11_ = on; }

    // The limits, each lowered by these calls and never raised (a larger value leaves the limit as it is).
    std::chrono::milliseconds ConnectTimeout() const noexcept { return connectTimeout_; }
    void LowerConnectTimeout(std::chrono::milliseconds limit) noexcept;
    std::chrono::milliseconds Timeout() const noexcept { return timeout_; }
    void LowerTimeout(std::chrono::milliseconds limit) noexcept;
    std::uint64_t MaxBodyBytes() const noexcept { return maxBodyBytes_; }
    void LowerMaxBodyBytes(std::uint64_t limit) noexcept;

    // When set, the answer's body is written to this file instead of HttpResponse::Body (created or
    // truncated; removed again when the exchange fails).
    const std::optional<std::string>& BodyFile() const noexcept { return bodyFile_; }
    void BodyFile(std::string path) { bodyFile_ = std::move(path); }

private:
    std::string method_ = "GET";
    std::string url_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::string body_;
    std::string userName_;
    std::string password_;
    std::vector<std::string> allowedHosts_;
    bool followRedirects_ = true;
    bool http11_ = false;
    std::chrono::milliseconds connectTimeout_ = kConnectTimeout;
    std::chrono::milliseconds timeout_ = kTimeout;
    std::uint64_t maxBodyBytes_ = kMaxBodyBytes;
    std::optional<std::string> bodyFile_;
};

} // namespace wq::platform
