#pragma once
// The HTTP host: serves the installation's sites as the web server and the script host did. It loads what to serve
// from a ConfigSource into a RoutingTable, listens on every (address, port) the table's started servers bind, and
// swaps in a new table, opening and closing listeners to match, whenever the source's folder changes (a request in
// flight keeps the table it started with). I/O runs on a few event-loop threads; pages run on a bounded pool of
// workers; the access log and the background pass have a thread each.
//
// Stop is graceful: no new connections, waiting connections closed, requests in flight given stopGrace to finish,
// the access log written out, the background pass let finish its step.

#include "host/BodyBudget.h"
#include "host/ConfigSource.h"
#include "host/ErrorReport.h"
#include "host/FileLookup.h"
#include "host/HostSettings.h"
#include "host/RoutingTable.h"
#include "host/SessionStore.h"
#include "host/StaticFiles.h"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace wq::host {

class AccessLog;
class BackgroundPass;
class ConfigWatch;
class HttpConnection;
class Listener;
class WorkerPool;

class Host {
public:
    struct Options {
        std::string webRoot;          // the installation's wwwroot: nothing outside it is ever served
        std::string connectionString; // the installation's base connection string (the access log); "": no log
        HostSettings settings;
        std::shared_ptr<ConfigSource> source;
        std::shared_ptr<ErrorReport> errors;
        std::function<SessionStore::Clock::time_point()> sessionClock; // tests; empty: the steady clock
        std::ostream* console = nullptr; // where listeners opened and closed are told; nullptr: nowhere
    };

    // A listener that could not be opened.
    struct ListenerFailure {
        RoutingTable::Endpoint endpoint;
        std::string reason;
        bool root = false; // it serves the root site's main web server
    };

    explicit Host(Options options);
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the configuration, opens the listeners and starts every thread. Raises when the configuration cannot
    // be loaded; listeners that cannot be opened are reported, skipped and returned.
    std::vector<ListenerFailure> Start();
    // Loads the configuration again and swaps it in; a load that fails is reported and the table stays.
    std::vector<ListenerFailure> Reload();
    // The graceful stop described above; returns when everything has ended.
    void Stop();
    bool Stopping() const noexcept { return stopping_; }

    // The endpoints listened on now.
    std::vector<RoutingTable::Endpoint> Listening() const;

    // ---- for the connections
    const HostSettings& Settings() const noexcept { return options_.settings; }
    std::shared_ptr<const RoutingTable> Table() const;
    FileLookup& Files() noexcept { return files_; }
    StaticFiles& Statics() noexcept { return statics_; }
    SessionStore& Sessions() noexcept { return sessions_; }
    BodyBudget& Bodies() noexcept { return bodies_; }
    WorkerPool& Workers() noexcept { return *workers_; }
    AccessLog* Log() noexcept { return log_.get(); }
    ErrorReport& Errors() noexcept { return *options_.errors; }
    const std::string& WebRoot() const noexcept { return options_.webRoot; }
    // The real path of wwwroot/sites, where the site id of a page comes from.
    const std::string& SitesFolder() const noexcept { return sitesFolder_; }
    bool IsTrustedProxy(const std::string& address) const;
    bool AtConnectionBound() const noexcept { return connectionCount_ >= maxConnections_; }
    void Adopt(std::shared_ptr<HttpConnection> connection);
    // The event loop a new connection runs on: each I/O thread has its own, taken in turn, so a connection's
    // handlers always run on one thread and never wait for another's.
    boost::asio::io_context& NextContext();
    void Forget(HttpConnection* connection);

private:
    std::vector<ListenerFailure> Apply(HostConfig config);
    std::shared_ptr<Listener> OpenListener(const RoutingTable::Endpoint& endpoint, const RoutingTable& table,
                                           std::vector<ListenerFailure>& failures);
    std::shared_ptr<boost::asio::ssl::context> TlsContext(std::string& problem);
    void ScheduleHousekeeping();

    Options options_;
    std::string sitesFolder_;
    std::size_t maxConnections_;
    FileLookup files_;
    StaticFiles statics_;
    SessionStore sessions_;
    BodyBudget bodies_;
    std::vector<std::unique_ptr<boost::asio::io_context>> contexts_; // the first one also runs the host's own work
    std::atomic<std::size_t> nextContext_{0};
    std::unique_ptr<WorkerPool> workers_;
    std::unique_ptr<AccessLog> log_;
    std::unique_ptr<BackgroundPass> background_;
    std::shared_ptr<ConfigWatch> watch_;
    std::optional<boost::asio::steady_timer> housekeeping_;
    std::vector<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_;
    std::vector<std::thread> threads_;

    mutable std::mutex tableMutex_;
    std::shared_ptr<const RoutingTable> table_;
    mutable std::mutex applyMutex_; // one swap at a time; guards listeners_
    std::map<RoutingTable::Endpoint, std::shared_ptr<Listener>> listeners_;
    std::shared_ptr<boost::asio::ssl::context> tls_;

    std::mutex connectionsMutex_;
    std::unordered_map<HttpConnection*, std::weak_ptr<HttpConnection>> connections_;
    std::atomic<std::size_t> connectionCount_{0};
    std::condition_variable connectionsEnded_;
    std::atomic<bool> stopping_{false};
    bool started_ = false;
    bool stopped_ = false;
};

} // namespace wq::host
