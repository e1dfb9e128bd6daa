#pragma once
// The permission sets of a site's features: group grants (`grantpermission` rows) that a feature
// takes from its component's template, from its parent and from its own permission override, and
// the computed set (cache type Permissions, `cachegrantpermission` rows) that every question
// reads. A feature without override rows shares its parent's set; a feature owning a template
// ignores its ancestors. Sets are built on first use and dropped (Cache.ClearCaches) when a
// template or an override changes. One per visit (Visit.Permissions). Virtual members are the
// seams tests replace through Visit::SetPermissionsFactory.
//
// Templates are filled from the security documents of the installation (DefaultSecurity.xml of
// components/DefaultProperties completed by the component's own security.xml): `permission`
// elements with `name`, `implicit`, `grant` (group names) and `revoke`, and child `grant`
// elements for some component ids only. Grants are only added or revoked, never rewritten.
//
// Edits go into the feature's permission override, one group at a time. A document is checked
// whole before anything changes: a `permission` element without `deny`, or with a `deny` that is
// neither empty nor a Boolean text, raises 5; an `implicit` that is not a Boolean text raises 13.
//
// Members without a site id work on the current site. A failed statement is reported and ends the
// visit; the member then stops.

#include "core/common/Manager.h"
#include "platform/xml/XmlDocument.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Dictionary;
class Recordset;
} // namespace wq::platform

namespace wq {

class Component;
class User;

class Permissions : public Manager {
public:
    using Rs = std::shared_ptr<platform::Recordset>;

    // ---- public
    // implicit, overgroupid, deny and permissionname of the group's rows in the feature's override
    // for the component.
    virtual Rs GetGroupOverridePermissionRs(long groupId, long featureId, long componentId, long cursorType = 0);
    // The same columns as the feature would have them without its override: the rows of the
    // template it owns for the component, else those of its parent's set.
    virtual Rs GetGroupInheritedPermissionRs(long groupId, long featureId, long componentId);
    // Applies a permission document (`permission` elements anywhere, with `name` and `deny`: a
    // Boolean writes the group's override row, an empty text deletes it) to the feature's override
    // for the component and drops the feature's permission sets. Only the elements whose permission
    // the user holds himself on the feature are applied. Raises 5, changing nothing, without a
    // user, for a group that is not one of the current site's, and for a document the check
    // refuses (above).
    virtual void UpdatePermissionsByXmlString(long featureId, long componentId, long groupId, std::string_view xml,
                                              User* user);
    // Re-applies the component's security document to each of its permission templates in the site
    // (a document that does not parse changes nothing) and drops the component's permission sets;
    // nothing for a component id below -1. The sets are rebuilt when next asked (buildCache has no
    // effect).
    virtual void UpdateTemplates(long siteId, Component& component, bool buildCache);

    // ---- templates and security documents (PermissionsTemplates.cpp)
    // A new permissions template of the component in the site, filled from its security document
    // (a document that does not parse leaves it without grants); its id.
    virtual long CreateTemplate(long siteId, Component& component);
    // DefaultSecurity.xml with the component's security.xml permissions appended and every element
    // whose ExcludeComponentId names the component removed. A folder name leading out of the
    // components folder raises 75, reading nothing.
    virtual platform::XmlDocumentPtr GetComponentSecurityDom(Component& component);
    void ReloadTemplates(long siteId, Component& component);
    // Writes the document's grants into the template. Raises 5 for a template id below 1 and 13 for
    // an `implicit` that is not a Boolean text, before any statement.
    void ApplySecurityDom(long siteId, long componentId, long templateId, platform::XmlDocument& document);
    // The permission of the name and kind in the site, made when missing.
    long GetOrCreatePermissionId(long siteId, std::string_view name, bool implicit);
    // Grants the permission to the group in the template unless it holds it; with revoke, deletes
    // the group's rows of the permission there.
    void SetTemplateGrant(long siteId, long permissionId, long templateId, long groupId, bool revoke);

    // ---- computed sets and questions
    // The feature's set for the component, built when missing.
    long GetPermissionCacheId(long featureId, long featureComponentId, long componentId);
    // Builds or finds the feature's set for the component (featureComponentId: the feature's own
    // component, whose set feature.permissioncacheid keeps) and links the feature to it; its id. A
    // feature id below 1, or a walk up the tree that finds no template (the site feature is its own
    // parent), is reported and ends the visit.
    virtual long CreateCache(long featureId, long featureComponentId, long componentId);
    // Replaces the set's rows by the override grants over the inherited ones, one row per
    // permission and group (both sorted by permissionid, groupid), in one transaction.
    void FillPermissionCache(long cacheId, platform::Recordset& overrideGrants, platform::Recordset& inheritedGrants);
    // permissionid, grantpermissionid and groupid, by permission and group: of the feature's
    // override for the component, of a set, of a template.
    Rs GetFeatureOverrideGrantRs(long featureId, long componentId);
    Rs GetCacheGrantRs(long cacheId);
    Rs GetTemplateGrantRs(long templateId);
    // Adds an entry "<featureId>-<componentId>-<permission name>" (followed by the over-group id when
    // the grant has one), value True, for every permission the groups of the comma list hold on that
    // feature and component (a list holding no id cleans to "0": none). Two statements when the set
    // exists (its id, the grants); the feature's component is read only when the set must be built.
    virtual void FillPermissionDict(platform::Dictionary& dictionary, std::string_view groupIdList, long featureId,
                                    long componentId);
    // Whether a group of the list may view the feature (parentNavigationId: its navigation parent,
    // 0 at the top level).
    virtual bool GroupsCanViewPage(std::string_view groupIdList, long featureId, long parentNavigationId);
    // The groups (groupid, groupname) of the comma list (empty: every group) that hold the named
    // permission on the feature and are not denied it; over-group grants do not count. The missing
    // sets of the parent's children are built first.
    virtual Rs GetPermittedGroupRs(long parentNavigationId, long featureId, std::string_view permissionName,
                                   std::string_view restrictToGroupIds);
    // The group's rows of the parent's set; nullptr, reported and the visit ended, when the feature
    // has no parent.
    Rs GetGroupParentPermissionRs(long groupId, long featureId, long componentId);
    Rs GetGroupTemplatePermissionRs(long groupId, long templateId);
    Rs GetGroupCachePermissionRs(long groupId, long cacheId);

    // ---- edits (PermissionsEdits.cpp)
    // Applies the document's `permission` elements to the group's rows of an override (overrideFlag
    // 1) or a template (any other value); after the check (above) the writes go in one transaction.
    // Raises 5 for an owner id below 1. When the owner is an override of a page or section
    // component (400, 500, the only ones whose visibility is watched) and a "View Page" element was
    // applied, Features.RefreshFeatureInterests runs once at the end, inside the transaction: a
    // refresh that raises (not built yet) leaves none of the edit behind.
    void ApplyPermissionDom(long groupId, long ownerId, long overrideFlag, platform::XmlDocument& document,
                            long featureId, long componentId);
    // Copies the grants of one permission override into another (added to what it holds).
    virtual void CopyOverride(long sourceOverrideId, long targetOverrideId);

private:
    static constexpr std::string_view kModuleName = "Permissions";

    // One checked `permission` element of an edit: its permission (0: no row of that name, the
    // element is skipped) and what it does.
    struct PermissionEdit {
        std::string name;
        long permissionId = 0;
        bool remove = false; // an empty deny: the group's row goes
        bool deny = false;
    };
    // Reads a Boolean text (such as 0, -1, true, false); a missing one reads False. False when the
    // text is no Boolean.
    static bool ReadBooleanText(const std::optional<std::string>& text, bool& value);
    // Checks the elements whole (raising 5 or 13 as above) and finds their permissions.
    std::vector<PermissionEdit> CheckPermissionElements(const std::vector<platform::XmlNodePtr>& elements);
    void ApplyPermissionEdits(long groupId, long ownerId, long overrideFlag, const std::vector<PermissionEdit>& edits,
                              long featureId, long componentId);
    // The four group columns of the group's grants joined with their permissions, under a further
    // join and WHERE condition.
    Rs GroupPermissionRows(const std::string& condition, long groupId, long cursorType);
    long CurrentSiteId();
};

} // namespace wq
