/*
 * Works out which group grants hold for a feature and component, stores them as a set of
 * `cachegrantpermission` rows and answers permission questions from that set. CreateCache climbs
 * from the feature towards its ancestors until it meets a template or a built set, and
 * FillPermissionCache merges the feature's own grants over the inherited ones. The question
 * methods and the parent reader build a missing set on demand and then query it. Building runs
 * under a named lock per site. A visit that ends on the way yields 0, nullptr or no entries, which
 * is why IsShutDown is tested after so many calls.
 */
#include "core/styles/Permissions.h"

#include "core/common/Common.h"
#include "core/common/FieldValues.h"
#include "core/features/Cache.h"
#include "core/features/Features.h"
#include "core/features/Navigation.h"
#include "core/features/SetBuildLock.h"
#include "core/features/Templates.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/DerivedFromRows.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/Site.h"
#include "core/styles/PermissionsSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Dictionary.h"

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace wq {

using permissionsql::Number;
using permissionsql::Quoted;

namespace {

constexpr std::string_view kModule = "Permissions";

// The columns the four group readers return.
constexpr std::string_view kGroupColumns = "SELECT p.implicit, gp.overgroupid, gp.deny, p.permissionname ";
// The columns and order of the grant readers that feed the merge.
constexpr std::string_view kGrantColumns = "SELECT gp.permissionid, gp.grantpermissionid, gp.groupid ";
// Ends the statement with its semicolon, so it must be the last piece joined. Grant id as the last
// key puts the oldest id first among rows of one permission and group, and the merge keeps that
// first one.
constexpr std::string_view kGrantOrder = " ORDER BY gp.permissionid, gp.groupid, gp.grantpermissionid;";

// A grant reduced to its merge key (permission, group) and the row id that the set stores. Deny is
// left out because the merge does not look at it.
struct GrantRow {
    long permissionId = 0;
    long groupId = 0;
    long grantId = 0;
};

// Reads from the current row to the end, so the recordset is used up afterwards. A closed or empty
// one gives an empty list, which the merge treats as a side without grants.
std::vector<GrantRow> ReadGrants(platform::Recordset& rs) {
    std::vector<GrantRow> rows;
    // State comes first so that a closed recordset is not asked for its position.
    if (rs.State() != platform::adStateOpen || rs.Eof()) {
        return rows;
    }
    auto& fields = rs.Fields();
    for (; !rs.Eof(); rs.MoveNext()) {
        rows.push_back(
            {FieldLong(fields["permissionid"]), FieldLong(fields["groupid"]), FieldLong(fields["grantpermissionid"])});
    }
    // Sorted in code too, so the walk never depends on how the server ordered equal keys.
    std::stable_sort(rows.begin(), rows.end(), [](const GrantRow& a, const GrantRow& b) {
        // Only the pair is compared. The stable sort leaves rows of an equal pair in the order the
        // query gave them, by grant id.
        return std::tie(a.permissionId, a.groupId) < std::tie(b.permissionId, b.groupId);
    });
    return rows;
}

} // namespace

long Permissions::CurrentSiteId() {
    auto site = Utility() ? Utility()->Site() : nullptr;
    return site ? site->SiteId() : 0;
}

// ---------------------------------------------------------------- computed sets

long Permissions::GetPermissionCacheId(long featureId, long featureComponentId, long componentId) {
    // Looks without the lock first. CreateCache, with its lock and transaction, is reached only
    // when the id is 0, that is, when the feature has no set for the component yet.
    auto cache = Utility() ? Utility()->Cache() : nullptr;
    if (!cache) {
        return 0;
    }
    const long cacheId = cache->GetCacheId(featureId, componentId, SettingType::Permissions);
    if (cacheId != 0 || Utility()->IsShutDown()) {
        return cacheId;
    }
    return CreateCache(featureId, featureComponentId, componentId);
}

// Example: feature 30 lies under 20, and 20 under 10, which alone owns a template. The call for 30
// calls itself for 20 and then 10. Feature 10 gets a new set 5 from the template; 20 has no
// override grants and is linked to 5; 30 has some and gets a new set 6, its grants merged over
// those of 5.
long Permissions::CreateCache(long featureId, long featureComponentId, long componentId) {
    auto utility = Utility();
    auto templates = utility ? utility->Templates() : nullptr;
    auto cache = utility ? utility->Cache() : nullptr;
    auto navigation = utility ? utility->Navigation() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!templates || !cache || !navigation || !db) {
        return 0;
    }
    const long siteId = CurrentSiteId();
    // Held until this call returns, so through the calls for the ancestors as well. These ask for
    // the same name again, so the lock must be one that its holder can take repeatedly.
    const DbNamedLock lock(db, SetBuildLockName(siteId), kSetBuildLockWait);
    if (!lock.Held()) {
        utility->ReportErrorAndShutDown(kModule, "CreateCache", SetBuildLockMessage("permission", featureId), "", "");
        return 0;
    }
    // Another visit may have built the set during the wait. Without this second look the feature
    // would get a second set.
    if (const long built = cache->GetCacheId(featureId, componentId, SettingType::Permissions);
        built != 0 || utility->IsShutDown()) {
        return built;
    }
    const long templateId = templates->GetFeatureTemplateId(featureId, componentId, SettingType::Permissions);
    if (utility->IsShutDown()) {
        return 0;
    }
    long parentCacheId = 0;
    // Without a template of its own the feature needs its parent's set as the base. With one, the
    // parent is not read at all.
    if (templateId < 1) {
        if (featureId < 1) {
            utility->ReportErrorAndShutDown(kModule, "CreateCache",
                                            "attempting to create cache for non-positive featureid", "", "");
            return 0;
        }
        const ParentFeature parent = navigation->GetParentFeature_WithSiteId(siteId, featureId);
        if (utility->IsShutDown()) {
            return 0;
        }
        // A feature that is its own parent would make the call below repeat without end, so the
        // climb stops here with an error.
        if (parent.featureId < 1 || parent.featureId == featureId) {
            utility->ReportErrorAndShutDown(
                kModule, "CreateCache",
                "attempting to create cache for parentid = 0 or self p_lFeatureId: " + Number(featureId) +
                    "; lParentFeatureId: " + Number(parent.featureId) + ";",
                "", "");
            return 0;
        }
        // An ancestor that already has its set ends the climb early.
        parentCacheId = cache->GetCacheId(parent.featureId, componentId, SettingType::Permissions);
        if (parentCacheId == 0 && !utility->IsShutDown()) {
            // The parent's set is built and committed before this feature's transaction opens, so
            // it stays even if a later step here fails. The parent's own component goes along so
            // that its feature row is updated only when it matches.
            parentCacheId = CreateCache(parent.featureId, parent.componentId, componentId);
        }
        if (utility->IsShutDown() || parentCacheId == 0) {
            return 0;
        }
    }
    // Read before anything is written, because whether there are own grants decides between
    // sharing the parent's set and making a new one.
    auto overrideGrants = GetFeatureOverrideGrantRs(featureId, componentId);
    if (!overrideGrants) {
        return 0;
    }
    // The set's rows, the link and the feature column go in together.
    DbTransaction transaction(db, utility);
    // The starting value is the shared case: with no template and no own grants the feature is
    // simply linked to the parent's id and no rows are copied.
    long cacheId = parentCacheId;
    if (templateId >= 1 || !overrideGrants->Eof()) {
        cacheId = cache->AddCache(SettingType::Permissions, componentId);
        // The base is either the template or the parent's set, never both. The parent's set
        // already contains what its own ancestors contributed.
        auto inherited = templateId >= 1 ? GetTemplateGrantRs(templateId) : GetCacheGrantRs(parentCacheId);
        // Returns without Commit, so a set added just above is not kept.
        if (cacheId < 1 || !inherited) {
            return 0;
        }
        FillPermissionCache(cacheId, *overrideGrants, *inherited);
    }
    if (utility->IsShutDown()) {
        return 0;
    }
    cache->AddFeatureCache(featureId, cacheId);
    // The feature row has room for one set id, that of the feature's own component.
    // GetPermittedGroupRs joins on this column; sets for other components are reachable only
    // through the link added above.
    if (featureComponentId == componentId && !utility->IsShutDown()) {
        db->ExecuteQuery("UPDATE feature SET permissioncacheid = " + Number(cacheId) +
                         " WHERE featureid = " + Number(featureId) + ";");
    }
    // An id is given out only after a successful commit, so callers do not get the id of a set
    // that was not stored.
    if (utility->IsShutDown() || !transaction.Commit()) {
        return 0;
    }
    return cacheId;
}

void Permissions::FillPermissionCache(long cacheId, platform::Recordset& overrideGrants,
                                      platform::Recordset& inheritedGrants) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // Both recordsets are read to the end before the first write, so the statements below do not
    // run while rows are still being fetched.
    const std::vector<GrantRow> own = ReadGrants(overrideGrants);
    const std::vector<GrantRow> inherited = ReadGrants(inheritedGrants);
    // Both sides walked together by (permission, group): an own row replaces the inherited rows of
    // its pair whatever their deny, and a pair is listed once.
    std::vector<long> taken;
    taken.reserve(own.size() + inherited.size());
    // A start value that matches no real pair as long as ids are not negative, so the first row is
    // always taken.
    std::pair<long, long> last{-1, -1};
    // Takes a grant unless its pair was the last one taken. This is enough to drop duplicates only
    // because rows arrive sorted by pair.
    auto take = [&](const GrantRow& row) {
        const std::pair<long, long> pair{row.permissionId, row.groupId};
        if (pair != last) {
            taken.push_back(row.grantId);
            last = pair;
        }
    };
    auto a = own.begin();
    auto b = inherited.begin();
    // Example: own (permission 5, group 1) is grant 90; inherited are (5, 1) grant 11 and (5, 2)
    // grant 12. The equal pair takes 90 and steps over 11, then 12 is taken as the own side is
    // used up: the set holds 90 and 12.
    while (a != own.end() || b != inherited.end()) {
        if (b == inherited.end()) {
            take(*a++);
        } else if (a == own.end()) {
            take(*b++);
        } else {
            const auto keyA = std::tie(a->permissionId, a->groupId);
            const auto keyB = std::tie(b->permissionId, b->groupId);
            if (keyA < keyB) {
                take(*a++);
            } else if (keyA == keyB) {
                take(*a++);
                // Steps over one inherited row only. Further inherited rows of the same pair come
                // through `take`, which drops them because the pair is still the last one taken.
                ++b;
            } else {
                take(*b++);
            }
        }
    }
    DbTransaction transaction(db, Utility());
    // Clearing first makes a refill replace the rows instead of adding to them. A negative result
    // means that the statement failed, and the return skips the commit.
    if (db->ExecuteQuery("DELETE FROM cachegrantpermission WHERE cacheid = " + Number(cacheId) + ";") < 0) {
        return;
    }
    // VALUES needs at least one tuple. With nothing taken the set still exists but has no rows,
    // which means that nobody holds a permission there.
    if (!taken.empty()) {
        std::string sql = "INSERT INTO cachegrantpermission(cacheid, grantpermissionid) VALUES ";
        for (std::size_t i = 0; i < taken.size(); ++i) {
            // Set 6 with grants 90 and 12 gives "(6,90),(6,12)", so the whole set goes in with one
            // statement.
            sql += (i ? ",(" : "(") + Number(cacheId) + "," + Number(taken[i]) + ")";
        }
        if (db->ExecuteQuery(sql + ";") < 0) {
            return;
        }
    }
    transaction.Commit();
}

Permissions::Rs Permissions::GetFeatureOverrideGrantRs(long featureId, long componentId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery(std::string(kGrantColumns) + "FROM grantpermission gp WHERE gp.overrideid = " +
                        permissionsql::OverrideIdOf(featureId, componentId) + std::string(kGrantOrder));
}

Permissions::Rs Permissions::GetCacheGrantRs(long cacheId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // A set stores grant ids only; permission and group come from the joined grant row. A grant
    // deleted since then therefore drops out of the result.
    return db->RunQuery(std::string(kGrantColumns) +
                        "FROM cachegrantpermission cgp INNER JOIN grantpermission gp ON cgp.grantpermissionid = "
                        "gp.grantpermissionid WHERE cgp.cacheid = " +
                        Number(cacheId) + std::string(kGrantOrder));
}

Permissions::Rs Permissions::GetTemplateGrantRs(long templateId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    return db->RunQuery(std::string(kGrantColumns) + "FROM grantpermission gp WHERE gp.templateid = " +
                        Number(templateId) + std::string(kGrantOrder));
}

// ---------------------------------------------------------------- questions

void Permissions::FillPermissionDict(platform::Dictionary& dictionary, std::string_view groupIdList, long featureId,
                                     long componentId) {
    auto utility = Utility();
    auto cache = utility ? utility->Cache() : nullptr;
    auto features = utility ? utility->Features() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!cache || !features || !db) {
        return;
    }
    // The feature's own component matters only when its set must be built, so it is read then.
    long cacheId = cache->GetCacheId(featureId, componentId, SettingType::Permissions);
    // A set that cannot be built leaves the id at 0 or ends the visit.
    if (cacheId == 0 && !utility->IsShutDown()) {
        const long featureComponentId = features->GetFeatureComponentId(featureId);
        if (!utility->IsShutDown()) {
            cacheId = CreateCache(featureId, featureComponentId, componentId);
        }
    }
    if (utility->IsShutDown()) {
        return;
    }
    // The list becomes part of the SQL text, so it is reduced to ids first. The fallback "0" keeps
    // the IN list from being empty, which would be a syntax error.
    const std::string groups = Common::CleanIdList(groupIdList, "0");
    // Denying rows are filtered out, so a permission that is not held shows as a missing key, not
    // as False. A deny counts for its own group only: if group 1 is denied and group 2 granted, a
    // list with both still gets the entry.
    auto rs = db->RunQuery("SELECT DISTINCT gp.overgroupid, p.permissionname, p.implicit FROM cachegrantpermission cgp "
                           "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                           "INNER JOIN permission p ON gp.permissionid = p.permissionid WHERE cgp.cacheid = " +
                           Number(cacheId) + " AND gp.deny = 0 AND gp.groupid IN (" + groups + ");");
    if (!rs || rs->Eof()) {
        return;
    }
    // The granted names of the rows (each permission's name, an over-group grant's followed by its group), built
    // once for as long as the query cache keeps these rows.
    using Names = std::vector<std::string>;
    // Static, so it outlives the visit and is shared between visits. The site id is part of the
    // key because set ids are counted per site database: set 6 of one site is not set 6 of
    // another.
    static DerivedFromRows<std::tuple<long, long, std::string>, Names> granted;
    // The key has no feature id: features that share a set share the list of names, and the part
    // that differs is put in front of each name below.
    const auto names = granted.Get({utility->ContextSiteId(), cacheId, groups}, *rs, [](platform::Recordset& rows) {
        auto built = std::make_shared<Names>();
        auto& fields = rows.Fields();
        for (; !rows.Eof(); rows.MoveNext()) {
            std::string name = FieldText(fields["permissionname"]);
            const long overGroupId = FieldLong(fields["overgroupid"]);
            // A grant of "Edit" over group 12 is listed as "Edit12"; one without an over-group
            // stays "Edit".
            if (overGroupId > 0) {
                name += Number(overGroupId);
            }
            built->push_back(std::move(name));
        }
        rows.Close();
        return std::shared_ptr<const Names>(std::move(built));
    });
    // For feature 30 and component 400 the keys read like "30-400-View Page", so one dictionary
    // can hold the answers for many features and components.
    const std::string prefix = Number(featureId) + "-" + Number(componentId) + "-";
    for (const std::string& name : *names) {
        dictionary.Set(platform::Variant(prefix + name), platform::Variant(true));
    }
}

bool Permissions::GroupsCanViewPage(std::string_view groupIdList, long featureId, long parentNavigationId) {
    auto rs = GetPermittedGroupRs(parentNavigationId, featureId, "View Page", groupIdList);
    // A reader that returned nothing, because the visit ended or a service is absent, counts as no
    // permission.
    return rs && rs->State() == platform::adStateOpen && !rs->Eof();
}

Permissions::Rs Permissions::GetPermittedGroupRs(long parentNavigationId, long featureId,
                                                 std::string_view permissionName, std::string_view restrictToGroupIds) {
    auto utility = Utility();
    auto cache = utility ? utility->Cache() : nullptr;
    auto db = utility ? utility->SiteDB() : nullptr;
    if (!cache || !db) {
        return nullptr;
    }
    // The query below reads feature.permissioncacheid directly and cannot build a set itself. A
    // child whose set was still missing would look as if no group had the permission.
    cache->CreateMissingCaches(parentNavigationId, 1, -1, SettingType::Permissions);
    if (utility->IsShutDown()) {
        return nullptr;
    }
    // Over-group grants count under another name (the permission name followed by the group id),
    // as the permission dictionary lists them, so they do not answer for the plain name.
    std::string sql = "SELECT DISTINCT g.groupid, g.groupname FROM feature f "
                      "INNER JOIN cachegrantpermission cgp ON cgp.cacheid = f.permissioncacheid "
                      "INNER JOIN grantpermission gp ON cgp.grantpermissionid = gp.grantpermissionid "
                      "INNER JOIN permission p ON gp.permissionid = p.permissionid "
                      "INNER JOIN group_table g ON gp.groupid = g.groupid WHERE f.featureid = " +
                      Number(featureId) + " AND f.permissioncacheid > 0 AND gp.deny = 0 AND gp.overgroupid = 0 " +
                      "AND p.permissionname = " + Quoted(permissionName);
    // An empty text leaves the condition out, while a text that holds no id is cleaned to "0" and
    // keeps it. The two are different requests.
    if (!restrictToGroupIds.empty()) {
        sql += " AND gp.groupid IN (" + Common::CleanIdList(restrictToGroupIds, "0") + ")";
    }
    return db->RunQuery(sql + " ORDER BY g.groupid;");
}

// ---------------------------------------------------------------- group readers

Permissions::Rs Permissions::GroupPermissionRows(const std::string& condition, long groupId, long cursorType) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return nullptr;
    }
    // The condition may begin with a join but must contain the WHERE, because the group test is
    // appended with AND. Rows with deny set are returned as well, so the caller has to look at
    // that column.
    return db->RunQuery(std::string(kGroupColumns) +
                            "FROM grantpermission gp INNER JOIN permission p ON gp.permissionid = p.permissionid " +
                            condition + " AND gp.groupid = " + Number(groupId) +
                            " ORDER BY p.permissionname, gp.overgroupid;",
                        cursorType);
}

Permissions::Rs Permissions::GetGroupOverridePermissionRs(long groupId, long featureId, long componentId,
                                                          long cursorType) {
    // Reads the override's own grants directly and builds no set, so it shows what was changed on
    // this feature even before a set exists.
    return GroupPermissionRows("WHERE gp.overrideid = " + permissionsql::OverrideIdOf(featureId, componentId), groupId,
                               cursorType);
}

Permissions::Rs Permissions::GetGroupInheritedPermissionRs(long groupId, long featureId, long componentId) {
    auto templates = Utility() ? Utility()->Templates() : nullptr;
    if (!templates) {
        return nullptr;
    }
    // The same choice as in CreateCache, template before parent. If the two differed, the
    // inherited rows shown here would not be the ones the set is built from.
    const long templateId = templates->GetFeatureTemplateId(featureId, componentId, SettingType::Permissions);
    if (Utility()->IsShutDown()) {
        return nullptr;
    }
    if (templateId >= 1) {
        return GetGroupTemplatePermissionRs(groupId, templateId);
    }
    return GetGroupParentPermissionRs(groupId, featureId, componentId);
}

Permissions::Rs Permissions::GetGroupParentPermissionRs(long groupId, long featureId, long componentId) {
    auto utility = Utility();
    auto navigation = utility ? utility->Navigation() : nullptr;
    if (!navigation) {
        return nullptr;
    }
    const ParentFeature parent = navigation->GetParentFeature_WithSiteId(CurrentSiteId(), featureId);
    if (utility->IsShutDown()) {
        return nullptr;
    }
    // The top of the tree has itself as parent, so there is nothing to inherit from; the same test
    // ends the climb in CreateCache.
    if (parent.featureId < 1 || parent.featureId == featureId) {
        utility->ReportErrorAndShutDown(kModule, "GetGroupParentPermissionRs",
                                        "attempting to get permissions from parentfeatureid = 0 or self as parent "
                                        "Featureid:" +
                                            Number(featureId) + "; liParentFeatureId: " + Number(parent.featureId) +
                                            ";",
                                        "", "");
        return nullptr;
    }
    // Builds the parent's set when it is missing, so this read may write rows and wait for the
    // lock.
    const long cacheId = GetPermissionCacheId(parent.featureId, parent.componentId, componentId);
    if (utility->IsShutDown()) {
        return nullptr;
    }
    // The parent's set already has the parent's own override merged in, so these are the rows the
    // feature would have if it changed nothing itself.
    return GetGroupCachePermissionRs(groupId, cacheId);
}

Permissions::Rs Permissions::GetGroupTemplatePermissionRs(long groupId, long templateId) {
    // Needs only the template id: no set is built and the feature tree is not read.
    return GroupPermissionRows("WHERE gp.templateid = " + Number(templateId), groupId, 0);
}

Permissions::Rs Permissions::GetGroupCachePermissionRs(long groupId, long cacheId) {
    // The join to the set stands in front of the WHERE inside the condition, so the shared
    // statement stays valid. Grants that an override replaced are not in the set and do not
    // appear.
    return GroupPermissionRows("INNER JOIN cachegrantpermission cgp ON cgp.grantpermissionid = gp.grantpermissionid "
                               "WHERE cgp.cacheid = " +
                                   Number(cacheId),
                               groupId, 0);
}

} // namespace wq
