#pragma once
// The request context of a page, as the ASP intrinsic objects gave it: Request, Response,
// Server and Session behind one ScriptingContext. Only interfaces: the HTTP host implements
// them per request, FakeScriptingContext in memory for tests.

#include "platform/asp/HttpEncoding.h"
#include "platform/asp/RequestCollection.h"
#include "platform/automation/Date.h"
#include "platform/automation/Variant.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::platform::asp {

// Thrown by Response.End and Response.Redirect to stop the page, as ASP stops the script. It is
// deliberately no std::exception and no wq::Error, so the error handlers of the system (which
// catch those to report) let it pass; the host catches it and sends the response.
struct ResponseEnd {};

class Request {
public:
    virtual ~Request() = default;

    virtual const RequestCollection& QueryString() const = 0;
    // The urlencoded fields of a posted form (empty for other bodies).
    virtual const RequestCollection& Form() const = 0;
    virtual const RequestCollection& Cookies() const = 0;
    // CGI-style names ("REQUEST_METHOD", "QUERY_STRING", "SERVER_NAME", "HTTP_HOST", ...).
    virtual const RequestCollection& ServerVariables() const = 0;
    // The query string as it came, undecoded and without "?".
    virtual std::string RawQueryString() const = 0;

    // The size of the request body in bytes, and the next `count` bytes of it (fewer at its end).
    virtual std::int64_t TotalBytes() const = 0;
    virtual Bytes BinaryRead(std::int64_t count) = 0;

    // Request(key): the first of QueryString, Form, Cookies and ServerVariables that has the
    // name; Empty when none has it.
    Variant operator()(std::string_view key) const {
        for (const RequestCollection* collection : {&QueryString(), &Form(), &Cookies(), &ServerVariables()})
            if (collection->Exists(key))
                return collection->Item(key);
        return {};
    }
};

// A cookie the response sets. No expiry makes it a session cookie.
struct ResponseCookie {
    std::string value;
    std::optional<Date> expires;
    std::string path = "/";
    std::string domain;
    bool secure = false;
    bool httpOnly = false;
    std::string sameSite; // "Lax", "Strict" or "None"; "" sends no SameSite attribute
};

class Response {
public:
    virtual ~Response() = default;

    virtual void Write(std::string_view text) = 0;
    // Writes a text that is kept elsewhere and never changed (a kept page's body): a response may send it as it is,
    // without a copy of its own.
    virtual void WriteShared(std::shared_ptr<const std::string> text) { Write(*text); }
    virtual void BinaryWrite(const Bytes& bytes) = 0;

    virtual std::string ContentType() const = 0; // "text/html" by default
    virtual void SetContentType(std::string_view contentType) = 0;
    virtual std::string Charset() const = 0; // "" (none sent) by default
    virtual void SetCharset(std::string_view charset) = 0;
    virtual long CodePage() const = 0; // 65001 (UTF-8): every text of the system is UTF-8
    virtual void SetCodePage(long codePage) = 0;
    virtual std::string Status() const = 0; // "200 OK" by default
    virtual void SetStatus(std::string_view status) = 0;
    virtual std::string CacheControl() const = 0; // "private" by default
    virtual void SetCacheControl(std::string_view cacheControl) = 0;
    // Minutes until the page expires in the browser's cache (0 or less: already expired);
    // nothing until set.
    virtual std::optional<long> Expires() const = 0;
    virtual void SetExpires(long minutes) = 0;

    virtual void AddHeader(std::string_view name, std::string_view value) = 0;
    // The cookie of that name the response will set, created empty on first use.
    virtual ResponseCookie& Cookies(std::string_view name) = 0;
    // The headers added so far, in order, and the cookies the response will set, by name.
    virtual std::vector<std::pair<std::string, std::string>> AddedHeaders() const = 0;
    virtual std::map<std::string, ResponseCookie> SetCookies() const = 0;

    // Buffering (on by default): with it, output is held until Flush or the end of the page,
    // and Clear drops what is held.
    virtual bool Buffer() const = 0;
    virtual void SetBuffer(bool buffer) = 0;
    virtual void Flush() = 0;
    virtual void Clear() = 0;
    // Sends what is held and stops the page: throws ResponseEnd.
    [[noreturn]] virtual void End() = 0;
    // Drops what is held, answers "302 Object moved" with the location and stops the page.
    [[noreturn]] virtual void Redirect(std::string_view url) = 0;
};

class Server {
public:
    virtual ~Server() = default;

    // The file path of a virtual path: from the site root when it begins with "/" or "\",
    // else from the folder of the running page.
    virtual std::string MapPath(std::string_view path) const = 0;
    virtual std::string URLEncode(std::string_view text) const { return asp::URLEncode(text); }
    virtual std::string HTMLEncode(std::string_view text) const { return asp::HTMLEncode(text); }
    // Seconds a page may run.
    virtual long ScriptTimeout() const = 0;
    virtual void SetScriptTimeout(long seconds) = 0;
    // Runs the page of another path of the same web server in place of the running one, with this request's
    // cookies and form, its response and its session, as ASP's Server.Transfer did; a "?query" after the path is
    // the transferred page's query string, else it keeps the request's. When it returns, the answer is the
    // transferred page's. Where there is no web server to run pages: error 445.
    virtual void Transfer(std::string_view path);
};

class Session {
public:
    virtual ~Session() = default;

    // Values by name (names without regard to ASCII case); Empty when not set.
    virtual Variant Value(std::string_view name) const = 0;
    virtual void SetValue(std::string_view name, Variant value) = 0;
    virtual void Remove(std::string_view name) = 0;
    virtual void RemoveAll() = 0;

    virtual std::string SessionID() const = 0;
    // Minutes of inactivity after which the session ends.
    virtual long Timeout() const = 0;
    virtual void SetTimeout(long minutes) = 0;
    // Ends the session: its values are gone once the page has finished.
    virtual void Abandon() = 0;
};

// The context handed to a page (OnStartPage); an Object so that it can travel in a Variant.
class ScriptingContext : public Object {
public:
    virtual asp::Request& Request() = 0;
    virtual asp::Response& Response() = 0;
    virtual asp::Server& Server() = 0;
    virtual asp::Session& Session() = 0;
};

} // namespace wq::platform::asp
