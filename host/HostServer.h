#pragma once
// The ASP Server object of one page request: MapPath through the directories of the page's web server (virtual
// directories included), the encodings, and ScriptTimeout (kept for the page to read; the host stops no page).

#include "host/RoutingTable.h"
#include "platform/asp/ScriptingContext.h"

#include <functional>
#include <memory>
#include <string>

namespace wq::host {

class HostServer : public platform::asp::Server {
public:
    static constexpr long kDefaultScriptTimeout = 90;

    // `scriptName`: the URL path of the running page, whose folder relative paths start from.
    HostServer(std::shared_ptr<const RoutingTable> table, const WebServerConfig* server, std::string scriptName);

    // The file path of a virtual path: from the server's root when it begins with "/" or "\", else from the folder
    // of the running page. Raises 5 for a path that leads out of the root and for one no directory serves.
    std::string MapPath(std::string_view path) const override;
    long ScriptTimeout() const override { return scriptTimeout_; }
    void SetScriptTimeout(long seconds) override { scriptTimeout_ = seconds; }
    // Server.Transfer through the host's internal dispatch (PageTransfer), once the connection has set it.
    void Transfer(std::string_view path) override;
    void SetTransfer(std::function<void(std::string_view path)> transfer) { transfer_ = std::move(transfer); }

private:
    std::function<void(std::string_view)> transfer_;
    std::shared_ptr<const RoutingTable> table_;
    const WebServerConfig* server_;
    std::string scriptName_;
    long scriptTimeout_ = kDefaultScriptTimeout;
};

} // namespace wq::host
