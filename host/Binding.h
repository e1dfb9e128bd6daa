#pragma once
// A binding of a web server, "address:port:host" as ServerBindings holds it: an empty address stands for every
// IPv4 address and an empty host for every host name. Host names compare without ASCII case, port or trailing dot.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace wq::host {

struct Binding {
    std::string address; // "" for every address
    std::uint16_t port = 0;
    std::string host; // normalised (NormaliseHost); "" for every host

    // The binding of a text; nullopt when it has no two colons or its port is not a number from 1 to 65535.
    static std::optional<Binding> Parse(std::string_view text);

    // A host name as bindings compare it: ASCII letters in lower case, without a ":port" (after "]" for an IPv6
    // literal) and without a trailing dot.
    static std::string NormaliseHost(std::string_view host);

    // Whether a Host header (or the authority of an absolute target) names a host as HTTP allows: a host name or
    // IPv4 address (ASCII letters, digits, "-", "_" and "."), or an IPv6 address in brackets, optionally followed
    // by ":" and a port of 1 to 5 digits up to 65535. The empty value (a request for no host) passes; anything
    // else (blanks, quotes, "<", a user part "a@b", a port that is no number) does not.
    static bool IsHostHeader(std::string_view value);
};

} // namespace wq::host
