#include "core/events/wqEvents.h"

#include "core/common/NotBuilt.h"
#include "core/events/wqEvent.h" // the result type
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <string>

namespace wq {

bool wqEvents::RunWakeUp(long, long, std::string_view, long) {
    RaiseNotBuilt("wqEvents", "RunWakeUp");
}

std::shared_ptr<wqEvent> wqEvents::GetEventByType(long featureId, long eventType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT eventid FROM event WHERE featureid = " + std::to_string(featureId) +
                                " AND eventtype = " + std::to_string(eventType) + ";")
                 : nullptr;
    if (!rs || rs->Eof()) {
        return nullptr;
    }
    auto event = std::make_shared<wqEvent>();
    event->ConfigureEvent(Utility(), platform::CLng(rs->Fields()["eventid"].Value()));
    return event;
}

void wqEvents::DeleteRecordWakeUps(long featureId, long key1, long key2) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string keys = " AND ew.keydataid1 = " + std::to_string(key1) + " " +
                             (key2 > 0 ? "AND ew.keydataid2 = " + std::to_string(key2) + " " : std::string());
    auto rs =
        db->RunQuery("SELECT DISTINCT e.eventid FROM event e INNER JOIN eventwakeup ew ON e.eventid = "
                     "ew.eventid WHERE e.eventtype = " +
                     std::to_string(FormRecordChangeEventType) + keys +
                     (featureId > 0 ? "AND featureid = " + std::to_string(featureId) + " " : std::string()) + ";");
    std::string eventIds;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        eventIds += (eventIds.empty() ? "" : ",") + std::to_string(platform::CLng(rs->Fields()["eventid"].Value()));
    }
    if (eventIds.empty()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM eventwakeup WHERE eventid IN(" + eventIds +
                     ") AND keydataid1 = " + std::to_string(key1) + " " +
                     (key2 > 0 ? "AND keydataid2 = " + std::to_string(key2) + " " : std::string()) + ";");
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
