/*
 * Builds every lookup map once in the constructor; afterwards Match finds the server of a request
 * and FindDirectory the directory within that server, both only reading. The maps hold pointers
 * into config_, so its servers and directories must not move or change while the table lives.
 */
#include "host/RoutingTable.h"

#include "platform/automation/Ascii.h"

#include <algorithm>
#include <set>

namespace wq::host {

namespace {

// A web path as directories are looked up: lower case, without a trailing "/" ("/" itself stays).
std::string FoldWebPath(std::string_view path) {
    // "/App//" becomes "/app", and an empty path becomes "/".
    std::string folded = platform::ascii::Lower(path);
    while (folded.size() > 1 && folded.back() == '/') {
        folded.pop_back();
    }
    if (folded.empty()) {
        folded = "/";
    }
    return folded;
}

} // namespace

std::string RoutingTable::Key(std::string_view address, std::uint16_t port, std::string_view host) {
    std::string key(address);
    key += '|';
    key += std::to_string(port);
    key += '|';
    key += host;
    return key;
}

// The configuration is moved into the member first, and all pointers below are taken from config_,
// not from the parameter.
RoutingTable::RoutingTable(HostConfig config) : config_(std::move(config)) {
    std::set<Endpoint> endpoints;
    std::set<Endpoint> rootEndpoints;
    // Stopped servers get a map too, left empty, so that the index here equals the server's place
    // in config_.servers.
    directories_.resize(config_.servers.size());
    for (std::size_t i = 0; i < config_.servers.size(); ++i) {
        const WebServerConfig& server = config_.servers[i];
        if (server.state != WebServerConfig::kStarted) {
            continue;
        }
        const std::string name = "web server " + std::to_string(server.number) + " (" + server.comment + ")";
        for (const std::string& text : server.bindings) {
            const auto binding = Binding::Parse(text);
            if (!binding) {
                problems_.push_back(name + ": the binding \"" + text + "\" is not address:port:host");
                continue;
            }
            // emplace does not overwrite, so the first server to claim a key keeps it. The refused
            // binding adds neither an endpoint nor a claim on the address literal.
            if (!bindings_.emplace(Key(binding->address, binding->port, binding->host), &server).second) {
                problems_.push_back(name + ": the binding \"" + text + "\" belongs to another web server already");
                continue;
            }
            endpoints.insert({binding->address, binding->port});
            const bool root = server.number == config_.rootServerNumber;
            if (root) {
                rootEndpoints.insert({binding->address, binding->port});
                if (!binding->host.empty()) {
                    rootNames_.emplace_back(Endpoint{binding->address, binding->port}, binding->host);
                }
            }
            // The server that answers the address literal here: the root site's, else the one of the lowest number.
            auto& literal = literals_[Key(binding->address, binding->port, "")];
            const bool rootThere = literal && literal->number == config_.rootServerNumber;
            // A new entry starts as null and is filled at once. With servers 5, 3 and the root 9
            // in that order, 5 is replaced by 3 and 3 by 9; a later server 1 changes nothing.
            if (!literal || (!rootThere && (root || server.number < literal->number))) {
                literal = &server;
            }
        }
        for (const DirectoryConfig& directory : server.directories) {
            // When two web paths fold to the same key, the first directory stays.
            directories_[i].emplace(FoldWebPath(directory.webPath), &directory);
        }
    }
    for (const Endpoint& endpoint : endpoints) {
        if (endpoint.address.empty() || !endpoints.contains({"", endpoint.port})) {
            endpoints_.push_back(endpoint);
        }
    }
    // Root bindings are recorded under the endpoint that really listens for them, so they compare
    // equal to what Endpoints() gives. Duplicates may arise and do not disturb the search.
    for (const Endpoint& endpoint : rootEndpoints) {
        rootEndpoints_.push_back(endpoint.address.empty() || !endpoints.contains({"", endpoint.port})
                                     ? endpoint
                                     : Endpoint{"", endpoint.port});
    }
}

const WebServerConfig* RoutingTable::Match(std::string_view localAddress, std::uint16_t localPort,
                                           std::string_view hostHeader) const {
    const std::string host = Binding::NormaliseHost(hostHeader);
    const std::string keys[] = {Key(localAddress, localPort, host), Key("", localPort, host),
                                Key(localAddress, localPort, ""), Key("", localPort, "")};
    for (const std::string& key : keys) {
        if (const auto it = bindings_.find(key); it != bindings_.end()) {
            return it->second;
        }
    }
    // The address the request arrived on, written as its literal (an IPv6 one in brackets).
    const bool literal =
        !localAddress.empty() &&
        (host == localAddress || (host.size() == localAddress.size() + 2 && host.front() == '[' && host.back() == ']' &&
                                  std::string_view(host).substr(1, localAddress.size()) == localAddress));
    // Reached only when no binding matched, which means that the bindings here all name hosts. An
    // IPv6 literal such as "[::1]" is two characters longer than the address "::1".
    if (literal) {
        for (const std::string& key : {Key(localAddress, localPort, ""), Key("", localPort, "")}) {
            if (const auto it = literals_.find(key); it != literals_.end()) {
                return it->second;
            }
        }
    }
    return nullptr;
}

const DirectoryConfig* RoutingTable::FindDirectory(const WebServerConfig& server, std::string_view path,
                                                   std::string& rest) const {
    // The place is worked out from the address, so server must be the element in config_.servers,
    // as Match returns it, and not a copy.
    const std::size_t index = static_cast<std::size_t>(&server - config_.servers.data());
    if (index >= directories_.size()) {
        return nullptr;
    }
    const auto& directories = directories_[index];
    const std::string folded = FoldWebPath(path);
    // From the whole path up, one segment at a time.
    std::size_t length = folded.size();
    // "/app/img/a.gif" is tried whole, then as "/app/img", "/app" and "/". Cutting only at slashes
    // keeps "/application" from matching a directory "/app".
    for (;;) {
        const std::string prefix = length == 0 ? "/" : folded.substr(0, length);
        if (const auto it = directories.find(prefix); it != directories.end()) {
            // Taken from the unfolded path, so the file name keeps its case. Folding only trims
            // the end, hence the same offset fits: "/App/" under "/app" leaves "/".
            rest = prefix == "/" ? std::string(path) : std::string(path.substr(std::min(length, path.size())));
            return it->second;
        }
        if (length == 0) {
            return nullptr;
        }
        length = folded.rfind('/', length - 1);
        // A path without a leading "/" runs out of slashes and finds no directory.
        if (length == std::string::npos) {
            return nullptr;
        }
    }
}

bool RoutingTable::IsRootEndpoint(const Endpoint& endpoint) const {
    return std::find(rootEndpoints_.begin(), rootEndpoints_.end(), endpoint) != rootEndpoints_.end();
}

// rootNames_ holds each binding's own address, not the widened one kept in rootEndpoints_, which
// is why the address test here is looser. The first name in binding order wins.
std::string RoutingTable::RootHostName(const Endpoint& endpoint) const {
    for (const auto& [where, name] : rootNames_) {
        // An endpoint of every address takes the bindings of single addresses on its port as well.
        if (where.port == endpoint.port && (where.address == endpoint.address || endpoint.address.empty())) {
            return name;
        }
    }
    return {};
}

} // namespace wq::host
