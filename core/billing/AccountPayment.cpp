#include "core/billing/AccountPayment.h"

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

void AccountPayment::Configure(IUtility* utility, long accountId, std::int64_t accountPaymentId) {
    Manager::Configure(utility);
    accountId_ = accountId;
    id_ = accountPaymentId;
    loaded_ = false;
}

void AccountPayment::ConfigureNew(IUtility* utility, long accountId, long paymentType) {
    Manager::Configure(utility);
    accountId_ = accountId;
    id_ = -1;
    paymentType_ = paymentType;
    loaded_ = false;
}

void AccountPayment::LoadRow() {
    if (loaded_) {
        return;
    }
    if (id_ >= 1) {
        auto db = Utility() ? Utility()->SiteDB() : nullptr;
        auto rs = db ? db->RunQuery("SELECT * FROM wq_wendquill.accountpayment ap "
                                    "WHERE ap.accountid = " +
                                    std::to_string(accountId_) + " AND ap.accountpaymentid = " + std::to_string(id_) +
                                    ";")
                     : nullptr;
        if (!rs) {
            return; // the statement failed and has ended the visit
        }
        if (rs->Eof()) {
            id_ = 0;
        } else {
            auto& f = rs->Fields();
            paymentType_ = FieldLong(f["paymenttype"]);
            comment_ = FieldText(f["comment"]);
            adminComment_ = FieldText(f["admincomment"]);
            paymentDate_ = FieldDate(f["paymentdate"]);
            const platform::Variant& amount = f["amount"].Value();
            amount_ = amount.IsNull() ? platform::Currency{} : platform::CCur(amount);
            pending_ = FieldFlag(f["pending"]);
        }
        rs->Close();
    }
    loaded_ = true;
}

bool AccountPayment::AdHoc() {
    LoadRow();
    return paymentType_ == PaymentTypeAdHoc;
}

std::int64_t AccountPayment::AccountPaymentId() {
    LoadRow();
    return id_;
}

long AccountPayment::PaymentType() {
    LoadRow();
    return paymentType_;
}

std::string AccountPayment::Comment() {
    LoadRow();
    return comment_;
}

void AccountPayment::Comment(std::string_view comment) {
    if (AdHoc()) {
        comment_ = comment;
    }
}

std::string AccountPayment::AdminComment() {
    LoadRow();
    return adminComment_;
}

void AccountPayment::AdminComment(std::string_view comment) {
    LoadRow();
    adminComment_ = comment;
}

platform::Date AccountPayment::PaymentDate() {
    LoadRow();
    return paymentDate_;
}

void AccountPayment::PaymentDate(platform::Date date) {
    if (AdHoc()) {
        paymentDate_ = date;
    }
}

platform::Currency AccountPayment::Amount() {
    LoadRow();
    return amount_;
}

void AccountPayment::Amount(platform::Currency amount) {
    if (AdHoc()) {
        amount_ = amount;
    }
}

bool AccountPayment::Pending() {
    LoadRow();
    return pending_;
}

void AccountPayment::Pending(bool pending) {
    LoadRow();
    pending_ = pending;
}

void AccountPayment::Update() {
    LoadRow();
    if (id_ == 0 || !Utility() || Utility()->IsShutDown()) {
        return; // no such payment of the account
    }
    if (id_ < 0 && accountId_ <= 0) {
        throw Error(ErrorNumber::InvalidProcedureCall, "AccountPayment",
                    "Account " + std::to_string(accountId_) + " does not exist: the payment is not written");
    }
    // What an administrator typed is refused whole rather than cut by its column.
    CheckFitsColumn("AccountPayment", comment_, 255, "Comment", "comment");
    CheckFitsColumn("AccountPayment", adminComment_, 255, "Administrator's comment", "admincomment");
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.accountpayment");
    builder->AddStringUpdateParam("comment", comment_);
    builder->AddStringUpdateParam("admincomment", adminComment_);
    builder->AddDateUpdateParam("paymentdate", paymentDate_);
    builder->AddCurrencyUpdateParam("amount", amount_);
    builder->AddBoolUpdateParam("pending", pending_);
    if (id_ >= 1) {
        builder->WhereClause("accountpaymentid = " + std::to_string(id_));
        builder->ExecuteUpdateQuery(*db);
        builder->ShutDown();
        return;
    }
    builder->AddLongUpdateParam("accountid", accountId_);
    builder->AddLongUpdateParam("paymenttype", paymentType_);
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

void AccountPayment::Delete() {
    if (!AdHoc() || id_ < 1) {
        return;
    }
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (db) {
        db->ExecuteQuery("DELETE FROM wq_wendquill.accountpayment WHERE accountpaymentid = " + std::to_string(id_) +
                         ";");
    }
}

} // namespace wq
