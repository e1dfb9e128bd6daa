/*
 * Parses "address:port:host" binding texts, checks the syntax of Host header values and brings
 * host names to one form. Parse passes its host part through NormaliseHost, so a request's host
 * must go through it too before the two are compared.
 */
#include "host/Binding.h"

#include "platform/automation/Ascii.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

namespace wq::host {

namespace {

bool IsHostNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

} // namespace

// "*:8080:Example.com." gives address "*", port 8080 and host "example.com"; "*:80:" gives an
// empty host. The first two colons split the text, so the address itself cannot contain one.
std::optional<Binding> Binding::Parse(std::string_view text) {
    const std::size_t first = text.find(':');
    if (first == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t second = text.find(':', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view port = text.substr(first + 1, second - first - 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // from_chars stops at the first character that is no digit, so "80a" is caught by the
    // comparison of `end`, and 70000 by the range.
    if (port.empty() || ec != std::errc{} || end != port.data() + port.size() || value == 0 || value > 65535) {
        return std::nullopt;
    }
    Binding binding;
    binding.address = std::string(platform::ascii::Trim(text.substr(0, first)));
    binding.port = static_cast<std::uint16_t>(value);
    binding.host = NormaliseHost(text.substr(second + 1));
    return binding;
}

bool Binding::IsHostHeader(std::string_view value) {
    if (value.empty()) {
        return true;
    }
    std::string_view host = value;
    std::string_view port;
    if (value.front() == '[') {
        const std::size_t close = value.find(']');
        if (close == std::string_view::npos) {
            return false;
        }
        // inet_pton needs a terminated string, which a string_view does not promise.
        const std::string address(value.substr(1, close - 1));
        in6_addr parsed{};
        if (::inet_pton(AF_INET6, address.c_str(), &parsed) != 1) {
            return false;
        }
        host = value.substr(0, close + 1);
        if (close + 1 < value.size()) {
            if (value[close + 1] != ':') {
                return false;
            }
            port = value.substr(close + 2);
            if (port.empty()) {
                return false;
            }
        }
    } else {
        // Splitting at the first colon leaves any further one in the port, where the digit check
        // refuses it: "a:80:90" gives port "80:90".
        const std::size_t colon = value.find(':');
        if (colon != std::string_view::npos) {
            host = value.substr(0, colon);
            port = value.substr(colon + 1);
            if (port.empty()) {
                return false;
            }
        }
        if (host.empty()) {
            return false;
        }
        for (const char c : host) {
            if (!IsHostNameCharacter(c)) {
                return false;
            }
        }
    }
    if (!port.empty()) {
        unsigned number = 0;
        const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
        // The length limit also refuses zero-padded ports such as "000080". Unlike Parse, this
        // accepts port 0.
        if (port.size() > 5 || ec != std::errc{} || end != port.data() + port.size() || number > 65535) {
            return false;
        }
    }
    return true;
}

std::string Binding::NormaliseHost(std::string_view host) {
    host = platform::ascii::Trim(host);
    const std::size_t bracket = host.rfind(']');
    const std::size_t colon = host.rfind(':');
    // Only a colon after the bracket starts a port: "[::1]:80" becomes "[::1]", and "[::1]" stays
    // whole. The port goes before the dots, since "example.com.:80" does not end in a dot until
    // then.
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = host.substr(0, colon);
    }
    while (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    return platform::ascii::Lower(host);
}

} // namespace wq::host
