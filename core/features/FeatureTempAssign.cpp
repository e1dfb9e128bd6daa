// Two small tables of the current site that serve other services: provisional objects assigned to
// an owner (tempassign) and the users told of a feature's updates (updatenotification).

#include "core/features/FeatureSql.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

#include <string>

namespace wq {

using featuresql::Number;

namespace {

std::string TempAssignRow(long assignType, long assignId, long ownerId) {
    return " WHERE assigntype = " + Number(assignType) + " AND assignid = " + Number(assignId) +
           " AND ownerid = " + Number(ownerId) + " ;";
}

std::string NotificationRow(long featureId, long userId, long notificationType) {
    return " WHERE featureid = " + Number(featureId) + " AND userid = " + Number(userId) +
           " AND type = " + Number(notificationType) + ";";
}

} // namespace

void Features::AddTempAssign(long assignType, long assignId, long ownerId) {
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        db->ExecuteQuery("INSERT INTO tempassign (assigntype, assignid, ownerid) VALUES(" + Number(assignType) + ", " +
                         Number(assignId) + ", " + Number(ownerId) + ");");
    }
}

bool Features::TempAssignExists(long assignType, long assignId, long ownerId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT * FROM tempassign" + TempAssignRow(assignType, assignId, ownerId)) : nullptr;
    return rs && !rs->Eof();
}

bool Features::DeleteTempAssign(long assignType, long assignId, long ownerId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db && db->ExecuteQuery("DELETE FROM tempassign" + TempAssignRow(assignType, assignId, ownerId)) > 0;
}

std::shared_ptr<platform::Recordset> Features::GetTempAssignByOwnerRs(long ownerId,
                                                                      const std::vector<long>& assignTypes) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    if (assignTypes.empty()) {
        // 0 is a real type here, so no "0" may stand in for an empty list: no statement, no rows.
        auto empty = std::make_shared<platform::Recordset>();
        for (const char* column : {"assigntype", "assignid", "ownerid"}) {
            empty->Fields().Append(column, platform::adInteger);
        }
        empty->Open();
        return empty;
    }
    std::string types;
    for (const long type : assignTypes) {
        types += (types.empty() ? "" : ", ") + Number(type);
    }
    return db->RunQuery("SELECT * FROM tempassign WHERE ownerid = " + Number(ownerId) + " AND assigntype IN(" + types +
                        ");");
}

bool Features::HasUpdateNotification(long featureId, long userId, long notificationType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT featureid FROM updatenotification" +
                                NotificationRow(featureId, userId, notificationType))
                 : nullptr;
    return rs && !rs->Eof();
}

void Features::AddUpdateNotification(long featureId, long userId, long notificationType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || HasUpdateNotification(featureId, userId, notificationType) || Utility()->IsShutDown()) {
        return;
    }
    db->ExecuteQuery("INSERT INTO updatenotification(featureid, userid, type) VALUES(" + Number(featureId) + "," +
                     Number(userId) + ", " + Number(notificationType) + ");");
}

void Features::RemoveUpdateNotification(long featureId, long userId, long notificationType) {
    if (auto db = Utility() ? Utility()->SiteDB() : nullptr) {
        db->ExecuteQuery("DELETE FROM updatenotification" + NotificationRow(featureId, userId, notificationType));
    }
}

std::shared_ptr<platform::Recordset> Features::GetUpdateNotificationUserRs(long siteId, long featureId,
                                                                           long notificationType) {
    auto db = Utility() && siteId >= 1 ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    const std::string site = "wq_" + Number(siteId);
    return db->RunQuery("SELECT s.userid, s.username, s.firstname, s.lastname FROM " + site +
                        ".security s INNER JOIN " + site +
                        ".updatenotification un ON s.userid = un.userid WHERE un.featureid = " + Number(featureId) +
                        " AND un.type = " + Number(notificationType) + ";");
}

} // namespace wq
