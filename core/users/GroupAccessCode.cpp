/*
 * Keeps one groupaccesscode row in memory and writes it back on request. Load fills the fields on
 * first need, the lets change only those fields, and nothing reaches the table until Update runs.
 * Delete and the account methods act on the database at once, using the id that Load has
 * confirmed. Methods that need a connection do nothing, or return null, when there is none.
 */
#include "core/users/GroupAccessCode.h"

#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/users/UserGroups.h"
#include "core/users/UsersSql.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"

namespace wq {

using usersql::Esc;
using usersql::Id;

// Clearing loaded_ makes the next access read the row of the new id.
void GroupAccessCode::Configure(IUtility* utility, long codeId) {
    Manager::Configure(utility);
    codeId_ = codeId;
    loaded_ = false;
}

void GroupAccessCode::Load() {
    if (loaded_) {
        return;
    }
    // Set before the query runs, so a missing connection or row is not tried again on each later
    // access; only Configure allows another read.
    loaded_ = true;
    auto db = Db();
    auto rs = db ? db->RunQuery("SELECT * FROM groupaccesscode WHERE codeid = " + Id(codeId_) + ";") : nullptr;
    if (!rs || rs->Eof()) {
        codeId_ = 0;
        return;
    }
    auto& fields = rs->Fields();
    accessCode_ = FieldText(fields["accesscode"]);
    sourceGroupId_ = FieldLong(fields["sourcegroupid"]);
    objectGroupId_ = FieldLong(fields["objectgroupid"]);
    requireConditionAgreement_ = FieldFlag(fields["requireconditionagreement"]);
    conditionTextId_ = FieldLong(fields["conditiontextid"]);
    rejectConditionTextId_ = FieldLong(fields["rejectconditiontextid"]);
}

std::string GroupAccessCode::AccessCode() {
    Load();
    return accessCode_;
}
void GroupAccessCode::AccessCode(std::string_view accessCode) {
    Load();
    accessCode_ = accessCode;
}
long GroupAccessCode::SourceGroupId() {
    Load();
    return sourceGroupId_;
}
void GroupAccessCode::SourceGroupId(long groupId) {
    Load();
    sourceGroupId_ = groupId;
}
long GroupAccessCode::ObjectGroupId() {
    Load();
    return objectGroupId_;
}
void GroupAccessCode::ObjectGroupId(long groupId) {
    Load();
    auto groups = Utility() ? Utility()->UserGroups() : nullptr;
    // Without the groups manager the value cannot be checked, so it is dropped. ShutDownNow is
    // asked after IsFixedTopGroup because an answer obtained during shutdown is not relied on.
    if (groups && !groups->IsFixedTopGroup(groupId) && !ShutDownNow()) {
        objectGroupId_ = groupId;
    }
}
bool GroupAccessCode::RequireConditionAgreement() {
    Load();
    return requireConditionAgreement_;
}
void GroupAccessCode::RequireConditionAgreement(bool require) {
    Load();
    requireConditionAgreement_ = require;
}
long GroupAccessCode::ConditionTextId() {
    Load();
    return conditionTextId_;
}
long GroupAccessCode::RejectConditionTextId() {
    Load();
    return rejectConditionTextId_;
}

// Loading first matters even when no getter was called: the statement writes all four columns, and
// unread fields would overwrite the row with empty values. The flag is stored as -1 or 0.
void GroupAccessCode::Update() {
    Load();
    if (auto db = Db()) {
        db->ExecuteQuery("UPDATE groupaccesscode SET accesscode = '" + Esc(accessCode_) +
                         "', sourcegroupid = " + Id(sourceGroupId_) + ", objectgroupid = " + Id(objectGroupId_) +
                         ", requireconditionagreement = " + (requireConditionAgreement_ ? "-1" : "0") +
                         " WHERE codeid = " + Id(codeId_) + ";");
    }
}

void GroupAccessCode::Delete() {
    // The two text ids are known only from the row, so it must be read before it is deleted.
    Load();
    auto db = Db();
    if (!db) {
        return;
    }
    DbTransaction transaction(db, Utility());
    // A negative result means the statement failed; returning then skips Commit and keeps codeId_
    // unchanged.
    if (db->ExecuteQuery("DELETE FROM groupaccesscode WHERE codeid = " + Id(codeId_) + ";") < 0 ||
        db->ExecuteQuery("DELETE FROM text WHERE textid IN(" +
                         usersql::IdList(Id(conditionTextId_) + "," + Id(rejectConditionTextId_)) + ");") < 0) {
        return;
    }
    // Runs before codeId_ is cleared because it selects the account rows by that id. The id
    // becomes 0 only once the commit has succeeded, so after a failed one the object still names
    // its row.
    DeleteAccounts();
    if (transaction.Commit()) {
        codeId_ = 0;
    }
}

// Can also be called alone, which removes the accounts and keeps the code itself.
void GroupAccessCode::DeleteAccounts() {
    Load();
    if (auto db = Db()) {
        db->ExecuteQuery("DELETE FROM accesscodeaccount WHERE codeid = " + Id(codeId_) + ";");
    }
}

void GroupAccessCode::AddAccount(long currencyId, double associatePercentage) {
    Load();
    auto db = Db();
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->AddLongUpdateParam("codeid", codeId_);
    builder->AddLongUpdateParam("currencyid", currencyId);
    builder->AddDoubleUpdateParam("associatepercentage", associatePercentage);
    builder->TableName("accesscodeaccount");
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
}

std::shared_ptr<platform::Recordset> GroupAccessCode::GetAccountRs() {
    Load();
    auto db = Db();
    return db ? db->RunQuery("SELECT * FROM accesscodeaccount WHERE codeid = " + Id(codeId_) + ";") : nullptr;
}

} // namespace wq
