// Operations on all records of a form at once: deleting them in batches under the link rules, breaking every edit
// lock of the form, and running the record-change events for every record.
#include "core/forms/wqForm.h"

#include "core/common/NotBuilt.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEvents.h"
#include "core/forms/FormsSql.h"
#include "core/forms/wqFormRecord.h"
#include "core/request/data/Databases.h"
#include "core/users/UserTypes.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"

#include <vector>

namespace wq {

namespace {

constexpr std::string_view kClassName = "wqForm";

std::vector<long> RecordIds(DB& db, const std::string& sql) {
    std::vector<long> ids;
    auto rs = db.RunQuery(sql);
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(platform::CLng(rs->Fields()["replyid"].Value()));
    }
    return ids;
}

} // namespace

void wqForm::DeleteRecords(bool honourReferentialIntegrity) {
    EnsureLoaded();
    const std::string table = RecordTable();
    auto db = forms::SiteDbOf(utility_, kClassName);
    const long max = utility_->DataBases()->GetLongFromQuery(
        "SELECT COALESCE(MAX(replyid), 0) AS recordid FROM " + table + ";", "recordid", db.get(), 0);
    if (max < 1 || utility_->IsShutDown()) {
        return;
    }
    long last = 0;
    while (true) {
        const auto ids =
            RecordIds(*db, "SELECT replyid FROM " + table + " WHERE replyid > " + std::to_string(last) +
                               " AND replyid <= " + std::to_string(max) + " ORDER BY replyid ASC LIMIT 30;");
        if (ids.empty() || utility_->IsShutDown()) {
            break;
        }
        for (const long id : ids) {
            last = id;
            GetRecord2(id)->Delete3(honourReferentialIntegrity);
            if (utility_->IsShutDown()) {
                return;
            }
        }
    }
    // The ids are not handed out again: order items, friendly URLs, wake-ups and mails may still name them.
    db->ExecuteQuery("OPTIMIZE TABLE " + table + ";");
}

void wqForm::DeleteAllRecords() {
    DeleteRecords(true);
}

void wqForm::BreakAllEditingLocks() {
    EnsureLoaded();
    forms::SiteDbOf(utility_, kClassName);
    utility_->Users()->DeleteFeatureLocks(featureId_, EditFormRecordUserLockType, -999);
}

void wqForm::FireUpdateEventForAllRecords(long eventFeatureId) {
    EnsureLoaded();
    const std::string table = RecordTable();
    auto db = forms::SiteDbOf(utility_, kClassName);
    // Every event that is to fire must be able to before the first one does.
    auto events = utility_->Events();
    for (const long feature : {eventFeatureId, featureId_}) {
        if (auto event = events->GetEventByType(feature, FormRecordChangeEventType)) {
            RequireBuilt(*event, "wqEvent", "SetFormRecordChangeFireVars");
            RequireBuilt(*event, "wqEvent", "Fire");
        }
        if (utility_->IsShutDown()) {
            return;
        }
    }
    long last = 0;
    while (true) {
        // Paged by id: records added or deleted meanwhile neither shift a page nor are taken twice.
        const auto ids = RecordIds(*db, "SELECT replyid FROM " + table + " WHERE replyid > " + std::to_string(last) +
                                            " ORDER BY replyid LIMIT 50;");
        if (ids.empty() || utility_->IsShutDown()) {
            break;
        }
        for (const long id : ids) {
            last = id;
            FireRecordUpdateEvent(eventFeatureId, id);
            if (utility_->IsShutDown()) {
                return;
            }
        }
    }
}

void wqForm::FireRecordUpdateEvent(long eventFeatureId, long recordId) {
    auto events = utility_->Events();
    std::vector<long> features = {eventFeatureId};
    if (eventFeatureId != featureId_) {
        features.push_back(featureId_);
    }
    for (const long feature : features) {
        if (auto event = events->GetEventByType(feature, FormRecordChangeEventType)) {
            event->SetFormRecordChangeFireVars(featureId_, recordId, false);
            event->Fire();
        }
    }
}

} // namespace wq
