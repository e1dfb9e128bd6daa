#pragma once
// An HTTP exchange that got no answer: the number is libcurl's code, the source "HttpClient", the
// description libcurl's text and the URL without user information; Kind says what went wrong.

#include "platform/automation/Error.h"

#include <string>
#include <utility>

namespace wq::platform {

class HttpError : public Error {
public:
    enum class ErrorKind {
        Refused,      // a scheme other than http(s), or an address the request may not reach
        HostNotFound, // the host name does not resolve
        Timeout,      // a limit of time ran out
        Connect,      // no connection could be made
        Tls,          // the TLS handshake failed or the certificate did not verify
        TooLarge,     // the body passed its limit (nothing of it kept)
        Other,
    };

    HttpError(long number, std::string description, ErrorKind kind)
        : Error(number, "HttpClient", std::move(description)), kind_(kind) {}

    ErrorKind Kind() const noexcept { return kind_; }

private:
    ErrorKind kind_;
};

} // namespace wq::platform
