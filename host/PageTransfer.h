#pragma once
// Server.Transfer of the host: runs another path of the same web server in place of the running page, as the
// custom error pages are run: a page through the registered page runner, with server variables of its own script
// (URL, SCRIPT_NAME, PATH_INFO, PATH_TRANSLATED, QUERY_STRING) and the request's cookies and form, writing into
// the running page's response and session; a static file as the answer's body; a path that routes to an error or
// a redirect answers that status. Runs on the page's worker thread. A request transfers at most kMaxDepth times;
// one more raises, so that the page fails and the host answers 500.

#include "host/RoutingTable.h"
#include "platform/asp/ScriptingContext.h"

#include <memory>
#include <string_view>

namespace wq::host {

class Host;

class PageTransfer {
public:
    static constexpr int kMaxDepth = 4;

    PageTransfer(Host& host, std::shared_ptr<const RoutingTable> table, const WebServerConfig* server)
        : host_(&host), table_(std::move(table)), server_(server) {}

    // Runs `path` ("/a/b.wq", optionally "?query") in place of the page of `from`; `depth`: the transfers this
    // request has made before. Raises 5 for a path that is not valid.
    void Run(platform::asp::ScriptingContext& from, std::string_view path, int depth) const;

private:
    Host* host_;
    std::shared_ptr<const RoutingTable> table_;
    const WebServerConfig* server_;
};

} // namespace wq::host
