#pragma once
// The web-server configuration of a benchmark's host: fixed, watched nowhere.

#include "host/ConfigSource.h"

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

} // namespace wq::bench
