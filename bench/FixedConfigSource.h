#pragma once
// The web-server configuration of a benchmark's host: fixed, watched nowhere.

#include "host/ConfigSource.h"
#include "host/Host.h"
#include "platform/scripting/Paths.h"

#include <chrono>
#include <memory>
#include <string>
#include <utility>

namespace wq::bench {

class FixedConfigSource : public host::ConfigSource {
public:
    explicit FixedConfigSource(host::HostConfig config) : config_(std::move(config)) {}
    host::HostConfig Load() override { return config_; }
    std::string WatchFolder() const override { return {}; }

private:
    host::HostConfig config_;
};

// The host of a one-site benchmark server: web server 1 of the site listening on 127.0.0.1:<port>, the site's folder
// as its root with ".wq" pages, the installation's wwwroot, 32 page workers and no background passes.
inline host::Host::Options OneSiteHostOptions(long siteId, int port, const std::string& siteFolder,
                                              std::string connectionString, int ioThreads) {
    host::WebServerConfig server;
    server.number = 1;
    server.comment = "wQ" + std::to_string(siteId);
    server.state = host::WebServerConfig::kStarted;
    server.bindings = {"127.0.0.1:" + std::to_string(port) + ":"};
    host::DirectoryConfig root;
    root.webPath = "/";
    root.physicalPath = siteFolder;
    root.scriptMaps = {{".wq", {"GET", "HEAD", "POST"}}};
    server.directories = {root};
    host::HostConfig config;
    config.servers = {server};
    config.mimeMap = {{".html", "text/html"}};
    host::Host::Options options;
    options.webRoot = platform::Paths::WQPath() + "/wwwroot";
    options.connectionString = std::move(connectionString);
    options.settings.ioThreads = ioThreads;
    options.settings.pageWorkers = 32;
    options.settings.backgroundPassInterval = std::chrono::seconds(0);
    options.source = std::make_shared<FixedConfigSource>(config);
    return options;
}

} // namespace wq::bench
