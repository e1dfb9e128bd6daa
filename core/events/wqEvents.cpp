/*
 * Creates, finds, copies and deletes the events of a feature, along with their parts, delays and
 * e-mails, as rows in the site database. The type lists say which events a component can have and
 * which conditions and actions belong to an event; CreateEvent enforces the first of them. Parts
 * that belong to an event are inserted through CreateEventPart2, which checks the parent and
 * records the place in the tree. Parts, delays and e-mails made before they belong to an event are
 * registered as temporary assignments of the feature, and PurgeData later removes those still
 * registered. Lookups that build an object from an id return one even for id 0, so callers test
 * its id rather than the pointer.
 */
#include "core/events/wqEvents.h"

#include "core/common/Common.h"
#include "core/email/Email.h"
#include "core/email/Emails.h"
#include "core/events/wqEvent.h"
#include "core/events/wqEventDelay.h"
#include "core/events/wqEventPart.h"
#include "core/events/EventActions.h"
#include "core/events/wqEventsConfigUtils.h"
#include "core/features/Feature.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/Users.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Strings.h"

#include <algorithm>
#include <string>

namespace wq {

namespace {

// Handled exactly like FormComponent in both lists that switch on the component.
constexpr long kFormDataEntryComponent = 3700;

std::string N(long value) { return std::to_string(value); }

std::string Escaped(std::string_view text) { return Common::SqlEscape(platform::Variant(std::string(text))); }

platform::VariantArray ToVars(const std::vector<long>& values) { return Common::ToVariantArray(values); }

long LongOf(platform::Recordset& rs, std::string_view column) {
    return Common::ToLong(rs.Fields()[std::string(column)].Value(), 0);
}

} // namespace

// ---------------------------------------------------------------- type lists

std::string wqEvents::GetEditEventsPermission(long componentId) {
    switch (componentId) {
    case LoginComponent:
        return "Edit Events";
    case FormComponent:
    case kFormDataEntryComponent:
        return "Edit Form";
    case OrderProcessorComponent:
        return "Edit Page";
    default:
        return {};
    }
}

// CreateEvent refuses every type not listed here for the feature's component, so a new event type
// can't be created until it is added.
std::vector<long> wqEvents::GetPossibleEventTypes(long componentId) {
    switch (componentId) {
    case LoginComponent:
        return {LoginRegistrationRequiringValidationEventType, LoginResetPasswordEventType};
    case FormComponent:
    case kFormDataEntryComponent:
        return {FormRecordChangeEventType};
    case OrderProcessorComponent:
        return {CartOrderPaymentEventType};
    default:
        return {};
    }
}

// Only a form record change has conditions. Both subtypes have a case in wqEvent::ConditionPasses;
// one added here without a case there would always fail and block the parts below it.
std::vector<long> wqEvents::GetConditionTypes(long eventType) {
    if (eventType == FormRecordChangeEventType) {
        return {FormRecordCreatedConditionType, FormFieldCriteriaConditionType};
    }
    return {};
}

// Each subtype listed has its case in wqEvent::WalkParts. One added here alone would be walked
// over there without doing anything.
std::vector<long> wqEvents::GetActionTypes(long eventType) {
    switch (eventType) {
    case FormRecordChangeEventType:
        return {FormRecordChangeEmailActionType, TwitterStatusUpdateActionType,   ExternalLookupActionType,
                LinkedInStatusUpdateActionType,  ActionType_TableRecUD_RegEx,     ActionType_TableRecUD_Delete};
    case LoginResetPasswordEventType:
        return {LoginResetPasswordEmailActionType};
    case LoginRegistrationRequiringValidationEventType:
        return {LoginRegisterUserEmailActionType};
    case CartOrderPaymentEventType:
        return {CartOrderPaymentEmailActionType};
    default:
        return {};
    }
}

// This and the next two methods wrap the plain lists as Variant arrays, so both forms always offer
// the same types.
platform::VariantArray wqEvents::GetPossibleEventTypeVars(long componentId) {
    return ToVars(GetPossibleEventTypes(componentId));
}
platform::VariantArray wqEvents::GetPossibleConditionTypeVars(long eventType) {
    return ToVars(GetConditionTypes(eventType));
}
platform::VariantArray wqEvents::GetPossibleActionTypeVars(long eventType) {
    return ToVars(GetActionTypes(eventType));
}

// GetEmail puts this text unchanged between the brackets of an SQL IN list, so it must stay a
// non-empty, comma-separated list of numbers.
std::string wqEvents::GetEmailActionTypeList() { return "0,2,1,3"; }

// ---------------------------------------------------------------- events

std::shared_ptr<wqEvent> wqEvents::CreateEvent(Feature& feature, long eventType, std::string_view name) {
    const std::string trimmed = platform::Trim(name);
    if (trimmed.empty()) {
        return nullptr;
    }
    const auto types = GetPossibleEventTypes(feature.ComponentId());
    if (std::find(types.begin(), types.end(), eventType) == types.end()) {
        return nullptr;
    }
    auto db = Utility()->SiteDB();
    const long featureId = feature.FeatureId();
    auto rs = db->RunQuery("SELECT * FROM event WHERE featureid = " + N(featureId) + " AND eventtype = " +
                           N(eventType) + ";");
    // A failed query counts as "already there", so no second event is added when the check itself
    // could not be made.
    if (!rs || !rs->Eof()) {
        return nullptr;
    }
    rs->Close();
    db->ExecuteQuery("INSERT INTO event(featureid, eventtype, name) VALUES(" + N(featureId) + ", " + N(eventType) +
                     ", '" + Escaped(trimmed) + "');");
    // Tested before the insert id is read, so no event object is built from an insert that may not
    // have gone through.
    if (Utility()->IsShutDown()) {
        return nullptr;
    }
    return GetEvent(static_cast<long>(db->GetLastInsertId()));
}

// The result is never null, whatever the id. Callers that need an existing event check EventId()
// instead, as CreateEventPart2 does.
std::shared_ptr<wqEvent> wqEvents::GetEvent(long eventId) {
    auto event = std::make_shared<wqEvent>();
    event->ConfigureEvent(Utility().get(), eventId);
    return event;
}

std::shared_ptr<platform::Recordset> wqEvents::GetEventRs(long featureId) {
    return Utility()->SiteDB()->RunQuery("SELECT e.* FROM event e WHERE e.featureid = " + N(featureId) + ";");
}

// Lists the parts level by level within each event, not branch by branch: with top-level parts A
// and B and a child of A, the order is A, B, child. Type 0 is shown as Condition, 1 as Delay and
// any other number as Action.
std::shared_ptr<platform::Recordset> wqEvents::GetEventPartRs(const platform::Variant& featureId) {
    // The id as a whole number: a text passed here never reaches the statement.
    return Utility()->SiteDB()->RunQuery(
        "SELECT ep.eventid, ep.eventpartid, ep.parentid, ep.name, ep.subtype, ep.integervalue, ep.longtextvalue, "
        "CASE ep.eventparttype WHEN 0 THEN 'Condition' WHEN 1 THEN 'Delay' ELSE 'Action' END AS type FROM "
        "eventpart ep INNER JOIN event e ON ep.eventid = e.eventid WHERE e.featureid = " +
        N(Common::ToLong(featureId, 0)) + " ORDER BY e.eventid, ep.level, ep.sequence;");
}

// Unlike GetEvent, this returns null when there is no such event, and also when no utility or
// database is at hand. Taking the first row is enough, because CreateEvent allows one event per
// feature and type.
std::shared_ptr<wqEvent> wqEvents::GetEventByType(long featureId, long eventType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT eventid FROM event WHERE featureid = " + N(featureId) +
                                " AND eventtype = " + N(eventType) + ";")
                 : nullptr;
    if (!rs || rs->Eof()) {
        return nullptr;
    }
    return GetEvent(LongOf(*rs, "eventid"));
}

// Deletes the events one after another through the event object, then purges what is left. A
// shutdown on the way returns early and skips the purge.
void wqEvents::DeleteFeatureEvents(long featureId) {
    auto rs = GetEventRs(featureId);
    // The ids are gathered and the recordset closed first, because the deletes below change the
    // table being read.
    std::vector<long> ids;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(LongOf(*rs, "eventid"));
    }
    if (rs) {
        rs->Close();
    }
    for (const long id : ids) {
        GetEvent(id)->Delete();
        if (Utility()->IsShutDown()) {
            return;
        }
    }
    // Parts left without an event row (orphans of older deletes) and the feature's temporary objects go too.
    PurgeData(featureId);
}

// Only existence matters, so one row is enough. A missing utility or a failed query also answers
// false.
bool wqEvents::FeatureHasEvents(long featureId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto rs = db ? db->RunQuery("SELECT eventid FROM event WHERE featureid = " + N(featureId) + " LIMIT 1;") : nullptr;
    return rs && !rs->Eof();
}

// ---------------------------------------------------------------- parts

std::shared_ptr<wqEventPart> wqEvents::GetEventPart(long eventPartId) {
    auto part = std::make_shared<wqEventPart>();
    part->ConfigurePart(Utility().get(), eventPartId);
    return part;
}

std::shared_ptr<wqEventPart> wqEvents::CreateAction(long eventId, long parentId, long actionType,
                                                    std::string_view name) {
    return CreateEventPart2(eventId, parentId, ActionEventPartType, actionType, name, 0);
}

// Returns null unless the part exists and really is an action. DeleteAction depends on this: given
// the id of a condition or a delay, it deletes nothing.
std::shared_ptr<wqEventPart> wqEvents::GetAction(long actionId) {
    auto part = GetEventPart(actionId);
    return part->EventPartType() == ActionEventPartType && part->eventPartId() > 0 ? part : nullptr;
}

void wqEvents::DeleteAction(long actionId) {
    if (auto part = GetAction(actionId)) {
        part->Delete();
    }
}

std::shared_ptr<wqEventPart> wqEvents::CreateCondition(long eventId, long parentId, long conditionType,
                                                       std::string_view name) {
    return CreateEventPart2(eventId, parentId, ConditionEventPartType, conditionType, name, 0);
}

// The counterpart of GetAction for conditions; it protects DeleteCondition from ids of other part
// types in the same way.
std::shared_ptr<wqEventPart> wqEvents::GetCondition(long conditionId) {
    auto part = GetEventPart(conditionId);
    return part->EventPartType() == ConditionEventPartType && part->eventPartId() > 0 ? part : nullptr;
}

void wqEvents::DeleteCondition(long conditionId) {
    if (auto part = GetCondition(conditionId)) {
        part->Delete();
    }
}

// Makes a part that belongs to no event yet, so event, parent and ancestors stay unset. The
// temporary assignment is the only link to the feature, and PurgeData finds the part through it.
std::shared_ptr<wqEventPart> wqEvents::CreateTempEventPart(long featureId, long eventPartType,
                                                           long eventPartSubType) {
    auto db = Utility()->SiteDB();
    // The row and its assignment are saved together; a part without the assignment could not be
    // found again by its feature. If the commit fails, the returned part is built for id 0.
    DbTransaction transaction(db, Utility().get());
    db->ExecuteQuery("INSERT INTO eventpart(eventparttype, subtype, name) VALUES(" + N(eventPartType) + "," +
                     N(eventPartSubType) + ", 'Temp Event Part');");
    const long id = static_cast<long>(db->GetLastInsertId());
    Utility()->Features()->AddTempAssign(EventPartTempAssignType, id, featureId);
    return GetEventPart(transaction.Commit() ? id : 0);
}

std::shared_ptr<wqEventPart> wqEvents::CreateEventPart(long eventId, long parentEventPartId, long eventPartType,
                                                       long eventPartSubType, std::string_view name) {
    return CreateEventPart2(eventId, parentEventPartId, eventPartType, eventPartSubType, name, 0);
}

// The create methods for parts of an event all end here. The event must exist and allow the type,
// and a given parent must exist, belong to the same event and not be an action. Any refusal gives
// the part for id 0. copiedEventPartId is the source part when an event is copied, and 0
// otherwise.
std::shared_ptr<wqEventPart> wqEvents::CreateEventPart2(long eventId, long parentEventPartId, long eventPartType,
                                                        long eventPartSubType, std::string_view name,
                                                        long copiedEventPartId) {
    auto event = GetEvent(eventId);
    if (event->EventId() < 1 || !event->IsPartAllowed(eventPartType, eventPartSubType)) {
        return GetEventPart(0);
    }
    // These defaults describe a top-level part, which is what a parent id below 1 asks for.
    long level = 0;
    std::string base = "0";
    long parentId = 0;
    if (parentEventPartId >= 1) {
        auto parent = GetEventPart(parentEventPartId);
        if (parent->eventPartId() < 1 || parent->EventId() != eventId ||
            parent->EventPartType() == ActionEventPartType) {
            return GetEventPart(0);
        }
        level = parent->Level() + 1;
        // The parent's ancestors already end with the parent's own id. Below part 12 with level 0
        // and ancestors "0,12", a new part 30 gets level 1 and "0,12,30"; at the top level it
        // would get level 0 and "0,30".
        base = parent->Ancestors();
        parentId = parentEventPartId;
    }
    auto db = Utility()->SiteDB();
    DbTransaction transaction(db, Utility().get());
    db->ExecuteQuery("INSERT INTO eventpart(eventid, parentid, eventparttype, subtype, name, level, "
                     "copiedeventpartid) VALUES(" +
                     N(eventId) + ", " + N(parentId) + "," + N(eventPartType) + "," + N(eventPartSubType) + ", '" +
                     Escaped(name) + "', " + N(level) + "," + N(copiedEventPartId) + ");");
    // The ancestors text contains the part's own id, which exists only after the insert, hence the
    // second statement. The transaction keeps a part with unfinished ancestors from being saved.
    const long id = static_cast<long>(db->GetLastInsertId());
    db->ExecuteQuery("UPDATE eventpart SET ancestors = '" + Escaped(base + "," + N(id)) +
                     "' WHERE eventpartid = " + N(id) + ";");
    return GetEventPart(transaction.Commit() ? id : 0);
}

// ---------------------------------------------------------------- delays and e-mails

std::shared_ptr<wqEventDelay> wqEvents::CreateDelay(long featureId) {
    auto db = Utility()->SiteDB();
    DbTransaction transaction(db, Utility().get());
    db->ExecuteQuery("INSERT INTO eventdelay() VALUES();");
    const long id = static_cast<long>(db->GetLastInsertId());
    Utility()->Features()->AddTempAssign(EventDelayTempAssignType, id, featureId);
    return GetDelay(transaction.Commit() ? id : 0);
}

std::shared_ptr<wqEventDelay> wqEvents::GetDelay(long delayId) {
    auto delay = std::make_shared<wqEventDelay>();
    delay->ConfigureDelay(Utility().get(), delayId);
    return delay;
}

// The transaction spans the e-mail's own creation and its temporary assignment, so neither is kept
// without the other. Failure gives null here, unlike CreateDelay and CreateTempEventPart.
std::shared_ptr<Email> wqEvents::CreateEmail(long featureId) {
    auto utility = Utility();
    auto db = utility->SiteDB();
    DbTransaction transaction(db, utility.get());
    auto email = utility->GetVisit()->Emails()->CreateEmail(featureId);
    utility->Features()->AddTempAssign(EventEmailTempAssignType, email->emailId(), featureId);
    return transaction.Commit() ? email : nullptr;
}

// Returns the e-mail only if the feature owns it, either through an e-mail action in one of its
// events or through a temporary assignment; otherwise null.
std::shared_ptr<Email> wqEvents::GetEmail(long featureId, long emailId) {
    auto utility = Utility();
    // integervalue holds an e-mail id only for e-mail actions; a delay part keeps a delay id there
    // and a criteria condition a field id. Without the tests on type and subtype, a delay part
    // pointing at delay 8 would pass as the owner of e-mail 8.
    auto rs = utility->SiteDB()->RunQuery(
        "SELECT emailid FROM email e INNER JOIN eventpart ep ON ep.integervalue = e.emailid INNER JOIN event ev ON "
        "ep.eventid = ev.eventid WHERE e.emailid = " +
        N(emailId) + " AND ev.featureid = " + N(featureId) + " AND ep.subtype IN(" + GetEmailActionTypeList() +
        ") AND ep.eventparttype = 2;");
    const bool owned = (rs && !rs->Eof()) ||
                       utility->Features()->TempAssignExists(EventEmailTempAssignType, emailId, featureId);
    if (!owned) {
        return nullptr;
    }
    return utility->GetVisit()->Emails()->GetEmail(featureId, emailId);
}

// ---------------------------------------------------------------- maintenance

bool wqEvents::PurgeOrphanParts(long featureId) {
    auto rs = Utility()->SiteDB()->RunQuery(
        "SELECT ep.eventpartid FROM eventpart ep INNER JOIN event e ON ep.eventid = e.eventid LEFT JOIN eventpart "
        "ep2 ON ep.parentid = ep2.eventpartid WHERE e.featureid = " +
        N(featureId) + " AND ep.parentid > 0 AND ep2.eventpartid IS NULL;");
    std::vector<long> ids;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(LongOf(*rs, "eventpartid"));
    }
    for (const long id : ids) {
        GetEventPart(id)->Delete();
        if (Utility()->IsShutDown()) {
            // False ends the loop in PurgeData, which then tests for the shutdown itself before
            // going on.
            return false;
        }
    }
    return !ids.empty();
}

void wqEvents::PurgeData(long featureId) {
    // Repeats until a pass finds nothing. If part 6 has lost its parent and part 7 hangs below 6,
    // the first pass removes 6; should 7 still be there, it is now an orphan and goes in the
    // second.
    while (PurgeOrphanParts(featureId)) {
    }
    auto utility = Utility();
    if (utility->IsShutDown()) {
        return;
    }
    auto features = utility->Features();
    auto rs = features->GetTempAssignByOwnerRs(
        featureId, {EventEmailTempAssignType, EventDelayTempAssignType, EventPartTempAssignType});
    // Copied out first, since the loop below deletes the very assignments this recordset lists.
    std::vector<std::pair<long, long>> objects;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        objects.emplace_back(LongOf(*rs, "assigntype"), LongOf(*rs, "assignid"));
    }
    if (rs) {
        rs->Close();
    }
    for (const auto& [type, id] : objects) {
        if (type == EventEmailTempAssignType) {
            utility->GetVisit()->Emails()->GetEmail(featureId, id)->Delete();
        } else if (type == EventDelayTempAssignType) {
            GetDelay(id)->Delete();
        } else {
            GetEventPart(id)->Delete();
        }
        features->DeleteTempAssign(type, id, featureId);
        if (utility->IsShutDown()) {
            return;
        }
    }
}

// Resets the conditions (type 0, subtype 1) that test one of the deleted fields, clearing both the
// field id and the criteria. The parts themselves stay in the tree, with everything below them.
// Looking at the form record change event is enough, as no other event type has conditions.
void wqEvents::ClearActionParts(long featureId, std::string_view deletedFieldIds) {
    auto event = GetEventByType(featureId, FormRecordChangeEventType);
    if (!event) {
        return;
    }
    Utility()->SiteDB()->ExecuteQuery("UPDATE eventpart SET integervalue = 0, longtextvalue = '' WHERE eventid = " +
                                      N(event->EventId()) + " AND eventparttype = 0 AND subtype = 1 AND integervalue "
                                      "IN(" + Common::CleanIdList(deletedFieldIds, "0") + ");");
}

// Copies the events one by one through wqEvent::CopyEvent, with the same field and option maps for
// all. The ids are collected beforehand, because every copy adds rows to the event table.
void wqEvents::CopyFeatureEvents(Feature& sourceFeature, Feature& newFeature, platform::Dictionary& fieldMap,
                                 platform::Dictionary& optionMap, IEmailFormatter& emailFormatter) {
    auto rs = GetEventRs(sourceFeature.FeatureId());
    std::vector<long> ids;
    for (; rs && !rs->Eof(); rs->MoveNext()) {
        ids.push_back(LongOf(*rs, "eventid"));
    }
    for (const long id : ids) {
        GetEvent(id)->CopyEvent(sourceFeature, newFeature, fieldMap, optionMap, emailFormatter);
        if (Utility()->IsShutDown()) {
            return;
        }
    }
}

// Cuts at the first slash only, so the value may contain more of them: "op/a/b" gives "op" and
// "a/b", and "op/" gives "op" with an empty value. Without a slash, or with nothing before it,
// both results are empty. They are cleared before criteria is read, so neither may be the string
// that criteria refers to.
void wqEvents::SplitCriteria(std::string_view criteria, std::string& op, std::string& value) {
    op.clear();
    value.clear();
    const auto slash = criteria.find('/');
    if (slash == std::string_view::npos || slash == 0) {
        return;
    }
    op = std::string(criteria.substr(0, slash));
    value = std::string(criteria.substr(slash + 1));
}

// ---------------------------------------------------------------- the actions' settings

std::shared_ptr<wqEventsConfigUtils> wqEvents::GetEventsConfigUtils() {
    if (!configUtils_) {
        configUtils_ = std::make_shared<wqEventsConfigUtils>();
        configUtils_->Configure(Utility().get());
    }
    return configUtils_;
}

// Gives a new action object on each call, bound to the part that holds its settings. The type must
// be default-constructible and have Configure(utility, partId). The part's subtype isn't looked at
// here, so the caller picks the getter that fits, as WalkParts does in its switch.
template <class Action> static std::shared_ptr<Action> MakeAction(IUtility* utility, long eventPartId) {
    auto action = std::make_shared<Action>();
    action->Configure(utility, eventPartId);
    return action;
}

std::shared_ptr<Action_TableRecUD_RegEx> wqEvents::GetTableRecUDAction(long eventPartId) {
    return MakeAction<Action_TableRecUD_RegEx>(Utility().get(), eventPartId);
}
std::shared_ptr<wqExternalLookupAction> wqEvents::GetExternalLookupAction(long eventPartId) {
    return MakeAction<wqExternalLookupAction>(Utility().get(), eventPartId);
}
std::shared_ptr<wqTwitterUpdateAction> wqEvents::GetTwitterAction(long eventPartId) {
    return MakeAction<wqTwitterUpdateAction>(Utility().get(), eventPartId);
}
std::shared_ptr<Action_Status_LinkedIn> wqEvents::GetLinkedInAction(long eventPartId) {
    return MakeAction<Action_Status_LinkedIn>(Utility().get(), eventPartId);
}

void wqEvents::ShutDown() {
    // The helper was configured with the utility's raw pointer, so it is shut down before the base
    // class.
    ShutDownAndRelease(configUtils_);
    Manager::ShutDown();
}

// ---------------------------------------------------------------- locks

long wqEvents::LockEvents(User& user, long featureId, bool force) {
    return Utility()->Users()->CreateLock(user, 0, featureId, force, 0);
}

platform::Variant wqEvents::UnlockEvents(long userId, long featureId) {
    Utility()->Users()->DeleteLock(userId, 0, featureId, 0);
    return {};
}

} // namespace wq
