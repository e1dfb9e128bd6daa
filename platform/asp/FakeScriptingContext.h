#pragma once
// An in-memory request context for tests of the subsystems that read the request and write
// the response: set the request up, run the code, read back what it wrote. The four objects
// live in this one file because they only exist for each other.

#include "platform/asp/ScriptingContext.h"

#include <filesystem>
#include <map>
#include <utility>
#include <vector>

namespace wq::platform::asp {

class FakeRequest : public Request {
public:
    // A GET request without query string: REQUEST_METHOD "GET", QUERY_STRING "".
    FakeRequest();

    // The raw query string (without "?"): parsed into QueryString and set as QUERY_STRING.
    void SetQueryString(std::string_view raw);
    // A posted urlencoded form: the body, parsed into Form, with REQUEST_METHOD "POST",
    // CONTENT_TYPE "application/x-www-form-urlencoded" and CONTENT_LENGTH.
    void PostForm(std::string_view body);
    // Any other posted body (Form stays empty).
    void PostBody(Bytes body, std::string_view contentType);
    void AddCookie(std::string_view name, std::string_view value) { cookies_.Add(name, value); }
    void SetServerVariable(std::string_view name, std::string_view value) { serverVariables_.Set(name, value); }

    const RequestCollection& QueryString() const override { return queryString_; }
    const RequestCollection& Form() const override { return form_; }
    const RequestCollection& Cookies() const override { return cookies_; }
    const RequestCollection& ServerVariables() const override { return serverVariables_; }
    std::string RawQueryString() const override { return rawQueryString_; }
    std::int64_t TotalBytes() const override { return static_cast<std::int64_t>(body_.size()); }
    Bytes BinaryRead(std::int64_t count) override;

private:
    RequestCollection queryString_, form_, cookies_, serverVariables_;
    std::string rawQueryString_;
    Bytes body_;
    std::size_t readPosition_ = 0;
};

class FakeResponse : public Response {
public:
    // Everything written so far, sent and held, as bytes in a string.
    std::string Output() const { return sent_ + held_; }
    // What Flush (or unbuffered writing) has sent.
    const std::string& Sent() const noexcept { return sent_; }
    const std::vector<std::pair<std::string, std::string>>& Headers() const noexcept { return headers_; }
    const std::map<std::string, ResponseCookie>& CookieJar() const noexcept { return cookies_; }
    std::vector<std::pair<std::string, std::string>> AddedHeaders() const override { return headers_; }
    std::map<std::string, ResponseCookie> SetCookies() const override { return cookies_; }
    bool Ended() const noexcept { return ended_; }

    void Write(std::string_view text) override;
    void BinaryWrite(const Bytes& bytes) override;
    std::string ContentType() const override { return contentType_; }
    void SetContentType(std::string_view contentType) override;
    std::string Charset() const override { return charset_; }
    void SetCharset(std::string_view charset) override;
    long CodePage() const override { return codePage_; }
    void SetCodePage(long codePage) override { codePage_ = codePage; }
    std::string Status() const override { return status_; }
    void SetStatus(std::string_view status) override;
    std::string CacheControl() const override { return cacheControl_; }
    void SetCacheControl(std::string_view cacheControl) override;
    std::optional<long> Expires() const override { return expires_; }
    void SetExpires(long minutes) override;
    void AddHeader(std::string_view name, std::string_view value) override;
    ResponseCookie& Cookies(std::string_view name) override;
    bool Buffer() const override { return buffer_; }
    void SetBuffer(bool buffer) override { buffer_ = buffer; }
    void Flush() override;
    void Clear() override;
    [[noreturn]] void End() override;
    [[noreturn]] void Redirect(std::string_view url) override;

private:
    // Headers go out with the first byte sent: later changes raise, as in ASP.
    void CheckHeadersOpen() const;
    void Emit(std::string_view bytes);

    std::string sent_, held_;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::map<std::string, ResponseCookie> cookies_;
    std::string contentType_ = "text/html", charset_, status_ = "200 OK", cacheControl_ = "private";
    long codePage_ = 65001;
    std::optional<long> expires_;
    bool buffer_ = true;
    bool ended_ = false;
};

class FakeServer : public Server {
public:
    // MapPath resolves below `siteRoot`; the running page is in the virtual folder `pageFolder`.
    explicit FakeServer(std::filesystem::path siteRoot = "/srv/site", std::string pageFolder = "/")
        : siteRoot_(std::move(siteRoot)), pageFolder_(std::move(pageFolder)) {}
    void SetSiteRoot(std::filesystem::path siteRoot) { siteRoot_ = std::move(siteRoot); }
    void SetPageFolder(std::string pageFolder) { pageFolder_ = std::move(pageFolder); }

    // Raises 5 for a path that leads out of the site root.
    std::string MapPath(std::string_view path) const override;
    long ScriptTimeout() const override { return scriptTimeout_; }
    void SetScriptTimeout(long seconds) override { scriptTimeout_ = seconds; }

private:
    std::filesystem::path siteRoot_;
    std::string pageFolder_;
    long scriptTimeout_ = 90;
};

class FakeSession : public Session {
public:
    explicit FakeSession(std::string sessionId = "1") : sessionId_(std::move(sessionId)) {}
    bool Abandoned() const noexcept { return abandoned_; }

    Variant Value(std::string_view name) const override;
    void SetValue(std::string_view name, Variant value) override;
    void Remove(std::string_view name) override;
    void RemoveAll() override { values_.clear(); }
    std::string SessionID() const override { return sessionId_; }
    long Timeout() const override { return timeout_; }
    void SetTimeout(long minutes) override { timeout_ = minutes; }
    // Marks the session ended; its values stay readable for the rest of the page, as in ASP.
    void Abandon() override { abandoned_ = true; }

private:
    std::map<std::string, Variant> values_; // by ASCII lower-case name
    std::string sessionId_;
    long timeout_ = 20;
    bool abandoned_ = false;
};

class FakeScriptingContext : public ScriptingContext {
public:
    FakeRequest& Request() override { return request_; }
    FakeResponse& Response() override { return response_; }
    FakeServer& Server() override { return server_; }
    FakeSession& Session() override { return session_; }

private:
    FakeRequest request_;
    FakeResponse response_;
    FakeServer server_;
    FakeSession session_;
};

} // namespace wq::platform::asp
