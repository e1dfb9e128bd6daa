/*
 * Turns one received HTTP request into the collections and the body a page reads. The constructor
 * parses query, cookies and form at once, while the body stays raw until BinaryRead hands it out.
 * BinaryRead draws on three sources in a fixed order: the bytes in body_, the spool file, then the
 * connection through channel_. received_ counts the body bytes that have arrived by any of these
 * ways, and so decides whether the connection is asked for more.
 */
#include "host/HostRequest.h"

#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Error.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace wq::host {

HostRequest::HostRequest(platform::asp::RequestCollection serverVariables, std::string rawQuery,
                         std::string cookieHeader, std::string body, std::int64_t totalBytes, bool formBody,
                         PageChannel* channel)
    : serverVariables_(std::move(serverVariables)), rawQuery_(std::move(rawQuery)), body_(std::move(body)),
      totalBytes_(totalBytes), received_(static_cast<std::int64_t>(body_.size())), channel_(channel) {
    platform::asp::ParseUrlEncoded(rawQuery_, queryString_);
    ParseCookies(cookieHeader, cookies_);
    // Parsing leaves body_ as it is, so BinaryRead can still return the raw bytes of a form.
    if (formBody) {
        platform::asp::ParseUrlEncoded(body_, form_);
    }
}

HostRequest HostRequest::Transferred(const platform::asp::Request& from,
                                     platform::asp::RequestCollection serverVariables, std::string rawQuery) {
    // A total of 0 and a null channel make BinaryRead return nothing here, whatever the first
    // request left unread.
    HostRequest request(std::move(serverVariables), std::move(rawQuery), "", "", 0, false, nullptr);
    request.cookies_ = from.Cookies();
    request.form_ = from.Form();
    return request;
}

void HostRequest::ParseCookies(std::string_view header, platform::asp::RequestCollection& cookies) {
    std::size_t start = 0;
    while (start < header.size()) {
        std::size_t end = header.find(';', start);
        if (end == std::string_view::npos) {
            end = header.size();
        }
        const std::string_view pair = platform::ascii::Trim(header.substr(start, end - start));
        start = end + 1;
        // Without "=" the whole piece is the name: "a=1; flag" gives a the value "1" and flag an
        // empty one. An empty piece, as in ";;", has no name and is skipped.
        const std::size_t eq = pair.find('=');
        const std::string name = platform::asp::URLDecode(platform::ascii::Trim(pair.substr(0, eq)));
        if (name.empty()) {
            continue;
        }
        std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        value = platform::ascii::Trim(value);
        // The size test keeps a lone quote from being taken for both the opening and the closing
        // one.
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
            value = value.substr(1, value.size() - 2);
        }
        cookies.Add(name, platform::asp::URLDecode(value));
    }
}

// The file's bytes count as received, so BinaryRead does not ask the connection for them again. A
// null file counts as 0 bytes.
void HostRequest::SpooledBody(std::shared_ptr<platform::UniqueFd> file, std::int64_t bytes) {
    spool_ = std::move(file);
    spoolBytes_ = spool_ ? bytes : 0;
    spoolPosition_ = 0;
    received_ += spoolBytes_;
}

platform::Bytes HostRequest::BinaryRead(std::int64_t count) {
    if (count < 0) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Request", "Invalid procedure call or argument");
    }
    platform::Bytes out;
    const std::size_t held = std::min(static_cast<std::size_t>(count), body_.size() - readPosition_);
    out.assign(body_.begin() + static_cast<std::ptrdiff_t>(readPosition_),
               body_.begin() + static_cast<std::ptrdiff_t>(readPosition_ + held));
    readPosition_ += held;
    if (readPosition_ == body_.size() && !body_.empty()) {
        // The swap releases the string's memory as soon as the last byte is copied out, which
        // clear() need not do.
        std::string().swap(body_);
        readPosition_ = 0;
    }
    std::int64_t wanted = count - static_cast<std::int64_t>(held);
    if (wanted > 0 && spool_ && spoolPosition_ < spoolBytes_) {
        const auto piece = static_cast<std::size_t>(std::min(wanted, spoolBytes_ - spoolPosition_));
        const std::size_t start = out.size();
        out.resize(start + piece);
        std::size_t got = 0;
        while (got < piece) {
            // pread takes its offset from spoolPosition_ and leaves the descriptor's own position
            // alone, so copies of the request that share the file do not disturb each other.
            const ssize_t n = ::pread(spool_->Get(), out.data() + start + got, piece - got,
                                      static_cast<off_t>(spoolPosition_ + static_cast<std::int64_t>(got)));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // A result of 0 means the file ends before spoolBytes_, which is an error here and not
            // the end of the body.
            if (n <= 0) {
                throw Error(ErrorNumber::InvalidProcedureCall, "Request", "The request body could not be read.");
            }
            got += static_cast<std::size_t>(n);
        }
        spoolPosition_ += static_cast<std::int64_t>(piece);
        wanted -= static_cast<std::int64_t>(piece);
        if (spoolPosition_ == spoolBytes_) {
            spool_.reset(); // read to its end: the file goes
        }
    }
    // With totalBytes_ 100 and 30 bytes in memory, BinaryRead(50) takes those 30, asks the channel
    // for 20 and leaves 50 unreceived. An empty answer ends the read early with what there is.
    while (wanted > 0 && received_ < totalBytes_ && channel_ != nullptr) {
        const auto piece = static_cast<std::size_t>(std::min(wanted, totalBytes_ - received_));
        platform::Bytes more = channel_->ReadBody(piece);
        if (more.empty()) {
            break;
        }
        received_ += static_cast<std::int64_t>(more.size());
        wanted -= static_cast<std::int64_t>(more.size());
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

} // namespace wq::host
