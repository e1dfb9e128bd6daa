/*
 * Turns the type of an empty service handle into a readable name and throws error 91 with it.
 */
#include "core/request/visit/Service.h"

#include "platform/automation/Error.h"

#include <cxxabi.h>

#include <cstdlib>
#include <string>

namespace wq {

namespace {

// "Features" of "wq::Features": the name the system knows the service by.
std::string ServiceName(const std::type_info& service) {
    int status = 0;
    char* demangled = abi::__cxa_demangle(service.name(), nullptr, nullptr, &status);
    std::string name = status == 0 && demangled ? demangled : service.name();
    // The demangled buffer is malloc'ed and the caller's to free, but only after name has copied
    // it; on failure it is null, which free accepts.
    std::free(demangled);
    if (name.starts_with("wq::")) {
        name.erase(0, 4);
    }
    return name;
}

} // namespace

void RaiseServiceNotSet(const std::type_info& service) {
    const std::string name = ServiceName(service);
    // For wq::DB the text reads "Object variable not set: DB (the visit has ended)".
    throw Error(ErrorNumber::ObjectVariableNotSet, name,
                "Object variable not set: " + name + " (the visit has ended)");
}

} // namespace wq
