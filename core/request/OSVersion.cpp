/*
 * Copies four platform facts once, at construction, for the inline getters and tests of the class.
 * The remaining members keep no state here and ask the platform class on each call.
 */
#include "core/request/OSVersion.h"

#include "platform/os/OSVersion.h"

namespace wq {

// The facts come from the platform layer's configured version facts.

OSVersion::OSVersion() {
    const platform::OSVersion facts;
    os_ = facts.OsCode();
    edition_ = facts.Edition();
    is64Bit_ = facts.Is64Bit();
    iis7Up_ = facts.IsIis7Up();
}

bool OSVersion::SupportsOdbcLogging() const {
    return platform::OSVersion().SupportsOdbcLogging();
}

bool OSVersion::IsProfessionalOrServer() const {
    return platform::OSVersion().IsProfessionalOrServer();
}

std::string OSVersion::Summary() const {
    // Built from a fresh platform object, so the copied members play no part in the text.
    return platform::OSVersion().Summary();
}

std::string OSVersion::OsName(long code) {
    return std::string(platform::OSVersion::OsName(code));
}

std::string OSVersion::EditionName(long code) {
    return std::string(platform::OSVersion::EditionName(code));
}

} // namespace wq
