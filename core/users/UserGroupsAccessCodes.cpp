// The group access codes of the current site: finding, making, measuring and flushing them, and
// attaching their condition texts.
#include "core/users/UserGroups.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/users/GroupAccessCode.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

using usersql::Esc;
using usersql::Id;
using usersql::IdList;

namespace {

// The code of the first row's codeid when it is above 0.
long FirstCodeId(const std::shared_ptr<platform::Recordset>& rs) {
    return rs && !rs->Eof() ? FieldLong(rs->Fields()["codeid"]) : 0;
}

} // namespace

std::shared_ptr<GroupAccessCode> UserGroups::GetAccessCode(long codeId) {
    auto code = std::make_shared<GroupAccessCode>();
    code->Configure(Utility(), codeId);
    return code;
}

std::shared_ptr<GroupAccessCode> UserGroups::CreateAccessCode() {
    auto db = Db();
    if (!db || db->ExecuteQuery("INSERT INTO groupaccesscode(sourcegroupid) VALUES(0);") <= 0) {
        return nullptr;
    }
    return GetAccessCode(static_cast<long>(db->GetLastInsertId()));
}

// A code under source group 0 (just made) or a temporary group never serves: every group list of a
// user starts with "0".
std::shared_ptr<GroupAccessCode> UserGroups::GetFirstAccessCodeForUser(std::string_view sourceGroups,
                                                                       std::string_view currentGroups,
                                                                       std::string_view accessCode, long minCodeId) {
    auto db = Db();
    const long codeId =
        FirstCodeId(db ? db->RunQuery("SELECT codeid FROM groupaccesscode WHERE accesscode = '" + Esc(accessCode) +
                                      "' AND sourcegroupid IN(" + IdList(sourceGroups) +
                                      ") AND sourcegroupid > 0 AND objectgroupid NOT IN (" + IdList(currentGroups) +
                                      ") AND codeid > " + Id(minCodeId) + " ORDER BY codeid;")
                       : nullptr);
    return codeId > 0 ? GetAccessCode(codeId) : nullptr;
}

std::shared_ptr<GroupAccessCode> UserGroups::GetAccessCodeForUser(std::string_view sourceGroups,
                                                                  std::string_view accessCode, long codeId) {
    auto db = Db();
    const long found =
        FirstCodeId(db ? db->RunQuery("SELECT codeid FROM groupaccesscode WHERE accesscode = '" + Esc(accessCode) +
                                      "' AND sourcegroupid IN(" + IdList(sourceGroups) +
                                      ") AND sourcegroupid > 0 AND codeid = " + Id(codeId) + ";")
                       : nullptr);
    return found > 0 ? GetAccessCode(found) : nullptr;
}

UserGroups::Rs UserGroups::GetSourceGroupAccessCodeRs(long siteId, std::string_view sourceGroupIdList,
                                                      long objectGroupId) {
    auto db = Db();
    return db ? db->RunQuery_WithSiteId(
                    siteId, "SELECT gac.*, aca.currencyid, aca.associatepercentage FROM "
                            "groupaccesscode gac LEFT JOIN accesscodeaccount aca ON gac.codeid = "
                            "aca.codeid WHERE (gac.sourcegroupid IN(" +
                                IdList(sourceGroupIdList) +
                                ") OR gac.sourcegroupid < 0) AND gac.objectgroupid = " + Id(objectGroupId) + ";")
              : nullptr;
}

long UserGroups::GetLongestAccessCodeLength(long siteId, std::string_view sourceGroupIds,
                                            std::string_view excludeObjectGroupIds) {
    auto db = Db();
    if (!db) {
        return -1;
    }
    const std::string exclude = Common::CleanIdList(excludeObjectGroupIds, "");
    // Characters, not bytes: the login form's field takes that many characters.
    auto rs = db->RunQuery_WithSiteId(siteId,
                                      "SELECT MAX(CHAR_LENGTH(accesscode)) AS maxcodelength FROM "
                                      "groupaccesscode WHERE sourcegroupid IN(" +
                                          IdList(sourceGroupIds) + ") " +
                                          (exclude.empty() ? "" : "AND objectgroupid NOT IN(" + exclude + ") ") + ";");
    if (!rs || rs->Eof() || rs->Fields()["maxcodelength"].Value().IsNull()) {
        return -1;
    }
    return FieldLong(rs->Fields()["maxcodelength"]);
}

bool UserGroups::SetAccessCodeConditionTextId(long featureId, long codeId, long textId) {
    return SetCodeTextId("conditiontextid", featureId, codeId, textId);
}

bool UserGroups::SetAccessCodeRejectConditionTextId(long featureId, long codeId, long textId) {
    return SetCodeTextId("rejectconditiontextid", featureId, codeId, textId);
}

bool UserGroups::SetCodeTextId(std::string_view column, long featureId, long codeId, long textId) {
    auto db = Db();
    if (!db) {
        return false;
    }
    DbTransaction transaction(db, Utility());
    if (!AdoptConditionText(featureId, textId)) {
        return false;
    }
    return db->ExecuteQuery("UPDATE groupaccesscode SET " + std::string(column) + " = " + Id(textId) +
                            " WHERE codeid = " + Id(codeId) + ";") >= 0 &&
           transaction.Commit();
}

bool UserGroups::AdoptConditionText(long featureId, long textId) {
    auto db = Db();
    return db && db->ExecuteQuery("UPDATE text SET subfeatureid = 500 WHERE subfeatureid = 501 AND textid = " +
                                  Id(textId) + " AND featureid = " + Id(featureId) + ";") > 0;
}

void UserGroups::FlushAccessCodes() {
    auto db = Db();
    auto rs =
        db ? db->RunQuery("SELECT * FROM groupaccesscode WHERE sourcegroupid < 0 OR objectgroupid < 0;") : nullptr;
    if (!rs) {
        return;
    }
    std::string textIds;
    for (; !rs->Eof(); rs->MoveNext()) {
        usersql::AppendToList(textIds, Id(FieldLong(rs->Fields()["conditiontextid"])) + ", " +
                                           Id(FieldLong(rs->Fields()["rejectconditiontextid"])));
    }
    DbTransaction transaction(db, Utility());
    if (!textIds.empty() && db->ExecuteQuery("DELETE FROM text WHERE textid IN(" + IdList(textIds) + ");") < 0) {
        return;
    }
    if (db->ExecuteQuery("DELETE FROM groupaccesscode WHERE sourcegroupid < 0 OR objectgroupid < 0;") < 0) {
        return;
    }
    transaction.Commit();
}

} // namespace wq
