#pragma once
// The scripting context of one page request: its Request, Response and Server objects and its session.

#include "host/HostRequest.h"
#include "host/HostResponse.h"
#include "host/HostServer.h"
#include "host/SessionHandle.h"

#include <memory>

namespace wq::host {

class HostScriptingContext : public platform::asp::ScriptingContext {
public:
    // `session`: the live session the request's cookie names, nullptr when there is none (then one is made when
    // the page needs it, and its cookie goes out with the answer).
    HostScriptingContext(HostRequest request, HostResponse response, HostServer server, SessionStore& sessions,
                         std::shared_ptr<HostSession> session, bool secure)
        : request_(std::move(request)), response_(std::move(response)), server_(std::move(server)),
          session_(sessions, std::move(session), [this, secure](std::string id) {
              response_.SetSessionCookie(std::string(SessionStore::kCookieName) + "=" + id +
                                         "; path=/; HttpOnly; SameSite=Lax" + (secure ? "; secure" : ""));
          }) {}
    HostScriptingContext(const HostScriptingContext&) = delete;
    HostScriptingContext& operator=(const HostScriptingContext&) = delete;

    HostRequest& Request() override { return request_; }
    HostResponse& Response() override { return response_; }
    HostServer& Server() override { return server_; }
    SessionHandle& Session() override { return session_; }
    // The session the page ran with, nullptr when it needed none.
    const std::shared_ptr<HostSession>& SessionState() const noexcept { return session_.Current(); }

private:
    HostRequest request_;
    HostResponse response_;
    HostServer server_;
    SessionHandle session_;
};

} // namespace wq::host
