#pragma once
// Events of features and their actions. Its members come with the events subsystem; until then they
// raise. Virtual so that tests can hand out doubles (Visit::SetEventsFactory).

#include "core/common/Manager.h"

#include <memory>

namespace wq {

class wqEvent;

// The event types the users subsystem fires.
enum EventTypeEnum : long {
    LoginResetPasswordEventType = 2,
    LoginRegistrationRequiringValidationEventType = 3,
};

class wqEvents : public Manager {
public:
    // The feature's event of that type; nullptr when it has none.
    virtual std::shared_ptr<wqEvent> GetEventByType(long featureId, long eventType);
    // Deletes the pending wake-ups of the user's registration and password-reset events.
    virtual void DeleteUserWakeUps(long userId);
};

} // namespace wq
