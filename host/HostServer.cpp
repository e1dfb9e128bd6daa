/*
 * Turns a path given by a page into a file path on disk, and passes Server.Transfer on to the
 * function the host has set. MapPath makes the path absolute, lets UrlPath normalise it, finds the
 * directory that serves it in the routing table and joins that folder with what is left of the
 * path.
 */
#include "host/HostServer.h"

#include "host/UrlPath.h"
#include "platform/automation/Error.h"

#include <algorithm>

namespace wq::host {

HostServer::HostServer(std::shared_ptr<const RoutingTable> table, const WebServerConfig* server, std::string scriptName)
    : table_(std::move(table)), server_(server), scriptName_(std::move(scriptName)) {}

void HostServer::Transfer(std::string_view path) {
    if (!transfer_) {
        platform::asp::Server::Transfer(path);
    }
    transfer_(path);
}

std::string HostServer::MapPath(std::string_view path) const {
    std::string virtualPath(path);
    std::replace(virtualPath.begin(), virtualPath.end(), '\\', '/');
    if (virtualPath.empty() || virtualPath.front() != '/') {
        // For a page "/shop/default.wq" the last slash is at 5, so "img\a.png" becomes
        // "/shop/img/a.png".
        virtualPath = scriptName_.substr(0, scriptName_.rfind('/') + 1) + virtualPath;
    }
    // Encode "%" so that the path is taken as written, not decoded a second time.
    std::string escaped;
    for (const char c : virtualPath) {
        escaped += c == '%' ? std::string("%25") : std::string(1, c);
    }
    const auto normalised = UrlPath::Decode(escaped);
    if (!normalised) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Server",
                    "The path '" + std::string(path) + "' leads out of the site or is not a valid path.");
    }
    std::string rest;
    const DirectoryConfig* directory = server_ ? table_->FindDirectory(*server_, *normalised, rest) : nullptr;
    if (!directory) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Server",
                    "No folder of the web server serves the path '" + std::string(path) + "'.");
    }
    std::string mapped = directory->physicalPath;
    // The slash goes because `rest` brings its own; the size test leaves a lone "/" as it is.
    while (mapped.size() > 1 && mapped.back() == '/') {
        mapped.pop_back();
    }
    if (rest.size() > 1 && rest.back() == '/') {
        rest.pop_back();
    }
    return rest == "/" || rest.empty() ? mapped : mapped + rest;
}

} // namespace wq::host
