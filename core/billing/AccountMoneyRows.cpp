// The invoices and payments of an account: the entities, the lists and the writers the plans, the cart credit and
// the shop call.

#include "core/billing/Account.h"

#include "core/billing/AccountInvoice.h"
#include "core/billing/AccountPayment.h"
#include "core/billing/BillingEnums.h"
#include "core/common/Common.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"

namespace wq {

// Guards the writers, which put accountId_ into their statements unchecked. The message names
// site, user and currency because an id of 0 would not tell which account was meant.
long Account::RequireRow(std::string_view member) {
    LoadRow();
    if (accountId_ <= 0) {
        throw Error(ErrorNumber::InvalidProcedureCall, "Account",
                    "Account." + std::string(member) + ": the account (site " + std::to_string(siteId_) + ", user " +
                        std::to_string(userId_) + ", currency " + std::to_string(currencyId_) + ", id " +
                        std::to_string(accountId_) + ") does not exist; nothing is written");
    }
    return accountId_;
}

// The result is never null, even for an id that is not this account's. The row is not read here;
// the caller learns of a missing one when AccountInvoiceId gives 0.
std::shared_ptr<AccountInvoice> Account::GetInvoice(std::int64_t accountInvoiceId) {
    auto invoice = std::make_shared<AccountInvoice>();
    invoice->Configure(Utility().get(), accountId(), accountInvoiceId);
    return invoice;
}

std::shared_ptr<AccountPayment> Account::GetPayment(std::int64_t accountPaymentId) {
    auto payment = std::make_shared<AccountPayment>();
    payment->Configure(Utility().get(), accountId(), accountPaymentId);
    return payment;
}

// Nothing is written until the caller runs Update on the result. If the account has no row, the
// error comes from that Update, not from here.
std::shared_ptr<AccountInvoice> Account::CreateAdHocInvoice() {
    auto invoice = std::make_shared<AccountInvoice>();
    invoice->ConfigureNew(Utility().get(), accountId(), InvoiceTypeAdHocCharge);
    return invoice;
}

std::shared_ptr<AccountPayment> Account::CreateAdHocPayment() {
    auto payment = std::make_shared<AccountPayment>();
    payment->ConfigureNew(Utility().get(), accountId(), PaymentTypeAdHoc);
    return payment;
}

// Pending rows (pending -1) first, then by date: the flag sorts ascending, as -1 comes before 0.
std::shared_ptr<platform::Recordset> Account::GetInvoiceRs() {
    const long id = accountId();
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    // The site's name is called sitename in this list but invoicesitename in AccountInvoice's own
    // query, so code reading one cannot read the other unchanged.
    return db ? db->RunQuery("SELECT ai.*, COALESCE(s.sitename, '') AS sitename "
                             "FROM wq_wendquill.accountinvoice ai LEFT JOIN wq_wendquill.site s "
                             "ON ai.invoicesiteid = s.siteid WHERE ai.accountid = " +
                             std::to_string(id) + " ORDER BY ai.pending, ai.invoicedate;")
              : nullptr;
}

// Null without a utility or site database, and RunQuery can return null itself, so callers must
// test the result before reading it.
std::shared_ptr<platform::Recordset> Account::GetPaymentRs() {
    const long id = accountId();
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    return db ? db->RunQuery("SELECT ap.* FROM wq_wendquill.accountpayment ap WHERE ap.accountid = " +
                             std::to_string(id) + " ORDER BY ap.pending, ap.paymentdate;")
              : nullptr;
}

// ---------------------------------------------------------------- writers

std::int64_t Account::InsertInvoice(platform::Currency amount, platform::Date invoiceDate,
                                    platform::Date cumulativeDate, long type, long invoiceSiteId, long chargingPlanId,
                                    std::string_view comment, double rawUsage) {
    // Relies on the caller having run RequireRow, as AddInvoice and AddCumulativeInvoice do; a new
    // caller must do the same. The pending flag and the administrator's comment are not set, so
    // the columns' defaults apply.
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return 0;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.accountinvoice");
    builder->AddLongUpdateParam("accountid", accountId_);
    builder->AddStringUpdateParam("comment", comment);
    builder->AddDateUpdateParam("invoicedate", invoiceDate);
    builder->AddDateUpdateParam("cumulativedate", cumulativeDate);
    builder->AddLongUpdateParam("invoicetype", type);
    builder->AddLongUpdateParam("invoicesiteid", invoiceSiteId);
    builder->AddLongUpdateParam("chargingplanid", chargingPlanId);
    builder->AddCurrencyUpdateParam("amount", amount);
    builder->AddDoubleUpdateParam("rawusage", rawUsage);
    // When AddCumulativeInvoice is the caller, this opens inside the transaction already begun
    // there.
    DbTransaction transaction(db, Utility());
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
    // Must come before the id is read: after a failed insert there is no new id that belongs to
    // this row.
    if (Stopped()) {
        return 0;
    }
    const std::int64_t id = db->GetLastInsertId();
    // An id is handed out only when Commit reports success, so a caller receiving 0 must not take
    // the invoice as written.
    return transaction.Commit() ? id : 0;
}

std::int64_t Account::AddInvoice(platform::Currency amount, platform::Date invoiceDate, long type, long invoiceSiteId,
                                 long chargingPlanId, std::string_view comment, double rawUsage) {
    RequireRow("AddInvoice");
    // The invoice date is passed twice, so an ordinary invoice dated 5 March also has 5 March as
    // its cumulative date. AddCumulativeInvoice would match that row if called with the same type,
    // site, plan and date.
    return InsertInvoice(amount, invoiceDate, invoiceDate, type, invoiceSiteId, chargingPlanId, comment, rawUsage);
}

void Account::AddCumulativeInvoice(platform::Currency amount, platform::Date invoiceDate,
                                   platform::Date cumulativeDate, long type, long invoiceSiteId, long chargingPlanId,
                                   std::string_view comment, double rawUsage) {
    // Keeps one invoice per account, type, site, plan and cumulative date, updating it if present
    // and inserting it if not. The amount and usage replace the stored ones and are not added, so
    // the caller passes running totals: calls with 10 and then 15 for the same key leave one row
    // of 15, not 25.
    RequireRow("AddCumulativeInvoice");
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.accountinvoice");
    builder->AddCurrencyUpdateParam("amount", amount);
    builder->AddStringUpdateParam("comment", comment);
    builder->AddDoubleUpdateParam("rawusage", rawUsage);
    builder->AddDateUpdateParam("invoicedate", invoiceDate);
    // The cumulative date is part of the key and must be the same in each call of a series, while
    // the invoice date may move forward. A different cumulative date starts another row.
    builder->WhereClause("accountid = " + std::to_string(accountId_) + " AND invoicetype = " + std::to_string(type) +
                         " AND invoicesiteid = " + std::to_string(invoiceSiteId) +
                         " AND chargingplanid = " + std::to_string(chargingPlanId) + " AND cumulativedate = '" +
                         Common::SqlDateTime(platform::Variant(cumulativeDate)) + "'");
    // Spans the update and the possible insert, so both steps end in the one Commit below.
    DbTransaction transaction(db, Utility());
    // The connection counts the rows the condition matched: 0 means there is no such invoice yet.
    const long matched = builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    // Tested before the count is used: a failed update must not pass for one that matched no row
    // and lead to an insert.
    if (Stopped()) {
        return;
    }
    if (matched == 0) {
        InsertInvoice(amount, invoiceDate, cumulativeDate, type, invoiceSiteId, chargingPlanId, comment, rawUsage);
        // The id from InsertInvoice is not needed; a stop during the insert is what must prevent
        // the Commit.
        if (Stopped()) {
            return;
        }
    }
    transaction.Commit();
}

void Account::InsertPayment(platform::Date paymentDate, platform::Currency amount, long type,
                            std::string_view comment, long cartOrderId) {
    // Opens no transaction of its own, so a caller that needs the payment tied to other writes
    // must open one, as AccountComponent does. It reports no result, and without a database it
    // returns silently.
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.accountpayment");
    builder->AddLongUpdateParam("accountid", accountId_);
    builder->AddDateUpdateParam("paymentdate", paymentDate);
    builder->AddCurrencyUpdateParam("amount", amount);
    builder->AddLongUpdateParam("paymenttype", type);
    builder->AddStringUpdateParam("comment", comment);
    builder->AddLongUpdateParam("cartorderid", cartOrderId);
    builder->ExecuteInsertQuery(*db);
    builder->ShutDown();
}

void Account::AddOrderPayment(long cartOrderId, platform::Currency amount, platform::Date paymentDate,
                              std::string_view comment) {
    RequireRow("AddOrderPayment");
    // AccountComponent looks for an earlier payment by this same type, order id and comment.
    // Changing what is stored here without changing that query would let an item be paid twice.
    InsertPayment(paymentDate, amount, PaymentTypeOrderPayment, comment, cartOrderId);
}

void Account::AddCommissionPayment(long cartOrderId, platform::Currency orderAmount, platform::Currency commission,
                                   platform::Date paymentDate) {
    // Only the commission is credited; the order's amount survives just as text in the comment. An
    // order of 250.50 with a commission of 12.50 gives a row with amount 12.50 and comment 250.5.
    RequireRow("AddCommissionPayment");
    // The order's amount as the system writes money: no grouping, no trailing zeros, "." always.
    InsertPayment(paymentDate, commission, PaymentTypeAssociateCredit, platform::CStr(platform::Variant(orderAmount)),
                  cartOrderId);
}

} // namespace wq
