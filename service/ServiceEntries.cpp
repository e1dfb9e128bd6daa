/*
 * Writes service entries to syslog, optionally echoes them to standard error, and also reports
 * failures through a short-lived Visit.
 */
#include "service/ServiceEntries.h"

#include "core/request/visit/Visit.h"

#include <syslog.h>

#include <cstdlib>
#include <iostream>
#include <string>

namespace wq::service {

// systemd sets JOURNAL_STREAM when output is connected to the journal, where an echo would repeat
// the syslog entry.
SystemEntries::SystemEntries() : toStandardError_(std::getenv("JOURNAL_STREAM") == nullptr) {
    ::openlog("wqService", LOG_PID, LOG_DAEMON);
}

void SystemEntries::Notice(std::string_view text) {
    // The copy supplies the terminating NUL that "%s" needs and a string_view does not promise.
    const std::string line(text);
    ::syslog(LOG_INFO, "%s", line.c_str());
    if (toStandardError_) {
        std::cerr << "wqService: " << line << std::endl;
    }
}

void SystemEntries::Failure(std::string_view method, std::string_view text) {
    const std::string line(text);
    ::syslog(LOG_ERR, "%s", line.c_str());
    if (toStandardError_) {
        std::cerr << "wqService: " << line << std::endl;
    }
    try {
        Visit visit;
        visit.Configure4();
        visit.ReportError("wqService", method, line);
        visit.ShutDown();
    } catch (...) {
        // The entry is in the system log; an error log that cannot be written changes nothing else.
    }
}

} // namespace wq::service
