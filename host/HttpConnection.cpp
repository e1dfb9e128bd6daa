/*
 * Serves one client connection: it reads a request, routes it, answers with a file, a redirect, an
 * error or a page, and then reads the next request or closes. The work is a chain of asynchronous
 * steps on the connection's executor, whose handlers hold a shared pointer to the connection;
 * NextRequest clears the state that the steps of one request share. Pages run on worker threads
 * and reach the connection through ReadBody, Send and Finish, which post their work to the
 * executor. A single timer watches over the reads and the answers' writes. Close may be reached
 * from many of these steps and acts once.
 */
#include "host/HttpConnection.h"

#include "core/request/data/CachedReadsOnly.h"
#include "host/AccessLog.h"
#include "host/ErrorReport.h"
#include "host/Gzip.h"
#include "host/Host.h"
#include "host/HostScriptingContext.h"
#include "host/PageFile.h"
#include "host/PageTransfer.h"
#include "host/ResponseHead.h"
#include "host/ServerVariables.h"
#include "host/SessionStore.h"
#include "host/StaticFiles.h"
#include "host/UrlPath.h"
#include "host/WorkerPool.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/scripting/Paths.h"
#include "platform/scripting/UniqueFd.h"

#include <boost/asio/post.hpp>
#include <boost/beast/core/error.hpp>
#include <boost/beast/http/error.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <future>
#include <limits>

namespace wq::host {

namespace http = boost::beast::http;
using boost::system::error_code;

namespace {

constexpr std::size_t kPieceSize = 64 * 1024;
constexpr std::size_t kHeadReadSize = 8192;
// What a parsed field of an urlencoded form costs at most besides its bytes (its name's entry and index, its value's
// place), and the fields a form's first share allows for before it has arrived and can be counted.
constexpr std::uint64_t kFormFieldBytes = 256;
constexpr std::uint64_t kFormFieldsAllowed = 64;
// The floor of WriteDeadline: a short answer gets this long even when the rate alone would allow
// it less.
constexpr auto kMinimumWriteTime = std::chrono::seconds(15);

// The methods the host knows (methods are case-sensitive); others answer 501.
bool IsKnownMethod(std::string_view method) {
    for (const std::string_view known :
         {"GET", "HEAD", "POST", "PUT", "DELETE", "OPTIONS", "TRACE", "PATCH", "CONNECT"}) {
        if (method == known) {
            return true;
        }
    }
    return false;
}

bool IsLoopback(const std::string& address) {
    return address.starts_with("127.") || address == "::1";
}

std::string Trimmed(std::string_view text) {
    return std::string(platform::ascii::Trim(text));
}

// The rightmost address of an X-Forwarded-For list that is not one of the trusted proxies ("" when all are).
std::string ForwardedClient(const std::string& header, const Host& host) {
    std::size_t end = header.size();
    while (end > 0) {
        // `end` is the position of the comma found last, so the search starts just before it. A
        // comma at position 0 makes `end` zero and stops the loop.
        const std::size_t comma = header.rfind(',', end - 1);
        const std::size_t start = comma == std::string::npos ? 0 : comma + 1;
        const std::string address = Trimmed(std::string_view(header).substr(start, end - start));
        if (!address.empty() && !host.IsTrustedProxy(address)) {
            return address;
        }
        if (comma == std::string::npos) {
            break;
        }
        end = comma;
    }
    return {};
}

// A file of the folder that never has a name (O_TMPFILE), or is unlinked the moment it is made: nothing of it
// outlives the descriptor, however the process ends. Null when no such file can be made.
std::shared_ptr<platform::UniqueFd> OpenSpoolFile(const std::string& folder) {
    std::error_code ignored;
    // The error is dropped because a folder that could not be made shows up at once: both ways of
    // opening a file in it fail, and the result is null.
    std::filesystem::create_directories(folder, ignored);
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string name = folder + "/body-XXXXXX"; // a file system without unnamed files
        fd = ::mkostemp(name.data(), O_CLOEXEC);
        if (fd < 0) {
            return nullptr;
        }
        ::unlink(name.c_str());
    }
    return std::make_shared<platform::UniqueFd>(fd);
}

// Goes on after a short write until the bytes are all written, and repeats a call that a signal
// interrupted. It writes at the descriptor's own position, so successive calls append.
bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Reads from offset 0 with pread, so the position the writes left at the end of the file does not
// matter. A file shorter than `bytes` counts as a failure, since pread then returns 0 before the
// string is full.
bool ReadAll(int fd, std::string& into, std::uint64_t bytes) {
    into.resize(static_cast<std::size_t>(bytes));
    std::size_t got = 0;
    while (got < into.size()) {
        const ssize_t n = ::pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

} // namespace

// The folder lies beside the web root, not in it: "/srv/wq/web" gives "/srv/wq/spool/bodies".
std::string HttpConnection::SpoolFolder(const std::string& webRoot) {
    return (std::filesystem::path(webRoot).parent_path() / "spool" / "bodies").string();
}

// The parser keeps a reference to the chunk callback, not a copy, so the callback is a member that
// outlives each parser. It captures plain `this`, as a shared pointer stored in the connection
// itself would keep the connection alive for good.
HttpConnection::HttpConnection(Host& host, bool secure)
    : host_(host), secure_(secure),
      onChunkHeader_([this](std::uint64_t, boost::beast::string_view, error_code&) { chunkSeen_ = true; }) {}

HttpConnection::~HttpConnection() = default;

// Moves the deadline without starting a second wait. With a wait armed for second 30, a new
// deadline at 45 is only noted; the timer wakes at 30, finds it too early and waits until 45. A
// new deadline at 20 cancels the wait, and OnDeadline arms it again for 20. The timer must exist,
// so Start creates it before the first call.
void HttpConnection::ExpireAt(Clock::time_point when) {
    timedOut_ = false;
    deadlineAt_ = when;
    if (!waiting_) {
        ArmDeadline(when);
    } else if (when < armedFor_) {
        deadline_->cancel(); // OnDeadline waits again, for the earlier time
    }
}

// `timedOut_` is left as it is: OnHeader and ReadBodyPiece call this first and ask TimedOut()
// afterwards to tell a timeout from another failure.
void HttpConnection::ExpireNever() {
    deadlineAt_ = Clock::time_point::max(); // the wait in progress finds nothing to do when it wakes
}

void HttpConnection::ArmDeadline(Clock::time_point when) {
    waiting_ = true;
    armedFor_ = when;
    deadline_->expires_at(when);
    // The handler's shared pointer keeps the connection alive as long as the wait runs, which is
    // why Close cancels the timer and does not leave it to wake by itself.
    deadline_->async_wait([self = shared_from_this()](const error_code& ec) { self->OnDeadline(ec); });
}

// The error code is not needed: whether the wait ran out or was cancelled, `deadlineAt_` alone
// decides what happens. On a timeout the pending read or write is cancelled, and its own handler
// then chooses the answer or closes.
void HttpConnection::OnDeadline(const error_code&) {
    waiting_ = false;
    if (closed_ || deadlineAt_ == Clock::time_point::max()) {
        return;
    }
    if (Clock::now() >= deadlineAt_) {
        timedOut_ = true;
        CancelTransport();
        return;
    }
    ArmDeadline(deadlineAt_);
}

void HttpConnection::Start() {
    started_ = true;
    Endpoints(localAddress_, localPort_, remoteAddress_, remotePort_);
    deadline_.emplace(Executor());
    // This first limit covers the handshake; NextRequest sets a new one for the first request.
    ExpireAt(Clock::now() + host_.Settings().headerTimeout);
    Handshake([self = shared_from_this()](const error_code& ec) {
        if (ec) {
            self->Close();
            return;
        }
        self->NextRequest();
    });
}

// Posted to the executor, because `idle_` and `stopRequested_` belong to the handlers running
// there. A connection in the middle of a request goes on and closes in OnAnswered.
void HttpConnection::StopWhenIdle() {
    boost::asio::post(Executor(), [self = shared_from_this()] {
        self->stopRequested_ = true;
        if (self->idle_) {
            self->Close();
        }
    });
}

void HttpConnection::Abort() {
    boost::asio::post(Executor(), [self = shared_from_this()] { self->Close(); });
}

// `closed_` is set before anything is cancelled, so that handlers woken by the cancelling, and
// further calls of Close, find the connection closed and stop. The host is told last; nothing of
// the object is used after that.
void HttpConnection::Close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    idle_ = false;
    if (deadline_) {
        ExpireNever();
        deadline_->cancel();
    }
    EndBodyWait();
    bodyShare_.Release();
    spool_.reset();
    CloseTransport();
    host_.Forget(this);
}

void HttpConnection::EndBodyWait() {
    if (bodyWait_) {
        host_.Bodies().Cancel(*bodyWait_); // a share granted meanwhile finds no wait and goes back
        bodyWait_.reset();
    }
    if (bodyWaitTimer_) {
        bodyWaitTimer_->cancel();
    }
}

// ---------------------------------------------------------------- the request cycle

void HttpConnection::NextRequest() {
    if (closed_) {
        return;
    }
    if (stopRequested_ || host_.Stopping()) {
        Close();
        return;
    }
    // A parser handles one message, so each request gets a new one, and with it the limits and the
    // chunk callback must be set again.
    parser_.emplace();
    parser_->header_limit(static_cast<std::uint32_t>(host_.Settings().maxHeaderBytes));
    // The limits are the host's own, checked as the body arrives. (Boost 1.74 compares a Content-Length with an
    // unset limit as if it were exceeded, so the limit is set, not left out.)
    parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
    chunkSeen_ = false;
    parser_->on_chunk_header(onChunkHeader_);
    // A new object instead of a cleared one: the old facts were shared with the page's server
    // variables, which may still be in use by a worker finishing up.
    facts_ = std::make_shared<RequestFacts>();
    // The route points into the configuration of the table, so the two are dropped together, the
    // route first.
    route_ = Route{};
    table_.reset();
    answeredStatus_ = 0;
    bytesSent_ = 0;
    continueSent_ = false;
    expectContinue_ = false;
    errorPage_ = false;
    contentLength_.reset();
    chunked_ = false;
    formBody_ = false;
    bodyReceived_ = 0;
    bodyFailure_ = 0;
    headBytes_ = 0;
    EndBodyWait();
    bodyShare_.Release();
    std::string().swap(body_); // what a refused body left
    spool_.reset();
    spooled_ = 0;
    if (buffer_.size() > 0) {
        OnFirstBytes({}, 0); // a pipelined request is there already
        return;
    }
    idle_ = true;
    // A new connection has the header timeout to send its first byte; between two requests the
    // keep-alive time applies.
    const auto wait = firstRequest_ ? host_.Settings().headerTimeout : host_.Settings().keepAliveTimeout;
    ExpireAt(Clock::now() + wait);
    ReadSome(kHeadReadSize,
             [self = shared_from_this()](const error_code& ec, std::size_t n) { self->OnFirstBytes(ec, n); });
}

void HttpConnection::OnFirstBytes(const error_code& ec, std::size_t) {
    idle_ = false;
    if (ec || closed_) {
        Close(); // idle too long, or the client went away: nothing to answer
        return;
    }
    firstRequest_ = false;
    // The clock for the head and for the logged processing time starts with the first bytes, so
    // time spent idle on a kept connection counts in neither.
    requestStart_ = Clock::now();
    ExpireAt(requestStart_ + host_.Settings().headerTimeout);
    ReadHead();
}

void HttpConnection::ReadHead() {
    Parse(true, [self = shared_from_this()](const error_code& ec) {
        if (!ec && !self->parser_->is_header_done()) {
            self->ReadHead();
            return;
        }
        self->OnHeader(ec);
    });
}

// Feeds the parser from the buffer and reads from the client when the parser can do nothing with
// what is there. `done` may be called before this returns, when the buffered bytes suffice. In
// head mode it reports a finished step or an error; in body mode any progress ends the call, so
// that the caller can check its limits after each step.
void HttpConnection::Parse(bool head, std::function<void(const error_code&)> done) {
    const std::size_t maxHead = host_.Settings().maxHeaderBytes;
    // A chunked body is offered to the parser a line's worth at a time (a chunk-size line with its CR LF, after
    // the first chunk also the CR LF that ends the chunk before), so that no longer line, nor longer trailers, is
    // ever taken.
    const std::size_t chunkWindow = kMaxChunkLineBytes + (chunkSeen_ ? 4 : 2);
    if (head && buffer_.size() > 0) {
        error_code ec;
        const std::size_t used = parser_->put(buffer_.data(), ec);
        buffer_.consume(used);
        headBytes_ += used;
        // Bytes the parser took and bytes still waiting both count towards the head. This test
        // covers the part taken, the one further down adds the part that waits.
        if (headBytes_ > maxHead) {
            done(http::error::header_limit);
            return;
        }
        if (ec != http::error::need_more) {
            done(ec);
            return;
        }
    } else if (buffer_.size() > 0) {
        error_code ec;
        std::size_t taken = 0;
        // on while the parser takes bytes and the page's piece has room
        do {
            const auto data = buffer_.data();
            const std::size_t offered = chunked_ ? std::min(data.size(), chunkWindow) : data.size();
            const std::size_t used = parser_->put(boost::asio::buffer(data.data(), offered), ec);
            buffer_.consume(used);
            taken += used;
            if (used == 0) {
                break;
            }
        } while (!ec && buffer_.size() > 0 && !parser_->is_done() && parser_->get().body().size > 0);
        // Taking bytes is progress even when they were only a chunk-size line. The piece is then
        // empty though the body goes on, so the callers look at is_done() and not at an empty
        // piece to find the end.
        if (ec != http::error::need_more || taken > 0) {
            done(ec == http::error::need_more ? error_code() : ec);
            return;
        }
    }
    // What waits in the buffer is the part of the head not yet complete, or of a chunk-size line or the trailers.
    if (head ? headBytes_ + buffer_.size() > maxHead : chunked_ && buffer_.size() >= chunkWindow) {
        done(head ? http::error::header_limit : http::error::bad_chunk);
        return;
    }
    ReadSome(head ? kHeadReadSize : kPieceSize,
             [self = shared_from_this(), head, done = std::move(done)](const error_code& ec, std::size_t) {
                 if (ec == boost::asio::error::eof) {
                     // the parser needed more: a client that ends there ends its message short
                     done(self->parser_->got_some() ? http::error::partial_message : http::error::end_of_stream);
                     return;
                 }
                 if (ec) {
                     done(ec);
                     return;
                 }
                 self->Parse(head, done);
             });
}

// The order of the tests matters. A timeout reaches this point as a cancelled read, so it must be
// recognised before the test that closes silently on operation_aborted; otherwise the client would
// get no 408. A client that left before sending anything gets no answer, while a head cut short
// falls through to 400.
void HttpConnection::OnHeader(const error_code& ec) {
    if (closed_) {
        return;
    }
    ExpireNever();
    if (ec == http::error::header_limit) {
        // nothing taken yet: the request line alone is longer than the head may be, so its target is
        AnswerPlain(headBytes_ == 0 ? 414 : 431, true);
        return;
    }
    if (TimedOut()) {
        AnswerPlain(408, true);
        return;
    }
    if (ec == http::error::end_of_stream || ec == boost::asio::error::eof ||
        ec == boost::asio::error::connection_reset || ec == boost::asio::error::operation_aborted) {
        Close();
        return;
    }
    if (ec) {
        AnswerPlain(400, true);
        return;
    }
    if (const int refusal = ReadFacts(); refusal != 0) {
        AnswerPlain(refusal, true);
        return;
    }
    Dispatch();
}

// Fills `facts_` and the body fields from the parsed head and returns 0, or the status to refuse
// the request with. Method, target, version and header fields are copied before the first refusal,
// because the answer's head is written from them.
int HttpConnection::ReadFacts() {
    const auto& request = parser_->get();
    facts_->method = std::string(request.method_string());
    facts_->target = std::string(request.target());
    // Versions other than 1.0 are noted as 1.1, so that the refusal below is answered in a version
    // the host speaks.
    facts_->version = request.version() == 10 ? 10 : 11;
    std::size_t contentLengths = 0;
    std::size_t hosts = 0;
    facts_->headerBytes = headBytes_;
    for (const auto& field : request) {
        facts_->headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
        contentLengths += field.name() == http::field::content_length ? 1 : 0;
        hosts += field.name() == http::field::host ? 1 : 0;
    }
    facts_->localAddress = localAddress_;
    facts_->localPort = localPort_;
    facts_->remoteAddress = remoteAddress_;
    facts_->remotePort = remotePort_;
    facts_->secure = secure_;
    if (request.version() != 10 && request.version() != 11) {
        return 400;
    }
    // HTTP/1.1 requires one Host header and allows no second; what it holds is a host name or address, with a port
    if ((facts_->version == 11 && hosts == 0) || hosts > 1 || !Binding::IsHostHeader(facts_->Header("Host"))) {
        return 400;
    }
    // With two lengths, or a transfer coding that does not end in chunked, the end of the body is
    // not certain, and with it the start of the next request on this connection.
    if (contentLengths > 1 || (facts_->HasHeader("Transfer-Encoding") && !parser_->chunked())) {
        return 400;
    }
    // Forwarded fields count only when the peer itself is a trusted proxy. From here on the
    // client's address replaces the proxy's, in the access log and in the test for local clients
    // too; the port becomes 0, as the list does not tell it.
    if (host_.IsTrustedProxy(facts_->remoteAddress)) {
        if (const std::string client = ForwardedClient(facts_->Header("X-Forwarded-For"), host_); !client.empty()) {
            facts_->remoteAddress = client;
            facts_->remotePort = 0;
        }
        const std::string proto = facts_->Header("X-Forwarded-Proto");
        if (!proto.empty()) {
            // Any value other than "https" makes the request count as not secure, even when the
            // proxy itself connected over TLS.
            facts_->secure = platform::ascii::EqualsNoCase(Trimmed(proto), "https");
        }
    }
    std::string_view target = facts_->target;
    std::string_view pathAndQuery = target;
    // The absolute form ("http://host/path") names the host in its authority, which then stands for the Host header
    // (a Host header there may name another); the path follows the authority.
    if (!target.starts_with("/")) {
        const std::size_t scheme = target.find("://");
        if (scheme == std::string_view::npos || (!platform::ascii::EqualsNoCase(target.substr(0, scheme), "http") &&
                                                 !platform::ascii::EqualsNoCase(target.substr(0, scheme), "https"))) {
            return 400;
        }
        const std::size_t rest = target.find_first_of("/?", scheme + 3);
        const std::string_view authority = target.substr(scheme + 3, rest - (scheme + 3));
        if (authority.empty() || !Binding::IsHostHeader(authority)) {
            return 400;
        }
        facts_->SetHeader("Host", authority);
        pathAndQuery = rest == std::string_view::npos ? std::string_view() : target.substr(rest);
    }
    const std::size_t question = pathAndQuery.find('?');
    facts_->rawPath = std::string(pathAndQuery.substr(0, question));
    if (facts_->rawPath.empty()) {
        facts_->rawPath = "/"; // "http://host" and "http://host?x" ask for the root
    }
    facts_->rawQuery =
        question == std::string_view::npos ? std::string() : std::string(pathAndQuery.substr(question + 1));
    UrlPath::Refusal refusal = UrlPath::Refusal::Malformed;
    const auto path = UrlPath::Decode(facts_->rawPath, refusal);
    if (!path) {
        return refusal == UrlPath::Refusal::TooLong ? 414 : 400;
    }
    facts_->path = *path;
    if (const auto length = parser_->content_length()) {
        contentLength_ = *length;
    }
    chunked_ = parser_->chunked();
    keepAlive_ = parser_->keep_alive();
    expectContinue_ = platform::ascii::EqualsNoCase(Trimmed(facts_->Header("Expect")), "100-continue");
    // Compared by its beginning, so that a parameter such as "; charset=utf-8" after the type does
    // not matter.
    formBody_ = platform::ascii::Lower(Trimmed(facts_->Header("Content-Type")))
                    .starts_with("application/x-www-form-urlencoded");
    return 0;
}

// Decides who answers the request. Refusals that need no body come first, so that a body is not
// waited for in vain; what remains is a page, whose body is then limited, paid for and received
// before or while it runs.
void HttpConnection::Dispatch() {
    if (!facts_->Header("Expect").empty() && !expectContinue_) {
        AnswerPlain(417, true);
        return;
    }
    // The table is held until the next request, so a table the host puts in its place meanwhile
    // does not affect this one: routing, limits, error pages and the log see the same
    // configuration.
    table_ = host_.Table();
    route_ = RequestRouter(*table_, host_.Files()).Decide(*facts_);
    if (!IsKnownMethod(facts_->method)) {
        AnswerPlain(501, false); // after routing, so that the web server's access log has it
        return;
    }
    switch (route_.kind) {
    case Route::Kind::Error:
        AnswerError(route_.status, route_.subStatus, false);
        return;
    case Route::Kind::Redirect:
        AnswerRedirect(route_.status, route_.location);
        return;
    case Route::Kind::Static:
        if (facts_->method != "GET" && facts_->method != "HEAD") {
            AnswerPlain(405, false, {{"Allow", "GET, HEAD"}});
            return;
        }
        AnswerStatic(route_, 200);
        return;
    case Route::Kind::Page:
        break;
    }
    // A page answers the verbs its script map lists (none listed: every verb).
    static const std::vector<std::string> everyVerb;
    // The comparison is exact, as methods are case-sensitive. With the verbs GET and POST, a PUT
    // gets 405 and "Allow: GET, POST".
    if (const auto& verbs = route_.scriptMap ? route_.scriptMap->verbs : everyVerb;
        !verbs.empty() && std::find(verbs.begin(), verbs.end(), facts_->method) == verbs.end()) {
        std::string allow;
        for (const std::string& verb : verbs) {
            allow += (allow.empty() ? "" : ", ") + verb;
        }
        AnswerPlain(405, false, {{"Allow", allow}});
        return;
    }

    bodyLimit_ = BodyLimit();
    // A declared length is refused before a byte of the body is taken. A chunked body declares
    // none, so ReadBodyPiece checks the same limit as it arrives.
    if (contentLength_ && *contentLength_ > bodyLimit_) {
        AnswerPlain(413, true);
        return;
    }
    TakeBodyShare();
}

// Reserves memory for a body that is held before the page runs. A request without a body is
// complete once its head is parsed and goes straight on, and so does a body the page will stream,
// which is held one piece at a time.
void HttpConnection::TakeBodyShare() {
    if (BodyComplete() || !BodyHeldWhole()) {
        ContinueAndReceive();
        return;
    }
    BodyBudget& budget = host_.Bodies();
    // A chunked body's share grows as it arrives; one of known length takes its whole cost now.
    const std::uint64_t cost = BodyCost(chunked_ ? 0 : *contentLength_, kFormFieldsAllowed);
    if (cost > budget.Total()) {
        AnswerPlain(503, true, {{"Retry-After", "5"}}); // it could never be held
        return;
    }
    if (auto share = budget.TryTake(cost)) {
        bodyShare_ = std::move(*share);
        ContinueAndReceive();
        return;
    }
    // Wait for the memory, reading nothing meanwhile: the client's bytes wait in the kernel.
    bodyWaitTimer_.emplace(Executor());
    bodyWaitTimer_->expires_after(host_.Settings().headerTimeout);
    bodyWaitTimer_->async_wait([self = shared_from_this()](const error_code& ec) {
        if (ec || !self->bodyWait_ || self->closed_) {
            return;
        }
        // Timeout and grant may cross. If Cancel still finds the wait in the queue, the request is
        // refused; if not, the grant has been made and OnBodyShare goes on with the request, so it
        // is answered once either way.
        if (self->host_.Bodies().Cancel(*self->bodyWait_)) {
            self->bodyWait_.reset();
            self->AnswerPlain(503, true, {{"Retry-After", "5"}});
        } // else the share is on its way
    });
    // The grant may come from another connection giving memory back, on its thread. Posting brings
    // it to this connection's executor, and since post does not run the handler inside the call,
    // `bodyWait_` is set before OnBodyShare looks at it.
    bodyWait_ = budget.Wait(cost, [self = shared_from_this()](BodyBudget::Share share) {
        boost::asio::post(self->Executor(),
                          [self, share = std::move(share)]() mutable { self->OnBodyShare(std::move(share)); });
    });
}

void HttpConnection::OnBodyShare(BodyBudget::Share share) {
    if (!bodyWait_ || closed_) {
        return; // the wait ended without it: the share goes back
    }
    bodyWait_.reset(); // granted: nothing to take out of the queue
    bodyWaitTimer_->cancel();
    bodyShare_ = std::move(share);
    ContinueAndReceive();
}

void HttpConnection::ContinueAndReceive() {
    const auto& settings = host_.Settings();
    const std::uint64_t rate = std::max<std::int64_t>(settings.bodyMinRateBytes, 1);
    // An upper bound for the whole body, besides the rate window. With a limit of 1 MiB, 64 KiB as
    // the rate and a 10 second window it is 10 * (16 + 1) = 170 seconds. It follows from the
    // limit, not from the declared length, so it also serves chunked bodies.
    bodyDeadline_ = Clock::now() + settings.bodyRateWindow * static_cast<long>(bodyLimit_ / rate + 1);
    const bool hasBody = chunked_ || (contentLength_ && *contentLength_ > 0);
    // The client is told to continue only after the memory is secured, so that it does not send a
    // body the host has no room for. HTTP/1.0 has no such interim answer.
    if (hasBody && expectContinue_ && facts_->version == 11) {
        continueSent_ = true;
        Write(std::make_shared<const std::string>("HTTP/1.1 100 Continue\r\n\r\n"), nullptr,
              [self = shared_from_this()](const error_code& ec, std::size_t) {
                  if (ec) {
                      self->Close();
                      return;
                  }
                  self->ReceiveAndRun();
              });
        return;
    }
    ReceiveAndRun();
}

// Receives a body that must be whole and then runs the page; otherwise the page starts at once and
// reads through ReadBody. For forms the share is corrected twice: when a spooled body returns to
// memory, and when the fields can be counted.
void HttpConnection::ReceiveAndRun() {
    if (BodyComplete() || !BodyHeldWhole()) {
        RunPage(route_, std::nullopt, 0); // no body, or one the page streams
        return;
    }
    if (contentLength_) {
        body_.reserve(static_cast<std::size_t>(*contentLength_)); // its share counts its length, not a doubling
    }
    ReadWholeBody([self = shared_from_this()] {
        // A chunked form that went to its spool file comes back whole now, under the share of what it holds.
        if (self->formBody_ && self->spool_) {
            // The share was reduced to nothing when the body moved to the file, so it must be
            // raised before the bytes are read back into memory.
            const std::uint64_t cost = self->BodyCost(self->spooled_, kFormFieldsAllowed);
            if (cost > self->bodyShare_.Bytes() && !self->bodyShare_.Resize(cost)) {
                self->AnswerPlain(503, true, {{"Retry-After", "5"}});
                return;
            }
            if (!ReadAll(self->spool_->Get(), self->body_, self->spooled_)) {
                self->host_.Errors().Report("HttpConnection", "A spooled request body could not be read back.");
                self->AnswerPlain(500, true);
                return;
            }
            self->spool_.reset();
            self->spooled_ = 0;
        }
        // A form's fields are counted now: each costs its bookkeeping when the form is parsed.
        if (self->formBody_) {
            const auto& body = self->body_;
            // Fields are separated by "&", so "a=1&b=2" has one separator and counts as 2 fields,
            // or 512 bytes of bookkeeping. An empty body counts as one. The capacity is charged,
            // as that is what the string really occupies.
            const std::uint64_t fields = static_cast<std::uint64_t>(std::count(body.begin(), body.end(), '&')) + 1;
            const std::uint64_t cost = self->BodyCost(body.capacity(), fields);
            if (cost > self->bodyShare_.Bytes() && !self->bodyShare_.Resize(cost)) {
                self->AnswerPlain(503, true, {{"Retry-After", "5"}});
                return;
            }
        }
        self->RunPage(self->route_, std::nullopt, 0);
    });
}

// ---------------------------------------------------------------- the body

std::uint64_t HttpConnection::BodyLimit() const {
    std::uint64_t limit =
        static_cast<std::uint64_t>(std::max<std::int64_t>(table_->Config().maxAllowedContentLength, 0));
    if (route_.directory && route_.directory->aspMaxRequestEntityAllowed) {
        limit = std::min(limit, static_cast<std::uint64_t>(
                                    std::max<std::int64_t>(*route_.directory->aspMaxRequestEntityAllowed, 0)));
    }
    return limit;
}

// A chunked body must be complete before its total length can be told to the page, and a form
// before it can be parsed. Other bodies are held up to the preload size: with the default of 1
// MiB, an upload of 2 MiB is streamed.
bool HttpConnection::BodyHeldWhole() const {
    return chunked_ || formBody_ ||
           (contentLength_ && static_cast<std::int64_t>(*contentLength_) <= host_.Settings().bodyPreloadBytes);
}

// A form of 1000 bytes with 10 fields costs 2000 + 2560 = 4560; the same bytes as another type
// cost 1000.
std::uint64_t HttpConnection::BodyCost(std::uint64_t bytes, std::uint64_t fields) const {
    // a form is held twice, as it came and parsed into its fields
    return formBody_ ? 2 * bytes + fields * kFormFieldBytes : bytes;
}

bool HttpConnection::BodyComplete() const {
    return parser_->is_done();
}

// Must run before the first piece of a series is read, since ReadBodyPiece takes its deadline from
// the window.
void HttpConnection::StartRateWindow() {
    windowDeadline_ = Clock::now() + host_.Settings().bodyRateWindow;
    windowBytes_ = 0;
}

// Reads up to `size` bytes of the body and passes them to `done`. On failure it leaves the status
// for the client in `bodyFailure_`, which also makes OnAnswered close the connection, as the place
// where the next request starts is lost. An empty piece with true means that the body is complete
// or that only chunk framing arrived.
void HttpConnection::ReadBodyPiece(std::size_t size, std::function<void(bool, std::string)> done) {
    if (closed_) {
        done(false, {});
        return;
    }
    if (parser_->is_done()) {
        done(true, {});
        return;
    }
    // The parser writes straight into this memory while the read is pending, so it is a member and
    // not a local variable.
    piece_.resize(size);
    auto& body = parser_->get().body();
    body.data = piece_.data();
    body.size = size;
    body.more = true;
    ExpireAt(std::min(windowDeadline_, bodyDeadline_));
    Parse(false, [self = shared_from_this(), size, done = std::move(done)](const error_code& ec) {
        self->ExpireNever();
        // The parser counts body().size down as it fills the piece, so the difference is what
        // arrived. need_buffer just says that the piece is full.
        const std::size_t got = size - self->parser_->get().body().size;
        if (ec && ec != http::error::need_buffer) {
            self->bodyFailure_ = self->TimedOut() ? 408 : 400;
            done(false, {});
            return;
        }
        self->bodyReceived_ += got;
        if (self->bodyReceived_ > self->bodyLimit_) {
            self->bodyFailure_ = 413;
            done(false, {});
            return;
        }
        self->windowBytes_ += got;
        // The window starts anew only when it has brought the minimum, not with each piece. A
        // client sending a few bytes now and then therefore still runs into the deadline and gets
        // 408.
        if (self->windowBytes_ >= static_cast<std::uint64_t>(self->host_.Settings().bodyMinRateBytes)) {
            self->StartRateWindow();
        }
        done(true, std::string(self->piece_.data(), got));
    });
}

void HttpConnection::ReadWholeBody(std::function<void()> then) {
    StartRateWindow();
    ReadRestOfBody(std::move(then));
}

// Takes a piece, stores it and calls itself until the parser is done. A chunked body moves from
// memory to a spool file when it outgrows the preload size, and stays there; a body of known
// length was paid for in full and remains in memory.
void HttpConnection::ReadRestOfBody(std::function<void()> then) {
    ReadBodyPiece(kPieceSize, [self = shared_from_this(), then = std::move(then)](bool ok, std::string bytes) {
        if (!ok) {
            self->AnswerPlain(self->bodyFailure_, true);
            return;
        }
        if (self->spool_) {
            if (!WriteAll(self->spool_->Get(), bytes)) {
                self->host_.Errors().Report("HttpConnection", "A request body could not be written to its spool file "
                                                              "in " +
                                                                  SpoolFolder(self->host_.WebRoot()) + ".");
                self->AnswerPlain(503, true, {{"Retry-After", "5"}});
                return;
            }
            self->spooled_ += bytes.size();
        } else if (self->chunked_ &&
                   self->body_.size() + bytes.size() >
                       static_cast<std::uint64_t>(std::max<std::int64_t>(self->host_.Settings().bodyPreloadBytes, 0))) {
            // past the preload size a chunked body goes to a spool file, and gives back what it held in memory
            self->spool_ = OpenSpoolFile(SpoolFolder(self->host_.WebRoot()));
            if (!self->spool_ || !WriteAll(self->spool_->Get(), self->body_) || !WriteAll(self->spool_->Get(), bytes)) {
                self->spool_.reset();
                self->host_.Errors().Report("HttpConnection", "No spool file for a request body could be written in " +
                                                                  SpoolFolder(self->host_.WebRoot()) + ".");
                self->AnswerPlain(503, true, {{"Retry-After", "5"}});
                return;
            }
            self->spooled_ = self->body_.size() + bytes.size();
            // Swapping with an empty string frees the memory, which clear() would keep; only then
            // is the share given back.
            std::string().swap(self->body_);
            self->bodyShare_.Resize(0);
        } else {
            self->body_ += bytes;
        }
        // a chunked body's share follows what it holds
        if (self->chunked_ && !self->spool_ && self->body_.capacity() > 0) {
            // A growing string may reserve well over its length, so its capacity is charged. A
            // failed Resize means that the host's budget has no room for the growth.
            const std::uint64_t cost = self->BodyCost(self->body_.capacity(), kFormFieldsAllowed);
            if (cost > self->bodyShare_.Bytes() && !self->bodyShare_.Resize(cost)) {
                self->AnswerPlain(503, true, {{"Retry-After", "5"}});
                return;
            }
        }
        if (self->parser_->is_done()) {
            then();
            return;
        }
        self->ReadRestOfBody(then);
    });
}

// Gathers pieces until `count` bytes are there or the body ends, so a result shorter than `count`
// marks the end and is no failure. A piece is never larger than what is still missing, so nothing
// is taken that the page did not ask for.
void HttpConnection::ReadBodyForPage(std::size_t count, std::string collected,
                                     std::function<void(bool, std::string)> done) {
    if (collected.size() >= count || parser_->is_done()) {
        done(true, std::move(collected));
        return;
    }
    const std::size_t size = std::min(count - collected.size(), kPieceSize);
    ReadBodyPiece(size, [self = shared_from_this(), count, collected = std::move(collected),
                         done = std::move(done)](bool ok, std::string bytes) mutable {
        if (!ok) {
            done(false, {});
            return;
        }
        collected += bytes;
        self->ReadBodyForPage(count, std::move(collected), std::move(done));
    });
}

// Reads and drops the rest of a body to reach the next request. The budget shrinks with each
// piece, which also bounds a chunked body, whose length is not known beforehand.
void HttpConnection::DiscardBody(std::uint64_t budget, std::function<void(bool)> done) {
    if (parser_->is_done()) {
        done(true);
        return;
    }
    ReadBodyPiece(kPieceSize, [self = shared_from_this(), budget, done = std::move(done)](bool ok, std::string bytes) {
        if (!ok || bytes.size() > budget) {
            done(false);
            return;
        }
        self->DiscardBody(budget - bytes.size(), done);
    });
}

// ---------------------------------------------------------------- PageChannel (worker threads)

platform::Bytes HttpConnection::ReadBody(std::size_t count) {
    auto promise = std::make_shared<std::promise<std::optional<std::string>>>();
    auto future = promise->get_future();
    boost::asio::post(Executor(), [self = shared_from_this(), count, promise] {
        self->StartRateWindow();
        self->ReadBodyForPage(count, {}, [promise](bool ok, std::string bytes) {
            promise->set_value(ok ? std::optional<std::string>(std::move(bytes)) : std::nullopt);
        });
    });
    std::optional<std::string> bytes;
    try {
        bytes = future.get();
    } catch (const std::future_error&) {
        bytes.reset(); // the host stopped under the read
    }
    if (!bytes) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Request", "The request body could not be received.");
    }
    return platform::Bytes(bytes->begin(), bytes->end());
}

// Blocks the page until the bytes are written, so a page cannot pile up output faster than the
// client takes it. False tells the response that the connection is gone.
bool HttpConnection::Send(std::string bytes) {
    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    boost::asio::post(Executor(), [self = shared_from_this(), bytes = std::move(bytes), promise]() mutable {
        if (self->closed_) {
            promise->set_value(false);
            return;
        }
        const std::size_t size = bytes.size();
        self->bytesSent_ += size;
        self->ExpireAt(self->WriteDeadline(size));
        self->Write(std::make_shared<const std::string>(std::move(bytes)), nullptr,
                    [self, promise](const error_code& ec, std::size_t) {
                        self->ExpireNever();
                        if (ec) {
                            self->Close();
                        }
                        promise->set_value(!ec);
                    });
    });
    try {
        return future.get();
    } catch (const std::future_error&) {
        return false;
    }
}

// Unlike Send it does not wait, so the worker is free while the client still receives.
// `pageStatus_` is read in the handler, which is why PageEnded sets it before it calls the
// response's Finish.
void HttpConnection::Finish(std::string head, std::shared_ptr<const std::string> body, bool close) {
    boost::asio::post(Executor(),
                      [self = shared_from_this(), head = std::move(head), body = std::move(body), close]() mutable {
                          self->WriteAndFinish(std::move(head), close, self->pageStatus_, std::move(body));
                      });
}

// Called from worker threads, so it asks the host and does not touch `stopRequested_`, which
// belongs to the executor.
bool HttpConnection::Closing() const {
    return host_.Stopping();
}

// Gives a write one rate window for each started share of the minimum rate. At 64 KiB in 10
// seconds, 1 MiB gets 170 seconds; 100 bytes would get 10 and are raised to the floor of 15.
HttpConnection::Clock::time_point HttpConnection::WriteDeadline(std::size_t bytes) const {
    const auto& settings = host_.Settings();
    const auto rate = static_cast<std::size_t>(std::max<std::int64_t>(settings.bodyMinRateBytes, 1));
    const auto expected = settings.bodyRateWindow * static_cast<long>(bytes / rate + 1);
    return Clock::now() + std::max<Clock::duration>(kMinimumWriteTime, expected);
}

// ---------------------------------------------------------------- answers

void HttpConnection::WriteAndFinish(std::string bytes, bool close, int status,
                                    std::shared_ptr<const std::string> more) {
    answeredStatus_ = status;
    // The client has gone, but the request was handled, so it is still logged.
    if (closed_) {
        LogRequest();
        return;
    }
    // Nothing is left to write, as after a page that sent its whole answer with Send; the request
    // still has to be logged and ended.
    if (bytes.empty() && !more) {
        OnAnswered(close);
        return;
    }
    const std::size_t size = bytes.size() + (more ? more->size() : 0);
    bytesSent_ += size;
    ExpireAt(WriteDeadline(size));
    Write(std::make_shared<const std::string>(std::move(bytes)), std::move(more),
          [self = shared_from_this(), close](const error_code& ec, std::size_t) {
              self->ExpireNever();
              if (ec) {
                  self->LogRequest();
                  self->Close();
                  return;
              }
              self->OnAnswered(close);
          });
}

// Ends a request after its answer and decides whether the connection lives on. Logging comes
// first, because NextRequest replaces the facts and the route that the entry is made from.
void HttpConnection::OnAnswered(bool close) {
    LogRequest();
    if (close || !keepAlive_ || stopRequested_ || host_.Stopping() || bodyFailure_ != 0) {
        Close();
        return;
    }
    if (parser_->is_done()) {
        NextRequest();
        return;
    }
    // A body nobody read: the client is still sending it, unless it waits for a 100 Continue that never came.
    const auto budget = static_cast<std::uint64_t>(host_.Settings().maxUnreadBodyBytes);
    // With the default of 1 MiB, a body with 3 MiB still to come closes the connection, and one
    // with 512 KiB is read and dropped. A client waiting for its 100 Continue may never send the
    // body, so there is nothing dependable to drop.
    if ((expectContinue_ && !continueSent_) || (contentLength_ && *contentLength_ - bodyReceived_ > budget)) {
        Close();
        return;
    }
    // DiscardBody keeps its own budget. The page limit is lifted because it would end the reading
    // with 413, and for a request that was no page it may still be the value of an earlier one.
    bodyLimit_ = std::numeric_limits<std::uint64_t>::max();
    StartRateWindow();
    const std::uint64_t rate = std::max<std::int64_t>(host_.Settings().bodyMinRateBytes, 1);
    bodyDeadline_ = Clock::now() + host_.Settings().bodyRateWindow * static_cast<long>(budget / rate + 1);
    DiscardBody(budget, [self = shared_from_this()](bool ok) {
        if (ok) {
            self->NextRequest();
        } else {
            self->Close();
        }
    });
}

void HttpConnection::AnswerPlain(int status, bool close, std::vector<std::pair<std::string, std::string>> fields,
                                 std::string body) {
    if (body.empty()) {
        body = std::to_string(status) + " " + std::string(ResponseHead::Reason(status)) + "\r\n";
    }
    Answer(status, "text/plain; charset=utf-8", std::move(body), close, std::move(fields));
}

void HttpConnection::Answer(int status, std::string_view contentType, std::string body, bool close,
                            std::vector<std::pair<std::string, std::string>> fields) {
    // The reasons to close are gathered before the head is built, so that the Connection field
    // tells the client what OnAnswered will do.
    close = close || !keepAlive_ || stopRequested_ || host_.Stopping();
    ResponseHead head(status);
    for (const auto& [name, value] : fields) {
        head.Add(name, value);
    }
    head.Add("Content-Type", contentType);
    // A HEAD request gets the length of the body it does not receive.
    head.Add("Content-Length", std::to_string(body.size()));
    head.AddConnection(close, facts_->version == 10);
    WriteAndFinish(head.Text() + (facts_->method == "HEAD" ? std::string() : body), close, status);
}

void HttpConnection::AnswerNotImplemented(const std::string& scriptName) {
    AnswerPlain(501, false, {},
                "501 Not Implemented: the page " + scriptName +
                    " cannot run, because the page library that runs .wq pages is not built yet.\r\n");
}

void HttpConnection::AnswerRedirect(int status, const std::string& location) {
    Answer(status, "text/html",
           "<head><title>Document Moved</title></head>\r\n<body><h1>Object Moved</h1>This document may be found "
           "<a HREF=\"" +
               platform::asp::HTMLEncode(location) + "\">here</a></body>\r\n",
           false, {{"Location", location}});
}

// Looks for the error page configured for the status and falls back to a plain text answer when
// there is none or it leads to nothing usable. `errorPage_` marks that an error page is already
// being served, so an error in it ends in plain text and not in another error page.
void HttpConnection::AnswerError(int status, const std::string& subStatus, bool close) {
    const WebServerConfig* server = route_.server;
    const DirectoryConfig* directory = route_.directory;
    std::string rest;
    if (server && !directory) {
        // A request refused before a directory was found uses the error entries of the site's
        // root.
        directory = table_->FindDirectory(*server, "/", rest);
    }
    const bool detailed = server && (server->errorMode == "Detailed" ||
                                     (server->errorMode == "DetailedLocalOnly" && IsLoopback(facts_->remoteAddress)));
    const HttpErrorEntry* entry = server && directory && !errorPage_ && !detailed
                                      ? RequestRouter::ErrorEntry(*directory, status, subStatus)
                                      : nullptr;
    if (!entry) {
        AnswerPlain(status, close);
        return;
    }
    const RequestRouter router(*table_, host_.Files());
    if (platform::ascii::EqualsNoCase(entry->type, "URL")) {
        if (const auto path = UrlPath::Decode(entry->path)) {
            const Route page = router.Resolve(*server, *path, entry->path, "");
            if (page.kind == Route::Kind::Page) {
                std::string host = facts_->Header("Host");
                // Cuts the port off the host, minding the colons of an IPv6 address. In
                // "[::1]:8080" the colon at 5 follows the bracket at 4, so "[::1]" remains; in
                // "[::1]" the last colon, at 2, lies inside the brackets and nothing is cut.
                if (const std::size_t bracket = host.rfind(']'), colon = host.rfind(':');
                    colon != std::string::npos && (bracket == std::string::npos || colon > bracket)) {
                    host.resize(colon);
                }
                if (host.empty()) {
                    host = facts_->localAddress;
                }
                const std::string query = std::to_string(status) + ";" + (facts_->secure ? "https" : "http") + "://" +
                                          host + ":" + std::to_string(facts_->localPort) + facts_->rawPath +
                                          (facts_->rawQuery.empty() ? "" : "?" + facts_->rawQuery);
                errorPage_ = true;
                RunPage(page, query, status);
                return;
            }
            if (page.kind == Route::Kind::Static) {
                errorPage_ = true;
                AnswerStatic(page, status);
                return;
            }
        }
    } else if (platform::ascii::EqualsNoCase(entry->type, "FILE")) {
        const std::string file = platform::Paths::Local(entry->path);
        // A file entry is looked up below the web root; a folder or a missing file leads to the
        // plain answer below.
        if (auto found = host_.Files().Find(host_.WebRoot(), file); found && !found->IsFolder()) {
            Route page;
            page.kind = Route::Kind::Static;
            page.server = server;
            page.directory = directory;
            page.file = std::move(*found);
            page.contentType = router.ContentType(*directory, UrlPath::Extension(file));
            if (page.contentType.empty()) {
                page.contentType = "text/html";
            }
            errorPage_ = true;
            AnswerStatic(page, status);
            return;
        }
    }
    AnswerPlain(status, close);
}

// Sends a file with the status given, which is not 200 when the file serves as an error page. A
// small enough answer to be in memory goes out in one write; otherwise the head is written first
// and SendFilePiece follows.
void HttpConnection::AnswerStatic(const Route& route, int status) {
    const bool close = !keepAlive_ || stopRequested_ || host_.Stopping();
    const bool compress = route.server && route.server->doStaticCompression && table_->Config().staticCompression;
    std::shared_ptr<StaticAnswer> answer;
    try {
        answer = std::make_shared<StaticAnswer>(
            host_.Statics().Answer(route.file, route.contentType, *facts_, compress, close, status));
    } catch (const std::exception&) {
        // For an ordinary file a failure means 404, but an error page that cannot be read must not
        // hide the error it stands for, so that status stays.
        AnswerPlain(status == 200 ? 404 : status, close);
        return;
    }
    if (answer->inMemory) {
        WriteAndFinish(std::move(answer->head), close, answer->status, std::move(answer->body));
        return;
    }
    // Opened before the head is written, while a failure can still be answered with 404. The
    // descriptor is shared by the handlers and closes with the last of them.
    auto file = std::make_shared<platform::UniqueFd>(::open(answer->path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!*file) {
        AnswerPlain(404, close);
        return;
    }
    answeredStatus_ = answer->status;
    bytesSent_ += answer->head.size();
    ExpireAt(WriteDeadline(answer->head.size()));
    Write(std::make_shared<const std::string>(answer->head), nullptr,
          [self = shared_from_this(), answer, file, close](const error_code& ec, std::size_t) {
              self->ExpireNever();
              if (ec) {
                  self->LogRequest();
                  self->Close();
                  return;
              }
              self->SendFilePiece(answer, file, close);
          });
}

// Reads and writes one piece at a time, so a large file never lies in memory whole, and each piece
// gets its own deadline. A length of 150000 goes out as 65536, 65536 and 18928 bytes; the call
// after that finds 0 left and ends the request.
void HttpConnection::SendFilePiece(std::shared_ptr<StaticAnswer> answer, std::shared_ptr<platform::UniqueFd> file,
                                   bool close) {
    if (answer->length == 0) {
        OnAnswered(close);
        return;
    }
    auto piece = std::make_shared<std::string>(std::min<std::uint64_t>(answer->length, kPieceSize), '\0');
    const ssize_t n = ::pread(file->Get(), piece->data(), piece->size(), static_cast<off_t>(answer->offset));
    if (n <= 0) {
        LogRequest(); // the file shrank under the answer: the length promised cannot be kept
        Close();
        return;
    }
    piece->resize(static_cast<std::size_t>(n));
    answer->offset += static_cast<std::uint64_t>(n);
    answer->length -= static_cast<std::uint64_t>(n);
    bytesSent_ += piece->size();
    ExpireAt(WriteDeadline(piece->size()));
    Write(piece, nullptr, [self = shared_from_this(), answer, file, close](const error_code& ec, std::size_t) {
        self->ExpireNever();
        if (ec) {
            self->LogRequest();
            self->Close();
            return;
        }
        self->SendFilePiece(answer, file, close);
    });
}

// ---------------------------------------------------------------- pages

void HttpConnection::RunPage(const Route& route, std::optional<std::string> errorQuery, int errorStatus) {
    std::optional<long> pageType;
    try {
        const auto contents = host_.Statics().Contents(route.file);
        // Without a line break find gives npos, and substr then passes the whole content as the
        // first line.
        pageType = PageFile::ParseFirstLine(std::string_view(*contents).substr(0, contents->find('\n')));
    } catch (const std::exception&) {
        pageType.reset(); // unreadable: reported below like a file that is no page file
    }
    if (!pageType) {
        host_.Errors().Report("RunPage", "The page file " + route.file.path +
                                             " does not begin with a line \"PageType=\" and a number.");
        if (errorPage_) {
            AnswerPlain(errorStatus, false);
        } else {
            AnswerError(500, "100", false);
        }
        return;
    }
    auto runner = platform::asp::PageRunnerRegistry::Current();
    if (!runner) {
        if (errorPage_) {
            AnswerPlain(errorStatus, false);
        } else {
            AnswerNotImplemented(route.scriptName);
        }
        return;
    }
    long siteId = 0;
    long featureId = 0;
    PageFile::Locate(route.file.path, host_.SitesFolder(), siteId, featureId);

    std::string cookieHeader;
    for (const auto& [name, value] : facts_->headers) {
        if (platform::ascii::EqualsNoCase(name, "Cookie")) {
            // Several Cookie fields are joined as if they had been one: "a=1" and "b=2" give "a=1;
            // b=2".
            cookieHeader += (cookieHeader.empty() ? "" : "; ") + value;
        }
    }
    const bool complete = parser_->is_done();
    // A complete body is measured by what arrived, which also serves chunked ones; one still to be
    // streamed by the length the client declared.
    const std::int64_t totalBytes =
        complete ? static_cast<std::int64_t>(bodyReceived_) : static_cast<std::int64_t>(contentLength_.value_or(0));
    const std::string query = errorQuery ? *errorQuery : facts_->rawQuery;
    const bool form = complete && formBody_;
    // A function because the request may be needed twice: a failed cache try uses up the first.
    // The body is moved out of the connection, so a second call is right only where there was no
    // body, as the condition of the try makes sure.
    const auto makeRequest = [&] {
        return HostRequest(ServerVariables::Build(
                               facts_, {route.scriptName, route.file.path, query, totalBytes, route.server->number}),
                           query, cookieHeader, std::move(body_), totalBytes, form, this);
    };
    HostRequest request = makeRequest();
    // A moved-from string holds an unspecified value, so it is emptied explicitly.
    body_.clear();
    if (spool_) {
        request.SpooledBody(std::exchange(spool_, nullptr), static_cast<std::int64_t>(std::exchange(spooled_, 0)));
    }

    // The cookie is looked up before the response is made, since both the cache try and the
    // question of waiting depend on whether there is a session.
    auto session = host_.Sessions().Find(platform::CStr(request.Cookies().Item(SessionStore::kCookieName)));
    HostResponse::Options options;
    options.head = facts_->method == "HEAD";
    options.http10 = facts_->version == 10;
    options.keepAlive = keepAlive_ && !stopRequested_ && !host_.Stopping();
    options.secure = facts_->secure;
    options.compress = route.server->doDynamicCompression && table_->Config().dynamicCompression &&
                       Gzip::Accepted(facts_->Header("Accept-Encoding"));
    // A web page without a body or a live session may come from the page cache: tried here, on the I/O thread,
    // without the hand-off to a worker, as long as it needs nothing but what is kept.
    if (!errorPage_ && *pageType == 0 && !session && totalBytes == 0 && !chunked_ &&
        (facts_->method == "GET" || facts_->method == "HEAD")) {
        if (TryCachedPage(*runner, std::move(request), options, route, siteId, featureId)) {
            return;
        }
        request = makeRequest(); // the try's went with it (there is no body to have taken)
    }
    // the body's share of the host's memory goes with the request that holds the body and its form
    request.HoldMemory(std::move(bodyShare_));
    // Only a session others know of can be busy: a request without one has nothing to wait for.
    const bool serialised = session && runner->UsesSessionState(*pageType);
    auto context = std::make_shared<HostScriptingContext>(std::move(request), HostResponse(std::move(options), this),
                                                          HostServer(table_, route.server, route.scriptName),
                                                          host_.Sessions(), std::move(session), facts_->secure);
    // the context owns its server, so the server's transfer refers to it without owning it
    context->Server().SetTransfer([transfer = PageTransfer(host_, table_, route.server),
                                   page = context.get()](std::string_view path) { transfer.Run(*page, path, 0); });
    StartPage(std::move(context), std::move(runner), *pageType, siteId, featureId, route.file.path, serialised,
              errorStatus);
}

namespace {

// The channel of a page tried on the I/O thread: the answer is kept for the connection to write, and whatever
// would wait on the client (a body to read, output flushed before the end) refuses the try instead.
class TryChannel : public PageChannel {
public:
    explicit TryChannel(const Host& host) : host_(host) {}

    // A read has to return bytes and there are none to give, so it leaves by an exception. Send
    // can report failure by its result; TryCachedPage then sees the refusal in the guard.
    platform::Bytes ReadBody(std::size_t) override { CachedReadsOnly::RaiseRefused(); }
    bool Send(std::string) override {
        CachedReadsOnly::Refuse();
        return false;
    }
    void Finish(std::string head, std::shared_ptr<const std::string> body, bool close) override {
        head_ = std::move(head);
        body_ = std::move(body);
        close_ = close;
        finished_ = true;
    }
    bool Closing() const override { return host_.Stopping(); }

    bool Finished() const noexcept { return finished_; }
    bool Close() const noexcept { return close_; }
    std::string& Head() noexcept { return head_; }
    std::shared_ptr<const std::string>& Body() noexcept { return body_; }

private:
    const Host& host_;
    std::string head_;
    std::shared_ptr<const std::string> body_;
    bool close_ = false;
    bool finished_ = false;
};

} // namespace

// Lets the runner answer from the cache into a TryChannel. False means that nothing went to the
// client and the page must run the usual way; the request passed in is used up all the same. True
// means that the answer is being written.
bool HttpConnection::TryCachedPage(platform::asp::PageRunner& runner, HostRequest request,
                                   HostResponse::Options options, const Route& route, long siteId, long featureId) {
    auto channel = std::make_shared<TryChannel>(host_);
    auto context = std::make_shared<HostScriptingContext>(
        std::move(request), HostResponse(std::move(options), channel.get()),
        HostServer(table_, route.server, route.scriptName), host_.Sessions(), nullptr, facts_->secure);
    context->Session().RefuseToMake();
    // the transfer owns the channel, so the channel lives as long as the context that points to it
    context->Server().SetTransfer([channel](std::string_view) { CachedReadsOnly::RaiseRefused(); });
    int status = 0;
    {
        CachedReadsOnly guard;
        try {
            if (!runner.TryCached(context, 0, siteId, featureId) || guard.Refused()) {
                return false;
            }
            status = context->Response().StatusCode();
            context->Response().Finish();
        } catch (...) {
            return false; // the usual run meets it and answers it
        }
        // Checked a second time, because the response's Finish may itself have tried to use the
        // channel in a way that is refused, and the answer counts only when the channel received
        // it whole.
        if (guard.Refused() || !channel->Finished()) {
            return false;
        }
        guard.Commit();
    }
    // The context can go before the write: the answer lies in the channel, which this function
    // holds as well.
    context.reset();
    WriteAndFinish(std::move(channel->Head()), channel->Close(), status, std::move(channel->Body()));
    return true;
}

// Builds two callbacks: `job` runs the page on a worker and ends it, `start` hands the job to the
// workers. A serialised page passes `start` to its session, which calls it at once or later on the
// thread of the page that ends before it. The captured pointers keep connection and context alive
// until then.
void HttpConnection::StartPage(std::shared_ptr<HostScriptingContext> context,
                               std::shared_ptr<platform::asp::PageRunner> runner, long pageType, long siteId,
                               long featureId, std::string file, bool serialised, int errorStatus) {
    auto self = shared_from_this();
    auto job = [self, context, runner, pageType, siteId, featureId, file, serialised, errorStatus] {
        std::string failure;
        try {
            runner->run(context, pageType, siteId, featureId, file);
        } catch (const platform::asp::ResponseEnd&) {
            // Response.End or Redirect: the answer is complete
        } catch (const Error& e) {
            failure = "[" + std::to_string(e.Number()) + "] " + e.Description() + " (" + e.Source() + ")";
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "an exception of an unknown type";
        }
        self->PageEnded(context, file, failure, errorStatus);
        // Read after the page ran, so that a session made by the page is finished too. Such a
        // session was never acquired, so its turn is given back only when `serialised` says that
        // this page took it.
        if (const auto session = context->SessionState()) {
            if (serialised) {
                // The turn is released after PageEnded, so the next page of the session does not
                // start before this one has completed its response.
                session->Release();
            }
            self->host_.Sessions().Finish(session);
        }
    };
    auto start = [self, job, context, serialised] {
        if (!self->host_.Workers().Submit(job)) {
            if (serialised) {
                // The turn was already taken when the workers refused the job. Without giving it
                // back, the requests queued for this session would wait forever.
                context->SessionState()->Release();
            }
            // Posted, because `start` may be running on another connection's worker thread through
            // Release.
            boost::asio::post(self->Executor(), [self] { self->Refuse503(); });
        }
    };
    if (serialised) {
        // False means that the session's queue is full and `start` was not kept, so no turn is
        // held. This runs on the connection's executor, hence the direct call.
        if (!context->SessionState()->Acquire(start, host_.Settings().maxSessionWaiters)) {
            Refuse503();
        }
        return;
    }
    start();
}

void HttpConnection::Refuse503() {
    AnswerPlain(503, false, {{"Retry-After", "5"}});
}

// Completes the answer on the worker thread after the page ended. A failed body comes first, then
// a failure of the page, then the normal end. Once the head has gone the status cannot change, so
// the answer is cut off with Abort; before that, an error answer is posted to the executor.
void HttpConnection::PageEnded(const std::shared_ptr<HostScriptingContext>& context, const std::string& file,
                               const std::string& failure, int errorStatus) {
    HostResponse& response = context->Response();
    auto self = shared_from_this();
    if (const int status = bodyFailure_; status != 0) {
        // The body did not arrive: whatever the page made of it, the request ends with that status.
        if (response.HeadSent()) {
            pageStatus_ = response.StatusCode();
            response.Abort();
        } else {
            boost::asio::post(Executor(), [self, status] { self->AnswerPlain(status, true); });
        }
        return;
    }
    std::string problem = failure;
    if (problem.empty()) {
        try {
            pageStatus_ = response.StatusCode();
            // Finish may raise for a bad cookie field. Nothing has been sent then, so the error is
            // treated like a failure of the page and the client can still get a 500.
            response.Finish();
            return;
        } catch (const Error& e) {
            problem = "[" + std::to_string(e.Number()) + "] " + e.Description() + " (" + e.Source() + ")";
        } catch (const std::exception& e) {
            problem = e.what();
        }
    }
    host_.Errors().Report("RunPage", "The page " + file + " failed: " + problem);
    if (response.HeadSent()) {
        pageStatus_ = response.StatusCode();
        response.Abort();
        return;
    }
    boost::asio::post(Executor(), [self, errorStatus] {
        // An error page that failed is answered with the status it was called for, not with a 500
        // of its own.
        if (self->errorPage_) {
            self->AnswerPlain(errorStatus, false);
        } else {
            self->AnswerError(500, "100", false);
        }
    });
}

// Adds the request to the access log when its web server logs to a valid table. A request refused
// before routing has no server and leaves no entry. The status and the byte counts must be set
// before the call, as the answering methods do.
void HttpConnection::LogRequest() {
    if (!route_.server || !host_.Log()) {
        return;
    }
    const WebServerConfig& server = *route_.server;
    if (server.logType != 1 || !AccessLog::ValidTable(server.logOdbcTableName)) {
        return;
    }
    AccessLogEntry entry;
    entry.table = server.logOdbcTableName;
    entry.clientHost = facts_->remoteAddress;
    entry.logTime = std::time(nullptr);
    entry.serverNumber = server.number;
    entry.serverIp = facts_->localAddress;
    // Measured from the first bytes of the request to this call, so it includes receiving the body
    // and writing the answer.
    entry.processingMilliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - requestStart_).count();
    entry.bytesReceived = static_cast<std::int64_t>(facts_->headerBytes + bodyReceived_);
    entry.bytesSent = static_cast<std::int64_t>(bytesSent_);
    entry.status = answeredStatus_;
    entry.operation = facts_->method;
    entry.target = facts_->rawPath;
    entry.parameters = AccessLog::MaskSecretParameters(facts_->rawQuery);
    host_.Log()->Add(std::move(entry));
}

} // namespace wq::host
