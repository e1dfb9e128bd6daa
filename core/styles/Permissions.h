#pragma once
// The permissions model: permission templates from the security defaults, the permission sets of
// features and the copies of permission overrides. Its members come with the permissions
// subsystem; until then they raise the not-built error. Virtual so that tests can give the visit a
// double (Visit::SetPermissionsFactory).

#include "core/common/Manager.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <string_view>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class Component;

class Permissions : public Manager {
public:
    // A new permissions template of the component in the site, filled from its security document;
    // its id (0 when the document does not parse).
    virtual long CreateTemplate(long siteId, Component& component);
    // The component's security.xml completed from DefaultSecurity.xml.
    virtual platform::XmlDocumentPtr GetComponentSecurityDom(Component& component);
    // Builds the permission set of the feature for the component in the current site; its id.
    virtual long CreateCache(long featureId, long featureComponentId, long componentId);
    // Copies the grants of one permission override into another.
    virtual void CopyOverride(long sourceOverrideId, long targetOverrideId);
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
