#pragma once
// One client connection: reads its requests one after the other (HTTP/1.1 keep-alive), routes each, answers
// static files, redirects and errors on the I/O thread, and hands pages to the workers. The transport (plain TCP
// or TLS) is the derived StreamConnection's; everything here runs on the connection's strand, except the
// PageChannel members, which a page's worker thread calls and which hand their work to the strand and wait.
//
// Limits, each from HostSettings: every byte of the head (request line, header names and values, line ends)
// counted against maxHeaderBytes (431, and a request line that alone passes it 414); the time to receive the
// headers (408); the body limit of the page's directory (413, by Content-Length at once and while a body arrives);
// a chunk-size line, or the trailers after the last chunk, at most kMaxChunkLineBytes (400); a body must bring
// bodyMinRateBytes in every bodyRateWindow it is being read, and all of it within (limit / bodyMinRateBytes) ×
// bodyRateWindow (408, and the connection closes); the idle time between two requests. A body held whole before
// its page runs first takes its share of the host's BodyBudget (waiting at most headerTimeout for it, else 503); a
// chunked one holds at most bodyPreloadBytes in memory, the rest goes to a spool file of the installation that has
// no name (SpoolFolder), so that only the limit of the directory bounds it (413 as soon as it is passed, and the
// connection closes); a chunked form is read back from its file once whole, under its share. A body a page did not
// read is discarded, and the connection closes when more than maxUnreadBodyBytes of it were left.
//
// What a request must be: HTTP/1.0 or 1.1, one Host header (required by 1.1) that is a host name or address with
// an optional port, a target in origin form ("/path?query") or absolute form ("http://host/path", whose authority
// then stands for the Host header), one Content-Length or a chunked body; otherwise 400 and the connection closes.
// A method the host does not know answers 501; a static file answers GET and HEAD, a page the verbs of its
// directory's script map, anything else 405 with Allow.

#include "host/BodyBudget.h"
#include "host/HostRequest.h"
#include "host/HostResponse.h"
#include "host/PageChannel.h"
#include "host/RequestFacts.h"
#include "host/RequestRouter.h"
#include "host/RoutingTable.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/buffer_body.hpp>
#include <boost/beast/http/parser.hpp>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wq::platform {
class UniqueFd;
namespace asp {
class PageRunner;
}
} // namespace wq::platform

namespace wq::host {

class Host;
class HostResponse;
class HostSession;
class HostScriptingContext;
struct StaticAnswer;

class HttpConnection : public PageChannel, public std::enable_shared_from_this<HttpConnection> {
public:
    using Clock = std::chrono::steady_clock;
    using Handler = std::function<void(const boost::system::error_code&, std::size_t)>;

    // The longest chunk-size line (with its extensions) of a chunked body, and of its trailers together.
    static constexpr std::size_t kMaxChunkLineBytes = 4096;
    // Where the spool files of chunked bodies are made: "spool/bodies" of the installation whose wwwroot is given.
    static std::string SpoolFolder(const std::string& webRoot);

    HttpConnection(Host& host, bool secure);
    ~HttpConnection() override;

    // Begins with the TLS handshake, if any, and the first request.
    void Start();
    // The host is stopping: a connection waiting for a request closes now, a busy one after its answer.
    void StopWhenIdle();
    // Closes the connection whatever it is doing.
    void Abort();

    // ---- PageChannel, called on a page's worker thread
    platform::Bytes ReadBody(std::size_t count) override;
    bool Send(std::string bytes) override;
    void Finish(std::string head, std::shared_ptr<const std::string> body, bool close) override;
    bool Closing() const override;

protected:
    using Parser = boost::beast::http::request_parser<boost::beast::http::buffer_body>;

    // ---- the transport, implemented by StreamConnection
    virtual void Handshake(std::function<void(const boost::system::error_code&)> handler) = 0;
    virtual void ReadSome(std::size_t size, Handler handler) = 0; // at most `size` bytes into buffer_
    // Writes `bytes` and then `more` (when given) in one go.
    virtual void Write(std::shared_ptr<const std::string> bytes, std::shared_ptr<const std::string> more,
                       Handler handler) = 0;
    // Cancels the reads and writes in progress (they end with operation_aborted).
    virtual void CancelTransport() = 0;
    virtual void CloseTransport() = 0;
    virtual boost::asio::any_io_executor Executor() = 0;
    // The addresses of both ends (empty when the socket is gone).
    virtual void Endpoints(std::string& localAddress, std::uint16_t& localPort, std::string& remoteAddress,
                           std::uint16_t& remotePort) = 0;

    boost::beast::flat_buffer buffer_;
    std::optional<Parser> parser_;

private:
    // ---- the request cycle
    void NextRequest();
    void OnFirstBytes(const boost::system::error_code& ec, std::size_t bytes);
    void ReadHead();
    void OnHeader(const boost::system::error_code& ec);
    // Feeds the parser what buffer_ holds, reading more from the client while it needs more, until the parser has
    // taken something (or fails): the head counted whole against maxHeaderBytes (header_limit); a chunked body
    // offered a line's worth at a time, so that a chunk-size line or trailers past kMaxChunkLineBytes never fit
    // (bad_chunk); the client's end before the message's gives partial_message.
    void Parse(bool head, std::function<void(const boost::system::error_code&)> done);
    // Fills facts_ from the parsed head: 0, or the status the request is refused with.
    int ReadFacts();
    void Dispatch();
    // Takes the body's share of the host's body memory when it is to arrive before the page runs (waiting for it
    // when it does not fit now), then tells a client that expects it to continue, then ReceiveAndRun.
    void TakeBodyShare();
    void OnBodyShare(BodyBudget::Share share);
    // Leaves the queue for the body's share, if it waits there.
    void EndBodyWait();
    void ContinueAndReceive();
    // Receives the body when it is to arrive before the page runs, then runs the page.
    void ReceiveAndRun();
    void OnAnswered(bool close);
    void DiscardBody(std::uint64_t budget, std::function<void(bool)> done);
    void Close();

    // ---- the body
    std::uint64_t BodyLimit() const;
    // Whether the body arrives whole before the page runs (a form, a chunked body, a small one), and what holding
    // `bytes` of it (with `fields` fields, when it is a form) costs of the host's body memory.
    bool BodyHeldWhole() const;
    std::uint64_t BodyCost(std::uint64_t bytes, std::uint64_t fields) const;
    bool BodyComplete() const;
    // Reads the next piece of the body (at most `size` bytes) under the rate rules; the handler gets the bytes,
    // or an error (the status the request then ends with is in bodyFailure_).
    void ReadBodyPiece(std::size_t size, std::function<void(bool ok, std::string bytes)> done);
    void ReadWholeBody(std::function<void()> then);
    void ReadRestOfBody(std::function<void()> then);
    // A new window of the rate rule begins now.
    void StartRateWindow();
    void ReadBodyForPage(std::size_t count, std::string collected,
                         std::function<void(bool ok, std::string bytes)> done);

    // ---- answers
    void AnswerPlain(int status, bool close, std::vector<std::pair<std::string, std::string>> fields = {},
                     std::string body = {});
    // An answer with this body (no body for HEAD), closing the connection when `close` or when it closes anyway.
    void Answer(int status, std::string_view contentType, std::string body, bool close,
                std::vector<std::pair<std::string, std::string>> fields = {});
    void AnswerNotImplemented(const std::string& scriptName);
    // The custom error of the route's directory for the status (a page, a file), else the plain status.
    void AnswerError(int status, const std::string& subStatus, bool close);
    void AnswerRedirect(int status, const std::string& location);
    void AnswerStatic(const Route& route, int status);
    void SendFilePiece(std::shared_ptr<StaticAnswer> answer, std::shared_ptr<platform::UniqueFd> file, bool close);
    void WriteAndFinish(std::string bytes, bool close, int status, std::shared_ptr<const std::string> more = nullptr);

    // ---- pages
    // Runs the page of `route`; `errorQuery` is set for a custom error page ("404;http://host:port/path").
    void RunPage(const Route& route, std::optional<std::string> errorQuery, int errorStatus);
    void StartPage(std::shared_ptr<HostScriptingContext> context, std::shared_ptr<platform::asp::PageRunner> runner,
                   long pageType, long siteId, long featureId, std::string file, bool serialised, int errorStatus);
    // Answers the page on this thread when the runner can from what is kept, needing nothing else (true); false
    // leaves no trace, and the page is to run on a worker.
    bool TryCachedPage(platform::asp::PageRunner& runner, HostRequest request, HostResponse::Options options,
                       const Route& route, long siteId, long featureId);
    void PageEnded(const std::shared_ptr<HostScriptingContext>& context, const std::string& file,
                   const std::string& failure, int errorStatus);
    void Refuse503();

    // The deadline of the reads and writes that follow: when it passes they are cancelled and TimedOut() is true,
    // so that a 408 can still be sent. ExpireNever disarms it.
    void ExpireAt(Clock::time_point when);
    void ExpireNever();
    bool TimedOut() const noexcept { return timedOut_; }

    void LogRequest();
    Clock::time_point WriteDeadline(std::size_t bytes) const;

    Host& host_;
    const bool secure_;
    std::string localAddress_, remoteAddress_; // the connection's two ends, read once
    std::uint16_t localPort_ = 0, remotePort_ = 0;
    // One wait at a time on the timer: it wakes at armedFor_ and compares with deadlineAt_, which moves freely;
    // only a deadline earlier than the wait's has to cancel and wait again.
    void ArmDeadline(Clock::time_point when);
    void OnDeadline(const boost::system::error_code& ec);
    std::optional<boost::asio::steady_timer> deadline_;
    Clock::time_point deadlineAt_ = Clock::time_point::max();
    Clock::time_point armedFor_ = Clock::time_point::max();
    bool waiting_ = false;
    bool timedOut_ = false;
    bool started_ = false;
    bool firstRequest_ = true;
    bool idle_ = false;
    bool stopRequested_ = false;
    bool closed_ = false;

    std::shared_ptr<const RoutingTable> table_;
    std::shared_ptr<RequestFacts> facts_ = std::make_shared<RequestFacts>(); // shared with the page that runs for it
    Route route_;
    Clock::time_point requestStart_;
    bool keepAlive_ = true;
    bool continueSent_ = false;
    bool expectContinue_ = false;
    bool errorPage_ = false; // the page running is a custom error page
    int answeredStatus_ = 0;
    std::uint64_t bytesSent_ = 0;
    std::string body_; // the body, when it arrived before the page was started
    // A chunked body past the preload size: in a spool file without a name, what arrived of it so far
    std::shared_ptr<platform::UniqueFd> spool_;
    std::uint64_t spooled_ = 0;
    int pageStatus_ = 0; // the status of the page's answer, set by its worker before the answer is handed over

    std::optional<std::uint64_t> contentLength_;
    bool chunked_ = false;
    std::uint64_t bodyReceived_ = 0;
    std::uint64_t headBytes_ = 0; // the head's bytes the parser took
    bool chunkSeen_ = false;      // the parser has read a chunk-size line of the body
    std::function<void(std::uint64_t, boost::beast::string_view, boost::system::error_code&)> onChunkHeader_;
    bool formBody_ = false;       // the body is an urlencoded form
    BodyBudget::Share bodyShare_; // what the body held whole takes of the host's budget
    std::optional<BodyBudget::Ticket> bodyWait_;
    std::optional<boost::asio::steady_timer> bodyWaitTimer_;
    std::uint64_t bodyLimit_ = 0;
    Clock::time_point bodyDeadline_;
    Clock::time_point windowDeadline_;
    std::uint64_t windowBytes_ = 0;
    std::vector<char> piece_;
    std::atomic<int> bodyFailure_{0};
};

} // namespace wq::host
