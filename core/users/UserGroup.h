#pragma once
// One user group of one site: a row of the site table `group_table`. Made by UserGroups; Configure
// and ConfigureByName keep the id or the name and read nothing. Every getter, and the DisplayName
// let, reads the row first, once; a group without a row reads GroupId 0 and empty values. The new
// display name stays in memory until Update writes it.

#include "core/users/UsersComponent.h"

#include <optional>
#include <string>
#include <string_view>

namespace wq {

class UserGroup : public UsersComponent {
public:
    // ---- internal: the group service
    void Configure(IUtility* utility, long siteId, long groupId);
    void ConfigureByName(IUtility* utility, long siteId, std::string_view groupName);

    long GroupId();
    std::string GroupName();
    bool IsFixedTopGroup();
    bool Mandatory();
    std::string DisplayName();
    void DisplayName(std::string_view displayName);
    // Writes the display name: 1, or the product of UserGroupUpdateErrorEnum codes (3: empty or longer
    // than the column's 50 characters; 2: another group of the site has it), nothing written then.
    long Update();

    // ---- internal
    long SiteId() const noexcept { return siteId_; }
    // The rank among the site's groups (1 is the highest).
    long Sequence();
    // The groups this group controls, directly or through the groups it controls (read once).
    std::string GetControlledGroupIdList();
    // Whether the group is one of GetControlledGroupIdList.
    bool ControlsGroup(long groupId);

private:
    void Load();

    long siteId_ = 0;
    long groupId_ = 0;
    std::string configuredName_;
    bool byName_ = false;
    bool loaded_ = false;
    std::string groupName_;
    std::string displayName_;
    bool mandatory_ = false;
    long sequence_ = 0;
    bool fixedTopGroup_ = false;
    std::optional<std::string> controlledGroups_;
};

} // namespace wq
