#pragma once
// The ASP Request object of one page request: the query string, the urlencoded form, the cookies (values decoded
// by Server.URLEncode's rule), the server variables, and the body, either received before the page was started
// (small bodies, urlencoded forms, chunked bodies) or read on demand from the connection (BinaryRead). A chunked
// body longer than the host keeps in memory arrives in a spool file of the installation that has no name, and
// BinaryRead reads it from there.

#include "host/BodyBudget.h"
#include "host/PageChannel.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/scripting/UniqueFd.h"

#include <cstdint>
#include <memory>
#include <string>

namespace wq::host {

class HostRequest : public platform::asp::Request {
public:
    // `body`: what has been received of the body; when it is shorter than `totalBytes`, the rest comes through
    // `channel`. `formBody`: the body is an urlencoded form (parsed into Form).
    HostRequest(platform::asp::RequestCollection serverVariables, std::string rawQuery, std::string cookieHeader,
                std::string body, std::int64_t totalBytes, bool formBody, PageChannel* channel);

    const platform::asp::RequestCollection& QueryString() const override { return queryString_; }
    const platform::asp::RequestCollection& Form() const override { return form_; }
    const platform::asp::RequestCollection& Cookies() const override { return cookies_; }
    const platform::asp::RequestCollection& ServerVariables() const override { return serverVariables_; }
    std::string RawQueryString() const override { return rawQuery_; }
    std::int64_t TotalBytes() const override { return totalBytes_; }
    // The next `count` bytes of the body: fewer only at its end. Raises 5 for a negative count.
    platform::Bytes BinaryRead(std::int64_t count) override;

    // The request a transferred page gets: the server variables of its own script, its query string, and the
    // cookies and form of the request it was transferred from (no body to read).
    static HostRequest Transferred(const platform::asp::Request& from, platform::asp::RequestCollection serverVariables,
                                   std::string rawQuery);

    // Bytes of the body nobody has read yet and the connection still has to receive.
    std::int64_t UnreceivedBytes() const { return totalBytes_ - received_; }

    // The cookies of a Cookie header ("a=1; b=2"): names and values decoded, the first of a repeated name first.
    static void ParseCookies(std::string_view header, platform::asp::RequestCollection& cookies);

    // Keeps what the body and its form take of the host's body memory until the request ends.
    void HoldMemory(BodyBudget::Share share) { memory_ = std::move(share); }
    // The body (after what is held in memory) is the first `bytes` of the file, received whole.
    void SpooledBody(std::shared_ptr<platform::UniqueFd> file, std::int64_t bytes);

private:
    BodyBudget::Share memory_; // first, so it is given back after what it counts has gone
    platform::asp::RequestCollection queryString_, form_, cookies_, serverVariables_;
    std::string rawQuery_;
    std::string body_;
    std::size_t readPosition_ = 0;
    std::shared_ptr<platform::UniqueFd> spool_; // the spooled rest of the body; shared by the copies of the request
    std::int64_t spoolBytes_ = 0;
    std::int64_t spoolPosition_ = 0;
    std::int64_t totalBytes_ = 0;
    std::int64_t received_ = 0;
    PageChannel* channel_;
};

} // namespace wq::host
