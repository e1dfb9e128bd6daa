#pragma once
// Where the host reads what it serves from: the web-server configuration store (MetabaseConfigSource) or, in tests,
// a configuration made in code. The host loads it at start and again whenever something changes in WatchFolder or
// any folder below it.

#include "host/HostConfig.h"

#include <string>

namespace wq::host {

class ConfigSource {
public:
    virtual ~ConfigSource() = default;
    // The configuration as it is now; raises when it cannot be read (the host then keeps the one it has).
    virtual HostConfig Load() = 0;
    // The folder whose changes may change the configuration; "" when there is nothing to watch.
    virtual std::string WatchFolder() const = 0;
};

// A source with nothing configured: what a host given no source serves.
class EmptyConfigSource : public ConfigSource {
public:
    HostConfig Load() override { return {}; }
    std::string WatchFolder() const override { return {}; }
};

} // namespace wq::host
