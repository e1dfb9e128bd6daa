#pragma once
// One event of a feature with its actions. Made by wqEvents (GetEventByType) for an event row; firing and the
// fire data come with the events subsystem and raise until then (IsBuilt answers false for them). Virtual so that
// tests can hand out doubles (Visit::SetEventsFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq {

class User;

class wqEvent : public Manager {
public:
    // internal: the locator and the event's id; nothing is read.
    void ConfigureEvent(IUtility* utility, long eventId) {
        Configure(utility);
        eventId_ = eventId;
    }
    long EventId() const noexcept { return eventId_; }

    // Keeps the user and the clear password as the event's fire data, in memory only.
    virtual void SetLoginPasswordChangeVars(std::shared_ptr<User> user, std::string_view password);
    // Keeps the fire data of a form record's change (the form, the record, whether it was just made).
    virtual void SetFormRecordChangeFireVars(long formFeatureId, long recordId, bool isNewRecord);
    // Fires the event from the root of its part tree (in a web request its work is queued for the background
    // service).
    virtual void Fire();

    // False for the members above, which raise the not-built error.
    bool IsBuilt(std::string_view member) const override {
        return member != "SetLoginPasswordChangeVars" && member != "SetFormRecordChangeFireVars" && member != "Fire";
    }

private:
    long eventId_ = 0;
};

} // namespace wq
