#pragma once
// Events of features and their actions. The lookup of a feature's event by type and the deletion of a record's
// pending wake-ups are built; the other members come with the events subsystem and raise until then. Virtual so
// that tests can hand out doubles (Visit::SetEventsFactory).

#include "core/common/Manager.h"
#include "core/common/NotBuilt.h"

#include "platform/automation/Dictionary.h"

#include <memory>
#include <string_view>

namespace wq {

class Feature;
class IEmailFormatter2;
class wqEvent;

// The event types the users subsystem fires.
enum EventTypeEnum : long {
    FormRecordChangeEventType = 1,
    LoginResetPasswordEventType = 2,
    LoginRegistrationRequiringValidationEventType = 3,
};

class wqEvents : public Manager {
public:
    // Resumes the event wake-up row of the site with that GUID (scheduled task types 8 and 9).
    virtual bool RunWakeUp(long siteId, long featureId, std::string_view wakeUpGuid, long taskType);
    // The feature's event of that type (its first row); nullptr when it has none.
    virtual std::shared_ptr<wqEvent> GetEventByType(long featureId, long eventType);
    // Deletes the pending wake-ups of record-change events (type 1) whose key data are key1 and, above 0, key2,
    // of the feature's events when featureId is above 0. A record's deletion passes 0, its form and its id.
    virtual void DeleteRecordWakeUps(long featureId, long key1, long key2);
    // Deletes the pending wake-ups of the user's registration and password-reset events.
    virtual void DeleteUserWakeUps(long userId);
    // Deletes every event of the feature (current site): nothing for a feature without events;
    // the deletion of events comes with the events subsystem and raises until then.
    virtual void DeleteFeatureEvents(long featureId);
    // Whether the feature (current site) has an event row.
    bool FeatureHasEvents(long featureId);
    // Copies the events of a copied feature to its copy, their form fields and options mapped through the two
    // dictionaries (source id to new id) and their messages through the formatter; comes with the events subsystem.
    virtual void CopyFeatureEvents(Feature& sourceFeature, Feature& newFeature, platform::Dictionary& fieldMap,
                                   platform::Dictionary& optionMap, IEmailFormatter2& emailFormatter) {
        (void)sourceFeature, (void)newFeature, (void)fieldMap, (void)optionMap, (void)emailFormatter;
        RaiseNotBuilt("wqEvents", "CopyFeatureEvents");
    }

    bool IsBuilt(std::string_view member) const override { return member != "CopyFeatureEvents"; }
};

} // namespace wq
