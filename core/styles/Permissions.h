#pragma once
// The permissions model. Its members come with the styles subsystem; until then they raise.
// Virtual so that tests can hand out doubles (Visit::SetPermissionsFactory).

#include "core/common/Manager.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class Permissions : public Manager {
public:
    // Adds an entry "<featureId>-<componentId>-<permission name>" (followed by the over-group id when
    // the grant has one), value True, for every permission the groups of the comma list hold on that
    // feature and component.
    virtual void FillPermissionDict(platform::Dictionary& dictionary, std::string_view groupIdList, long featureId,
                                    long componentId);
    // The groups (groupid, groupname) of the comma list (empty: every group) that hold the named
    // permission on the feature and are not denied it.
    virtual std::shared_ptr<platform::Recordset> GetPermittedGroupRs(long parentFeatureId, long featureId,
                                                                     std::string_view permissionName,
                                                                     std::string_view restrictToGroupIds);
};

} // namespace wq
