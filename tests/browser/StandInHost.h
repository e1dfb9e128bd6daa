#pragma once
// What the browser tests' stand-in hosts share: wqhost's host and page runner over the installation under
// $WQ_ROOT, with the program's stand-in page bodies registered once the page classes are, served until SIGINT or
// SIGTERM. A stand-in may wrap the page runner (the upload host does). The result is the program's exit status: 0
// after a stop, 1 when the root site's port cannot be listened on or the host fails.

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

#include <functional>
#include <iostream>
#include <memory>
#include <string>

namespace wq::test {

using WrapPageRunner =
    std::function<std::shared_ptr<platform::asp::PageRunner>(std::shared_ptr<platform::asp::PageRunner>)>;

inline int ServeStandInHost(const host::StopSignals& signals, const std::string& program,
                            const std::function<void()>& registerPages, const WrapPageRunner& wrap = {}) {
    try {
        const platform::Registry registry;
        host::Host::Options options;
        options.webRoot = platform::Paths::WQPath() + "/wwwroot";
        options.connectionString = registry.GetStringKeyValue(kInstallationKey, "CONN_STR");
        options.settings = host::HostSettings::FromRegistry(registry);
        const std::string store = platform::iis::Metabase::DefaultFolder();
        options.source = std::make_shared<host::MetabaseConfigSource>(store, options.settings.RootBinding());
        options.console = &std::cout;
        host::Host host(options);
        page::RegisterClasses();
        if (registerPages) {
            registerPages();
        }
        std::shared_ptr<platform::asp::PageRunner> runner = std::make_shared<page::WqPageRunner>(
            [&host](std::string_view description) { host.Errors().Report("RunPage", description); });
        platform::asp::PageRunnerRegistry::Register(wrap ? wrap(runner) : runner);
        for (const auto& failure : host.Start()) {
            if (failure.root) {
                std::cerr << program << ": the root site's port cannot be listened on (" << failure.reason << ")\n";
                host.Stop();
                return 1;
            }
        }
        std::cout << program << ": serving " << platform::Paths::WQPath() << std::endl;
        signals.Wait();
        host.Stop();
        platform::asp::PageRunnerRegistry::Register(nullptr);
    } catch (const std::exception& e) {
        std::cerr << program << ": " << e.what() << "\n";
        return 1;
    }
    return 0;
}

} // namespace wq::test
