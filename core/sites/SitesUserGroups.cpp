// Sites: the owner and reseller groups of a site, filled from its parent site.

#include "core/request/visit/Visit.h"
#include "core/sites/Sites.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UserGroups.h"
#include "core/users/Users.h"

namespace wq {

void Sites::AddParentUsersToSite(long siteId, User* parentSiteOwner, User* owningUser) {
    if (parentSiteOwner && parentSiteOwner->UserId() >= 1) {
        AddUserToEmptyGroup(siteId, *parentSiteOwner, "reseller");
    }
    if (owningUser && owningUser->UserId() >= 1) {
        AddUserToEmptyGroup(siteId, *owningUser, "owner");
    }
}

void Sites::AddUserToEmptyGroup(long siteId, User& user, std::string_view groupName) {
    Visit* visit = Utility() && !Utility()->IsShutDown() ? Utility()->GetVisit() : nullptr;
    if (!visit) {
        return;
    }
    auto users = visit->Users();
    auto member = users->GetFirstUserInGroup(siteId, groupName);
    if (!member || member->UserId() != 0 || visit->IsShutDown()) {
        return;
    }
    auto userGroups = visit->UserGroups();
    auto group = userGroups->GetUserGroupByName(siteId, groupName);
    auto copy = users->CopyUserIntoSite(user, siteId);
    if (group && copy && !visit->IsShutDown()) {
        userGroups->AddUserToGroup(siteId, group->GroupId(), copy->UserId());
    }
}

} // namespace wq
