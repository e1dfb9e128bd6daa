#pragma once
// The one HTTP client of the installation, on libcurl. Send makes one exchange: http and https only,
// certificates verified against the system's store, the request's limits of time and size, redirects
// followed by the client itself (at most HttpRequest::kMaxRedirects, each to the same host, compared
// case-insensitively, and never from https to http; any other redirect answer is handed back as it came).
// Every socket libcurl opens is checked first: loopback, private, link-local and unspecified addresses
// (their IPv4-mapped IPv6 forms too) are refused unless the request allows the URL's host, so that an
// outside URL cannot reach the machine's own services. No proxy of the environment is used, since the
// check must see the address really connected to.

#include "platform/net/HttpError.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/HttpResponse.h"

#include <string>
#include <string_view>

struct sockaddr;

namespace wq::platform {

class HttpClient {
public:
    // The server's answer, whatever its status. Raises HttpError when there is none: a refused scheme or
    // address, a host that does not resolve, a time-out, a failed connection or TLS handshake, a body past
    // its limit (nothing of it kept; a body file is removed), or another failure of the exchange.
    static HttpResponse Send(const HttpRequest& request);

    // False for loopback, private (10/8, 172.16/12, 192.168/16, fc00::/7), link-local (169.254/16, fe80::/10)
    // and unspecified addresses, IPv4-mapped forms included, and for every family other than IPv4 and IPv6.
    static bool IsPublicAddress(const sockaddr* address);

    // `url` without its user name and password, for messages and reports; "" when it cannot be read.
    static std::string WithoutUserInformation(std::string_view url);
    // The URL's scheme and host, lower case (IPv6 brackets dropped); "" when the URL cannot be read.
    static std::string SchemeOf(std::string_view url);
    static std::string HostOf(std::string_view url);
    // The URL's port, the scheme's default one when none is written (80 for http, 443 for https); 0 when the URL
    // cannot be read or its scheme has no known default.
    static long PortOf(std::string_view url);
};

} // namespace wq::platform
