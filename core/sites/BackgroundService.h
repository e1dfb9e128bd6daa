#pragma once
// The background-job dispatcher. Running jobs comes with the sites subsystem; until then it raises.

#include "core/common/Manager.h"

namespace wq {

class BackgroundService : public Manager {
public:
    virtual void ProcessRequests();
};

} // namespace wq
