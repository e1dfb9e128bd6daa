#pragma once
// Events of features and their actions. Its members come with the events subsystem; until then they
// raise. Virtual so that tests can give the visit a double (Visit::SetEventsFactory).

#include "core/common/Manager.h"

#include <string_view>

namespace wq {

class wqEvents : public Manager {
public:
    // Resumes the event wake-up row of the site with that GUID (scheduled task types 8 and 9).
    virtual bool RunWakeUp(long siteId, long featureId, std::string_view wakeUpGuid, long taskType);
};

} // namespace wq
