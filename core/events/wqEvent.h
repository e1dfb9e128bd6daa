#pragma once
// One event of a feature with its actions. Its members come with the events subsystem; until then
// they raise. Virtual so that tests can hand out doubles (Visit::SetEventsFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq {

class User;

class wqEvent : public Manager {
public:
    // Keeps the user and the clear password as the event's fire data, in memory only.
    virtual void SetLoginPasswordChangeVars(std::shared_ptr<User> user, std::string_view password);
    // Fires the event (in a web request its work is queued for the background service).
    virtual void Fire();
};

} // namespace wq
