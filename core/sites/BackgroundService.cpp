#include "core/sites/BackgroundService.h"

#include "core/common/NotBuilt.h"

namespace wq {

void BackgroundService::ProcessRequests() {
    RaiseNotBuilt("BackgroundService", "ProcessRequests");
}

} // namespace wq
