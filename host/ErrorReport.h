#pragma once
// Where the host reports what goes wrong outside any page's own handling (a page that raised, a listener that
// could not open, the access log, the background pass): the installation's error report in the program, a
// recorder in tests.

#include <string_view>

namespace wq::host {

class ErrorReport {
public:
    virtual ~ErrorReport() = default;
    // One report: the host's procedure and what happened. Never raises.
    virtual void Report(std::string_view procedure, std::string_view description) noexcept = 0;
};

} // namespace wq::host
