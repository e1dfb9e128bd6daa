#pragma once
// The ASP Response object of one page request. Output is held while buffering is on (the default) and goes out
// with the end of the page, with its length (gzip-compressed when the client accepts it and the server compresses
// page output); Flush, or writing with buffering off, sends the head and the output so far at once and the rest
// as chunks. Once the head has gone, changing it raises, as in ASP.
//
// Every header text the page gives (AddHeader, the Redirect location, ContentType, Charset, CacheControl, Status,
// cookie fields) is refused with error 5 when it holds a CR, an LF or a NUL, so no page can split the answer.
// Cookie names and values go out encoded by Server.URLEncode's rule (the request side decodes them).

#include "host/PageChannel.h"
#include "platform/asp/ScriptingContext.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wq::host {

class HostResponse : public platform::asp::Response {
public:
    struct Options {
        bool head = false;     // a HEAD request: the answer without its body
        bool http10 = false;   // the client speaks HTTP/1.0: no chunks
        bool keepAlive = true; // the connection may serve another request afterwards
        bool secure = false;   // over TLS: cookies marked Secure
        bool compress = false; // the client accepts gzip and the server compresses page output
        std::vector<std::pair<std::string, std::string>> extraHeaders; // fields the host adds
    };

    HostResponse(Options options, PageChannel* channel);

    void Write(std::string_view text) override;
    void WriteShared(std::shared_ptr<const std::string> text) override;
    void BinaryWrite(const platform::Bytes& bytes) override;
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
    platform::asp::ResponseCookie& Cookies(std::string_view name) override;
    std::vector<std::pair<std::string, std::string>> AddedHeaders() const override { return headers_; }
    std::map<std::string, platform::asp::ResponseCookie> SetCookies() const override { return cookies_; }
    bool Buffer() const override { return buffer_; }
    void SetBuffer(bool buffer) override;
    void Flush() override;
    void Clear() override;
    [[noreturn]] void End() override;
    [[noreturn]] void Redirect(std::string_view url) override;

    // ---- for the host
    // The Set-Cookie text of a session made while the page runs; lost when the head has gone already.
    void SetSessionCookie(std::string cookie);
    // Sends the rest of the answer after the page ended (normally, or with Response.End or Redirect). Raises 5 for
    // a cookie field the page left with a CR, an LF or a NUL; nothing has been sent then.
    void Finish();
    // Ends an answer whose head has gone out after the page failed: the last chunk, and the connection closes.
    void Abort();
    bool HeadSent() const noexcept { return headSent_; }
    int StatusCode() const;
    std::uint64_t BytesSent() const noexcept { return bytesSent_; }

private:
    void CheckHeadOpen() const;
    void Emit(std::string_view bytes);
    // The shared text written, if any, becomes held output of the response's own.
    void Materialize();
    std::string Head(bool chunked, std::int64_t contentLength, bool gzip) const;
    bool Chunked() const { return !options_.http10; }
    bool BodyAllowed() const;
    void Send(std::string bytes);

    Options options_;
    PageChannel* channel_;
    std::string held_;
    // The whole output held, when it is one shared text (WriteShared into an empty buffer); held_ is empty then.
    std::shared_ptr<const std::string> shared_;
    bool headSent_ = false;
    bool finished_ = false;
    bool clientGone_ = false;
    std::uint64_t bytesSent_ = 0;
    std::vector<std::pair<std::string, std::string>> headers_;
    std::map<std::string, platform::asp::ResponseCookie> cookies_;
    std::vector<std::string> cookieOrder_;
    std::string contentType_ = "text/html", charset_, status_ = "200 OK", cacheControl_ = "private";
    long codePage_ = 65001;
    std::optional<long> expires_;
    bool buffer_ = true;
};

} // namespace wq::host
