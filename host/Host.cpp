/*
 * Runs the web server as a whole: it loads the configuration into a routing table, keeps the open
 * listeners in step with it, spreads work over one event loop per I/O thread and ends everything
 * in order. Start brings up workers, log and threads before the first listener, and the
 * configuration watch, housekeeping and background pass after it. Reload goes through the same
 * Apply as Start. `applyMutex_` guards the listeners, `tableMutex_` the current table and
 * `connectionsMutex_` the living connections; `stopping_` tells handlers and reloads to begin
 * nothing new.
 */
#include "host/Host.h"

#include "host/AccessLog.h"
#include "host/BackgroundPass.h"
#include "host/ConfigWatch.h"
#include "host/HttpConnection.h"
#include "host/Listener.h"
#include "host/VisitErrorReport.h"
#include "host/WorkerPool.h"
#include "platform/ado/ConnectionPool.h"
#include "platform/os/CrashReport.h"
#include "platform/scripting/Paths.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <set>
#include <system_error>

namespace wq::host {

namespace {

constexpr auto kHousekeepingInterval = std::chrono::seconds(60);
constexpr rlim_t kReservedDescriptors = 128; // files, database connections and the like besides the clients

// Raises the soft open-file limit to the hard one and returns how many connections fit below it.
std::size_t ConnectionsThatFit(std::size_t wanted) {
    // Falls back to the wanted number when the limit cannot be read. The limit is read again after
    // it was raised, so the sum below uses what the system really granted.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return wanted;
    }
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
        ::getrlimit(RLIMIT_NOFILE, &limit);
    }
    if (limit.rlim_cur == RLIM_INFINITY) {
        return wanted;
    }
    // A limit of 1024 leaves 896 for connections; a small one of 200 is halved to 100, as taking
    // off the full reserve would leave too few.
    const rlim_t fit =
        limit.rlim_cur > 2 * kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors : limit.rlim_cur / 2;
    return std::min<std::size_t>(wanted, static_cast<std::size_t>(fit));
}

// A path that cannot be resolved, such as a folder that does not exist, is returned as given
// instead of raising.
std::string RealOrGiven(const std::string& path) {
    std::error_code ec;
    const auto real = std::filesystem::canonical(path, ec);
    return ec ? path : real.string();
}

std::string Url(const RoutingTable::Endpoint& endpoint, bool secure) {
    return std::string(secure ? "https" : "http") + "://" +
           (endpoint.address.empty() ? std::string("0.0.0.0") : endpoint.address) + ":" +
           std::to_string(endpoint.port) + "/";
}

} // namespace

Host::Host(Options options)
    : options_(std::move(options)), sitesFolder_(RealOrGiven(options_.webRoot + "/sites")),
      maxConnections_(ConnectionsThatFit(options_.settings.maxConnections)), files_(options_.webRoot),
      sessions_(options_.sessionClock), bodies_(options_.settings.bodyMemoryBytes) {
    if (!options_.errors) {
        options_.errors = std::make_shared<VisitErrorReport>();
    }
    // There is at least one context even when the settings say 0, because Start uses the first one
    // and NextContext divides by their number. The hint 1 fits the single thread that runs each of
    // them.
    for (std::size_t i = 0; i < std::max<std::size_t>(options_.settings.ioThreads, 1); ++i) {
        contexts_.push_back(std::make_unique<boost::asio::io_context>(1));
    }
    if (!options_.source) {
        options_.source = std::make_shared<EmptyConfigSource>();
    }
}

Host::~Host() {
    Stop();
}

// Hands out a shared pointer, so a caller goes on with the table it got while Apply puts a new one
// in place.
std::shared_ptr<const RoutingTable> Host::Table() const {
    const std::lock_guard lock(tableMutex_);
    return table_;
}

bool Host::IsTrustedProxy(const std::string& address) const {
    const auto& proxies = options_.settings.trustedProxies;
    return std::find(proxies.begin(), proxies.end(), address) != proxies.end();
}

std::vector<Host::ListenerFailure> Host::Start() {
    if (started_) {
        return {};
    }
    // Loaded before `started_` is set, so when this raises no thread is running and Stop has
    // nothing to do.
    HostConfig config = options_.source->Load(); // a source that cannot be read stops the start here
    started_ = true;
    platform::ConnectionPool::Instance().SetCapacity(options_.settings.connectionPoolSize);
    // The workers and the log exist before Apply opens the listeners, so they are there for the
    // first request.
    workers_ = std::make_unique<WorkerPool>(options_.settings.pageWorkers, options_.settings.maxWaitingRequests);
    if (!options_.connectionString.empty()) {
        // Beyond what waits in memory, the rows go to "spool/accesslog" of the installation.
        log_ = std::make_unique<AccessLog>(
            options_.connectionString, *options_.errors, std::chrono::seconds(1),
            options_.webRoot.empty()
                ? std::string()
                : (std::filesystem::path(options_.webRoot).parent_path() / "spool" / "accesslog").string());
    }
    for (auto& context : contexts_) {
        // Without a work guard run() would return as soon as its context had nothing to do; Stop
        // drops the guards.
        work_.push_back(boost::asio::make_work_guard(*context));
        threads_.emplace_back([&io = *context] {
            platform::CrashReport::UseSignalStack();
            io.run();
        });
    }
    auto failures = Apply(std::move(config));
    if (const std::string folder = options_.source->WatchFolder(); !folder.empty()) {
        // Runs on the first I/O thread. The failures Reload returns are dropped here, since
        // OpenListener has already reported each one.
        watch_ = std::make_shared<ConfigWatch>(*contexts_.front(), folder, [this] {
            if (!stopping_) {
                Reload();
            }
        });
        // The host also serves without a watch; changes are then taken up only by a call of
        // Reload.
        try {
            watch_->Start();
        } catch (const std::exception& e) {
            options_.errors->Report("Start", std::string("Changes of the web-server configuration will not be seen: ") +
                                                 e.what());
            watch_.reset();
        }
    }
    housekeeping_.emplace(*contexts_.front());
    ScheduleHousekeeping();
    background_ = std::make_unique<BackgroundPass>(options_.settings.backgroundPassInterval, *options_.errors);
    background_->WatchServiceLock(platform::Paths::WQPath() + "/BackgroundService/service", options_.console);
    background_->Start();
    return failures;
}

void Host::ScheduleHousekeeping() {
    housekeeping_->expires_after(kHousekeepingInterval);
    // The next wait is set only after the work is done, so two passes never overlap and the
    // interval counts from the end of the last one. Cancelling the timer or stopping ends the
    // chain.
    housekeeping_->async_wait([this](const boost::system::error_code& ec) {
        if (ec || stopping_) {
            return;
        }
        sessions_.Sweep();
        platform::ConnectionPool::Instance().CloseExpired();
        ScheduleHousekeeping();
    });
}

// Unlike Start, a configuration that cannot be read is reported and not raised, and table and
// listeners stay as they are. The empty result then means that no listener was tried, not that all
// are open.
std::vector<Host::ListenerFailure> Host::Reload() {
    HostConfig config;
    try {
        config = options_.source->Load();
    } catch (const std::exception& e) {
        options_.errors->Report("Reload", std::string("The web-server configuration could not be read; the host "
                                                      "goes on with the one it has: ") +
                                              e.what());
        return {};
    }
    return Apply(std::move(config));
}

std::vector<Host::ListenerFailure> Host::Apply(HostConfig config) {
    // Held to the end, so that reloads from the watch and from other callers apply one after the
    // other and the listeners match the last table.
    const std::lock_guard apply(applyMutex_);
    auto table = std::make_shared<const RoutingTable>(std::move(config));
    for (const std::string& problem : table->Problems()) {
        options_.errors->Report("Routing", problem);
    }
    {
        // The table is exchanged before any listener opens, so the first request on a new endpoint
        // already finds its routes.
        const std::lock_guard lock(tableMutex_);
        table_ = table;
    }
    files_.Clear();

    std::vector<ListenerFailure> failures;
    // Stop sets `stopping_` before it takes `applyMutex_` to close the listeners. So either this
    // sees the flag and opens none, or Stop waits and closes those opened here.
    if (stopping_) {
        return failures;
    }
    const auto& wanted = table->Endpoints();
    const std::set<RoutingTable::Endpoint> wantedSet(wanted.begin(), wanted.end());
    const auto& tlsPorts = options_.settings.tlsPorts;
    // Listeners no longer wanted go before new ones open, because one for every address and one
    // for a single address can conflict on the same port. Those still wanted stay open through a
    // reload.
    for (auto it = listeners_.begin(); it != listeners_.end();) {
        const bool tls = std::find(tlsPorts.begin(), tlsPorts.end(), it->first.port) != tlsPorts.end();
        if (!wantedSet.contains(it->first) || tls != it->second->Secure()) {
            it->second->Close();
            if (options_.console) {
                *options_.console << "wqhost: stopped listening on " << Url(it->first, it->second->Secure())
                                  << std::endl;
            }
            it = listeners_.erase(it);
        } else {
            ++it;
        }
    }
    for (const RoutingTable::Endpoint& endpoint : wanted) {
        // An endpoint that failed to open is not in the map, so each later Apply tries it again,
        // for example once another program has freed the port.
        if (listeners_.contains(endpoint)) {
            continue;
        }
        if (auto listener = OpenListener(endpoint, *table, failures)) {
            listener->Start();
            if (options_.console) {
                // The root site's name first ("http://localhost:8080/"), then the address it stands for.
                const std::string name = table->RootHostName(endpoint);
                const std::string url = Url(endpoint, listener->Secure());
                if (name.empty()) {
                    *options_.console << "wqhost: listening on " << url << std::endl;
                } else {
                    *options_.console << "wqhost: listening on " << Url({name, endpoint.port}, listener->Secure())
                                      << " (also " << url << ")" << std::endl;
                }
            }
            listeners_.emplace(endpoint, std::move(listener));
        }
    }
    return failures;
}

// Makes the TLS context on first use and shares it among all TLS listeners; later calls do not
// read the files again. On failure it returns null and says why in `problem`, and keeps nothing,
// so the next Apply tries anew. It is called under Apply's lock, which guards `tls_`.
std::shared_ptr<boost::asio::ssl::context> Host::TlsContext(std::string& problem) {
    if (tls_) {
        return tls_;
    }
    const auto& settings = options_.settings;
    if (settings.tlsCertFile.empty() || settings.tlsKeyFile.empty()) {
        problem = "TLS_CERT_FILE and TLS_KEY_FILE name no certificate and key";
        return nullptr;
    }
    for (const std::string& file : {settings.tlsCertFile, settings.tlsKeyFile}) {
        if (!std::filesystem::is_regular_file(file)) {
            problem = "the file " + file + " is missing";
            return nullptr;
        }
    }
    try {
        auto context = std::make_shared<boost::asio::ssl::context>(boost::asio::ssl::context::tls_server);
        // With SSL 2 and 3 and TLS 1.0 and 1.1 switched off, TLS 1.2 and later remain.
        context->set_options(boost::asio::ssl::context::default_workarounds | boost::asio::ssl::context::no_sslv2 |
                             boost::asio::ssl::context::no_sslv3 | boost::asio::ssl::context::no_tlsv1 |
                             boost::asio::ssl::context::no_tlsv1_1 | boost::asio::ssl::context::single_dh_use);
        context->use_certificate_chain_file(settings.tlsCertFile);
        context->use_private_key_file(settings.tlsKeyFile, boost::asio::ssl::context::pem);
        // Kept only once both files have loaded, so a context without its key is never reused.
        tls_ = std::move(context);
    } catch (const std::exception& e) {
        problem = std::string("the certificate or key cannot be used: ") + e.what();
    }
    return tls_;
}

std::shared_ptr<Listener> Host::OpenListener(const RoutingTable::Endpoint& endpoint, const RoutingTable& table,
                                             std::vector<ListenerFailure>& failures) {
    const auto& tlsPorts = options_.settings.tlsPorts;
    std::shared_ptr<boost::asio::ssl::context> tls;
    std::string problem;
    if (std::find(tlsPorts.begin(), tlsPorts.end(), endpoint.port) != tlsPorts.end()) {
        tls = TlsContext(problem);
    }
    // A TLS port without a usable context is not opened at all; otherwise the null context would
    // make a plain listener on it.
    if (problem.empty()) {
        auto listener = std::make_shared<Listener>(*this, *contexts_.front(), endpoint, tls);
        try {
            listener->Open();
            return listener;
        } catch (const std::system_error& e) {
            problem = e.what();
        }
    }
    const bool secure = std::find(tlsPorts.begin(), tlsPorts.end(), endpoint.port) != tlsPorts.end();
    options_.errors->Report("Listen", "Not listening on " + Url(endpoint, secure) + ": " + problem);
    // The failure records whether the endpoint is a root endpoint, so a caller can weigh it; the
    // other endpoints are still opened.
    failures.push_back({endpoint, problem, table.IsRootEndpoint(endpoint)});
    return nullptr;
}

std::vector<RoutingTable::Endpoint> Host::Listening() const {
    const std::lock_guard apply(applyMutex_);
    std::vector<RoutingTable::Endpoint> endpoints;
    for (const auto& entry : listeners_) {
        endpoints.push_back(entry.first);
    }
    return endpoints;
}

// Hands out the contexts in turn, so connections spread evenly over the I/O threads by number, not
// by load.
boost::asio::io_context& Host::NextContext() {
    return *contexts_[nextContext_++ % contexts_.size()];
}

void Host::Adopt(std::shared_ptr<HttpConnection> connection) {
    if (stopping_) {
        return; // the socket closes with the connection
    }
    {
        const std::lock_guard lock(connectionsMutex_);
        // The map holds weak pointers: it lets Stop reach the connections without keeping them
        // alive. The entry is made before the connection starts, so a connection that ends at once
        // finds it in Forget.
        connections_.emplace(connection.get(), connection);
        ++connectionCount_;
    }
    connection->Start();
}

void Host::Forget(HttpConnection* connection) {
    bool resume = false;
    {
        const std::lock_guard lock(connectionsMutex_);
        // A second call for the same connection finds no entry and returns, so the count goes down
        // once per connection.
        if (connections_.erase(connection) == 0) {
            return;
        }
        // Compares the count from before the decrement: with a maximum of 100, going from 100 to
        // 99 resumes the listeners, going from 50 to 49 does not.
        resume = connectionCount_-- >= maxConnections_;
    }
    connectionsEnded_.notify_all();
    if (resume && !stopping_) {
        // `connectionsMutex_` is already free here, so the two locks are not held together.
        const std::lock_guard apply(applyMutex_);
        for (const auto& entry : listeners_) {
            entry.second->Resume();
        }
    }
}

// Ends the host from the outside in: listeners, connections, workers, event loops, then log and
// background pass. It joins the I/O threads, so it must not be called from one of them. Further
// calls, such as the destructor's, return at once.
void Host::Stop() {
    if (!started_ || stopped_) {
        return;
    }
    stopped_ = true;
    stopping_ = true;
    if (background_) {
        // Asked first and joined last, so the pass can finish its step while the rest shuts down.
        background_->RequestStop();
    }
    // The watch and the timer are used by handlers on the first context's thread, so they are
    // stopped there and not from this thread.
    boost::asio::post(*contexts_.front(), [this] {
        if (watch_) {
            watch_->Stop();
        }
        housekeeping_->cancel();
    });
    {
        const std::lock_guard apply(applyMutex_);
        for (const auto& entry : listeners_) {
            entry.second->Close();
        }
        listeners_.clear();
    }
    // To be called with `connectionsMutex_` held. The shared pointers it returns keep each
    // connection alive while it is told to stop; those already going are left out.
    auto living = [this] {
        std::vector<std::shared_ptr<HttpConnection>> all;
        for (const auto& entry : connections_) {
            if (auto connection = entry.second.lock()) {
                all.push_back(std::move(connection));
            }
        }
        return all;
    };
    {
        std::unique_lock lock(connectionsMutex_);
        for (const auto& connection : living()) {
            connection->StopWhenIdle();
        }
        // The wait frees the lock, so Forget can remove connections and wake it. Those still there
        // after the grace time are aborted.
        if (!connectionsEnded_.wait_for(lock, options_.settings.stopGrace, [this] { return connections_.empty(); })) {
            for (const auto& connection : living()) {
                connection->Abort();
            }
        }
    }
    // The event loops still run at this point, so handlers posted to them until now can be carried
    // out.
    workers_->Stop();
    {
        std::unique_lock lock(connectionsMutex_);
        // Gives aborted connections up to a second to leave; the outcome is not looked at, as the
        // loops are stopped either way.
        connectionsEnded_.wait_for(lock, std::chrono::seconds(1), [this] { return connections_.empty(); });
    }
    work_.clear();
    for (auto& context : contexts_) {
        context->stop();
    }
    // After the joins no handler runs any more that could use the host's members, so the log can
    // be stopped and the host destroyed.
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
    if (log_) {
        log_->Stop();
    }
    // The join with no waiting time only asks whether the pass has ended, so the message appears
    // just when there is something to wait for; the second join has no time limit.
    if (background_ && !background_->Join(std::chrono::milliseconds(0))) {
        if (options_.console) {
            *options_.console << "wqhost: waiting for the background pass to finish its current step" << std::endl;
        }
        background_->Join();
    }
}

} // namespace wq::host
