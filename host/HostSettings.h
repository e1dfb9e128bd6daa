#pragma once
// The host's own settings: values of the installation's registry key, each with the default it has when the value
// is missing or not a number.

#include "host/Binding.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wq::platform {
class Registry;
}

namespace wq::host {

struct HostSettings {
    // Event-loop threads and page worker threads.
    std::size_t ioThreads = 4;
    std::size_t pageWorkers = 16;
    // Requests waiting for a worker beyond which a new one gets 503 (room for every request of a thousand busy
    // connections, so that a burst waits a moment instead of being refused); requests waiting for one session.
    std::size_t maxWaitingRequests = 2048;
    std::size_t maxSessionWaiters = 8;
    std::size_t maxConnections = 10000;

    std::size_t maxHeaderBytes = 16 * 1024;        // request line and headers (431)
    std::chrono::seconds headerTimeout{30};        // to receive the headers (408)
    std::chrono::seconds keepAliveTimeout{15};     // idle between two requests of a connection
    std::int64_t bodyPreloadBytes = 1024 * 1024;   // bodies up to this size arrive before the page runs
    std::int64_t bodyMinRateBytes = 64 * 1024;     // a body must bring at least this much …
    std::chrono::seconds bodyRateWindow{10};       // … in this time (408)
    std::int64_t maxUnreadBodyBytes = 1024 * 1024; // left unread by a page: beyond this the connection closes
    // What the bodies held whole before their page runs may take together (BodyBudget); past it a body waits (at
    // most headerTimeout) or, when it could never fit, gets 503.
    std::uint64_t bodyMemoryBytes = std::uint64_t{256} << 20;
    std::chrono::seconds stopGrace{10}; // requests in flight may finish within this on a stop

    std::chrono::seconds backgroundPassInterval{60}; // 0: no background pass
    std::size_t connectionPoolSize = 32;             // idle database connections kept; 0: no pooling
    std::size_t queryCacheMb = 64;                   // the query cache's size; 0: off
    std::chrono::seconds queryCacheLife{30};         // the age a kept query result may reach
    std::size_t pageCacheMb = 64;                    // the page cache's size; 0: off

    std::string tlsCertFile;
    std::string tlsKeyFile;
    std::vector<std::uint16_t> tlsPorts{443};
    std::vector<std::string> trustedProxies; // addresses whose X-Forwarded-For and X-Forwarded-Proto are believed

    // The root site answers on "127.0.0.1:<rootBindingPort>:<localHostName>": the started web server with that
    // binding is the root site's, and a start fails when its listener cannot be opened.
    std::string localHostName = "localhost";
    std::uint16_t rootBindingPort = 8080;
    Binding RootBinding() const;

    // The values of the installation's registry key, defaults where they are missing.
    static HostSettings FromRegistry(const platform::Registry& registry);
};

} // namespace wq::host
