// Wake-up rows: stored runs of an event's part tree, resumed by the background service's scheduled tasks.
#include "core/events/wqEvents.h"

#include "core/common/Common.h"
#include "core/events/wqEvent.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/os/Guid.h"

#include <exception>

namespace wq {

namespace {

std::string N(long value) { return std::to_string(value); }

std::string Escaped(std::string_view text) { return Common::SqlEscape(platform::Variant(std::string(text))); }

// A guid as CreateWakeUp writes it: 32 hexadecimal digits (anything else finds no row).
bool IsWakeUpGuid(std::string_view guid) {
    // RunWakeUp puts the guid into its SQL without escaping and relies on this test, which turns
    // away a quote, a hyphen or a brace.
    if (guid.size() != 32) {
        return false;
    }
    for (const char c : guid) {
        if (!std::isxdigit(static_cast<unsigned char>(c))) {
            return false;
        }
    }
    return true;
}

} // namespace

// Finds the events first, then deletes their rows, because the event type and feature are columns
// of the event, not conditions on the wake-up row. Keys 12 and 345 with feature 0 reach the
// wake-ups of record 345 of form 12 in whichever feature the event belongs to. A key2 of 0 or less
// drops that condition, so all rows with key1 match.
void wqEvents::DeleteWakeUps(long eventType, long featureId, long key1, long key2) {
    // Without a utility or site database there is nothing to delete from, and the call returns
    // quietly.
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    const std::string key2Clause = key2 > 0 ? "AND ew.keydataid2 = " + N(key2) + " " : std::string();
    const std::string eventIds = Common::CleanIdList(
        utility->DataBases()->GetCommaSeparatedListFromQuery(
            "SELECT DISTINCT e.eventid FROM event e INNER JOIN eventwakeup ew ON e.eventid = ew.eventid WHERE "
            "e.eventtype = " +
                N(eventType) + " AND ew.keydataid1 = " + N(key1) + " " + key2Clause +
                (featureId > 0 ? "AND featureid = " + N(featureId) + " " : std::string()) + ";",
            "eventid", db.get()),
        "");
    // An empty list would produce "IN()", which MySQL rejects as a syntax error.
    if (eventIds.empty()) {
        return;
    }
    // The keys are repeated here because one event can have wake-ups waiting for several records;
    // the event ids alone would delete those as well.
    db->ExecuteQuery("DELETE FROM eventwakeup WHERE eventid IN(" + eventIds + ") AND keydataid1 = " + N(key1) + " " +
                     (key2 > 0 ? "AND keydataid2 = " + N(key2) + " " : std::string()) + ";");
}

void wqEvents::DeleteRecordWakeUps(long featureId, long key1, long key2) {
    DeleteWakeUps(FormRecordChangeEventType, featureId, key1, key2);
}

// Both event types are matched with the user's id as key1, so each type needs its own pass. The
// zeros leave feature and key2 open.
void wqEvents::DeleteUserWakeUps(long userId) {
    DeleteWakeUps(LoginRegistrationRequiringValidationEventType, 0, userId, 0);
    DeleteWakeUps(LoginResetPasswordEventType, 0, userId, 0);
}

// Saves the run together with the surroundings it was started in (protocol, host, port, user and
// address), which RunWakeUp later puts back into the visit. The guid ties the wake-up row to its
// schedule row. An empty result means that the pair was not stored.
std::string wqEvents::CreateWakeUp(long eventId, long partId, std::string_view dataXml, platform::Date due, long key1,
                                   long key2, bool retry) {
    auto utility = Utility();
    Visit* visit = utility->GetVisit();
    auto db = utility->SiteDB();
    const std::string guid = platform::Guid::New().Compact();
    long userId = 0;
    std::string userIp;
    // Without a current user the row is written with user id 0.
    if (auto user = visit->CurrentUser()) {
        userId = user->UserId();
        userIp = user->IpAddress();
    }
    // A web request's user object may have been made without the client's address: the request gives it.
    if (userIp.empty() && utility->IsWebRequest()) {
        userIp = visit->ServerVariable("REMOTE_ADDR");
    }
    // A visit without a feature takes the feature of the event, since the schedule row is filed
    // under one.
    long featureId = visit->FeatureId();
    if (featureId < 1) {
        featureId = GetEvent(eventId)->FeatureId();
    }
    DbTransaction transaction(db, utility.get());
    // A transaction that did not start has ended the visit: the row is not written without its schedule row.
    if (utility->IsShutDown()) {
        return {};
    }
    db->ExecuteQuery("INSERT INTO eventwakeup(guid, eventid, eventpartid, dataxml, protocol, domain, port, userid, "
                     "userip, keydataid1, keydataid2, created) VALUES('" +
                     guid + "', " + N(eventId) + ", " + N(partId) + ", '" + Escaped(dataXml) + "', '" +
                     Escaped(visit->Protocol()) + "', '" + Escaped(visit->HostName()) + "', " + N(visit->Port()) +
                     ", " + N(userId) + ", '" + Escaped(userIp) + "', " + N(key1) + ", " + N(key2) + ", '" +
                     Common::SqlDateTime(platform::Variant(platform::Now())) + "');");
    // The task type chosen here decides how the run resumes: a retry is continued through
    // RunFromPart, anything else through Fire.
    utility->Features()->SetScheduledTask(utility->ContextSiteId(), featureId,
                                          retry ? FeatureTaksTypeFireEventPart : FeatureTaskTypeEventWakeup, "", guid,
                                          due);
    // The guid is handed out after a successful commit only, so a caller holding one knows that
    // both rows were written.
    return transaction.Commit() ? guid : std::string();
}

bool wqEvents::RunWakeUp(long siteId, long featureId, std::string_view wakeUpGuid, long taskType) {
    auto utility = Utility();
    Visit* visit = utility->GetVisit();
    // Leaves before anything was switched, so there is no context to restore on this path.
    if (!visit->SwitchVisitContext(siteId, featureId)) {
        return false;
    }
    // A malformed guid becomes "", which skips the query and both deletes; the call still returns
    // true.
    const std::string guid = IsWakeUpGuid(wakeUpGuid) ? std::string(wakeUpGuid) : std::string();
    try {
        auto rs = guid.empty() ? nullptr
                               : utility->SiteDB()->RunQuery("SELECT * FROM eventwakeup WHERE guid = '" + guid + "';");
        std::shared_ptr<wqEvent> event;
        bool restored = false;
        long partId = 0;
        if (rs && !rs->Eof()) {
            auto& fields = rs->Fields();
            visit->Protocol(Common::GetFieldStr(fields["protocol"]));
            visit->HostName(Common::GetFieldStr(fields["domain"]));
            visit->Port(Common::ToLong(fields["port"].Value(), 80));
            // From here on the visit acts as the user who was current when the wake-up was made,
            // with the address saved then.
            visit->SetCurrentUser2(Common::ToLong(fields["userid"].Value(), 0), Common::GetFieldStr(fields["userip"]));
            event = GetEvent(Common::ToLong(fields["eventid"].Value(), 0));
            const std::string dataXml = Common::GetFieldStr(fields["dataxml"]);
            partId = Common::ToLong(fields["eventpartid"].Value(), 0);
            // All columns have been copied into locals or the visit by now, so the recordset can
            // be closed and its row deleted.
            rs->Close();
            // The row is run at most once: it goes before its tree runs, so neither a failing walk nor a second
            // pass sends its mails twice.
            utility->SiteDB()->ExecuteQuery("DELETE FROM eventwakeup WHERE guid = '" + guid + "';");
            // GetEvent returns an object without having checked that the row exists. An event
            // deleted in the meantime shows up here, and its wake-up ends without a run.
            if (event->EventId() > 0) {
                restored = event->SetFireVarsFromXml(dataXml);
            }
        } else if (!guid.empty()) {
            // This branch is also reached when the query returned no recordset at all; a row that
            // does exist is then removed without being run.
            utility->SiteDB()->ExecuteQuery("DELETE FROM eventwakeup WHERE guid = '" + guid + "';");
        }
        // If the stored variables could not be restored, the tree is not run, although the wake-up
        // row is already gone.
        if (event && restored && !utility->IsShutDown()) {
            // Type 8 fires the event at the stored part and type 9 resumes from that part; another
            // task type runs nothing.
            if (taskType == FeatureTaskTypeEventWakeup) {
                event->Fire(partId);
            } else if (taskType == FeatureTaksTypeFireEventPart) {
                event->RunFromPart(partId);
            }
        }
        if (event) {
            event->ShutDown();
        }
    } catch (const Error& e) {
        // Errors are reported and go no further, so control reaches RestoreVisitContext below and
        // a failed run still returns true.
        visit->ReportError("wqEvents", "RunWakeUp", e.Description(), e.Source(), e.Description());
    } catch (const std::exception& e) {
        visit->ReportError("wqEvents", "RunWakeUp", e.what());
    }
    // Undoes the switch made at the top, after a failed run as well as a good one; otherwise the
    // visit would stay on this wake-up's site.
    visit->RestoreVisitContext();
    return true;
}

} // namespace wq
