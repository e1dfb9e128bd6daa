#pragma once
// Base of the classes of users and groups: what each asks of its service locator before a statement
// (the visit's database, the current site, whether the visit has ended). A visit that has shut down
// gives no database, so a member stops before it writes.

#include "core/common/Manager.h"

#include <memory>

namespace wq {

class DB;

class UsersComponent : public Manager {
protected:
    // The visit's connection; nullptr without a service locator or after the visit has shut down.
    Service<DB> Db() const;
    // The site of the visit's context; 0 without a service locator.
    long CurrentSiteId() const;
    // No service locator, or the visit has shut down (a failed statement does that).
    bool ShutDownNow() const;
};

} // namespace wq
