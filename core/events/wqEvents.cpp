#include "core/events/wqEvents.h"

#include "core/common/NotBuilt.h"
#include "core/events/wqEvent.h" // the result type

namespace wq {

bool wqEvents::RunWakeUp(long, long, std::string_view, long) {
    RaiseNotBuilt("wqEvents", "RunWakeUp");
}

std::shared_ptr<wqEvent> wqEvents::GetEventByType(long, long) {
    RaiseNotBuilt("wqEvents", "GetEventByType");
}

void wqEvents::DeleteUserWakeUps(long) {
    RaiseNotBuilt("wqEvents", "DeleteUserWakeUps");
}

} // namespace wq
