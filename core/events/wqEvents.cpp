#include "core/events/wqEvents.h"

#include "core/common/NotBuilt.h"

namespace wq {

bool wqEvents::RunWakeUp(long, long, std::string_view, long) {
    RaiseNotBuilt("wqEvents", "RunWakeUp");
}

} // namespace wq
