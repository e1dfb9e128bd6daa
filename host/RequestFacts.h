#pragma once
// What the host knows of one request once its headers have arrived: what routing, the server variables and the
// access log read. Filled in by the connection on its I/O thread.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wq::host {

struct RequestFacts {
    std::string method;                                       // "GET"
    std::string target;                                       // as sent ("/a%20b?x=1")
    std::string rawPath;                                      // the target up to "?", as sent
    std::string rawQuery;                                     // after "?", as sent ("" without one)
    std::string path;                                         // rawPath decoded and normalised (UrlPath)
    unsigned version = 11;                                    // 10 for HTTP/1.0, 11 for HTTP/1.1
    std::vector<std::pair<std::string, std::string>> headers; // as sent, in order
    std::string remoteAddress;                                // the peer, or the client a trusted proxy names
    std::uint16_t remotePort = 0;
    std::string localAddress;
    std::uint16_t localPort = 0;
    bool secure = false;           // over TLS (or, from a trusted proxy, X-Forwarded-Proto https)
    std::uint64_t headerBytes = 0; // request line and headers as received

    // The values of every header of that name (without regard to ASCII case) joined by ", "; "" when absent.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // Gives the header of that name this one value: the first one found takes it and any others go, else it is added.
    void SetHeader(std::string_view name, std::string_view value);
    std::string Protocol() const { return version == 10 ? "HTTP/1.0" : "HTTP/1.1"; }
};

} // namespace wq::host
