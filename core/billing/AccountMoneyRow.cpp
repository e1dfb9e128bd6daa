/*
 * Loads one row lazily, holds its values in memory and writes them back on Update. The state lies
 * in id_: 1 or more is an existing row, -1 a new one and 0 none. Getters and setters load first,
 * so a later load cannot overwrite a value just set. Setters change memory only, while Delete goes
 * straight to the table.
 */
#include "core/billing/AccountMoneyRow.h"

#include "core/common/ColumnLimits.h"
#include "core/common/FieldValues.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq {

void AccountMoneyRow::ConfigureRow(IUtility* utility, long accountId, std::int64_t id) {
    Manager::Configure(utility);
    accountId_ = accountId;
    id_ = id;
    loaded_ = false;
}

void AccountMoneyRow::ConfigureNewRow(IUtility* utility, long accountId, long type) {
    Manager::Configure(utility);
    accountId_ = accountId;
    id_ = -1;
    // Set here because LoadRow reads nothing for id -1; AdHoc can then judge the new row before
    // its first Update.
    type_ = type;
    loaded_ = false;
}

std::string AccountMoneyRow::RowQuery() {
    return std::string("SELECT * FROM ") + table_.tableName + " WHERE accountid = " + std::to_string(accountId_) +
           " AND " + table_.idColumn + " = " + std::to_string(id_) + ";";
}

void AccountMoneyRow::ReadMoreFields(platform::Fields&) {}

void AccountMoneyRow::LoadRow() {
    if (loaded_) {
        return;
    }
    // A new row skips the query but still counts as loaded, so after Update gives it an id the
    // values in memory stay in use and are not read again.
    if (id_ >= 1) {
        auto db = Utility() ? Utility()->SiteDB() : nullptr;
        auto rs = db ? db->RunQuery(RowQuery()) : nullptr;
        if (!rs) {
            // loaded_ stays false here, so the next access tries the query again.
            return; // the statement failed and has ended the visit
        }
        if (rs->Eof()) {
            id_ = 0;
        } else {
            auto& f = rs->Fields();
            type_ = FieldLong(f[table_.typeColumn]);
            comment_ = FieldText(f["comment"]);
            adminComment_ = FieldText(f["admincomment"]);
            date_ = FieldDate(f[table_.dateColumn]);
            const platform::Variant& amount = f["amount"].Value();
            // A NULL amount reads as zero and never reaches the conversion.
            amount_ = amount.IsNull() ? platform::Currency{} : platform::CCur(amount);
            pending_ = FieldFlag(f["pending"]);
            ReadMoreFields(f);
        }
        rs->Close();
    }
    loaded_ = true;
}

bool AccountMoneyRow::AdHoc() {
    LoadRow();
    return type_ == table_.adHocType;
}

std::int64_t AccountMoneyRow::RowId() {
    LoadRow();
    return id_;
}

long AccountMoneyRow::RowType() {
    LoadRow();
    return type_;
}

std::string AccountMoneyRow::Comment() {
    LoadRow();
    return comment_;
}

void AccountMoneyRow::Comment(std::string_view comment) {
    if (AdHoc()) {
        comment_ = comment;
    }
}

std::string AccountMoneyRow::AdminComment() {
    LoadRow();
    return adminComment_;
}

void AccountMoneyRow::AdminComment(std::string_view comment) {
    LoadRow();
    adminComment_ = comment;
}

platform::Date AccountMoneyRow::RowDate() {
    LoadRow();
    return date_;
}

void AccountMoneyRow::RowDate(platform::Date date) {
    if (AdHoc()) {
        date_ = date;
    }
}

platform::Currency AccountMoneyRow::Amount() {
    LoadRow();
    return amount_;
}

void AccountMoneyRow::Amount(platform::Currency amount) {
    if (AdHoc()) {
        amount_ = amount;
    }
}

bool AccountMoneyRow::Pending() {
    LoadRow();
    return pending_;
}

void AccountMoneyRow::Pending(bool pending) {
    LoadRow();
    pending_ = pending;
}

void AccountMoneyRow::Update() {
    LoadRow();
    // The shutdown test matters after a failed load: id_ is then still 1 or more while the fields
    // were never read, and writing them would overwrite the stored row.
    if (id_ == 0 || !Utility() || Utility()->IsShutDown()) {
        return; // no such row of the account
    }
    // Only an insert needs this test, since LoadRow has already matched an existing row to its
    // account.
    if (id_ < 0 && accountId_ <= 0) {
        throw Error(ErrorNumber::InvalidProcedureCall, table_.className,
                    "Account " + std::to_string(accountId_) + " does not exist: the " + table_.rowNoun +
                        " is not written");
    }
    // What an administrator typed is refused whole rather than cut by its column.
    CheckFitsColumn(table_.className, comment_, 255, "Comment", "comment");
    // Both texts are checked before a statement is built, so one that is too long leaves the other
    // fields unwritten as well.
    CheckFitsColumn(table_.className, adminComment_, 255, "Administrator's comment", "admincomment");
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName(table_.tableName);
    builder->AddStringUpdateParam("comment", comment_);
    builder->AddStringUpdateParam("admincomment", adminComment_);
    builder->AddDateUpdateParam(table_.dateColumn, date_);
    builder->AddCurrencyUpdateParam("amount", amount_);
    builder->AddBoolUpdateParam("pending", pending_);
    if (id_ >= 1) {
        // The id alone is enough here, because LoadRow found the row under this account or an
        // earlier insert made it there.
        builder->WhereClause(std::string(table_.idColumn) + " = " + std::to_string(id_));
        builder->ExecuteUpdateQuery(*db);
        builder->ShutDown();
        return;
    }
    // Account and type go into the insert only; an update never moves a row to another account or
    // changes its type.
    builder->AddLongUpdateParam("accountid", accountId_);
    builder->AddLongUpdateParam(table_.typeColumn, type_);
    DbTransaction transaction(db, Utility());
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
    if (Utility() && !Utility()->IsShutDown()) {
        const std::int64_t id = db->GetLastInsertId();
        // The id is read before the commit but kept only after it succeeds. Otherwise id_ stays -1
        // and another Update inserts again.
        if (transaction.Commit() && id > 0) {
            id_ = id;
        }
    }
}

void AccountMoneyRow::Delete() {
    // AdHoc must be called first: it loads the row and may set id_ to 0. The second test then
    // covers both a missing row and one not yet inserted.
    if (!AdHoc() || id_ < 1) {
        return;
    }
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery(std::string("DELETE FROM ") + table_.tableName + " WHERE " + table_.idColumn + " = " +
                         std::to_string(id_) + ";");
    }
}

} // namespace wq
