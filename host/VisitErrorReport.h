#pragma once
// Reports through the installation's error report (Visit.ReportError with module "wqhost": the daily error log
// and, when the installation asks for it, the error mail), and on the console.

#include "host/ErrorReport.h"

namespace wq::host {

class VisitErrorReport : public ErrorReport {
public:
    void Report(std::string_view procedure, std::string_view description) noexcept override;
};

} // namespace wq::host
