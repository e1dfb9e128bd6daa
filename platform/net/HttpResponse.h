#pragma once
// What an HTTP exchange answered: every answer of the server is one, whatever its status (3xx to 5xx too).

#include <string>

namespace wq::platform {

struct HttpResponse {
    long Status = 0;
    std::string Reason;      // the status line's text ("" where the server sent none)
    std::string ContentType; // the Content-Type header as sent ("" without one)
    std::string Body;        // the body's bytes ("" when they went to the request's body file)
    std::string LastUrl;     // the URL that answered, after the redirects followed, without user information
};

} // namespace wq::platform
