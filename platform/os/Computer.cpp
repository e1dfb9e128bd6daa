#include "platform/os/Computer.h"

#include "platform/automation/Error.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace wq::platform {

namespace {
constexpr long InternalError = 51; // VB's "Internal error": the system refused a call that cannot fail otherwise
}

std::string Computer::Name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        throw Error(InternalError, "Computer", std::string("No host name: ") + std::strerror(errno));
    return name;
}

} // namespace wq::platform
