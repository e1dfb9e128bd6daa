/*
 * Turns a request into a Route in two stages: Decide picks the web server from the address, port
 * and Host header, then Resolve works through directory, redirect, file, default document and
 * script map. The checks in Resolve run in a fixed order and the first that settles the answer
 * returns, so moving one changes which status a request gets. Nothing is sent or run here. A Route
 * points into the routing table's configuration rather than copying it, so the table must outlive
 * the routes made from it.
 */
#include "host/RequestRouter.h"

#include "host/UrlPath.h"
#include "platform/asp/HttpEncoding.h"
#include "platform/automation/Ascii.h"

#include <algorithm>

namespace wq::host {

namespace {

// Compared exactly, so an extension has to arrive with its dot and in lower case to count as a
// page.
constexpr std::string_view kPageExtension = ".wq";

// Either pointer may be null: no server when the Host matched none, no directory when the path
// belongs to none. With a directory given, its custom errors can be looked up for the status.
Route ErrorRoute(int status, std::string subStatus, const WebServerConfig* server, const DirectoryConfig* directory) {
    Route route;
    route.kind = Route::Kind::Error;
    route.status = status;
    route.subStatus = std::move(subStatus);
    route.server = server;
    route.directory = directory;
    return route;
}

// The directory's script map of the extension, nullptr when it has none.
const ScriptMap* ScriptMapOf(const DirectoryConfig& directory, const std::string& extension) {
    // With duplicate entries for an extension the first one in the configuration wins.
    const auto it = std::find_if(directory.scriptMaps.begin(), directory.scriptMaps.end(), [&](const ScriptMap& map) {
        return platform::ascii::EqualsNoCase(map.extension, extension);
    });
    // Points at the element inside the directory's own list, so it stays valid only while that
    // configuration does.
    return it == directory.scriptMaps.end() ? nullptr : &*it;
}

// Extensions that name scripts of the web server's own kind: never served as files, and never run here.
bool IsForeignScript(const std::string& extension) {
    return extension == ".asp" || extension == ".aspx" || extension == ".asa";
}

// The folder a directory serves, without a trailing "/".
std::string PhysicalRoot(const DirectoryConfig& directory) {
    std::string root = directory.physicalPath;
    // "/srv/site//" becomes "/srv/site", ready for a rest that begins with "/"; a lone "/" is
    // kept.
    while (root.size() > 1 && root.back() == '/') {
        root.pop_back();
    }
    return root;
}

// A default document is a file name, or a relative path of plain names separated by "/" ("12/logon.wq"); no
// segment may be empty, "." or "..", and none may hold a backslash, so a document never leads out of its folder.
bool IsDefaultDocumentName(std::string_view name) {
    if (name.empty() || name.find('\\') != std::string_view::npos) {
        return false;
    }
    // "12/logon.wq" gives the segment "12" (slash at 2), then "logon.wq" from 3, where no slash is
    // left and the name is accepted. A leading, doubled or trailing "/" yields an empty segment
    // and is refused.
    for (std::size_t start = 0;;) {
        const std::size_t slash = name.find('/', start);
        const std::string_view segment = name.substr(start, slash == std::string_view::npos ? slash : slash - start);
        if (segment.empty() || segment == "." || segment == "..") {
            return false;
        }
        if (slash == std::string_view::npos) {
            return true;
        }
        start = slash + 1;
    }
}

} // namespace

const HttpErrorEntry* RequestRouter::ErrorEntry(const DirectoryConfig& directory, int status,
                                                std::string_view subStatus) {
    const HttpErrorEntry* any = nullptr;
    // An exact sub-code ends the search wherever it stands, while the first "*" entry is only
    // remembered. For 403 and "14", the list (403, "*"), (403, "14") therefore gives the second
    // entry. An empty sub-code can only get the "*" entry.
    for (const HttpErrorEntry& entry : directory.httpErrors) {
        if (entry.status != status) {
            continue;
        }
        if (!subStatus.empty() && entry.subStatus == subStatus) {
            return &entry;
        }
        if (entry.subStatus == "*" && !any) {
            any = &entry;
        }
    }
    return any;
}

std::string RequestRouter::ContentType(const DirectoryConfig& directory, const std::string& extension) const {
    // An entry in the directory's map hides the service's one even if its type is empty, and
    // Resolve treats an empty type as unknown.
    if (const auto it = directory.mimeMap.find(extension); it != directory.mimeMap.end()) {
        return it->second;
    }
    const auto& service = table_.Config().mimeMap;
    if (const auto it = service.find(extension); it != service.end()) {
        return it->second;
    }
    return {};
}

Route RequestRouter::Decide(const RequestFacts& facts) const {
    const WebServerConfig* server = table_.Match(facts.localAddress, facts.localPort, facts.Header("Host"));
    if (!server) {
        Route route = ErrorRoute(400, "", nullptr, nullptr);
        // Kept in a named string because the trimmed host is a view and needs its characters alive
        // until the body is built.
        const std::string header = facts.Header("Host");
        const std::string_view host = platform::ascii::Trim(header);
        // The name as the request gave it, encoded: a body that a browser sniffs as HTML runs nothing of it.
        route.body = "No site answers to " +
                     (host.empty() ? std::string("a request without a host name") : platform::asp::HTMLEncode(host)) +
                     " on this address.\r\n";
        return route;
    }
    return Resolve(*server, facts.path, facts.rawPath, facts.rawQuery);
}

Route RequestRouter::Resolve(const WebServerConfig& server, std::string_view path, std::string_view rawPath,
                             std::string_view rawQuery) const {
    // Filled by FindDirectory: for a directory at "/app", the path "/app/img/a.gif" leaves
    // "/img/a.gif".
    std::string rest;
    const DirectoryConfig* directory = table_.FindDirectory(server, path, rest);
    if (!directory) {
        return ErrorRoute(404, "", &server, nullptr);
    }
    // A redirecting directory answers before the disk is looked at, so its files need not exist.
    if (!directory->httpRedirect.empty()) {
        const std::string& text = directory->httpRedirect;
        const std::size_t comma = text.find(',');
        // Without a comma the count is npos and the whole text is the target.
        std::string target(platform::ascii::Trim(std::string_view(text).substr(0, comma)));
        bool permanent = false;
        // Each turn reads the flag between two commas; after the last comma, next is npos and the
        // oversized count is cut to the end of the text. "/new/, PERMANENT" has its comma at 5,
        // reads one flag and ends with 301. Other flags are passed over.
        for (std::size_t start = comma; start != std::string::npos;) {
            const std::size_t next = text.find(',', start + 1);
            const auto flag = platform::ascii::Trim(std::string_view(text).substr(start + 1, next - start - 1));
            permanent = permanent || platform::ascii::EqualsNoCase(flag, "PERMANENT");
            start = next;
        }
        // The whole request path is appended next, not just the part below the directory, so
        // "/new/" with "/old/a.gif" becomes "/new/old/a.gif" without a doubled slash.
        while (!target.empty() && target.back() == '/') {
            target.pop_back();
        }
        Route route;
        route.kind = Route::Kind::Redirect;
        route.status = permanent ? 301 : 302;
        route.location = target + std::string(rawPath) + (rawQuery.empty() ? "" : "?" + std::string(rawQuery));
        route.server = &server;
        route.directory = directory;
        return route;
    }

    const std::string root = PhysicalRoot(*directory);
    std::string scriptName(path);
    // A request for the directory itself has nothing to append and means its root folder.
    std::string physical = rest.empty() || rest == "/" ? root : root + rest;
    // The lookup gets folder names without the slash; whether the URL had one is tested on path
    // further down.
    if (physical.size() > 1 && physical.back() == '/') {
        physical.pop_back();
    }
    auto found = files_.Find(root, physical);
    if (!found) {
        return ErrorRoute(404, "", &server, directory);
    }
    if (found->IsFolder()) {
        // Without the final "/", a browser would resolve the page's relative links against the
        // parent folder. "/docs" with the query "x=1" is sent to "/docs/?x=1".
        if (path.empty() || path.back() != '/') {
            Route route;
            route.kind = Route::Kind::Redirect;
            route.status = 301;
            route.location = std::string(rawPath) + "/" + (rawQuery.empty() ? "" : "?" + std::string(rawQuery));
            route.server = &server;
            route.directory = directory;
            return route;
        }
        // A default document may name a file in a folder below (the root site's "<log-on id>/logon.wq"): the
        // page then runs as if its own address had been asked for, so its URL, SCRIPT_NAME, PATH_INFO and folder
        // are those of the document, and the request's query string stays with it.
        std::optional<FileLookup::Found> document;
        // Tried in configured order; the first name that leads to an existing file wins.
        for (const std::string& name : directory->defaultDocuments) {
            if (!IsDefaultDocumentName(name)) {
                continue;
            }
            std::string documentRest;
            const std::string documentPath = scriptName + name;
            // Looked up afresh because the document's path may fall under a deeper directory,
            // whose root folder, script maps and access flags then apply. Candidates in a
            // redirecting directory are skipped.
            const DirectoryConfig* documentDirectory = table_.FindDirectory(server, documentPath, documentRest);
            if (!documentDirectory || !documentDirectory->httpRedirect.empty()) {
                continue;
            }
            const std::string documentRoot = PhysicalRoot(*documentDirectory);
            document = files_.Find(documentRoot, documentRoot + documentRest);
            if (document && !document->IsFolder()) {
                // Changed only on success, since every further candidate is built from the
                // folder's own scriptName.
                scriptName = documentPath;
                directory = documentDirectory;
                break;
            }
            // Drops a folder that matched the name; left in place after the last candidate, it
            // would pass the test below as a document.
            document.reset();
        }
        // Folders are not listed. The directory is still the folder's own here, so its custom
        // errors apply.
        if (!document) {
            return ErrorRoute(403, "14", &server, directory);
        }
        found = std::move(document);
    }

    const std::string extension = UrlPath::Extension(scriptName);
    // The lookup can end at a file whose name differs from the one in the URL. The URL's extension
    // selects the script map and MIME type; the real one is only used to refuse script files.
    const std::string realExtension = UrlPath::Extension(found->path);
    Route route;
    route.server = &server;
    route.directory = directory;
    route.scriptName = std::move(scriptName);
    const ScriptMap* scriptMap = ScriptMapOf(*directory, extension);
    if (extension == kPageExtension && scriptMap) {
        // A page needs the script permission alone; accessRead is not consulted for it.
        if (!directory->accessScript) {
            return ErrorRoute(403, "1", &server, directory);
        }
        route.kind = Route::Kind::Page;
        route.scriptMap = scriptMap;
        route.file = std::move(*found);
        return route;
    }
    // Keeps script source from going out as a static file: a ".wq" file in a directory without a
    // script map for it ends here with 404, as does any other mapped extension.
    if (IsForeignScript(extension) || scriptMap || realExtension == kPageExtension || IsForeignScript(realExtension)) {
        return ErrorRoute(404, "", &server, directory);
    }
    if (!directory->accessRead) {
        return ErrorRoute(403, "2", &server, directory);
    }
    route.contentType = ContentType(*directory, extension);
    // A file is served only when its extension has a known MIME type.
    if (route.contentType.empty()) {
        return ErrorRoute(404, "3", &server, directory);
    }
    // The status keeps its default of 400, as it carries meaning only for errors and redirects.
    route.kind = Route::Kind::Static;
    route.file = std::move(*found);
    return route;
}

} // namespace wq::host
