// Groups, their ranking and memberships, group joins and the group-editing lock.
#include "core/users/UserGroups.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/sites/ISiteFeature.h"
#include "core/styles/Permissions.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Ascii.h"
#include "platform/automation/Strings.h"

#include <array>

namespace wq {

using usersql::Esc;
using usersql::Id;
using usersql::IdList;

namespace {

constexpr long kDisplayNameLength = 50;
// Sequences beyond this are renumbered from 1 when a group is created.
constexpr long kRenumberAbove = 10000;
constexpr std::array<std::string_view, 6> kGroupColumns{"groupid",     "groupname", "mandatory",
                                                        "displayname", "sequence",  "fixedtopgroup"};

std::string Flag(bool value) {
    return value ? "-1" : "0";
}

// Runs the statements in order; false at the first that fails (it has been reported).
bool ExecuteAll(DB& db, std::initializer_list<std::string> statements) {
    for (const auto& statement : statements) {
        if (db.ExecuteQuery(statement) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace

long UserGroups::NextSequence(long siteId) {
    auto db = Db();
    auto rs =
        db ? db->RunQuery("SELECT sequence FROM wq_" + Id(siteId) + ".group_table ORDER BY sequence DESC LIMIT 1;")
           : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["sequence"]) + 1 : 1;
}

// ---------------------------------------------------------------- groups

UserGroups::Rs UserGroups::GetMembershipRs(long siteId, long userId) {
    auto db = Db();
    return db ? db->RunQuery("SELECT ug.groupid, ug.validfrom, ug.validuntil FROM wq_" + Id(siteId) +
                             ".usergroup ug WHERE ug.userid = " + Id(userId) + ";")
              : nullptr;
}

std::shared_ptr<UserGroup> UserGroups::GetUserGroup(long groupId) {
    auto group = std::make_shared<UserGroup>();
    group->Configure(Utility(), CurrentSiteId(), groupId);
    return group;
}

std::shared_ptr<UserGroup> UserGroups::GetUserGroupByName(long siteId, std::string_view groupName) {
    auto group = std::make_shared<UserGroup>();
    group->ConfigureByName(Utility(), siteId, groupName);
    return group;
}

void UserGroups::RemoveGroup(long groupId) {
    auto rs = GetGroupRs("groupid=" + Id(groupId) + " AND mandatory=0", "");
    auto db = Db();
    if (!rs || rs->Eof() || !db) {
        return;
    }
    const long sequence = FieldLong(rs->Fields()["sequence"]);
    const std::string id = Id(groupId);
    DbTransaction transaction(db, Utility());
    if (!ExecuteAll(*db, {"DELETE FROM group_table WHERE groupid=" + id + ";",
                          "DELETE FROM usergroup WHERE groupid=" + id + ";",
                          "DELETE FROM controlgroup WHERE groupid=" + id + " OR overgroupid=" + id + ";",
                          "DELETE FROM grantpermission WHERE groupid=" + id + ";",
                          "DELETE FROM domaingroup WHERE groupid=" + id + ";",
                          "DELETE FROM groupguestipaddress WHERE groupid=" + id + ";"})) {
        return;
    }
    if (sequence > 0 &&
        db->ExecuteQuery("UPDATE group_table SET sequence = sequence - 1 WHERE sequence > " + Id(sequence) + ";") < 0) {
        return;
    }
    transaction.Commit();
}

bool UserGroups::DeleteUserGroup(long groupId) {
    auto db = Db();
    if (!db) {
        return false;
    }
    const std::string id = Id(groupId);
    DbTransaction transaction(db, Utility());
    const long deleted = db->ExecuteQuery("DELETE FROM group_table WHERE groupid = " + id + " AND mandatory = 0;");
    if (deleted < 0) {
        return false;
    }
    if (deleted > 0 && !ExecuteAll(*db, {"DELETE FROM usergroup WHERE groupid=" + id + ";",
                                         "DELETE FROM controlgroup WHERE groupid=" + id + " OR overgroupid=" + id + ";",
                                         "DELETE FROM grantpermission WHERE groupid=" + id + ";",
                                         "DELETE FROM domaingroup WHERE groupid=" + id + ";",
                                         "DELETE FROM groupaccesscode WHERE sourcegroupid = " + id +
                                             " OR objectgroupid = " + id + ";"})) {
        return false;
    }
    // Users left without any membership go into "visitor" (a site without that group has nowhere to
    // put them).
    auto rs = db->RunQuery("SELECT u.userid FROM security u LEFT JOIN usergroup ug ON u.userid = ug.userid "
                           "WHERE u.removed = 0 GROUP BY u.userid HAVING MAX(ug.groupid) IS NULL;");
    if (!rs) {
        return false;
    }
    if (!rs->Eof()) {
        const long visitorId = GetGroupIdByGroupName(CurrentSiteId(), "visitor");
        if (ShutDownNow()) {
            return false;
        }
        if (visitorId != 0) {
            std::string values;
            for (; !rs->Eof(); rs->MoveNext()) {
                values +=
                    (values.empty() ? "(" : ", (") + Id(visitorId) + ", " + Id(FieldLong(rs->Fields()["userid"])) + ")";
            }
            if (db->ExecuteQuery("INSERT INTO usergroup(groupid, userid) VALUES" + values + ";") < 0) {
                return false;
            }
        }
    }
    return transaction.Commit() && deleted > 0;
}

long UserGroups::CreateUserGroup(std::string_view groupName, long tempGroupId) {
    // An empty name is refused as UserGroup.Update refuses it; a longer one would be cut by the column.
    if (platform::Trim(groupName).empty() || platform::Len(groupName) > kDisplayNameLength ||
        !ValidateGroupName(-1, groupName)) {
        return 0;
    }
    auto db = Db();
    const long sequence = NextSequence(CurrentSiteId());
    if (!db || ShutDownNow()) {
        return 0;
    }
    DbTransaction transaction(db, Utility());
    if (db->ExecuteQuery("INSERT INTO group_table(groupname, displayname, sequence) VALUES('" +
                         Esc(usersql::NameWithDateTime(groupName)) + "', '" + Esc(groupName) + "', " + Id(sequence) +
                         ");") <= 0) {
        return 0;
    }
    const long newId = static_cast<long>(db->GetLastInsertId());
    if (tempGroupId < 0) {
        const std::string id = Id(newId);
        const std::string temp = Id(tempGroupId);
        if (!ExecuteAll(
                *db, {"UPDATE domaingroup SET groupid = " + id + " WHERE groupid = " + temp + ";",
                      "UPDATE groupguestipaddress SET groupid = " + id + " WHERE groupid = " + temp + ";",
                      "UPDATE groupaccesscode SET sourcegroupid = " + id + " WHERE sourcegroupid = " + temp + ";",
                      "UPDATE groupaccesscode SET objectgroupid = " + id + " WHERE objectgroupid = " + temp + ";"})) {
            return 0;
        }
    }
    if (sequence > kRenumberAbove) {
        auto rs = db->RunQuery("SELECT groupid FROM group_table ORDER BY sequence;");
        if (!rs) {
            return 0;
        }
        for (long n = 1; !rs->Eof(); rs->MoveNext(), ++n) {
            if (db->ExecuteQuery("UPDATE group_table SET sequence = " + Id(n) +
                                 " WHERE groupid = " + Id(FieldLong(rs->Fields()["groupid"])) + ";") < 0) {
                return 0;
            }
        }
    }
    return transaction.Commit() ? newId : 0;
}

std::shared_ptr<UserGroup> UserGroups::EnsureGroup_WithSiteId(long siteId, std::string_view groupName,
                                                              std::string_view displayName, bool mandatory,
                                                              bool fixedTopGroup) {
    auto db = Db();
    auto rs =
        db ? db->RunQuery_WithSiteId(siteId, "SELECT * FROM group_table WHERE groupname='" + Esc(groupName) + "';")
           : nullptr;
    if (!rs) {
        return nullptr;
    }
    std::string insertName(groupName);
    DbTransaction transaction(db, Utility());
    if (!rs->Eof()) {
        const long existingId = FieldLong(rs->Fields()["groupid"]);
        if (!mandatory) {
            insertName = usersql::NameWithDateTime(groupName);
        } else if (FieldFlag(rs->Fields()["mandatory"])) {
            auto group = std::make_shared<UserGroup>();
            group->Configure(Utility(), siteId, existingId);
            return group;
        } else if (db->ExecuteQuery_WithSiteId(siteId, "UPDATE group_table SET groupname = '" +
                                                           Esc(usersql::NameWithDateTime(groupName)) +
                                                           "' WHERE groupid = " + Id(existingId) + ";") < 0 ||
                   ShutDownNow()) {
            return nullptr;
        }
    }
    const long sequence = NextSequence(siteId);
    if (ShutDownNow() ||
        db->ExecuteQuery_WithSiteId(siteId, "INSERT INTO group_table(groupname, displayname, mandatory, "
                                            "fixedtopgroup, sequence) VALUES('" +
                                                Esc(insertName) + "', '" + Esc(displayName) + "', " + Flag(mandatory) +
                                                ", " + Flag(fixedTopGroup) + "," + Id(sequence) + ");") <= 0) {
        return nullptr;
    }
    const long newId = static_cast<long>(db->GetLastInsertId());
    if (!transaction.Commit()) {
        return nullptr;
    }
    auto group = std::make_shared<UserGroup>();
    group->Configure(Utility(), siteId, newId);
    return group;
}

bool UserGroups::ValidateGroupName(long groupId, std::string_view groupName) {
    return ValidateGroupName_WithSiteId(CurrentSiteId(), groupId, groupName);
}

bool UserGroups::ValidateGroupName_WithSiteId(long siteId, long groupId, std::string_view groupName) {
    auto db = Db();
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT groupid FROM group_table WHERE displayname='" +
                                                       Esc(groupName) + "' AND groupid <> " + Id(groupId) + ";")
                 : nullptr;
    return rs && rs->Eof();
}

long UserGroups::GetGroupIdByGroupName(long siteId, std::string_view groupName) {
    auto db = Db();
    auto rs = db ? db->RunQuery_WithSiteId(siteId, "SELECT groupid FROM group_table WHERE groupname = '" +
                                                       Esc(groupName) + "';")
                 : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["groupid"]) : 0;
}

UserGroups::Rs UserGroups::GetGroupRs_WithSiteId(long siteId, std::string_view where, std::string_view orderBy) {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    std::string sql = "SELECT * FROM wq_" + Id(siteId) + ".group_table ";
    if (!where.empty()) {
        sql += "WHERE " + std::string(where) + " ";
    }
    if (!orderBy.empty()) {
        sql += "ORDER BY " + std::string(orderBy) + " ";
    }
    return db->RunQuery(sql + ";");
}

UserGroups::Rs UserGroups::GetGroupRs(std::string_view where, std::string_view orderBy) {
    return GetGroupRs_WithSiteId(CurrentSiteId(), where, orderBy);
}

UserGroups::Rs UserGroups::GetUserGroupRsByGroupIdList(std::string_view groupIdList, std::string_view orderBy,
                                                       bool excludeFixedTopGroups) {
    return GetUserGroupRsByGroupIdList_WithSiteId(CurrentSiteId(), groupIdList, orderBy, excludeFixedTopGroups);
}

UserGroups::Rs UserGroups::GetUserGroupRsByGroupIdList_WithSiteId(long siteId, std::string_view groupIdList,
                                                                  std::string_view orderBy,
                                                                  bool excludeFixedTopGroups) {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    // Only a column of the table orders the rows: the text goes into the statement as it is.
    std::string order = "displayname";
    for (std::string_view column : kGroupColumns) {
        if (platform::ascii::EqualsNoCase(column, orderBy)) {
            order = column;
        }
    }
    return db->RunQuery_WithSiteId(siteId, "SELECT * FROM group_table WHERE groupid IN(" + IdList(groupIdList) + ") " +
                                               (excludeFixedTopGroups ? "AND fixedtopgroup = 0 " : "") + "ORDER BY " +
                                               order + ";");
}

UserGroups::Rs UserGroups::GetSiteUserGroupRs(long siteId, bool includeTopGroups, std::string_view groupIdList) {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    const std::string list = Common::CleanIdList(groupIdList, "");
    return db->RunQuery_WithSiteId(
        siteId, std::string("SELECT g.groupid, g.groupname, g.displayname, g.fixedtopgroup FROM group_table g WHERE ") +
                    (includeTopGroups ? "g.groupname <> 'webmaster' " : "g.fixedtopgroup = 0 ") +
                    (list.empty() ? "" : "AND g.groupid IN(" + list + ") ") + "ORDER BY g.groupname;");
}

UserGroups::Rs UserGroups::GetEditableGroupRs(User& user, bool returnUserCounts) {
    const bool topGroup = user.IsInFixedTopGroup();
    const std::string userGroups = topGroup ? std::string() : IdList(user.UserGroups());
    auto db = Db();
    if (!db || ShutDownNow()) {
        return nullptr;
    }
    std::string sql = "SELECT gt.groupid, gt.displayname";
    if (returnUserCounts) {
        sql += ", COUNT(u.userid) AS usercount";
    }
    sql += " FROM ";
    sql += topGroup ? "group_table gt " : "controlgroup cg INNER JOIN group_table gt ON cg.overgroupid=gt.groupid ";
    if (returnUserCounts) {
        sql += "LEFT JOIN usergroup ug ON gt.groupid=ug.groupid LEFT JOIN security u ON ug.userid=u.userid ";
    }
    sql += "WHERE gt.fixedtopgroup=0 ";
    if (!topGroup) {
        sql += "AND cg.groupid IN (" + userGroups + ") ";
    }
    if (returnUserCounts) {
        sql += "GROUP BY gt.groupid, gt.displayname ";
    }
    return db->RunQuery(sql + "ORDER BY gt.displayname;");
}

UserGroups::Rs UserGroups::GetGroupsWithPermissionRs(ISiteFeature& feature, std::string_view permissionName,
                                                     std::string_view restrictToGroupIds) {
    auto permissions = Utility() ? Utility()->Permissions() : nullptr;
    if (!permissions) {
        return nullptr;
    }
    // An empty list asks for every group; one that holds no id must not widen to that.
    const std::string restrict = restrictToGroupIds.empty() ? std::string() : IdList(restrictToGroupIds);
    return permissions->GetPermittedGroupRs(feature.ParentId(), feature.FeatureId(), permissionName, restrict);
}

bool UserGroups::IsFixedTopGroup(long groupId) {
    auto db = Db();
    auto rs =
        db ? db->RunQuery("SELECT groupid FROM group_table WHERE groupid = " + Id(groupId) + " AND fixedtopgroup = -1;")
           : nullptr;
    return rs && !rs->Eof();
}

std::string UserGroups::GetFixedTopGroupIdList(long siteId) {
    auto db = Db();
    auto rs =
        db ? db->RunQuery_WithSiteId(siteId, "SELECT groupid FROM group_table WHERE fixedtopgroup = -1;") : nullptr;
    return rs ? Databases::GetCommaSeparatedListFromRs(*rs, "groupid") : std::string();
}

// ---------------------------------------------------------------- memberships

void UserGroups::AddUserToGroup(long siteId, long groupId, long userId) {
    if (auto db = Db()) {
        db->ExecuteQuery("INSERT INTO wq_" + Id(siteId) + ".usergroup(userid,groupid) VALUES(" + Id(userId) + "," +
                         Id(groupId) + ");");
    }
}

void UserGroups::RemoveUserFromGroup(long siteId, long userId, long groupId) {
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM wq_" + Id(siteId) + ".usergroup WHERE userid = " + Id(userId) +
                         " AND groupid = " + Id(groupId) + ";");
    }
}

void UserGroups::AssignUserGroups(User& editingUser, long userId, std::string_view userGroups) {
    auto editableRs = GetEditableGroupRs(editingUser, false);
    auto db = Db();
    if (!editableRs || !db) {
        return;
    }
    const std::string editable = Databases::GetCommaSeparatedListFromRs(*editableRs, "groupid");
    std::string values;
    for (const std::string& requested : platform::Split(IdList(userGroups), ",")) {
        const long groupId = std::stol(requested);
        if (usersql::ListHasId(editable, groupId)) {
            values += (values.empty() ? "(" : ", (") + Id(userId) + "," + requested + ")";
        }
    }
    DbTransaction transaction(db, Utility());
    if (db->ExecuteQuery("DELETE FROM usergroup WHERE userid=" + Id(userId) + " AND groupid IN(" + IdList(editable) +
                         ");") < 0) {
        return;
    }
    if (!values.empty() && db->ExecuteQuery("INSERT INTO usergroup(userid, groupid) VALUES " + values + ";") < 0) {
        return;
    }
    transaction.Commit();
}

void UserGroups::EmptyOwnerAndResellerGroups(long siteId) {
    EmptyGroupByName(siteId, "reseller");
    if (!ShutDownNow()) {
        EmptyGroupByName(siteId, "owner");
    }
}

void UserGroups::EmptyGroupByName(long siteId, std::string_view groupName) {
    if (groupName == "webmaster") {
        return;
    }
    const long groupId = GetGroupIdByGroupName(siteId, groupName);
    if (groupId != 0 && !ShutDownNow()) {
        RemoveAllMembers(siteId, groupId);
    }
}

void UserGroups::RemoveAllMembers(long siteId, long groupId) {
    auto db = Db();
    const std::string group = Id(groupId);
    auto rs = db ? db->RunQuery_WithSiteId(
                       siteId, "SELECT gt.groupid, s.userid, MAX(gt2.groupid) AS othergroup FROM group_table gt "
                               "LEFT JOIN usergroup ug ON gt.groupid = ug.groupid "
                               "LEFT JOIN security s ON ug.userid = s.userid "
                               "LEFT JOIN usergroup ug2 ON s.userid = ug2.userid AND ug2.groupid <> " +
                                   group +
                                   " LEFT JOIN group_table gt2 ON ug2.groupid = gt2.groupid "
                                   "WHERE gt.groupid = " +
                                   group +
                                   " AND gt.groupname <> 'webmaster' "
                                   "GROUP BY gt.groupid, gt.groupname, s.userid, s.username;")
                 : nullptr;
    if (!rs) {
        return;
    }
    DbTransaction transaction(db, Utility());
    long visitorId = -1; // read when first needed
    for (; !rs->Eof(); rs->MoveNext()) {
        auto& fields = rs->Fields();
        if (fields["userid"].Value().IsNull()) {
            continue;
        }
        const long userId = FieldLong(fields["userid"]);
        if (fields["othergroup"].Value().IsNull()) {
            if (visitorId < 0) {
                visitorId = GetGroupIdByGroupName(siteId, "visitor");
            }
            if (visitorId > 0) {
                AddUserToGroup(siteId, visitorId, userId);
            }
        }
        RemoveUserFromGroup(siteId, userId, groupId);
        if (ShutDownNow()) {
            return;
        }
    }
    transaction.Commit();
}

// ---------------------------------------------------------------- joins

void UserGroups::CreateGroupJoin(long siteId, long joinType, long groupId, long joinId) {
    if (auto db = Db()) {
        db->ExecuteQuery_WithSiteId(siteId, "INSERT INTO joingroup_table(jointype, groupid, joinid) VALUES(" +
                                                Id(joinType) + ", " + Id(groupId) + ", " + Id(joinId) + ");");
    }
}

void UserGroups::DeleteGroupJoin(long siteId, long joinType, long groupId, long joinId) {
    if (auto db = Db()) {
        db->ExecuteQuery_WithSiteId(siteId, "DELETE FROM joingroup_table WHERE jointype = " + Id(joinType) +
                                                " AND groupid = " + Id(groupId) + " AND joinid = " + Id(joinId) + ";");
    }
}

UserGroups::Rs UserGroups::GetJoinedGroupRs(long siteId, std::string_view groupIdList, long joinId) {
    auto db = Db();
    return db ? db->RunQuery_WithSiteId(siteId, "SELECT gt.groupid, gt.displayname, jgt.groupid IS NOT NULL AS "
                                                "joined FROM group_table gt LEFT JOIN joingroup_table jgt ON "
                                                "gt.groupid = jgt.groupid AND jgt.joinid = " +
                                                    Id(joinId) + " WHERE gt.groupid IN(" + IdList(groupIdList) +
                                                    ") ORDER BY gt.displayname;")
              : nullptr;
}

std::string UserGroups::GetJoinedGroupIdList(long joinType, long joinId) {
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT groupid FROM joingroup_table WHERE jointype = " + Id(joinType) +
                                " AND joinid = " + Id(joinId) + ";")
                 : nullptr;
    return rs ? Databases::GetCommaSeparatedListFromRs(*rs, "groupid") : std::string();
}

// ---------------------------------------------------------------- the group-editing lock

long UserGroups::GetUserGroupsLocked() {
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT usergroupslocked FROM siteflags;") : nullptr;
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["usergroupslocked"]) : 0;
}

bool UserGroups::LockUserGroups(User& user) {
    const long userId = user.UserId();
    if (auto db = Db()) {
        db->ExecuteQuery("UPDATE siteflags SET usergroupslocked = " + Id(userId) + ";");
    }
    return true;
}

bool UserGroups::UnlockUserGroups(User& user) {
    const long userId = user.UserId();
    auto db = Db();
    if (!db) {
        return false;
    }
    const bool released =
        db->ExecuteQuery("UPDATE siteflags SET usergroupslocked = 0 WHERE usergroupslocked = " + Id(userId) + ";") > 0;
    FlushAccessCodes();
    FlushDomainRules();
    return released;
}

} // namespace wq
