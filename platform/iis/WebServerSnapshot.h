#pragma once
// What the HTTP host serves, as the web-server configuration store holds it now: plain values, read by
// Metabase::Snapshot and kept by the host as long as it likes (nothing in it refers to the store).
//
// A directory's values are resolved as the web server resolved them: the directory's own value, else that of the
// nearest directory above it that has one, else the server's, else the service's, else the default given here. The
// MIME maps are the exception: each list holds only its own entries, and ContentType looks an extension up in the
// nearest list that holds it. A directory's web path is its parent's plus "/" and its name ("/" for ROOT); a web
// directory (IIsWebDirectory), and a virtual directory without a `Path`, lies in its parent's folder under its own
// name. Stored paths are given with "/" separators.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform::iis {

// Content types by extension: lower case, with the leading dot (".svg").
using MimeTypeMap = std::map<std::string, std::string, std::less<>>;

// One text of `ServerBindings`, "address:port:host"; texts whose port is not a number from 1 to 65535 are left out.
struct ServerBinding {
    std::string address; // "" for every address
    int port = 0;
    std::string host; // "" for every host name
};

// One entry of `HttpErrors`, "404,*,URL,/gs/Custom404ErrorHandler.wq"; entries without a numeric code are left out.
struct HttpErrorEntry {
    int code = 0;
    std::string subCode; // "*" for every sub-code
    std::string type;    // "URL", "FILE" or "DEFAULT", as stored
    std::string target;  // the URL, or the file ("/" separators)
};

// One entry of `ScriptMaps`, ".wq,wqpage,5,GET,HEAD,POST": an extension run by a script engine.
struct ScriptMapEntry {
    std::string extension; // ".wq"
    std::string engine;
    long flags = 0;
    std::vector<std::string> verbs; // none: every verb
};

// `HttpRedirect`, "http://example.com, PERMANENT": every request is answered with a redirect to the destination.
struct HttpRedirect {
    std::string destination;
    bool permanent = false; // 301; else 302
};

struct WebDirectory {
    std::string name;                  // "ROOT", "v", "sites", a site id
    std::string className;             // "IIsWebVirtualDir" or "IIsWebDirectory"
    std::string webPath;               // "/", "/v", "/sites/12/v"
    std::string path;                  // its folder
    std::optional<std::size_t> parent; // index in WebServer::directories; none for ROOT

    std::vector<std::string> defaultDocuments;           // `DefaultDoc`, in order
    std::optional<HttpRedirect> redirect;                // `HttpRedirect`
    std::vector<HttpErrorEntry> httpErrors;              // `HttpErrors`
    bool accessRead = false;                             // `AccessRead`
    bool accessScript = false;                           // `AccessScript`
    std::vector<ScriptMapEntry> scriptMaps;              // `ScriptMaps`
    std::optional<long long> aspMaxRequestEntityAllowed; // `AspMaxRequestEntityAllowed`, bytes
    bool doStaticCompression = false;                    // `DoStaticCompression`
    bool doDynamicCompression = false;                   // `DoDynamicCompression`
    MimeTypeMap mimeMap;                                 // its own `MimeMap` entries
};

struct WebServer {
    long number = 0;        // the name of its object, "W3SVC/<number>"
    std::string comment;    // `ServerComment`
    long state = 4;         // `ServerState`: 2 started, 4 stopped
    bool autoStart = false; // `ServerAutoStart`
    std::vector<ServerBinding> bindings;
    // `ErrorMode` as it applies: the service's while the service keeps httpErrors locked, else the server's own,
    // else the service's.
    std::string errorMode;
    long logType = 0;             // `LogType`: 1 logs into the table below
    std::string logOdbcTableName; // `LogOdbcTableName`
    MimeTypeMap mimeMap;          // its own `MimeMap` entries
    // ROOT and every directory below it, each before those below it; none when the server has no ROOT.
    std::vector<WebDirectory> directories;

    bool Started() const noexcept { return state == 2; }
};

// The compression scheme "gzip" (W3SVC/Filters/Compression/gzip).
struct CompressionScheme {
    bool doStaticCompression = false;              // `HcDoStaticCompression`
    bool doDynamicCompression = false;             // `HcDoDynamicCompression`
    bool doOnDemandCompression = false;            // `HcDoOnDemandCompression`
    long dynamicCompressionLevel = 0;              // `HcDynamicCompressionLevel`
    long onDemandCompressionLevel = 0;             // `HcOnDemandCompLevel`
    std::vector<std::string> fileExtensions;       // `HcFileExtensions`: static files ("htm")
    std::vector<std::string> scriptFileExtensions; // `HcScriptFileExtensions`: pages ("wq")
};

struct WebService {
    long long maxAllowedContentLength = 30000000; // `MaxAllowedContentLength`: the largest request body, bytes
    bool httpErrorsLocked = true;                 // `HttpErrorsLocked`
    std::string errorMode = "DetailedLocalOnly";  // `ErrorMode`
    MimeTypeMap mimeMap;                          // the installation-wide `MimeMap`
    std::optional<CompressionScheme> gzip;        // none when the scheme is missing
};

struct WebServerSnapshot {
    WebService service;
    std::vector<WebServer> servers; // by number

    // The content type of an extension (".css" or "css", in any case) for a file of `server`'s directory number
    // `directory`: from the nearest of the directory's own map, those of the directories above it, the server's and
    // the service's that holds the extension; none when no map does.
    std::optional<std::string> ContentType(const WebServer& server, std::size_t directory,
                                           std::string_view extension) const;
};

} // namespace wq::platform::iis
