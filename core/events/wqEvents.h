#pragma once
// The events service of one site: the site's event tables (events, their part trees of conditions, delays and
// actions, the delays, the e-mails of e-mail actions), the temporary objects an editor makes before a saved part
// takes them over, and the wake-up rows through which the background service runs an event's tree later. Virtual
// so that tests can hand out doubles (Visit::SetEventsFactory).

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"
#include "core/features/FeatureTypes.h" // the tempassign types of the temporary objects

#include "platform/automation/Date.h"
#include "platform/automation/Dictionary.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Email;
class Feature;
class IEmailFormatter;
class User;
class wqEvent;
class wqEventDelay;
class wqEventPart;
class wqEventsConfigUtils;
class Action_TableRecUD_RegEx;
class wqExternalLookupAction;
class wqTwitterUpdateAction;
class Action_Status_LinkedIn;

enum EventTypeEnum : long {
    WebPageEventType = 0,
    FormRecordChangeEventType = 1,
    LoginResetPasswordEventType = 2,
    LoginRegistrationRequiringValidationEventType = 3,
    CartOrderPaymentEventType = 4,
};

enum EventPartTypeEnum : long {
    ConditionEventPartType = 0,
    DelayEventPartType = 1,
    ActionEventPartType = 2,
};

enum ConditionTypeEnum : long {
    FormRecordCreatedConditionType = 0,
    FormFieldCriteriaConditionType = 1,
};

enum ActionTypeEnum : long {
    FormRecordChangeEmailActionType = 0,
    LoginResetPasswordEmailActionType = 1,
    LoginRegisterUserEmailActionType = 2,
    CartOrderPaymentEmailActionType = 3,
    TwitterStatusUpdateActionType = 4,
    ExternalLookupActionType = 5,
    LinkedInStatusUpdateActionType = 6,
    ActionType_TableRecUD_RegEx = 7,
    ActionType_TableRecUD_Delete = 8,
};


class wqEvents : public Manager {
public:
    // ---- type lists of the editors
    // The permission an editor of the component's events needs ("" for a component without events).
    static std::string GetEditEventsPermission(long componentId);
    static std::vector<long> GetPossibleEventTypes(long componentId);
    static std::vector<long> GetConditionTypes(long eventType);
    static std::vector<long> GetActionTypes(long eventType);
    platform::VariantArray GetPossibleEventTypeVars(long componentId);
    platform::VariantArray GetPossibleConditionTypeVars(long eventType);
    platform::VariantArray GetPossibleActionTypeVars(long eventType);
    // "0,2,1,3": the e-mail action types, for SQL lists.
    static std::string GetEmailActionTypeList();
    static bool IsEmailActionType(long subType) noexcept { return subType >= 0 && subType <= 3; }

    // ---- events
    // A new event of the feature: the name trimmed and not empty, the type one of the feature's component, and no
    // event of that type yet; nullptr (nothing written) otherwise.
    std::shared_ptr<wqEvent> CreateEvent(Feature& feature, long eventType, std::string_view name);
    // A new object for the id; it loads its row on first use.
    std::shared_ptr<wqEvent> GetEvent(long eventId);
    std::shared_ptr<platform::Recordset> GetEventRs(long featureId);
    std::shared_ptr<platform::Recordset> GetEventPartRs(const platform::Variant& featureId);
    // The feature's event of that type (its first row); nullptr when it has none.
    virtual std::shared_ptr<wqEvent> GetEventByType(long featureId, long eventType);
    // Deletes every event of the feature with its parts, delays, e-mails and wake-ups.
    virtual void DeleteFeatureEvents(long featureId);
    // Whether the feature (current site) has an event row.
    bool FeatureHasEvents(long featureId);

    // ---- parts
    std::shared_ptr<wqEventPart> GetEventPart(long eventPartId);
    std::shared_ptr<wqEventPart> CreateAction(long eventId, long parentId, long actionType, std::string_view name);
    std::shared_ptr<wqEventPart> GetAction(long actionId);
    void DeleteAction(long actionId);
    std::shared_ptr<wqEventPart> CreateCondition(long eventId, long parentId, long conditionType,
                                                 std::string_view name);
    std::shared_ptr<wqEventPart> GetCondition(long conditionId);
    void DeleteCondition(long conditionId);
    std::shared_ptr<wqEventPart> CreateTempEventPart(long featureId, long eventPartType, long eventPartSubType);
    std::shared_ptr<wqEventPart> CreateEventPart(long eventId, long parentEventPartId, long eventPartType,
                                                 long eventPartSubType, std::string_view name);
    // As CreateEventPart, the source part of a copy kept in copiedeventpartid. A refused part has id 0.
    std::shared_ptr<wqEventPart> CreateEventPart2(long eventId, long parentEventPartId, long eventPartType,
                                                  long eventPartSubType, std::string_view name,
                                                  long copiedEventPartId);

    // ---- delays and e-mails
    std::shared_ptr<wqEventDelay> CreateDelay(long featureId);
    std::shared_ptr<wqEventDelay> GetDelay(long delayId);
    std::shared_ptr<Email> CreateEmail(long featureId);
    // The e-mail when an e-mail action of the feature's events owns it or it is the feature's temporary e-mail;
    // nullptr otherwise.
    std::shared_ptr<Email> GetEmail(long featureId, long emailId);

    // ---- maintenance
    // Removes the orphaned parts (repeated until none is left) and the feature's temporary objects.
    void PurgeData(long featureId);
    bool PurgeOrphanParts(long featureId);
    // The field-criteria conditions of the feature's record-change event whose field is among the deleted ones
    // lose their field and criterion.
    virtual void ClearActionParts(long featureId, std::string_view deletedFieldIds);
    // Copies the events of a copied form feature to its copy, fields and options mapped through the two
    // dictionaries (source id to new id) and their messages through the formatter.
    virtual void CopyFeatureEvents(Feature& sourceFeature, Feature& newFeature, platform::Dictionary& fieldMap,
                                   platform::Dictionary& optionMap, IEmailFormatter& emailFormatter);
    // Operator and value of a stored criterion "<operator>/<value>": both "" without a "/" after the first
    // character.
    static void SplitCriteria(std::string_view criteria, std::string& op, std::string& value);

    // ---- wake-ups (wqEventsWakeUps.cpp)
    // Deletes the pending wake-ups of record-change events (type 1) whose key data are key1 and, above 0, key2,
    // of the feature's events when featureId is above 0. A record's deletion passes 0, its form and its id.
    virtual void DeleteRecordWakeUps(long featureId, long key1, long key2);
    // Deletes the pending wake-ups of the user's registration and password-reset events.
    virtual void DeleteUserWakeUps(long userId);
    // Writes a wake-up row and its schedule row (task type 9 for a retry, else 8) due at `due`, in one
    // transaction; its guid.
    std::string CreateWakeUp(long eventId, long partId, std::string_view dataXml, platform::Date due, long key1,
                             long key2, bool retry);
    // Resumes the wake-up row of the site with that GUID (scheduled task types 8 and 9). The row is run at most
    // once: it is deleted whatever the run did. False only when the switch to the site fails.
    virtual bool RunWakeUp(long siteId, long featureId, std::string_view wakeUpGuid, long taskType);

    // ---- editing locks
    long LockEvents(User& user, long featureId, bool force);
    platform::Variant UnlockEvents(long userId, long featureId);

    // ---- the actions' settings
    // The service's property store, made on first use.
    std::shared_ptr<wqEventsConfigUtils> GetEventsConfigUtils();
    std::shared_ptr<Action_TableRecUD_RegEx> GetTableRecUDAction(long eventPartId);
    std::shared_ptr<wqExternalLookupAction> GetExternalLookupAction(long eventPartId);
    std::shared_ptr<wqTwitterUpdateAction> GetTwitterAction(long eventPartId);
    std::shared_ptr<Action_Status_LinkedIn> GetLinkedInAction(long eventPartId);

    void ShutDown() override;

private:
    void DeleteWakeUps(long eventType, long featureId, long key1, long key2);
    std::shared_ptr<wqEventsConfigUtils> configUtils_;
};

} // namespace wq
