#include "core/events/wqEvent.h"

#include "core/common/NotBuilt.h"

namespace wq {

void wqEvent::SetLoginPasswordChangeVars(std::shared_ptr<User>, std::string_view) {
    RaiseNotBuilt("wqEvent", "SetLoginPasswordChangeVars");
}

void wqEvent::SetFormRecordChangeFireVars(long, long, bool) {
    RaiseNotBuilt("wqEvent", "SetFormRecordChangeFireVars");
}

void wqEvent::Fire() {
    RaiseNotBuilt("wqEvent", "Fire");
}

} // namespace wq
