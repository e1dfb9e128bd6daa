#pragma once
// The server variables of a page request, as the web server gave them to ASP.

#include "host/RequestFacts.h"
#include "platform/asp/RequestCollection.h"

#include <cstdint>
#include <string>

namespace wq::host {

class ServerVariables {
public:
    struct Script {
        std::string name;        // the page's URL path: URL, SCRIPT_NAME and PATH_INFO
        std::string file;        // its file: PATH_TRANSLATED
        std::string queryString; // QUERY_STRING (the request's, or the one a custom error page gets)
        std::int64_t contentLength = 0;
        long serverNumber = 0; // INSTANCE_ID
    };

    // REQUEST_METHOD, QUERY_STRING, URL, SCRIPT_NAME, PATH_INFO, PATH_TRANSLATED, SERVER_NAME, SERVER_PORT,
    // SERVER_PORT_SECURE ("1" or "0"), HTTPS ("on" or "off"), SERVER_PROTOCOL, SERVER_SOFTWARE, GATEWAY_INTERFACE,
    // INSTANCE_ID, REMOTE_ADDR, REMOTE_HOST, REMOTE_PORT, LOCAL_ADDR, CONTENT_TYPE, CONTENT_LENGTH, AUTH_TYPE,
    // AUTH_USER, LOGON_USER, REMOTE_USER (empty: the host knows no Windows users), ALL_HTTP, ALL_RAW, and HTTP_<NAME>
    // for every header (the name in upper case, "-" as "_"; repeated headers joined by ", ").
    static platform::asp::RequestCollection Build(const RequestFacts& facts, const Script& script);
};

} // namespace wq::host
