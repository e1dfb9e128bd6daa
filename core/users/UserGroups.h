#pragma once
// User groups and memberships. Its members come with the users subsystem; until then they raise.
// Virtual so that tests can give the visit a double (Visit::SetUserGroupsFactory).

#include "core/common/Manager.h"

namespace wq {

class UserGroups : public Manager {
public:
    // Removes every member of the site's groups "reseller" and "owner"; a member left without any
    // group goes into the group "visitor".
    virtual void EmptyOwnerAndResellerGroups(long siteId);
};

} // namespace wq
