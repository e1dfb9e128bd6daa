#pragma once
// The scripting context of one page request: its Request, Response and Server objects and its session.

#include "host/HostRequest.h"
#include "host/HostResponse.h"
#include "host/HostServer.h"
#include "host/HostSession.h"

#include <memory>

namespace wq::host {

class HostScriptingContext : public platform::asp::ScriptingContext {
public:
    HostScriptingContext(HostRequest request, HostResponse response, HostServer server,
                         std::shared_ptr<HostSession> session)
        : request_(std::move(request)), response_(std::move(response)), server_(std::move(server)),
          session_(std::move(session)) {}

    HostRequest& Request() override { return request_; }
    HostResponse& Response() override { return response_; }
    HostServer& Server() override { return server_; }
    HostSession& Session() override { return *session_; }
    const std::shared_ptr<HostSession>& SessionState() const noexcept { return session_; }

private:
    HostRequest request_;
    HostResponse response_;
    HostServer server_;
    std::shared_ptr<HostSession> session_;
};

} // namespace wq::host
