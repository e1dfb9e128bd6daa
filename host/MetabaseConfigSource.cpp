#include "host/MetabaseConfigSource.h"

#include "platform/iis/SnapshotReader.h"

#include <algorithm>

namespace wq::host {

namespace {

namespace iis = platform::iis;

std::string BindingText(const iis::ServerBinding& binding) {
    return binding.address + ":" + std::to_string(binding.port) + ":" + binding.host;
}

bool IsBinding(const iis::ServerBinding& stored, const Binding& wanted) {
    const auto binding = Binding::Parse(BindingText(stored));
    return binding && binding->address == wanted.address && binding->port == wanted.port &&
           binding->host == wanted.host;
}

std::string RedirectText(const std::optional<iis::HttpRedirect>& redirect) {
    if (!redirect) {
        return {};
    }
    return redirect->destination + (redirect->permanent ? ", PERMANENT" : "");
}

// The MIME types a file of directory `index` gets before the service's: the nearest list holding an extension wins.
std::map<std::string, std::string> DirectoryMimeMap(const iis::WebServer& server, std::size_t index) {
    std::map<std::string, std::string> map;
    const auto take = [&map](const iis::MimeTypeMap& list) {
        for (const auto& [extension, type] : list) {
            map.emplace(extension, type); // a nearer list's entry stays
        }
    };
    for (std::optional<std::size_t> d = index; d && *d < server.directories.size(); d = server.directories[*d].parent) {
        take(server.directories[*d].mimeMap);
    }
    take(server.mimeMap);
    return map;
}

DirectoryConfig Directory(const iis::WebServer& server, std::size_t index) {
    const iis::WebDirectory& stored = server.directories[index];
    DirectoryConfig directory;
    directory.webPath = stored.webPath;
    directory.physicalPath = stored.path;
    directory.defaultDocuments = stored.defaultDocuments;
    directory.httpRedirect = RedirectText(stored.redirect);
    for (const iis::HttpErrorEntry& entry : stored.httpErrors) {
        directory.httpErrors.push_back({entry.code, entry.subCode, entry.type, entry.target});
    }
    directory.accessRead = stored.accessRead;
    directory.accessScript = stored.accessScript;
    for (const iis::ScriptMapEntry& entry : stored.scriptMaps) {
        directory.scriptMaps.push_back({entry.extension, entry.verbs});
    }
    directory.mimeMap = DirectoryMimeMap(server, index);
    directory.aspMaxRequestEntityAllowed = stored.aspMaxRequestEntityAllowed;
    return directory;
}

WebServerConfig Server(const iis::WebServer& stored) {
    WebServerConfig server;
    server.number = stored.number;
    server.comment = stored.comment;
    server.state = stored.state;
    for (const iis::ServerBinding& binding : stored.bindings) {
        server.bindings.push_back(BindingText(binding));
    }
    for (std::size_t i = 0; i < stored.directories.size(); ++i) {
        server.directories.push_back(Directory(stored, i));
    }
    // Directories come each before those below it: the first is ROOT.
    if (!stored.directories.empty()) {
        server.doStaticCompression = stored.directories.front().doStaticCompression;
        server.doDynamicCompression = stored.directories.front().doDynamicCompression;
    }
    server.errorMode = stored.errorMode;
    server.logType = stored.logType;
    server.logOdbcTableName = stored.logOdbcTableName;
    return server;
}

} // namespace

MetabaseConfigSource::MetabaseConfigSource(std::string folder, Binding rootBinding)
    : files_(std::move(folder)), rootBinding_(std::move(rootBinding)) {}

HostConfig MetabaseConfigSource::Load() {
    return FromSnapshot(iis::SnapshotReader::Read(files_), rootBinding_);
}

std::string MetabaseConfigSource::WatchFolder() const {
    return files_.Folder();
}

HostConfig MetabaseConfigSource::FromSnapshot(const iis::WebServerSnapshot& snapshot, const Binding& rootBinding) {
    HostConfig config;
    for (const iis::WebServer& stored : snapshot.servers) {
        config.servers.push_back(Server(stored));
        if (config.rootServerNumber == 0 && stored.Started() &&
            std::any_of(stored.bindings.begin(), stored.bindings.end(),
                        [&](const iis::ServerBinding& binding) { return IsBinding(binding, rootBinding); })) {
            config.rootServerNumber = stored.number;
        }
    }
    config.mimeMap.insert(snapshot.service.mimeMap.begin(), snapshot.service.mimeMap.end());
    config.maxAllowedContentLength = snapshot.service.maxAllowedContentLength;
    config.staticCompression = snapshot.service.gzip && snapshot.service.gzip->doStaticCompression;
    config.dynamicCompression = snapshot.service.gzip && snapshot.service.gzip->doDynamicCompression;
    return config;
}

} // namespace wq::host
