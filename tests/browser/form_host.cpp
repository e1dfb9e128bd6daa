// wq_form_host
//
// The HTTP host of the form mail browser test: wqhost's host and page runner over the installation under $WQ_ROOT,
// with the form post page's stand-in body (FormStandIn.h) registered for component 900, which no part of the
// installation serves. It serves until SIGINT or SIGTERM, then stops and exits 0.

#include "core/request/installation/Registry.h"
#include "host/Host.h"
#include "host/MetabaseConfigSource.h"
#include "host/StopSignals.h"
#include "page/Page.h"
#include "page/runner/WqPageRunner.h"
#include "platform/asp/PageRunnerRegistry.h"
#include "platform/iis/Metabase.h"
#include "platform/registry/Registry.h"
#include "platform/scripting/Paths.h"
#include "tests/browser/FormStandIn.h"

#include <iostream>

int main() {
    const wq::host::StopSignals signals;
    try {
        const wq::platform::Registry registry;
        wq::host::Host::Options options;
        options.webRoot = wq::platform::Paths::WQPath() + "/wwwroot";
        options.connectionString = registry.GetStringKeyValue(wq::kInstallationKey, "CONN_STR");
        options.settings = wq::host::HostSettings::FromRegistry(registry);
        const std::string store = wq::platform::iis::Metabase::DefaultFolder();
        options.source = std::make_shared<wq::host::MetabaseConfigSource>(store, options.settings.RootBinding());
        options.console = &std::cout;
        wq::host::Host host(options);
        wq::page::RegisterClasses();
        wq::test::RegisterFormStandIn();
        wq::platform::asp::PageRunnerRegistry::Register(std::make_shared<wq::page::WqPageRunner>(
            [&host](std::string_view description) { host.Errors().Report("RunPage", description); }));
        for (const auto& failure : host.Start()) {
            if (failure.root) {
                std::cerr << "wq_form_host: the root site's port cannot be listened on (" << failure.reason << ")\n";
                host.Stop();
                return 1;
            }
        }
        std::cout << "wq_form_host: serving " << wq::platform::Paths::WQPath() << std::endl;
        signals.Wait();
        host.Stop();
        wq::platform::asp::PageRunnerRegistry::Register(nullptr);
    } catch (const std::exception& e) {
        std::cerr << "wq_form_host: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
