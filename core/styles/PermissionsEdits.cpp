// Edits of a feature's permissions: one group's grants and denies in the feature's permission
// override, and the copies of overrides when a feature is copied.
#include "core/styles/Permissions.h"

#include "core/common/FieldValues.h"
#include "core/features/Cache.h"
#include "core/features/FeatureTypes.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/styles/Overrides.h"
#include "core/styles/PermissionsSql.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <string>
#include <vector>

namespace wq {

using permissionsql::Number;
using permissionsql::Quoted;

namespace {

constexpr std::string_view kViewPage = "View Page";

// Only the pages and sections watch their visibility (the feature manager refreshes nothing else).
bool WatchesVisibility(long componentId) {
    return componentId == SecurePageComponent || componentId == SectionComponent;
}

} // namespace

// Changes what one group may do on a feature, acting for a user. The order matters: the user, the
// group and the permitted elements are checked before the transaction opens, so bad input raises
// while nothing is written yet. CheckPermissionElements turns the elements into edits and
// ApplyPermissionEdits writes them to the feature's override.
void Permissions::UpdatePermissionsByXmlString(long featureId, long componentId, long groupId, std::string_view xml,
                                               User* user) {
    auto utility = Utility();
    if (!user) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kModuleName),
                    "Permissions can only be changed on behalf of a user.");
    }
    auto db = utility ? utility->SiteDB() : nullptr;
    auto cache = utility ? utility->Cache() : nullptr;
    auto overrides = utility ? utility->Overrides() : nullptr;
    auto databases = utility ? utility->DataBases() : nullptr;
    if (!db || !cache || !overrides || !databases) {
        return;
    }
    // The query answers 0 when no such group exists. That alone can't reject a groupId of 0, since
    // 0 equals 0, which is why the check below also refuses ids under 1.
    const long found = databases->GetLongFromQuery(
        "SELECT groupid FROM group_table WHERE groupid = " + Number(groupId) + ";", "groupid", db.get(), 0);
    // Must come before the group check: a lookup cut short by a shutdown would also give 0 and be
    // reported as an unknown group.
    if (utility->IsShutDown()) {
        return;
    }
    if (groupId < 1 || found != groupId) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kModuleName),
                    "The group " + Number(groupId) + " is not a group of this site.");
    }
    auto document = platform::XmlDocument::Create();
    if (!document->loadXML(xml)) {
        return;
    }
    // A user grants, denies or resets only what he holds himself.
    std::vector<platform::XmlNodePtr> permitted;
    const platform::XmlNodeList elements = document->selectNodes("//permission");
    for (long i = 0; i < elements.length(); ++i) {
        auto element = elements.item(i);
        // Elements the user doesn't hold are dropped without an error and the others still go
        // through. An element with no name attribute is asked about under the empty name.
        if (user->HasComponentPermission(featureId, element->getAttribute("name").value_or(""), componentId)) {
            permitted.push_back(element);
        }
        if (utility->IsShutDown()) {
            return;
        }
    }
    // Raises on the first malformed element. Elements dropped above are not checked, so a bad text
    // on a permission the user lacks raises nothing.
    const std::vector<PermissionEdit> edits = CheckPermissionElements(permitted);
    if (utility->IsShutDown()) {
        return;
    }
    const long siteId = CurrentSiteId();
    DbTransaction transaction(db, utility);
    cache->ClearCaches(siteId, featureId, componentId, SettingType::Permissions, 0);
    // ClearCaches may have shut the visit down, so the override row is looked up or made only
    // while the visit still runs; 0 then leads to the return below.
    const long overrideId = utility->IsShutDown() ? 0
                                                  : overrides->GetOrCreateOverrideId(siteId, featureId, componentId,
                                                                                     SettingType::Permissions);
    if (utility->IsShutDown() || overrideId < 1) {
        return;
    }
    // The flag 1 makes the owner id an override id rather than a template id.
    ApplyPermissionEdits(groupId, overrideId, 1, edits, featureId, componentId);
    transaction.Commit();
}

// Applies the permission elements of a document to an override (flag 1) or a template (another
// flag). Unlike UpdatePermissionsByXmlString it filters by no user, verifies no group and clears
// no cache; its callers decide on those.
void Permissions::ApplyPermissionDom(long groupId, long ownerId, long overrideFlag, platform::XmlDocument& document,
                                     long featureId, long componentId) {
    if (ownerId < 1) {
        throw Error(ErrorNumber::InvalidProcedureCall, std::string(kModuleName),
                    "ApplyPermissionDom needs an owner id of 1 or more.");
    }
    std::vector<platform::XmlNodePtr> elements;
    const platform::XmlNodeList nodes = document.selectNodes("//permission");
    for (long i = 0; i < nodes.length(); ++i) {
        elements.push_back(nodes.item(i));
    }
    const std::vector<PermissionEdit> edits = CheckPermissionElements(elements);
    // After a shutdown CheckPermissionElements hands back an empty list, which must not be taken
    // for a document without edits.
    if (!Utility() || Utility()->IsShutDown()) {
        return;
    }
    ApplyPermissionEdits(groupId, ownerId, overrideFlag, edits, featureId, componentId);
}

// Works in two passes: the first checks the texts of the elements and raises on a bad one, the
// second looks up the permission ids. For the deny attribute, "True" denies, "False" grants, an
// empty text removes the group's row, and a missing attribute raises.
std::vector<Permissions::PermissionEdit>
Permissions::CheckPermissionElements(const std::vector<platform::XmlNodePtr>& elements) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto databases = utility ? utility->DataBases() : nullptr;
    std::vector<PermissionEdit> edits;
    if (!db || !databases) {
        return edits;
    }
    for (const platform::XmlNodePtr& element : elements) {
        PermissionEdit edit;
        edit.name = element->getAttribute("name").value_or("");
        const std::optional<std::string> deny = element->getAttribute("deny");
        bool value = false;
        // The empty text is tested first because it is a valid request here, namely removal, and
        // not a Boolean for ReadBooleanText to judge.
        if (!deny || (!deny->empty() && !ReadBooleanText(deny, value))) {
            throw Error(ErrorNumber::InvalidProcedureCall, std::string(kModuleName),
                        "The permission \"" + edit.name + "\" needs a deny of True, False or nothing.");
        }
        bool implicit = false;
        // Only the form of the text is checked; the edit carries no implicit flag.
        if (!ReadBooleanText(element->getAttribute("implicit"), implicit)) {
            throw Error(ErrorNumber::TypeMismatch, std::string(kModuleName),
                        "The implicit text of the permission \"" + edit.name + "\" is not a Boolean.");
        }
        edit.remove = deny->empty();
        edit.deny = value;
        edits.push_back(std::move(edit));
    }
    // Names without a permission row are skipped when applied.
    for (PermissionEdit& edit : edits) {
        // Two rows may share a name, as GetOrCreatePermissionId keeps one for each implicit flag;
        // the lowest id is taken.
        edit.permissionId = databases->GetLongFromQuery("SELECT permissionid FROM permission WHERE permissionname = " +
                                                            Quoted(edit.name) + " ORDER BY permissionid LIMIT 1;",
                                                        "permissionid", db.get(), 0);
        // The ids found so far are thrown away, so that a half-resolved list is not applied.
        if (utility->IsShutDown()) {
            return {};
        }
    }
    return edits;
}

// Writes the edits for one group and one owner in a transaction of its own. A statement that
// reports a negative count ends the method before its Commit.
void Permissions::ApplyPermissionEdits(long groupId, long ownerId, long overrideFlag,
                                       const std::vector<PermissionEdit>& edits, long featureId, long componentId) {
    auto utility = Utility();
    auto db = utility ? utility->SiteDB() : nullptr;
    auto features = utility ? utility->Features() : nullptr;
    if (!db || !features) {
        return;
    }
    const bool isOverride = overrideFlag == 1;
    // Grants of templates and of overrides share one table, and the column that is filled tells
    // them apart.
    const std::string ownerColumn = isOverride ? "overrideid" : "templateid";
    DbTransaction transaction(db, utility);
    bool viewPageApplied = false;
    for (const PermissionEdit& edit : edits) {
        if (edit.permissionId < 1) {
            continue;
        }
        const std::string rows = ownerColumn + " = " + Number(ownerId) + " AND groupid = " + Number(groupId) +
                                 " AND permissionid = " + Number(edit.permissionId);
        if (edit.remove) {
            // Deleting no row is fine, since the group then had no entry to reset; a negative
            // count alone means failure.
            if (db->ExecuteQuery("DELETE FROM grantpermission WHERE " + rows + ";") < 0) {
                return;
            }
        } else {
            // Booleans are stored as -1 for true and 0 for false, so a deny writes -1 and a grant
            // writes 0.
            const std::string deny = edit.deny ? "-1" : "0";
            const long changed = db->ExecuteQuery("UPDATE grantpermission SET deny = " + deny + " WHERE " + rows + ";");
            if (changed < 0) {
                return;
            }
            if (changed == 0 && db->ExecuteQuery("INSERT INTO grantpermission(permissionid, groupid, deny, " +
                                                 ownerColumn + ") VALUES(" + Number(edit.permissionId) + ", " +
                                                 Number(groupId) + ", " + deny + ", " + Number(ownerId) + ");") < 0) {
                return;
            }
        }
        // A removal counts as well, because it can change who sees the page just as a grant does.
        // Edits skipped for lack of a permission id don't get this far.
        viewPageApplied = viewPageApplied || edit.name == kViewPage;
    }
    // The refresh runs inside the transaction: when it raises, no edit stays.
    if (isOverride && viewPageApplied && WatchesVisibility(componentId)) {
        features->RefreshFeatureInterests(featureId, componentId);
    }
    if (!utility->IsShutDown()) {
        transaction.Commit();
    }
}

// Copies grants and denies as they are, changing just the override id they belong to. It clears no
// caches and writes nothing when either id is below 1.
void Permissions::CopyOverride(long sourceOverrideId, long targetOverrideId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db || sourceOverrideId < 1 || targetOverrideId < 1) {
        return; // override id 0 would name the template grants
    }
    // One statement keeps the order read (by row id) and adds to what the target holds.
    db->ExecuteQuery("INSERT INTO grantpermission(deny, groupid, permissionid, overgroupid, overrideid) SELECT deny, "
                     "groupid, permissionid, overgroupid, " +
                     Number(targetOverrideId) + " FROM grantpermission WHERE overrideid = " + Number(sourceOverrideId) +
                     " ORDER BY grantpermissionid;");
}

} // namespace wq
