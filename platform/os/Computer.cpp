#include "platform/os/Computer.h"

#include "platform/automation/Error.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace wq::platform {

std::string Computer::Name() {
    char name[HOST_NAME_MAX + 1] = {};
    if (::gethostname(name, sizeof name - 1) != 0)
        throw Error(ErrorNumber::InternalError, "Computer", std::string("No host name: ") + std::strerror(errno));
    return name;
}

} // namespace wq::platform
