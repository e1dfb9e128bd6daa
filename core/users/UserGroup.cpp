#include "core/users/UserGroup.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/users/UserGroups.h"
#include "core/users/UserTypes.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Strings.h"

namespace wq {

using usersql::Esc;
using usersql::Id;

namespace {
constexpr long kDisplayNameLength = 50;
}

void UserGroup::Configure(IUtility* utility, long siteId, long groupId) {
    Manager::Configure(utility);
    siteId_ = siteId;
    groupId_ = groupId;
    byName_ = false;
    loaded_ = false;
}

void UserGroup::ConfigureByName(IUtility* utility, long siteId, std::string_view groupName) {
    Manager::Configure(utility);
    siteId_ = siteId;
    groupId_ = 0;
    configuredName_ = groupName;
    byName_ = true;
    loaded_ = false;
}

void UserGroup::Load() {
    if (loaded_) {
        return;
    }
    loaded_ = true;
    auto db = Db();
    if (!db) {
        groupId_ = 0;
        return;
    }
    auto rs = db->RunQuery("SELECT * FROM wq_" + Id(siteId_) + ".group_table WHERE " +
                           (byName_ ? "groupname='" + Esc(configuredName_) + "'" : "groupid=" + Id(groupId_)) + ";");
    if (!rs || rs->Eof()) {
        groupId_ = 0;
        return;
    }
    auto& fields = rs->Fields();
    groupId_ = FieldLong(fields["groupid"]);
    groupName_ = FieldText(fields["groupname"]);
    displayName_ = FieldText(fields["displayname"]);
    mandatory_ = FieldFlag(fields["mandatory"]);
    sequence_ = FieldLong(fields["sequence"]);
    fixedTopGroup_ = FieldFlag(fields["fixedtopgroup"]);
}

long UserGroup::GroupId() {
    Load();
    return groupId_;
}
std::string UserGroup::GroupName() {
    Load();
    return groupName_;
}
bool UserGroup::IsFixedTopGroup() {
    Load();
    return fixedTopGroup_;
}
bool UserGroup::Mandatory() {
    Load();
    return mandatory_;
}
std::string UserGroup::DisplayName() {
    Load();
    return displayName_;
}
void UserGroup::DisplayName(std::string_view displayName) {
    Load();
    displayName_ = displayName;
}
long UserGroup::Sequence() {
    Load();
    return sequence_;
}

long UserGroup::Update() {
    Load();
    long result = 1;
    if (platform::Trim(displayName_).empty() || platform::Len(displayName_) > kDisplayNameLength) {
        // A longer name would be cut by the column, and two cut names could then be equal.
        result *= UserGroupUpdateErrorNoDisplayName;
    } else {
        // A visit that has ended cannot tell: the name counts as taken, and nothing is written.
        auto groups = Utility() ? Utility()->UserGroups() : nullptr;
        if (!groups || !groups->ValidateGroupName_WithSiteId(siteId_, groupId_, displayName_)) {
            result *= UserGroupUpdateErrorDuplicateDisplayName;
        }
    }
    if (result != 1) {
        return result;
    }
    auto db = Db();
    if (!db) {
        return UserGroupUpdateErrorDuplicateDisplayName;
    }
    db->ExecuteQuery_WithSiteId(siteId_, "UPDATE group_table SET displayname='" + Esc(displayName_) +
                                             "' WHERE groupid=" + Id(groupId_) + ";");
    return result;
}

std::string UserGroup::GetControlledGroupIdList() {
    if (!controlledGroups_) {
        auto groups = Utility() ? Utility()->UserGroups() : nullptr;
        if (!groups) {
            return {};
        }
        controlledGroups_ = groups->ExpandControlledGroups(Id(GroupId()));
    }
    return *controlledGroups_;
}

bool UserGroup::ControlsGroup(long groupId) {
    return usersql::ListHasId(GetControlledGroupIdList(), groupId);
}

} // namespace wq
