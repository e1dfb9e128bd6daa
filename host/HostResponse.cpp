/*
 * Collects a page's output and header settings and passes them to the connection through a
 * PageChannel. Output gathers in held_, or stays in shared_ when a single shared text is all there
 * is, until Flush or Finish takes it. The first of these to run builds the head, and from then on
 * the header setters raise. If Finish is the first, the whole body is known, so it can be
 * compressed and given a length; after a Flush the rest follows in chunks or up to the close of
 * the connection. Once the client is gone or the response finished, further output is dropped
 * silently.
 */
#include "host/HostResponse.h"

#include "host/Gzip.h"
#include "host/HttpDate.h"
#include "host/ResponseHead.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Error.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <ctime>

namespace wq::host {

namespace {

constexpr std::size_t kSmallestCompressed = 256; // below this gzip gains nothing

[[noreturn]] void Refuse(std::string_view what) {
    throw Error(ErrorNumber::InvalidProcedureCall, "Response",
                std::string(what) + " must not hold a carriage return, a line feed or a NUL.");
}

void CheckHeaderText(std::string_view what, std::string_view text) {
    // The explicit length 3 is needed because the set itself holds a NUL, at which a plain literal
    // would end. A line break inside a value would end its header line and turn the rest into
    // another header.
    if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        Refuse(what);
    }
}

// A header name: the token characters of HTTP.
void CheckHeaderName(std::string_view name) {
    static constexpr std::string_view kSpecials = "!#$%&'*+-.^_`|~";
    if (name.empty()) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Response", "A header needs a name.");
    }
    for (const char c : name) {
        // Plain ASCII ranges keep the test independent of the process's locale.
        const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && kSpecials.find(c) == std::string_view::npos) {
            throw Error(ErrorNumber::InvalidProcedureCall, "Response",
                        "The header name \"" + platform::asp::URLEncode(name) + "\" is not a valid field name.");
        }
    }
}

std::time_t LocalToTime(const platform::Date& date) {
    // A page sets the same expiry day after day ("a year from today"): each thread keeps its last conversion, as
    // mktime takes the process's time-zone lock.
    thread_local double lastDate = 0;
    thread_local std::time_t lastTime = -1;
    // -1 stands for "nothing kept yet" and is also what mktime returns on failure, so a failed
    // conversion is tried again next time.
    if (lastTime != -1 && lastDate == date.value) {
        return lastTime;
    }
    const platform::DateParts parts = date.Parts();
    std::tm tm{};
    tm.tm_year = parts.year - 1900;
    tm.tm_mon = parts.month - 1;
    tm.tm_mday = parts.day;
    tm.tm_hour = parts.hour;
    tm.tm_min = parts.minute;
    tm.tm_sec = parts.second;
    // -1 lets mktime work out whether daylight saving time applies on that date.
    tm.tm_isdst = -1;
    lastTime = std::mktime(&tm);
    lastDate = date.value;
    return lastTime;
}

std::string Chunk(std::string_view bytes) {
    // A chunk of length zero would mark the end of the body, so empty output must produce no chunk
    // at all.
    if (bytes.empty()) {
        return {};
    }
    char size[20];
    // The size is written in hexadecimal: 26 bytes become "1a", a line break, the bytes and
    // another line break.
    const auto end = std::to_chars(size, size + sizeof size, bytes.size(), 16).ptr;
    std::string chunk(size, end);
    chunk += "\r\n";
    chunk += bytes;
    chunk += "\r\n";
    return chunk;
}

constexpr std::string_view kLastChunk = "0\r\n\r\n";

} // namespace

HostResponse::HostResponse(Options options, PageChannel* channel) : options_(std::move(options)), channel_(channel) {}

// Called first by each setter that changes the head: a change made after the head has gone out
// could not reach the client, so it raises instead of being lost.
void HostResponse::CheckHeadOpen() const {
    if (headSent_) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Response",
                    "The HTTP headers are already written to the client browser.");
    }
}

void HostResponse::Emit(std::string_view bytes) {
    if (finished_ || clientGone_) {
        return;
    }
    // A shared text still waiting was written earlier, so it has to move into held_ before the new
    // bytes are appended.
    Materialize();
    held_ += bytes;
    if (!buffer_) {
        Flush();
    }
}

// Assigning over held_ loses nothing: shared_ is set only while held_ is empty, and Emit calls
// this before it appends.
void HostResponse::Materialize() {
    if (shared_) {
        held_.assign(*shared_);
        shared_.reset();
    }
}

void HostResponse::Write(std::string_view text) {
    Emit(text);
}

void HostResponse::WriteShared(std::shared_ptr<const std::string> text) {
    if (!text || finished_ || clientGone_) {
        return;
    }
    // The text can be kept without a copy only if it is the first output, buffering is on and no
    // head has gone out. In any other case it is copied behind what is already held.
    if (buffer_ && !headSent_ && held_.empty() && !shared_) {
        shared_ = std::move(text); // sent as it is at the end, unless more output follows
        return;
    }
    Emit(*text);
}

void HostResponse::BinaryWrite(const platform::Bytes& bytes) {
    Emit(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void HostResponse::SetContentType(std::string_view contentType) {
    CheckHeadOpen();
    CheckHeaderText("ContentType", contentType);
    contentType_ = contentType;
}

void HostResponse::SetCharset(std::string_view charset) {
    CheckHeadOpen();
    CheckHeaderText("Charset", charset);
    charset_ = charset;
}

void HostResponse::SetStatus(std::string_view status) {
    CheckHeadOpen();
    CheckHeaderText("Status", status);
    const bool digits = status.size() >= 3 && std::isdigit(static_cast<unsigned char>(status[0])) &&
                        std::isdigit(static_cast<unsigned char>(status[1])) &&
                        std::isdigit(static_cast<unsigned char>(status[2])) && status[0] >= '1' && status[0] <= '5';
    // "404" and "404 Not Found" pass; "4040" fails for want of a space and "600 Odd" for its first
    // digit.
    if (!digits || (status.size() > 3 && status[3] != ' ')) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Response",
                    "A status is a three-digit code, optionally followed by a space and a reason.");
    }
    status_ = status;
}

void HostResponse::SetCacheControl(std::string_view cacheControl) {
    CheckHeadOpen();
    CheckHeaderText("CacheControl", cacheControl);
    cacheControl_ = cacheControl;
}

void HostResponse::SetExpires(long minutes) {
    CheckHeadOpen();
    expires_ = minutes;
}

void HostResponse::AddHeader(std::string_view name, std::string_view value) {
    CheckHeadOpen();
    CheckHeaderText("A header name", name);
    CheckHeaderText("A header value", value);
    CheckHeaderName(name);
    headers_.emplace_back(name, value);
}

// A repeated name returns the cookie already there, and cookieOrder_ keeps the order of first use
// for the Set-Cookie lines. The caller fills in the fields through the reference later, so Head is
// where they are checked.
platform::asp::ResponseCookie& HostResponse::Cookies(std::string_view name) {
    CheckHeadOpen();
    CheckHeaderText("A cookie name", name);
    const std::string key(name);
    auto [it, inserted] = cookies_.try_emplace(key);
    if (inserted) {
        cookieOrder_.push_back(key);
    }
    return it->second;
}

void HostResponse::SetBuffer(bool buffer) {
    // Buffering can be turned off at any time, which sends what is held, but asking for it after
    // the head has gone out raises.
    if (buffer && headSent_) {
        CheckHeadOpen();
    }
    buffer_ = buffer;
    if (!buffer_ && (!held_.empty() || shared_)) {
        Flush();
    }
}

void HostResponse::SetSessionCookie(std::string cookie) {
    // Unlike the page's own setters, this does nothing when the head has already gone out.
    if (!headSent_) {
        options_.extraHeaders.emplace_back("Set-Cookie", std::move(cookie));
    }
}

int HostResponse::StatusCode() const {
    int code = 0;
    std::from_chars(status_.data(), status_.data() + std::min<std::size_t>(3, status_.size()), code);
    return code;
}

// HTTP gives 1xx, 204 and 304 responses no body. Flush and Finish drop the page's output for them,
// and Head leaves out the length and the transfer encoding.
bool HostResponse::BodyAllowed() const {
    const int code = StatusCode();
    return code >= 200 && code != 204 && code != 304;
}

// A contentLength of -1 means the length is not known. Without chunking, only closing the
// connection can then mark the end of the body, so close is passed to AddConnection.
std::string HostResponse::Head(bool chunked, std::int64_t contentLength, bool gzip) const {
    // The reason starts after the code and a space: "404 Not Found" gives "Not Found", while "404"
    // alone gives an empty reason.
    ResponseHead head(StatusCode(), status_.size() > 4 ? std::string_view(status_).substr(4) : std::string_view());
    head.Add("Content-Type", charset_.empty() ? contentType_ : contentType_ + "; Charset=" + charset_);
    if (!cacheControl_.empty()) {
        head.Add("Cache-Control", cacheControl_);
    }
    if (expires_) {
        // The minutes count from the moment the head is built, not from the call to SetExpires: 5
        // gives a time 300 seconds ahead, and a negative number one in the past.
        head.Add("Expires", HttpDate::Format(std::time(nullptr) + static_cast<std::time_t>(*expires_) * 60));
    }
    for (const auto& [name, value] : options_.extraHeaders) {
        head.Add(name, value);
    }
    for (const std::string& name : cookieOrder_) {
        const platform::asp::ResponseCookie& cookie = cookies_.at(name);
        // Domain, path and sameSite go into the line unencoded, so a line break in them must be
        // refused here. The error reaches whoever called Flush or Finish.
        for (const std::string_view field : {std::string_view(cookie.value), std::string_view(cookie.path),
                                             std::string_view(cookie.domain), std::string_view(cookie.sameSite)}) {
            CheckHeaderText("A cookie field", field);
        }
        std::string text;
        // URL encoding can turn one byte into three characters, hence the factor of 3 for name and
        // value.
        text.reserve(3 * (name.size() + cookie.value.size()) + cookie.domain.size() + cookie.path.size() +
                     cookie.sameSite.size() + 96);
        text.append(platform::asp::URLEncode(name)).append("=").append(platform::asp::URLEncode(cookie.value));
        if (cookie.expires) {
            text.append("; expires=").append(HttpDate::Format(LocalToTime(*cookie.expires)));
        }
        if (!cookie.domain.empty()) {
            text.append("; domain=").append(cookie.domain);
        }
        if (!cookie.path.empty()) {
            text.append("; path=").append(cookie.path);
        }
        if (cookie.secure) {
            text.append("; secure");
        }
        if (cookie.httpOnly) {
            text.append("; HttpOnly");
        }
        if (!cookie.sameSite.empty()) {
            text.append("; SameSite=").append(cookie.sameSite);
        }
        head.Add("Set-Cookie", text);
    }
    for (const auto& [name, value] : headers_) {
        head.Add(name, value);
    }
    if (gzip) {
        head.Add("Content-Encoding", "gzip");
        head.Add("Vary", "Accept-Encoding");
    }
    if (BodyAllowed()) {
        if (chunked) {
            head.Add("Transfer-Encoding", "chunked");
        } else if (contentLength >= 0) {
            head.Add("Content-Length", std::to_string(contentLength));
        }
    }
    head.AddConnection(!options_.keepAlive || channel_->Closing() || (contentLength < 0 && !chunked), options_.http10);
    return head.Text();
}

void HostResponse::Send(std::string bytes) {
    // Counts everything handed to the channel, head and chunk framing included, even when the send
    // fails.
    bytesSent_ += bytes.size();
    if (!channel_->Send(std::move(bytes))) {
        clientGone_ = true; // the rest of the page's output goes nowhere
    }
}

void HostResponse::Flush() {
    if (finished_ || clientGone_) {
        return;
    }
    Materialize();
    std::string bytes;
    if (!headSent_) {
        // headSent_ is set only after Head returns, so if a cookie field makes it raise, the head
        // still counts as unsent.
        bytes = Head(Chunked() && !options_.head, -1, false);
        headSent_ = true;
    }
    if (!options_.head && BodyAllowed()) {
        bytes += Chunked() ? Chunk(held_) : held_;
    }
    held_.clear();
    if (!bytes.empty()) {
        Send(std::move(bytes));
    }
}

void HostResponse::Clear() {
    if (!buffer_) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Response", "Clear needs response buffering to be on.");
    }
    // Only output not yet sent can be dropped; status, headers and cookies stay.
    held_.clear();
    shared_.reset();
}

// Leaves the page by an exception and sends nothing itself: what is held waits for Finish.
void HostResponse::End() {
    throw platform::asp::ResponseEnd{};
}

void HostResponse::Redirect(std::string_view url) {
    CheckHeadOpen();
    CheckHeaderText("The redirect location", url);
    // Output held so far is replaced by the short notice, while headers and cookies already set go
    // out with the redirect. The URL is HTML-encoded in the notice but goes into Location as
    // given.
    shared_.reset();
    held_ =
        "<head><title>Object moved</title></head>\r\n<body><h1>Object Moved</h1>This object may be found <a HREF=\"" +
        platform::asp::HTMLEncode(url) + "\">here</a>.</body>\r\n";
    status_ = "302 Object moved";
    headers_.emplace_back("Location", url);
    throw platform::asp::ResponseEnd{};
}

void HostResponse::Finish() {
    if (finished_) {
        return;
    }
    if (clientGone_) {
        finished_ = true;
        // The channel is told to finish even without a client, with nothing to send and the
        // connection to be closed.
        channel_->Finish({}, {}, true);
        return;
    }
    std::string bytes;
    std::shared_ptr<const std::string> body;
    bool close = !options_.keepAlive || channel_->Closing();
    if (headSent_) {
        Materialize();
        if (!options_.head && BodyAllowed()) {
            // With "abc" held this is the chunk "3" with its text, followed by the last chunk;
            // with nothing held it is the last chunk alone.
            bytes = Chunked() ? Chunk(held_) + std::string(kLastChunk) : held_;
        }
        // A body sent without chunks after an early head has no stated length, so the close is
        // what ends it.
        close = close || !Chunked();
    } else {
        if (BodyAllowed()) {
            if (shared_) {
                body = std::move(shared_);
            } else if (!held_.empty()) {
                body = std::make_shared<const std::string>(std::move(held_));
            }
        }
        const std::size_t size = body ? body->size() : 0;
        // The size test also guards the dereference below: with no body the size is 0 and gzip
        // stays false. A text of 255 bytes goes out as it is, one of 256 may be compressed.
        const bool gzip = options_.compress && size >= kSmallestCompressed && Gzip::Compressible(contentType_);
        if (gzip) {
            body = std::make_shared<const std::string>(Gzip::Compress(*body));
        }
        // The length is taken after compression and before a HEAD request's body is dropped, so
        // HEAD reports the length of the body that is left out.
        bytes = Head(false, static_cast<std::int64_t>(body ? body->size() : 0), gzip);
        headSent_ = true;
        if (options_.head || (body && body->empty())) {
            body.reset();
        }
    }
    held_.clear();
    shared_.reset();
    finished_ = true;
    bytesSent_ += bytes.size() + (body ? body->size() : 0);
    channel_->Finish(std::move(bytes), std::move(body), close);
}

// Ends the response without the output still held, and the connection is closed. A chunked body
// already begun gets its last chunk, and after Finish the call does nothing.
void HostResponse::Abort() {
    if (finished_) {
        return;
    }
    finished_ = true;
    const std::string last =
        headSent_ && !clientGone_ && Chunked() && !options_.head ? std::string(kLastChunk) : std::string();
    bytesSent_ += last.size();
    channel_->Finish(last, {}, true);
}

} // namespace wq::host
