#include "platform/asp/ScriptingContext.h"

#include "platform/automation/Error.h"

namespace wq::platform::asp {

void Server::Transfer(std::string_view path) {
    // 445: object doesn't support this action
    throw Error(445, "Server", "Transfer to " + std::string(path) + " needs a web server that runs pages");
}

} // namespace wq::platform::asp
