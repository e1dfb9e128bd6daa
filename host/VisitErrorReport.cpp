#include "host/VisitErrorReport.h"

#include "core/request/visit/Visit.h"

#include <iostream>
#include <mutex>
#include <string>

namespace wq::host {

void VisitErrorReport::Report(std::string_view procedure, std::string_view description) noexcept {
    try {
        static std::mutex console;
        {
            const std::lock_guard lock(console);
            std::cerr << "wqhost: " << procedure << ": " << description << std::endl;
        }
        Visit visit;
        visit.Configure4();
        visit.ReportError("wqhost", procedure, description);
        visit.ShutDown();
    } catch (...) {
        // Reporting never fails the caller; what could be written has been.
    }
}

} // namespace wq::host
