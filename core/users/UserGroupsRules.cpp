// The rules that decide groups beside the memberships: control rules between groups, domain rules
// and guest addresses that give groups to visitors.
#include "core/users/UserGroups.h"

#include "core/common/FieldValues.h"
#include "core/common/Patterns.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/ReadsMemo.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/users/User.h"
#include "core/users/UserGroup.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"
#include "platform/automation/Strings.h"
#include "platform/regexp/MatchCollection.h"

#include <vector>

namespace wq {

using usersql::Esc;
using usersql::Id;
using usersql::IdList;

namespace {

// Whether each of the four parts of a dotted address is 0 to 255.
bool IsIpV4Address(std::string_view address) {
    const auto parts = platform::Split(address, ".");
    if (parts.size() != 4) {
        return false;
    }
    for (const auto& part : parts) {
        if (part.empty() || part.size() > 3 || std::stoi(part) > 255) {
            return false;
        }
    }
    return true;
}

std::string StripLeadingCommas(std::string list) {
    const auto start = list.find_first_not_of(',');
    return start == std::string::npos ? std::string() : list.substr(start);
}

} // namespace

// ---------------------------------------------------------------- visitor groups

std::string UserGroups::GetVisitorUserGroupsList(std::string_view domainName, std::string_view ipAddress) {
    return GetVisitorGroupIdList(domainName, ipAddress, "");
}

std::string UserGroups::GetVisitorGroupIdList(std::string_view domainName, std::string_view ipAddress,
                                              std::string_view excludeIds) {
    if (ShutDownNow()) {
        return {};
    }
    // Every visit asks this, a cached page's try too: its answer for the same site, name, address and exclusions is
    // kept there while its read stands.
    using Visitor = std::tuple<long, std::string, std::string, std::string>;
    thread_local ReadsMemo<Visitor, std::string> answers;
    const auto list = answers.Get(
        [&] {
            return Visitor{CurrentSiteId(), std::string(domainName), std::string(ipAddress), std::string(excludeIds)};
        },
        [&]() -> std::optional<std::string> {
            auto db = Db();
            if (!db) {
                return std::nullopt;
            }
            std::string ids = VisitorGroupIdList(*db, domainName, ipAddress, excludeIds);
            return ShutDownNow() ? std::nullopt : std::optional<std::string>(std::move(ids));
        });
    return list.value_or(std::string());
}

std::string UserGroups::VisitorGroupIdList(DB& db, std::string_view domainName, std::string_view ipAddress,
                                           std::string_view excludeIds) {
    const std::string exclude = Common::CleanIdList(excludeIds, "");
    std::string excluding;
    if (!exclude.empty()) {
        excluding.append("AND gt.groupid NOT IN(").append(exclude).append(") ");
    }
    // Every visit asks this: the text is appended in place rather than joined from temporaries.
    std::string sql;
    sql.reserve(640 + 3 * excluding.size() + domainName.size() + ipAddress.size());
    sql.append("SELECT gt.groupid FROM group_table gt WHERE gt.groupname = 'visitor' ").append(excluding);
    if (!domainName.empty()) {
        // Only a name bound to this site counts: a rule's name that the site no longer has gives nothing.
        sql.append("UNION SELECT gt.groupid FROM group_table gt INNER JOIN domaingroup dg ON gt.groupid = dg.groupid "
                   "INNER JOIN domain d ON dg.domainid = d.domainid INNER JOIN wq_wendquill.domain wqd ON "
                   "wqd.domainname = d.domainname AND wqd.siteid = ")
            .append(Id(CurrentSiteId()))
            .append(" WHERE dg.domaingrouptype = 0 AND d.domainname = '")
            .append(Esc(domainName))
            .append("' ")
            .append(excluding);
    }
    if (!ipAddress.empty()) {
        sql.append("UNION SELECT gt.groupid FROM group_table gt INNER JOIN groupguestipaddress ggip ON gt.groupid = "
                   "ggip.groupid WHERE ggip.ipaddress = '")
            .append(Esc(ipAddress))
            .append("' ")
            .append(excluding);
    }
    sql += ';';
    auto rs = db.RunQuery(sql);
    return rs ? Databases::GetCommaSeparatedListFromRs(*rs, "groupid") : std::string();
}

// ---------------------------------------------------------------- domain rules

UserGroups::Rs UserGroups::GetDomainGroupRulesRs(long groupId, long domainGroupType) {
    auto db = Db();
    return db ? db->RunQuery("SELECT wqd.domainname, MIN(dg.groupid) AS enabled FROM wq_wendquill.domain wqd "
                             "LEFT JOIN domain d ON wqd.domainname = d.domainname LEFT JOIN domaingroup dg ON "
                             "d.domainid = dg.domainid AND dg.domaingrouptype=" +
                             Id(domainGroupType) + " AND dg.groupid=" + Id(groupId) + " WHERE wqd.siteid = " +
                             Id(CurrentSiteId()) + " GROUP BY wqd.domainname ORDER BY wqd.domainname;")
              : nullptr;
}

bool UserGroups::UpdateDomainGroupRules(long groupId, long domainGroupType, std::string_view domainNames) {
    try {
        auto db = Db();
        if (!db) {
            return false;
        }
        std::string listed;
        for (const std::string& element : platform::Split(domainNames, ",")) {
            const std::string name = platform::Trim(element);
            if (!name.empty()) {
                listed += (listed.empty() ? "'" : ", '") + Esc(name) + "'";
            }
        }
        const std::string group = Id(groupId);
        const std::string type = Id(domainGroupType);
        // The names compare as the server compares them: without regard to letter case.
        auto rs = db->RunQuery(
            "SELECT WqDomain.domainname, " +
            (listed.empty() ? std::string("0") : "WqDomain.domainname IN(" + listed + ")") +
            " AS ToEnable, SiteDomain.domainid, MIN(SelectedGroup.groupid) AS CurrentlyEnabled, "
            "MIN(OtherGroupOrType.domainid) AS PersistSiteDomain FROM wq_wendquill.domain WqDomain "
            "LEFT JOIN domain SiteDomain ON WqDomain.domainname = SiteDomain.domainname "
            "LEFT JOIN domaingroup SelectedGroup ON SiteDomain.domainid = SelectedGroup.domainid AND "
            "SelectedGroup.groupid = " +
            group + " AND SelectedGroup.domaingrouptype = " + type +
            " LEFT JOIN domaingroup OtherGroupOrType ON SiteDomain.domainid = OtherGroupOrType.domainid AND "
            "(OtherGroupOrType.groupid <> " +
            group + " OR OtherGroupOrType.domaingrouptype <> " + type +
            ") WHERE WqDomain.siteid = " + Id(CurrentSiteId()) + " GROUP BY WqDomain.domainname, SiteDomain.domainid;");
        if (!rs) {
            return false;
        }
        for (; !rs->Eof(); rs->MoveNext()) {
            auto& fields = rs->Fields();
            const std::string name = FieldText(fields["domainname"]);
            const bool enabled = !fields["CurrentlyEnabled"].Value().IsNull();
            long domainId = FieldLong(fields["domainid"]);
            if (FieldFlag(fields["ToEnable"])) {
                if (fields["domainid"].Value().IsNull()) {
                    if (db->ExecuteQuery("INSERT INTO domain(domainname) VALUES('" + Esc(name) + "');") < 0) {
                        return false;
                    }
                    auto idRs = db->RunQuery("SELECT domainid FROM domain WHERE domainname='" + Esc(name) + "';");
                    if (!idRs || idRs->Eof()) {
                        return false;
                    }
                    domainId = FieldLong(idRs->Fields()["domainid"]);
                }
                if (!enabled && db->ExecuteQuery("INSERT INTO domaingroup(domainid, groupid, domaingrouptype) VALUES(" +
                                                 Id(domainId) + "," + group + "," + type + ");") < 0) {
                    return false;
                }
            } else if (enabled) {
                if (db->ExecuteQuery("DELETE FROM domaingroup WHERE domainid=" + Id(domainId) +
                                     " AND groupid=" + group + " AND domaingrouptype=" + type + ";") < 0) {
                    return false;
                }
                if (fields["PersistSiteDomain"].Value().IsNull() &&
                    db->ExecuteQuery("DELETE FROM domain WHERE domainid=" + Id(domainId) + ";") < 0) {
                    return false;
                }
            }
        }
        return true;
    } catch (const Error& e) {
        if (auto* visit = Utility() ? Utility()->GetVisit() : nullptr) {
            visit->ReportError("UserGroups", "UpdateDomainGroupRules", "", e.Source(), e.Description());
        }
        return false;
    }
}

void UserGroups::FlushDomainRules() {
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM domaingroup WHERE groupid < 0;");
    }
}

// ---------------------------------------------------------------- guest addresses

void UserGroups::SetGuestIpAddresses(long userGroupId, std::string_view ipAddresses) {
    auto db = Db();
    if (!db) {
        return;
    }
    const std::string group = Id(userGroupId);
    DbTransaction transaction(db, Utility());
    if (db->ExecuteQuery("DELETE FROM groupguestipaddress WHERE groupid = " + group + ";") < 0) {
        return;
    }
    if (!ipAddresses.empty()) {
        const auto matches = patterns::MakeRegExp(R"((?:^|,)(\d+\.\d+\.\d+\.\d+))", true).Execute(ipAddresses);
        for (long i = 0; i < matches.Count(); ++i) {
            // A longer run of digits would be cut by the VARCHAR(15) column into another address.
            const std::string address = matches.Item(i).SubMatchText(0);
            if (IsIpV4Address(address) &&
                db->ExecuteQuery("INSERT INTO groupguestipaddress(groupid, ipaddress) VALUES(" + group + ", '" +
                                 Esc(address) + "');") < 0) {
                return;
            }
        }
    }
    transaction.Commit();
}

UserGroups::Rs UserGroups::GetIpAddressRs(long userGroupId) {
    auto db = Db();
    return db ? db->RunQuery("SELECT * FROM groupguestipaddress WHERE groupid = " + Id(userGroupId) +
                             " ORDER BY ipaddress;")
              : nullptr;
}

void UserGroups::FlushGuestIpAddresses() {
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM groupguestipaddress WHERE groupid < 0;");
    }
}

// ---------------------------------------------------------------- control rules

UserGroups::Rs UserGroups::GetRelationshipRsByGroupIds(std::string_view groupIds, bool excludeFixedTopGroups) {
    auto db = Db();
    if (!db) {
        return nullptr;
    }
    const std::string ids = IdList(groupIds);
    return db->RunQuery(std::string("SELECT cg.groupid, cg.overgroupid FROM controlgroup cg ") +
                        (excludeFixedTopGroups ? "INNER JOIN group_table gt ON gt.groupid = cg.groupid INNER JOIN "
                                                 "group_table gt2 ON gt2.groupid = cg.overgroupid WHERE "
                                                 "gt.fixedtopgroup = 0 AND gt2.fixedtopgroup = 0 AND "
                                               : "WHERE ") +
                        "cg.groupid IN(" + ids + ") AND cg.overgroupid IN(" + ids + ");");
}

void UserGroups::DeleteControlRule(long controllingGroupId, long controlledGroupId) {
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM controlgroup WHERE groupid = " + Id(controllingGroupId) +
                         " AND overgroupid = " + Id(controlledGroupId) + ";");
    }
}

bool UserGroups::CreateControlRule(long srcGroupId, long objGroupId) {
    auto source = GetUserGroup(srcGroupId);
    auto object = GetUserGroup(objGroupId);
    if (source->IsFixedTopGroup() || object->IsFixedTopGroup() || object->ControlsGroup(srcGroupId)) {
        return false;
    }
    const long sourceSequence = source->Sequence();
    const long objectSequence = object->Sequence();
    auto db = Db();
    if (!db || ShutDownNow()) {
        return false;
    }
    const std::string src = Id(srcGroupId);
    const std::string obj = Id(objGroupId);
    DbTransaction transaction(db, Utility());
    if (sourceSequence >= objectSequence) {
        // The object group and the groups it controls that rank before the source move right after it,
        // in their order; every other group after the source makes room.
        std::string list = obj;
        usersql::AppendToList(list, object->GetControlledGroupIdList());
        auto rs = db->RunQuery("SELECT groupid FROM group_table WHERE groupid IN(" + IdList(list) +
                               ") AND sequence < " + Id(sourceSequence) + " ORDER BY sequence;");
        if (!rs) {
            return false;
        }
        std::string moved;
        long k = 0;
        for (; !rs->Eof(); rs->MoveNext()) {
            const std::string id = Id(FieldLong(rs->Fields()["groupid"]));
            ++k;
            if (db->ExecuteQuery("UPDATE group_table SET sequence = " + Id(sourceSequence + k) +
                                 " WHERE groupid = " + id + ";") < 0) {
                return false;
            }
            usersql::AppendToList(moved, id);
        }
        if (db->ExecuteQuery("UPDATE group_table SET sequence = sequence + " + Id(k + 1) + " WHERE sequence > " +
                             Id(sourceSequence) + " AND groupid NOT IN(" + IdList(moved) + ");") < 0) {
            return false;
        }
    } else if (db->ExecuteQuery("DELETE FROM controlgroup WHERE groupid = " + src + " AND overgroupid = " + obj + ";") <
               0) {
        return false;
    }
    if (db->ExecuteQuery("INSERT INTO controlgroup(groupid, overgroupid) VALUES(" + src + "," + obj + ");") < 0) {
        return false;
    }
    return transaction.Commit();
}

std::string UserGroups::ExpandControlledGroups(std::string_view groupIds) {
    auto db = Db();
    if (!db) {
        return {};
    }
    std::string wave = Common::CleanIdList(groupIds, "");
    std::string found;
    // Groups found already are left out of every later wave, so the waves end on a cycle too.
    while (!wave.empty()) {
        std::string sql = "SELECT DISTINCT cg.overgroupid, cg2.groupid IS NOT NULL AS transitive FROM controlgroup "
                          "cg LEFT JOIN controlgroup cg2 ON cg.overgroupid = cg2.groupid WHERE cg.groupid IN(" +
                          wave + ") ";
        if (!found.empty()) {
            sql += "AND cg.overgroupid NOT IN(" + found + ") ";
        }
        auto rs = db->RunQuery(sql + ";");
        if (!rs) {
            return {};
        }
        std::string next;
        for (; !rs->Eof(); rs->MoveNext()) {
            const std::string id = Id(FieldLong(rs->Fields()["overgroupid"]));
            found += "," + id;
            if (FieldFlag(rs->Fields()["transitive"])) {
                next += "," + id;
            }
        }
        found = StripLeadingCommas(found);
        wave = StripLeadingCommas(next);
    }
    return found;
}

std::string UserGroups::GetControlledGroupIdList(User& user) {
    if (user.IsInFixedTopGroup()) {
        const long topGroupId = user.TopGroupId();
        auto db = Db();
        auto rs = db && !ShutDownNow()
                      ? db->RunQuery("SELECT gt.groupid FROM group_table gt INNER JOIN group_table gt1 "
                                     "ON gt.sequence > gt1.sequence WHERE gt1.groupid = " +
                                     Id(topGroupId) + ";")
                      : nullptr;
        return rs ? Databases::GetCommaSeparatedListFromRs(*rs, "groupid") : std::string();
    }
    return ExpandControlledGroups(user.AllUserGroups());
}

} // namespace wq
