#pragma once
// Decides what a request is answered with, from the routing table and the files: the web server, a redirect, a
// static file, a page, or an error status (which the custom errors of the directory may then answer). Runs on the
// I/O threads; it looks at files (stat, and a folder scan where the exact name is missing) but reads none.

#include "host/FileLookup.h"
#include "host/RequestFacts.h"
#include "host/RoutingTable.h"

#include <string>
#include <string_view>

namespace wq::host {

struct Route {
    enum class Kind { Error, Redirect, Static, Page };
    Kind kind = Kind::Error;
    int status = 400;      // Error: the status; Redirect: 301 or 302
    std::string subStatus; // Error: the sub-code the custom errors are looked up with ("" for none)
    std::string body;      // Error without a server: the plain body that says why ("" for the status line)
    std::string location;  // Redirect
    const WebServerConfig* server = nullptr;
    const DirectoryConfig* directory = nullptr;
    std::string scriptName; // Static and Page: the URL path of the file served (a default document appended)
    const ScriptMap* scriptMap = nullptr; // Page: the directory's script map it runs under
    FileLookup::Found file;               // Static and Page
    std::string contentType;              // Static
};

class RequestRouter {
public:
    RequestRouter(const RoutingTable& table, FileLookup& files) : table_(table), files_(files) {}

    // The route of a request whose path has been decoded (facts.path). A request whose Host names no site bound on
    // its address and port gets the web server's invalid-host answer, 400, with a body naming the host.
    Route Decide(const RequestFacts& facts) const;
    // The route of `path` (decoded) on `server`, as a GET request for it would have (custom error pages).
    Route Resolve(const WebServerConfig& server, std::string_view path, std::string_view rawPath,
                  std::string_view rawQuery) const;

    // The custom error entry of `directory` for a status and sub-code: the entry of that sub-code, else the entry
    // of sub-code "*"; nullptr when there is none.
    static const HttpErrorEntry* ErrorEntry(const DirectoryConfig& directory, int status, std::string_view subStatus);
    // The MIME type of an extension (with its dot, lower case): the directory's map first, then the service's;
    // "" when neither knows it.
    std::string ContentType(const DirectoryConfig& directory, const std::string& extension) const;

private:
    const RoutingTable& table_;
    FileLookup& files_;
};

} // namespace wq::host
