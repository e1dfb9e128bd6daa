// wqhost
//
// Serves the installation under $WQ_ROOT as its web-server configuration store ($WQ_ROOT/metabase) says, following
// the store's changes, over HTTP (and HTTPS on the TLS ports when a certificate is configured) until SIGINT or
// SIGTERM: then it stops accepting, lets the requests in flight finish (at most 10 seconds), writes out the access
// log and exits 0. A second signal ends it at once. It exits 1 when the root site's binding cannot be listened on
// (the port is taken). A fatal signal writes its backtrace to standard error before the host ends (CrashReport).

#include "core/request/data/Generations.h"
#include "core/request/data/QueryCache.h"
#include "core/request/installation/Registry.h"
#include "core/search/PageHitWriter.h"
#include "host/Host.h"
#include "host/MetabaseConfigSource.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/PageCache.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/iis/Metabase.h"
#include "platform/os/CrashReport.h"
#include "platform/registry/Registry.h"
#include "platform/scripting/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    if (argc > 1) {
        std::cerr << "usage: " << argv[0] << "   (serves the installation under $WQ_ROOT)\n";
        return 2;
    }
    const wq::host::StopSignals signals; // before any thread starts
    wq::platform::CrashReport::Install();

    try {
        const wq::platform::Registry registry;
        wq::host::Host::Options options;
        options.webRoot = wq::platform::Paths::WQPath() + "/wwwroot";
        options.connectionString = registry.GetStringKeyValue(wq::kInstallationKey, "CONN_STR");
        options.settings = wq::host::HostSettings::FromRegistry(registry);
        // What the installation's web-server configuration store holds: the host only reads the store.
        const std::string store = wq::platform::iis::Metabase::DefaultFolder();
        options.source = std::make_shared<wq::host::MetabaseConfigSource>(store, options.settings.RootBinding());
        if (!std::filesystem::is_directory(store)) {
            std::cout << "wqhost: there is no web-server configuration store in " << store
                      << " yet: nothing is served (start wqhost again once it is there).\n";
        }
        options.console = &std::cout;
        wq::host::Host host(options);
        wq::page::RegisterClasses();
        // The caches: query results and whole pages, dropped by the writes of this process and, through the
        // generation files, of every other.
        wq::QueryCache::Instance().Configure(options.settings.queryCacheMb << 20, options.settings.queryCacheLife);
        const bool watching = wq::Generations::Instance().StartWatch();
        if (!watching) {
            // Without the folder the writes of other programs reach no cache: pages could stay old for their whole
            // time to live, query results for their few seconds.
            std::cout << "wqhost: " << wq::Generations::Instance().Folder()
                      << " cannot be watched (run wqsetup), so the page cache is off.\n";
        }
        auto runner = std::make_shared<wq::page::WqPageRunner>(
            [&host](std::string_view description) { host.Errors().Report("RunPage", description); });
        if (options.settings.pageCacheMb > 0 && watching) {
            runner->SetPageCache(std::make_shared<wq::page::PageCache>(options.settings.pageCacheMb << 20));
        }
        wq::platform::asp::PageRunnerRegistry::Register(runner);
        const auto hits =
            std::make_shared<wq::PageHitWriter>(
                options.connectionString,
                [&host](std::string_view description) { host.Errors().Report("PageHitWriter", description); },
                wq::platform::Paths::WQPath() + "/spool/pagehits");
        wq::PageHitWriter::Install(hits);
        const auto failures = host.Start();
        for (const auto& failure : failures) {
            if (failure.root) {
                std::cerr << "wqhost: the root site's address "
                          << (failure.endpoint.address.empty() ? "*" : failure.endpoint.address) << ":"
                          << failure.endpoint.port << " cannot be listened on (" << failure.reason
                          << "); is the port taken by another program?\n";
                host.Stop();
                wq::PageHitWriter::Install(nullptr);
                hits->Stop();
                return 1;
            }
        }
        if (host.Listening().empty()) {
            std::cout << "wqhost: no started web server is configured, so it listens on nothing yet.\n";
        }
        std::cout << "wqhost: serving " << wq::platform::Paths::WQPath() << "; stop it with Ctrl-C." << std::endl;

        signals.Wait();
        std::cout << "wqhost: stopping (a second Ctrl-C ends it at once)" << std::endl;
        std::thread second([&signals] {
            signals.Wait();
            std::_Exit(1);
        });
        second.detach();
        host.Stop();
        wq::platform::asp::PageRunnerRegistry::Register(nullptr);
        // the hits of the last requests are written before the host ends
        wq::PageHitWriter::Install(nullptr);
        hits->Stop();
        wq::Generations::Instance().StopWatch();
        std::cout << "wqhost: stopped" << std::endl;
    } catch (const std::exception& e) {
        std::cerr << "wqhost: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
