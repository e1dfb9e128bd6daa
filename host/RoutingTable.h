#pragma once
// The routing table the host answers from: made once from a HostConfig and never changed, so a request keeps the
// table it started with while a newer one takes its place (Host swaps them as a whole).
//
// Only started web servers (ServerState 2) are routed. A request is matched to a server by its local address, its
// local port and its Host header, in this order: (address, port, host), (every address, port, host), (address,
// port, ""), (every address, port, ""); the port of the Host header does not count (a forwarded port or a proxy's
// may differ from the listener's). A Host header that is the address literal the request arrived on ("127.0.0.1",
// "[::1]") and that no binding names goes to the server bound to that address and port (else to every address and
// that port): the root site's server when it is one of them, else the one of the lowest number, so that a site is
// reached by the address it is bound to as well as by its name. Within a server, the directory of a path is the one
// with the longest web path that is the path itself or a leading part of it ending at a "/", compared without ASCII
// case.

#include "host/Binding.h"
#include "host/HostConfig.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace wq::host {

class RoutingTable {
public:
    struct Endpoint {
        std::string address; // "" for every IPv4 address
        std::uint16_t port = 0;
        auto operator<=>(const Endpoint&) const = default;
    };

    explicit RoutingTable(HostConfig config);
    RoutingTable(const RoutingTable&) = delete;
    RoutingTable& operator=(const RoutingTable&) = delete;

    const HostConfig& Config() const noexcept { return config_; }
    // Every distinct (address, port) among the bindings of started servers, in order; a port that has an
    // every-address endpoint has no endpoint of a single address as well (that listener already takes them).
    const std::vector<Endpoint>& Endpoints() const noexcept { return endpoints_; }
    // Bindings that could not be read or that another server has already; each text names the server.
    const std::vector<std::string>& Problems() const noexcept { return problems_; }

    // The started server for a request, nullptr when none matches.
    const WebServerConfig* Match(std::string_view localAddress, std::uint16_t localPort,
                                 std::string_view hostHeader) const;
    // The directory of `server` serving the decoded, normalised `path` (which begins with "/"), nullptr when
    // there is none; `rest` gets the part of the path below the directory's web path ("" or beginning with "/").
    const DirectoryConfig* FindDirectory(const WebServerConfig& server, std::string_view path, std::string& rest) const;
    // Whether the binding belongs to the root site's main server.
    bool IsRootEndpoint(const Endpoint& endpoint) const;
    // The host name of the root site's main server's first named binding on the endpoint (as Endpoints() gives it),
    // "" when it has none there: the name to print for the address.
    std::string RootHostName(const Endpoint& endpoint) const;

private:
    static std::string Key(std::string_view address, std::uint16_t port, std::string_view host);

    HostConfig config_;
    std::vector<Endpoint> endpoints_;
    std::vector<Endpoint> rootEndpoints_;
    std::vector<std::string> problems_;
    std::unordered_map<std::string, const WebServerConfig*> bindings_;
    // Key(address, port, "") -> the server that answers the address literal there.
    std::unordered_map<std::string, const WebServerConfig*> literals_;
    std::vector<std::pair<Endpoint, std::string>> rootNames_; // (binding's endpoint, host name), in binding order
    // Per server (by its place in config_.servers): folded web path -> directory.
    std::vector<std::unordered_map<std::string, const DirectoryConfig*>> directories_;
};

} // namespace wq::host
