#pragma once
// The web-server configuration store (platform/iis) as what the host serves. Each Load reads the store's documents as
// they are at that moment, without the store's lock and without creating anything (a store that is not there yet
// serves nothing), and gives them as a HostConfig:
// - every web server with its number, comment, state, bindings ("address:port:host"), error mode and log settings,
//   and its compression switches as its root directory resolves them;
// - every directory of a server with its web path, folder and resolved properties; its MIME map holds what the
//   directory, the directories above it and the server list (the nearest list of an extension wins), so that the
//   host's lookup, the directory's map first and then the service's, finds what the store's read side finds;
// - the service's MIME map, request limit and the "gzip" scheme's switches (off when the scheme is missing);
// - as the root server, the first started server that has the root binding.
// A document that cannot be parsed raises (CorruptDocument), so the host keeps the table it has. The watch covers the
// store's folder and every folder below it, where the documents live.

#include "host/Binding.h"
#include "host/ConfigSource.h"
#include "platform/iis/MetabaseFiles.h"
#include "platform/iis/WebServerSnapshot.h"

#include <string>

namespace wq::host {

class MetabaseConfigSource : public ConfigSource {
public:
    // `folder`: the store's folder (Metabase::DefaultFolder for the installation); `rootBinding`: the root site's.
    MetabaseConfigSource(std::string folder, Binding rootBinding);

    HostConfig Load() override;
    std::string WatchFolder() const override;

    // The configuration of a snapshot, as Load gives it.
    static HostConfig FromSnapshot(const platform::iis::WebServerSnapshot& snapshot, const Binding& rootBinding);

private:
    platform::iis::MetabaseFiles files_; // keeps each document parsed while it stays the same file
    Binding rootBinding_;
};

} // namespace wq::host
