/*
 * Builds the web server's settings as plain values from the documents of the configuration store.
 * SnapshotReader::Read loads the service first, then each numbered server document, and ReadServer
 * and AddDirectory walk that document's tree. Inherited settings are resolved here through a Chain
 * of nodes, nearest first, so each directory in the snapshot carries its final values. The small
 * helpers turn a missing or unsuitable value into a fallback or an empty result instead of
 * raising. The chains point into nodes that live only during the read, while the snapshot holds
 * copies.
 */
#include "platform/iis/SnapshotReader.h"

#include "platform/automation/Ascii.h"
#include "platform/iis/MetabaseFiles.h"
#include "platform/iis/MetabaseLayout.h"
#include "platform/iis/MimeMap.h"
#include "platform/scripting/Paths.h"

#include <algorithm>
#include <charconv>

namespace wq::platform::iis {

namespace {

// The objects a directory takes its values from, nearest first: itself, the directories above it, its server and
// the service.
using Chain = std::vector<const MetabaseNode*>;

// The nearest node that has the property wins, even when its value is of the wrong kind: the
// search ends there and the helper that takes the result falls back, without trying the nodes
// above.
const Variant* Lookup(const Chain& chain, std::string_view property) {
    for (const MetabaseNode* node : chain) {
        if (const Variant* value = node->Find(property)) {
            return value;
        }
    }
    return nullptr;
}

std::optional<std::string> Text(const Variant* value) {
    return value != nullptr && value->IsString() ? std::optional(value->AsString()) : std::nullopt;
}

// Long and LongLong are the two types in which MetabaseNode::Stored keeps whole numbers; a number
// kept as text counts as absent.
std::optional<long long> Number(const Variant* value) {
    if (value == nullptr) {
        return std::nullopt;
    }
    if (value->Type() == VarType::Long) {
        return value->AsLong();
    }
    if (value->Type() == VarType::LongLong) {
        return value->AsLongLong();
    }
    return std::nullopt;
}

bool Flag(const Variant* value, bool fallback) {
    return value != nullptr && value->Type() == VarType::Boolean ? value->AsBoolean() : fallback;
}

// Items that are not texts are left out, so a list of MIME entries gives an empty result.
std::vector<std::string> Texts(const Variant* value) {
    std::vector<std::string> texts;
    if (value != nullptr && value->IsArray()) {
        for (const auto& item : value->AsArray()) {
            if (item.IsString()) {
                texts.push_back(item.AsString());
            }
        }
    }
    return texts;
}

// Keys are in lower case with a leading dot: "SVG" and ".svg" both become ".svg". emplace leaves
// an existing key alone, which is what lets the first entry win.
MimeTypeMap MimeTypes(const Variant* value) {
    MimeTypeMap map;
    if (value != nullptr && value->IsArray()) {
        for (const auto& item : value->AsArray()) {
            if (const auto entry = item.ObjectAs<MimeMap>()) {
                std::string extension = ascii::Lower(entry->Extension);
                if (!extension.starts_with('.')) {
                    extension.insert(extension.begin(), '.');
                }
                // The first entry of an extension is the one that counts.
                map.emplace(std::move(extension), entry->MimeType);
            }
        }
    }
    return map;
}

// `text` split at commas, each part trimmed; at most `parts` parts (the last keeps its commas), 0 for no limit.
std::vector<std::string> Split(std::string_view text, std::size_t parts = 0) {
    std::vector<std::string> pieces;
    for (;;) {
        // Once one piece is left to fill, the search for commas stops. With a limit of 4,
        // "404,*,URL,/a,b" gives "404", "*", "URL" and "/a,b". The result has at least one piece,
        // even for an empty text, so callers may read the first without a check.
        const auto comma = parts != 0 && pieces.size() + 1 == parts ? std::string_view::npos : text.find(',');
        pieces.emplace_back(ascii::Trim(text.substr(0, comma)));
        if (comma == std::string_view::npos) {
            return pieces;
        }
        text.remove_prefix(comma + 1);
    }
}

// The whole text must be a number; from_chars accepts neither blanks nor a plus sign at the front,
// so callers trim first where blanks may occur.
std::optional<long long> WholeNumber(std::string_view text) {
    long long n = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return n;
}

std::vector<ServerBinding> Bindings(const Variant* value) {
    std::vector<ServerBinding> bindings;
    for (const auto& text : Texts(value)) {
        // "address:port:host": the host is all after the second colon.
        const auto first = text.find(':');
        const auto second = first == std::string::npos ? first : text.find(':', first + 1);
        // Fewer than two colons: the entry is dropped and the others still count.
        if (second == std::string::npos) {
            continue;
        }
        const auto port = WholeNumber(std::string_view(text).substr(first + 1, second - first - 1));
        if (!port || *port < 1 || *port > 65535) {
            continue;
        }
        bindings.push_back({text.substr(0, first), static_cast<int>(*port), text.substr(second + 1)});
    }
    return bindings;
}

std::vector<HttpErrorEntry> HttpErrors(const Variant* value) {
    std::vector<HttpErrorEntry> entries;
    for (const auto& text : Texts(value)) {
        // The limit of four keeps commas within the last part, a path or an address, from cutting
        // it short.
        auto parts = Split(text, 4);
        const auto code = parts.size() == 4 ? WholeNumber(parts[0]) : std::nullopt;
        if (!code) {
            continue;
        }
        // Only a FILE entry names a file, so only its last part is passed through Paths::Local;
        // for other types it stays as stored.
        if (ascii::EqualsNoCase(parts[2], "FILE")) {
            parts[3] = Paths::Local(parts[3]);
        }
        entries.push_back({static_cast<int>(*code), parts[1], parts[2], parts[3]});
    }
    return entries;
}

std::vector<ScriptMapEntry> ScriptMaps(const Variant* value) {
    std::vector<ScriptMapEntry> entries;
    for (const auto& text : Texts(value)) {
        auto parts = Split(text);
        // An extension and a second part are the least an entry needs; without them it is skipped.
        if (parts.size() < 2 || parts[0].empty()) {
            continue;
        }
        ScriptMapEntry entry{parts[0], parts[1], 0, {}};
        if (parts.size() > 2) {
            // Flags that are missing or not a number become 0, and the entry is kept.
            entry.flags = static_cast<long>(WholeNumber(parts[2]).value_or(0));
        }
        // Verbs start at the fourth part: ".asp,/x/asp.so,5,GET,HEAD" gives flags 5 and the verbs
        // GET and HEAD. With no further parts the list stays empty.
        for (std::size_t i = 3; i < parts.size(); ++i) {
            if (!parts[i].empty()) {
                entry.verbs.push_back(parts[i]);
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<HttpRedirect> Redirect(const Variant* value) {
    const auto text = Text(value);
    if (!text) {
        return std::nullopt;
    }
    const auto parts = Split(*text);
    // A redirect without a target means none. As Lookup stops at the nearest node, such a value on
    // a directory also ends a redirect set further up.
    if (parts[0].empty()) {
        return std::nullopt;
    }
    HttpRedirect redirect{parts[0], false};
    for (std::size_t i = 1; i < parts.size(); ++i) {
        // The target is followed by options in any order; options other than PERMANENT are
        // ignored.
        redirect.permanent = redirect.permanent || ascii::EqualsNoCase(parts[i], "PERMANENT");
    }
    return redirect;
}

std::vector<std::string> DefaultDocuments(const Variant* value) {
    std::vector<std::string> documents;
    if (const auto text = Text(value)) {
        // Split trims the names and empty ones are dropped, so "a.htm, ,b.htm" gives two
        // documents.
        for (auto& document : Split(*text)) {
            if (!document.empty()) {
                documents.push_back(std::move(document));
            }
        }
    }
    return documents;
}

bool IsDirectory(const MetabaseNode& node) {
    return ascii::EqualsNoCase(node.className, "IIsWebVirtualDir") ||
           ascii::EqualsNoCase(node.className, "IIsWebDirectory");
}

std::string WithoutTrailingSlash(std::string path) {
    // Keeps a lone "/", the root of the file system.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// Adds the directory and then those below it, so a parent stands before its children in
// server.directories. `chain` comes by value: each call puts its own node in front of its own
// copy, and siblings do not see each other's values.
void AddDirectory(WebServer& server, const MetabaseNode& node, std::optional<std::size_t> parent, Chain chain) {
    chain.insert(chain.begin(), &node);
    WebDirectory dir;
    dir.name = node.name;
    dir.className = node.className;
    dir.parent = parent;
    // Points into the vector that push_back below may reallocate, so it is used only before that;
    // the children get an index instead of a pointer for the same reason.
    const WebDirectory* above = parent ? &server.directories[*parent] : nullptr;
    // A parent of "/" counts as empty, or the child "docs" would become "//docs"; below it,
    // "/docs" and "img" give "/docs/img".
    dir.webPath = above == nullptr ? "/" : (above->webPath == "/" ? "" : above->webPath) + "/" + node.name;
    // Only a virtual directory may name its own place on disk. Others, and a virtual one without
    // Path, lie under the parent: "/srv/www" and "docs" give "/srv/www/docs".
    const auto ownPath =
        ascii::EqualsNoCase(node.className, "IIsWebVirtualDir") ? Text(node.Find("Path")) : std::nullopt;
    if (ownPath) {
        dir.path = WithoutTrailingSlash(Paths::Local(*ownPath));
    } else if (above != nullptr) {
        dir.path = (above->path == "/" ? "" : above->path) + "/" + node.name;
    }
    dir.defaultDocuments = DefaultDocuments(Lookup(chain, "DefaultDoc"));
    dir.redirect = Redirect(Lookup(chain, "HttpRedirect"));
    dir.httpErrors = HttpErrors(Lookup(chain, "HttpErrors"));
    dir.accessRead = Flag(Lookup(chain, "AccessRead"), false);
    dir.accessScript = Flag(Lookup(chain, "AccessScript"), false);
    dir.scriptMaps = ScriptMaps(Lookup(chain, "ScriptMaps"));
    dir.aspMaxRequestEntityAllowed = Number(Lookup(chain, "AspMaxRequestEntityAllowed"));
    dir.doStaticCompression = Flag(Lookup(chain, "DoStaticCompression"), false);
    dir.doDynamicCompression = Flag(Lookup(chain, "DoDynamicCompression"), false);
    // Taken from the node alone, not from the chain: the service, the server and each directory
    // keep separate maps in the snapshot.
    dir.mimeMap = MimeTypes(node.Find("MimeMap"));
    server.directories.push_back(std::move(dir));
    const std::size_t index = server.directories.size() - 1;
    for (const auto& child : node.children) {
        if (IsDirectory(child)) {
            AddDirectory(server, child, index, chain);
        }
    }
}

WebServer ReadServer(long number, const MetabaseNode& node, const MetabaseNode& service) {
    // The directories put themselves in front of this chain, so a server's value overrides the
    // service's for all of them.
    const Chain chain{&node, &service};
    WebServer server;
    server.number = number;
    server.comment = Text(node.Find("ServerComment")).value_or("");
    server.state = static_cast<long>(Number(node.Find("ServerState")).value_or(4));
    server.autoStart = Flag(Lookup(chain, "ServerAutoStart"), false);
    server.bindings = Bindings(node.Find("ServerBindings"));
    // While the service locks HTTP errors, which is also the case when HttpErrorsLocked is
    // missing, the server's own ErrorMode is passed over and the service's counts. Unlocked, the
    // server's comes first. This fallback must agree with the one in Read.
    const Variant* mode =
        Flag(service.Find("HttpErrorsLocked"), true) ? service.Find("ErrorMode") : Lookup(chain, "ErrorMode");
    server.errorMode = Text(mode).value_or("DetailedLocalOnly");
    server.logType = static_cast<long>(Number(Lookup(chain, "LogType")).value_or(0));
    server.logOdbcTableName = Text(node.Find("LogOdbcTableName")).value_or("");
    server.mimeMap = MimeTypes(node.Find("MimeMap"));
    // A server without a ROOT child of a directory class is still reported, with no directories.
    if (const MetabaseNode* root = node.Child("ROOT"); root != nullptr && IsDirectory(*root)) {
        AddDirectory(server, *root, std::nullopt, chain);
    }
    return server;
}

// A scheme inherits nothing: flags that are not set are false, levels 0 and lists empty.
CompressionScheme ReadScheme(const MetabaseNode& node) {
    CompressionScheme scheme;
    scheme.doStaticCompression = Flag(node.Find("HcDoStaticCompression"), false);
    scheme.doDynamicCompression = Flag(node.Find("HcDoDynamicCompression"), false);
    scheme.doOnDemandCompression = Flag(node.Find("HcDoOnDemandCompression"), false);
    scheme.dynamicCompressionLevel = static_cast<long>(Number(node.Find("HcDynamicCompressionLevel")).value_or(0));
    scheme.onDemandCompressionLevel = static_cast<long>(Number(node.Find("HcOnDemandCompLevel")).value_or(0));
    scheme.fileExtensions = Texts(node.Find("HcFileExtensions"));
    scheme.scriptFileExtensions = Texts(node.Find("HcScriptFileExtensions"));
    return scheme;
}

} // namespace

WebServerSnapshot SnapshotReader::Read(const MetabaseFiles& files) {
    WebServerSnapshot snapshot;
    const auto service = files.Read("W3SVC.xml");
    // Stands in for a service document that does not exist, so the lookups below need no special
    // case; `none` must outlive serviceNode, which may refer to it.
    const MetabaseNode none("IIsWebService", "W3SVC");
    const MetabaseNode& serviceNode = service ? *service : none;
    WebService& settings = snapshot.service;
    settings.maxAllowedContentLength =
        Number(serviceNode.Find("MaxAllowedContentLength")).value_or(settings.maxAllowedContentLength);
    settings.httpErrorsLocked = Flag(serviceNode.Find("HttpErrorsLocked"), true);
    settings.errorMode = Text(serviceNode.Find("ErrorMode")).value_or(settings.errorMode);
    settings.mimeMap = MimeTypes(serviceNode.Find("MimeMap"));
    if (const auto gzip = files.Read("W3SVC/Filters/Compression/gzip.xml")) {
        settings.gzip = ReadScheme(*gzip);
    }

    const auto* folder = MetabaseLayout::FolderOf({"W3SVC"});
    for (const auto& name : files.List("W3SVC")) {
        // Besides server documents the container may list other names; this lets through only
        // whole numbers from 1 to 2147483647, so std::stol below can neither fail nor overflow.
        if (!MetabaseLayout::IsDocumentName(*folder, name)) {
            continue;
        }
        // A listed document that can no longer be read as present is passed over.
        if (const auto node = files.Read("W3SVC/" + name + ".xml")) {
            snapshot.servers.push_back(ReadServer(std::stol(name), *node, serviceNode));
        }
    }
    // Sorts by value, whatever order List gives; by name, server 10 would come before server 2.
    std::sort(snapshot.servers.begin(), snapshot.servers.end(),
              [](const WebServer& a, const WebServer& b) { return a.number < b.number; });
    return snapshot;
}

} // namespace wq::platform::iis
