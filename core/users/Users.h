#pragma once
// User accounts of the sites. Their members come with the users subsystem; until then they raise.
// Virtual so that tests can give the visit a double.

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq {

class User;

class Users : public Manager {
public:
    virtual std::shared_ptr<User> GetUser(long siteId, long userId, std::string_view domainName,
                                          std::string_view ipAddress);
    // The member of the group with the lowest user id.
    virtual std::shared_ptr<User> GetFirstUserInGroup(long siteId, std::string_view groupName);
    // With allSites set: True when no site has a live user of that name.
    virtual bool UserNameIsUnique(long siteId, std::string_view userName, bool allSites);
};

} // namespace wq
