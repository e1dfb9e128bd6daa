#include "core/events/wqEvents.h"

#include "core/common/NotBuilt.h"
#include "core/events/wqEvent.h" // the result type
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"

#include <string>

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

void wqEvents::DeleteFeatureEvents(long featureId) {
    if (FeatureHasEvents(featureId)) {
        RaiseNotBuilt("wqEvents", "DeleteFeatureEvents");
    }
}

bool wqEvents::FeatureHasEvents(long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs =
        db ? db->RunQuery("SELECT eventid FROM event WHERE featureid = " + std::to_string(featureId) + " LIMIT 1;")
           : nullptr;
    return rs && !rs->Eof();
}

} // namespace wq
