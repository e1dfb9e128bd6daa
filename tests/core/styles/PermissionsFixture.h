#pragma once
// The page tree of the property-layer tests with a child page below page A, permission templates
// installed through Templates.CheckTemplatesInstalled (the installed DefaultSecurity.xml) for the
// tree's components, and a test group "editors". Questions are asked per group through
// Permissions.FillPermissionDict, so each answer is the set a group holds on a feature.

#include "tests/support/FeatureTreeFixture.h"

#include "core/features/Cache.h"
#include "core/features/Features.h"
#include "core/features/Templates.h"
#include "core/styles/Permissions.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Dictionary.h"

#include <set>
#include <string>
#include <vector>

namespace wq::test {

class PermissionsTreeTest : public FeatureTreeTest {
protected:
    void SetUp() override {
        FeatureTreeTest::SetUp();
        for (const char* table : {"permission", "grantpermission", "security", "usergroup"}) {
            Admin().Exec("DELETE FROM " + Db() + "." + table);
        }
        // The groups the security defaults name, and one of the test's own.
        Admin().Exec("DELETE FROM " + Db() + ".group_table");
        Admin().Exec("INSERT INTO " + Db() +
                     ".group_table(groupname, displayname, sequence) VALUES('owner', "
                     "'Owner', 1), ('visitor', 'Visitor', 2), ('editors', 'Editors', 3)");
        child = AddFeature(SecurePageComponent, "featurename = 'Child'");
        childNav = AddNavigation(child, pageANav, 3, 1,
                                 ",0," + std::to_string(sectionNav) + "," + std::to_string(pageANav) + ",");
        visitor = GroupId("visitor");
        owner = GroupId("owner");
        editors = GroupId("editors");
    }

    static long GroupId(const std::string& name) {
        return std::stol(
            Admin().Scalar("SELECT groupid FROM " + Db() + ".group_table WHERE groupname = '" + name + "'"));
    }
    static std::string Id(long id) { return std::to_string(id); }

    // The permission templates (with style and settings) of the tree's page components.
    static void InstallPermissionTemplates(wq::Visit& visit) {
        for (const long componentId : {SectionComponent, SecurePageComponent, LoginComponent}) {
            visit.Templates()->CheckTemplatesInstalled(componentId);
        }
    }
    static long TemplateOf(long componentId) {
        return std::stol(Admin().Scalar("SELECT templateid FROM " + Db() +
                                        ".template WHERE type = 2 AND componentid = " + Id(componentId) +
                                        " ORDER BY templateid LIMIT 1"));
    }
    static long PermissionId(const std::string& name) {
        return std::stol(
            Admin().Scalar("SELECT permissionid FROM " + Db() + ".permission WHERE permissionname = '" + name + "'"));
    }
    // A grant row written directly (owner column "templateid" or "overrideid").
    static void AddGrant(const std::string& ownerColumn, long ownerId, long groupId, const std::string& permission,
                         long deny = 0, long overGroupId = 0) {
        Admin().Exec("INSERT INTO " + Db() + ".grantpermission(" + ownerColumn +
                     ", groupid, permissionid, deny, overgroupid) VALUES(" + Id(ownerId) + ", " + Id(groupId) + ", " +
                     Id(PermissionId(permission)) + ", " + Id(deny) + ", " + Id(overGroupId) + ")");
    }
    // The names the group holds on the feature for the component (over-group grants as name + id).
    static std::set<std::string> Held(wq::Visit& visit, long groupId, long featureId, long componentId) {
        platform::Dictionary dictionary;
        visit.Permissions()->FillPermissionDict(dictionary, Id(groupId), featureId, componentId);
        std::set<std::string> names;
        const std::string prefix = Id(featureId) + "-" + Id(componentId) + "-";
        for (const auto& key : dictionary.Keys()) {
            names.insert(platform::CStr(key).substr(prefix.size()));
        }
        return names;
    }
    static bool Holds(wq::Visit& visit, long groupId, long featureId, long componentId, const std::string& name) {
        return Held(visit, groupId, featureId, componentId).count(name) > 0;
    }
    static std::string CacheOf(long featureId, long componentId) {
        return Admin().Scalar("SELECT IFNULL(MIN(c.cacheid), 0) FROM " + Db() + ".cache c INNER JOIN " + Db() +
                              ".featurecache fc ON fc.cacheid = c.cacheid WHERE c.type = 2 AND fc.featureid = " +
                              Id(featureId) + " AND c.componentid = " + Id(componentId));
    }

    long child = 0, childNav = 0;
    long visitor = 0, owner = 0, editors = 0;
};

} // namespace wq::test
