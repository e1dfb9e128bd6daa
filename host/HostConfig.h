#pragma once
// What the host serves, as the web-server configuration store holds it: the web servers with their bindings and the
// directory tree of each, every directory with its properties already resolved (inherited values filled in, as
// the store's read side gives them), and the service-wide values. Plain values: the store's adapter builds one,
// tests build them in code, and the routing table is made from it.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace wq::host {

// One entry of a directory's HttpErrors list: "404,*,URL,/gs/Custom404ErrorHandler.wq".
struct HttpErrorEntry {
    int status = 0;
    std::string subStatus = "*"; // a number as text, or "*" for every sub-code
    std::string type = "URL";    // "URL": a page of the same server; "FILE": a file sent with the status
    std::string path;
};

// One entry of a directory's ScriptMaps, ".wq,wqpage,5,GET,HEAD,POST": an extension whose files run as pages, and
// the verbs those pages answer.
struct ScriptMap {
    std::string extension;          // with its dot (".wq")
    std::vector<std::string> verbs; // "GET", "HEAD", "POST"; none: every verb the host knows
};

// A directory of a web server: its root ("/"), a virtual directory (its own physical path) or a web directory
// (the physical path of its parent followed by its name).
struct DirectoryConfig {
    std::string webPath;      // "/", "/v", "/sites", "/sites/12", … without a trailing "/"
    std::string physicalPath; // the folder it serves
    std::vector<std::string> defaultDocuments;
    std::string httpRedirect; // "url" or "url, PERMANENT"; empty: no redirect
    std::vector<HttpErrorEntry> httpErrors;
    bool accessRead = true;
    bool accessScript = true;
    std::vector<ScriptMap> scriptMaps;
    // Extension with its dot, in lower case -> MIME type: the directory's own map.
    std::map<std::string, std::string> mimeMap;
    // AspMaxRequestEntityAllowed: the largest body a page of this directory may receive.
    std::optional<std::int64_t> aspMaxRequestEntityAllowed;
};

struct WebServerConfig {
    long number = 0;
    std::string comment;               // ServerComment, "wQ12" or "wQ12_301"
    long state = 0;                    // ServerState; 2 is started
    std::vector<std::string> bindings; // "address:port:host"; an empty address means every IPv4 address
    std::vector<DirectoryConfig> directories;
    bool doStaticCompression = false;
    bool doDynamicCompression = false;
    std::string errorMode = "Custom"; // "Custom", "Detailed" or "DetailedLocalOnly"
    long logType = 0;                 // 1: every request is logged into logOdbcTableName
    std::string logOdbcTableName;     // "wq_" and the site id

    static constexpr long kStarted = 2;
};

struct HostConfig {
    std::vector<WebServerConfig> servers;
    // The service-wide MIME map (extension with its dot, lower case): used where a directory's own map has nothing.
    std::map<std::string, std::string> mimeMap;
    // The request limit of the service (maxAllowedContentLength) in bytes.
    std::int64_t maxAllowedContentLength = 30000000;
    // Whether the service compresses static files and page output at all (the compression filter's switches).
    bool staticCompression = true;
    bool dynamicCompression = true;
    // The number of the root site's main web server (0: none): a listener of its bindings that cannot be opened
    // is what makes a start fail.
    long rootServerNumber = 0;
};

} // namespace wq::host
