#include "core/billing/AccountInvoice.h"

#include "core/billing/BillingEnums.h"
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

void AccountInvoice::Configure(IUtility* utility, long accountId, std::int64_t accountInvoiceId) {
    Manager::Configure(utility);
    accountId_ = accountId;
    id_ = accountInvoiceId;
    loaded_ = false;
}

void AccountInvoice::ConfigureNew(IUtility* utility, long accountId, long invoiceType) {
    Manager::Configure(utility);
    accountId_ = accountId;
    id_ = -1;
    invoiceType_ = invoiceType;
    loaded_ = false;
}

void AccountInvoice::LoadRow() {
    if (loaded_) {
        return;
    }
    if (id_ >= 1) {
        auto db = Utility() ? Utility()->SiteDB() : nullptr;
        auto rs = db ? db->RunQuery("SELECT ai.*, COALESCE(s.sitename, '') AS invoicesitename "
                                    "FROM wq_wendquill.accountinvoice ai "
                                    "LEFT JOIN wq_wendquill.site s ON ai.invoicesiteid = s.siteid "
                                    "WHERE ai.accountid = " +
                                    std::to_string(accountId_) + " AND ai.accountinvoiceid = " + std::to_string(id_) +
                                    ";")
                     : nullptr;
        if (!rs) {
            return; // the statement failed and has ended the visit
        }
        if (rs->Eof()) {
            id_ = 0;
        } else {
            auto& f = rs->Fields();
            invoiceType_ = FieldLong(f["invoicetype"]);
            comment_ = FieldText(f["comment"]);
            adminComment_ = FieldText(f["admincomment"]);
            invoiceDate_ = FieldDate(f["invoicedate"]);
            const platform::Variant& amount = f["amount"].Value();
            amount_ = amount.IsNull() ? platform::Currency{} : platform::CCur(amount);
            pending_ = FieldFlag(f["pending"]);
            invoiceSiteName_ = FieldText(f["invoicesitename"]);
            const platform::Variant& usage = f["rawusage"].Value();
            rawUsage_ = usage.IsNull() ? 0.0 : platform::CDbl(usage);
        }
        rs->Close();
    }
    loaded_ = true;
}

bool AccountInvoice::AdHoc() {
    LoadRow();
    return invoiceType_ == InvoiceTypeAdHocCharge;
}

std::int64_t AccountInvoice::AccountInvoiceId() {
    LoadRow();
    return id_;
}

long AccountInvoice::InvoiceType() {
    LoadRow();
    return invoiceType_;
}

std::string AccountInvoice::Comment() {
    LoadRow();
    return comment_;
}

void AccountInvoice::Comment(std::string_view comment) {
    if (AdHoc()) {
        comment_ = comment;
    }
}

std::string AccountInvoice::AdminComment() {
    LoadRow();
    return adminComment_;
}

void AccountInvoice::AdminComment(std::string_view comment) {
    LoadRow();
    adminComment_ = comment;
}

platform::Date AccountInvoice::InvoiceDate() {
    LoadRow();
    return invoiceDate_;
}

void AccountInvoice::InvoiceDate(platform::Date date) {
    if (AdHoc()) {
        invoiceDate_ = date;
    }
}

platform::Currency AccountInvoice::Amount() {
    LoadRow();
    return amount_;
}

void AccountInvoice::Amount(platform::Currency amount) {
    if (AdHoc()) {
        amount_ = amount;
    }
}

bool AccountInvoice::Pending() {
    LoadRow();
    return pending_;
}

void AccountInvoice::Pending(bool pending) {
    LoadRow();
    pending_ = pending;
}

std::string AccountInvoice::InvoiceSiteName() {
    LoadRow();
    return invoiceSiteName_;
}

double AccountInvoice::RawUsage() {
    LoadRow();
    return rawUsage_;
}

void AccountInvoice::Update() {
    LoadRow();
    if (id_ == 0 || !Utility() || Utility()->IsShutDown()) {
        return; // no such invoice of the account
    }
    if (id_ < 0 && accountId_ <= 0) {
        throw Error(ErrorNumber::InvalidProcedureCall, "AccountInvoice",
                    "Account " + std::to_string(accountId_) + " does not exist: the invoice is not written");
    }
    // What an administrator typed is refused whole rather than cut by its column.
    CheckFitsColumn("AccountInvoice", comment_, 255, "Comment", "comment");
    CheckFitsColumn("AccountInvoice", adminComment_, 255, "Administrator's comment", "admincomment");
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.accountinvoice");
    builder->AddStringUpdateParam("comment", comment_);
    builder->AddStringUpdateParam("admincomment", adminComment_);
    builder->AddDateUpdateParam("invoicedate", invoiceDate_);
    builder->AddCurrencyUpdateParam("amount", amount_);
    builder->AddBoolUpdateParam("pending", pending_);
    if (id_ >= 1) {
        builder->WhereClause("accountinvoiceid = " + std::to_string(id_));
        builder->ExecuteUpdateQuery(*db);
        builder->ShutDown();
        return;
    }
    builder->AddLongUpdateParam("accountid", accountId_);
    builder->AddLongUpdateParam("invoicetype", invoiceType_);
    DbTransaction transaction(db, Utility());
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
    if (Utility() && !Utility()->IsShutDown()) {
        const std::int64_t id = db->GetLastInsertId();
        if (transaction.Commit() && id > 0) {
            id_ = id;
        }
    }
}

void AccountInvoice::Delete() {
    if (!AdHoc() || id_ < 1) {
        return;
    }
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM wq_wendquill.accountinvoice WHERE accountinvoiceid = " + std::to_string(id_) +
                         ";");
    }
}

} // namespace wq
