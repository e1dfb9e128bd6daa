// wqservice [-install | -uninstall] [-s]
//
// The background service of the installation under its root ($WQ_ROOT, else the parent of the program's folder):
// runs the queued background requests as soon as they are written, the scheduled tasks when a schedule marker
// appears, the due scheduled tasks every SERVICE_TICK_SECONDS (60) and the hourly statistics and invoicing, until
// SIGTERM or SIGINT, which it answers by letting the running job end at its next boundary (the rest stays queued)
// and exiting 0. SIGUSR1 pauses it, SIGUSR2 continues it. It ends with 3 when another wqService runs on the root.
// With "-install" or "-uninstall" it installs or removes its systemd unit wqService.service and exits (0 on
// success, else 1); " -s" silences the message.

#include "core/request/installation/Registry.h"
#include "page/Page.h"
#include "platform/automation/Ascii.h"
#include "platform/os/CrashReport.h"
#include "platform/registry/Registry.h"
#include "service/ServiceClock.h"
#include "service/ServiceEntries.h"
#include "service/ServiceHost.h"
#include "service/ServiceJobs.h"
#include "service/ServiceMain.h"
#include "update/Update.h"

#include <charconv>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

std::chrono::seconds TickFromSettings() {
    std::chrono::seconds tick(60);
    try {
        const wq::platform::Registry registry;
        const std::string setting = registry.GetStringKeyValue(wq::kInstallationKey, "SERVICE_TICK_SECONDS");
        const std::string_view text = wq::platform::ascii::Trim(setting);
        long seconds = 0;
        const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), seconds);
        if (!text.empty() && ec == std::errc{} && end == text.data() + text.size() && seconds > 0) {
            tick = std::chrono::seconds(seconds);
        }
    } catch (const std::exception&) {
        // no settings file: the default
    }
    return tick;
}

} // namespace

int main(int argc, char** argv) {
    std::string root;
    try {
        root = wq::service::ServiceMain::GetBasePath();
    } catch (const std::exception& e) {
        std::cerr << "wqService: [0] " << e.what() << "\n";
        return 1;
    }
    // The core finds the same installation, and with it the same request folder.
    ::setenv("WQ_ROOT", root.c_str(), 1);

    if (argc > 1) {
        std::string commandLine;
        for (int i = 1; i < argc; ++i) {
            commandLine += (i > 1 ? " " : "") + std::string(argv[i]);
        }
        wq::service::UnitInstaller installer;
        return wq::service::ServiceMain::HandleCommandLine(commandLine, root, installer, std::cout);
    }

    wq::platform::CrashReport::Install();
    wq::service::SystemEntries entries;
    try {
        // Event mails render pages, and the upgrades of the schema come with the update component.
        wq::page::RegisterClasses();
        wq::update::RegisterClasses();
        wq::service::VisitJobs jobs;
        wq::service::ServiceClock clock;
        wq::service::ServiceHost host(root, TickFromSettings(), entries);
        wq::service::ServiceMain service(root, jobs, clock, entries, host);
        return host.Run(service);
    } catch (...) {
        try {
            throw;
        } catch (const std::exception& e) {
            entries.Failure("main", std::string("[0] ") + e.what());
        } catch (...) {
            entries.Failure("main", "[0] an unknown failure");
        }
        return 1;
    }
}
