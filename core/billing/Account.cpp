/*
 * Reads one account row on first use, keeps its values in members, and writes them back on
 * request. The configure methods only choose the key; the property getters and setters that touch
 * those members go through LoadRow first. Setters change memory alone until Update stores the
 * editable columns. RecalculateBalances works the other way round: it sums the invoice and payment
 * rows in the database under a row lock and copies the results into the members once they are
 * committed. An accountId_ of 0 after loading means there is no row, and both writers then do
 * nothing.
 */
#include "core/billing/Account.h"

#include "core/common/ColumnLimits.h"
#include "core/common/Common.h"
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

namespace {

constexpr const char* kClassName = "Account";

// A NULL column reads as a zero amount. GetTotals relies on this too, since SUM gives NULL when a
// group holds only NULL amounts.
platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

double FieldDouble(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? 0.0 : platform::CDbl(value);
}

} // namespace

// Clearing loaded_ makes the next property access query again with the new key. accountId_ is not
// part of this key; LoadRow fills it from the row found.
void Account::Configure(IUtility* utility, long siteId, long userId, long currencyId) {
    Manager::Configure(utility);
    byId_ = false;
    loaded_ = false;
    siteId_ = siteId;
    userId_ = userId;
    currencyId_ = currencyId;
}

// Here the site, user and currency are unknown until LoadRow takes them from the row.
void Account::ConfigureById(IUtility* utility, long accountId) {
    Manager::Configure(utility);
    byId_ = true;
    loaded_ = false;
    accountId_ = accountId;
}

// A missing utility counts as stopped, so code that has passed this test can use Utility() without
// a null check of its own.
bool Account::Stopped() const {
    return !Utility() || Utility()->IsShutDown();
}

// ---------------------------------------------------------------- the row

void Account::LoadRow() {
    // One query serves all later accesses. Since a loaded object is not read again, changes made
    // by other visits stay unseen until it is configured anew.
    if (loaded_) {
        return;
    }
    // Without a connection loaded_ stays false: getters return what the members hold now, and a
    // later access tries again.
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return;
    }
    // The outer join keeps an account whose currency row is missing, and COALESCE turns its code
    // into an empty text instead of NULL.
    std::string query = "SELECT a.*, COALESCE(c.currencycode, '') AS currencycode FROM wq_wendquill.account a "
                        "LEFT JOIN wq_wendquill.currency c ON a.currencyid = c.currencyid ";
    if (byId_) {
        query += "WHERE a.accountid = " + std::to_string(accountId_);
    } else {
        query += "WHERE a.siteid=" + std::to_string(siteId_) + " AND a.userid=" + std::to_string(userId_) +
                 " AND a.currencyid=" + std::to_string(currencyId_);
    }
    query += ";";
    auto rs = db->RunQuery(query);
    if (!rs) {
        return; // the statement failed and has ended the visit
    }
    if (rs->Eof()) {
        // Zero ids replace the requested key as well, so a caller asking for site 7 and user 12
        // without an account reads 0 for both. The other members keep the values they had.
        accountId_ = siteId_ = userId_ = currencyId_ = 0;
    } else {
        auto& f = rs->Fields();
        accountId_ = FieldLong(f["accountid"]);
        creditLimit_ = FieldMoney(f["creditlimit"]);
        siteId_ = FieldLong(f["siteid"]);
        userId_ = FieldLong(f["userid"]);
        currencyId_ = FieldLong(f["currencyid"]);
        currentBalance_ = FieldMoney(f["currentbalance"]);
        futureBalance_ = FieldMoney(f["futurebalance"]);
        pendingBalance_ = FieldMoney(f["pendingbalance"]);
        daysCredit_ = FieldLong(f["dayscredit"]);
        overDaysCredit_ = FieldFlag(f["overdayscredit"]);
        suggestedPayment_ = FieldMoney(f["suggestedpayment"]);
        currencyCode_ = FieldText(f["currencycode"]);
        suspended_ = FieldFlag(f["suspended"]);
        firstWarningSent_ = FieldDate(f["firstwarningsent"]);
        finalWarningSent_ = FieldDate(f["finalwarningsent"]);
        associatePercentage_ = FieldDouble(f["associatepercentage"]);
        associateChargePassword_ = FieldText(f["associatechargepassword"]);
        associateCookieLife_ = FieldText(f["associatecookielife"]);
    }
    rs->Close();
    // Set for a missing row too, so that its absence is not queried again on each access. The
    // early returns above skip it.
    loaded_ = true;
}

long Account::accountId() {
    LoadRow();
    return accountId_;
}

long Account::SiteId() {
    LoadRow();
    return siteId_;
}

long Account::UserId() {
    LoadRow();
    return userId_;
}

long Account::CurrencyId() {
    LoadRow();
    return currencyId_;
}

std::string Account::CurrencyCode() {
    LoadRow();
    return currencyCode_;
}

platform::Currency Account::CreditLimit() {
    LoadRow();
    return creditLimit_;
}

// Loading comes before the assignment in this and the other setters. Otherwise the first later
// access would run LoadRow and replace the new value with the stored one.
void Account::CreditLimit(platform::Currency creditLimit) {
    LoadRow();
    creditLimit_ = creditLimit;
}

// After a successful RecalculateBalances this returns the new figure without another read of the
// row.
platform::Currency Account::CurrentBalance() {
    LoadRow();
    return currentBalance_;
}

platform::Currency Account::FutureBalance() {
    LoadRow();
    return futureBalance_;
}

platform::Currency Account::PendingBalance() {
    LoadRow();
    return pendingBalance_;
}

long Account::DaysCredit() {
    LoadRow();
    return daysCredit_;
}

void Account::DaysCredit(long days) {
    LoadRow();
    daysCredit_ = days;
}

bool Account::OverDaysCredit() {
    LoadRow();
    return overDaysCredit_;
}

void Account::OverDaysCredit(bool over) {
    LoadRow();
    overDaysCredit_ = over;
}

platform::Currency Account::SuggestedPayment() {
    LoadRow();
    return suggestedPayment_;
}

void Account::SuggestedPayment(platform::Currency payment) {
    LoadRow();
    suggestedPayment_ = payment;
}

long Account::SuggestedPaymentDays() {
    return 30;
}

bool Account::Suspended() {
    LoadRow();
    return suspended_;
}

void Account::Suspended(bool suspended) {
    LoadRow();
    suspended_ = suspended;
}

platform::Date Account::FirstWarningSent() {
    LoadRow();
    return firstWarningSent_;
}

void Account::FirstWarningSent(platform::Date sent) {
    LoadRow();
    firstWarningSent_ = sent;
}

platform::Date Account::FinalWarningSent() {
    LoadRow();
    return finalWarningSent_;
}

void Account::FinalWarningSent(platform::Date sent) {
    LoadRow();
    finalWarningSent_ = sent;
}

double Account::AssociatePercentage() {
    LoadRow();
    return associatePercentage_;
}

void Account::AssociatePercentage(double percentage) {
    LoadRow();
    associatePercentage_ = percentage;
}

std::string Account::AssociateChargePassword() {
    LoadRow();
    return associateChargePassword_;
}

// The text is copied into the member, so the caller's buffer need not outlive the call.
void Account::AssociateChargePassword(std::string_view password) {
    LoadRow();
    associateChargePassword_ = password;
}

std::string Account::AssociateCookieLife() {
    LoadRow();
    return associateCookieLife_;
}

void Account::AssociateCookieLife(std::string_view cookieLife) {
    LoadRow();
    associateCookieLife_ = cookieLife;
}

// ---------------------------------------------------------------- writes

void Account::Update() {
    // The row must be loaded first: it supplies accountId_ for the WHERE clause and the present
    // values of properties the caller did not set, which are all written below.
    LoadRow();
    if (accountId_ <= 0 || Stopped()) {
        return; // no row to write
    }
    // What an administrator typed is refused whole rather than cut by its column.
    CheckFitsColumn(kClassName, associateChargePassword_, 20, "Charge password", "associatechargepassword");
    CheckFitsColumn(kClassName, associateCookieLife_, 35, "Cookie life", "associatecookielife");
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.account");
    builder->WhereClause("accountid = " + std::to_string(accountId_));
    // The balances are left out because this object may have read them long ago; writing them here
    // could undo a recalculation committed since.
    builder->AddCurrencyUpdateParam("creditlimit", creditLimit_);
    builder->AddLongUpdateParam("dayscredit", daysCredit_);
    builder->AddBoolUpdateParam("overdayscredit", overDaysCredit_);
    builder->AddCurrencyUpdateParam("suggestedpayment", suggestedPayment_);
    builder->AddBoolUpdateParam("suspended", suspended_);
    builder->AddDateUpdateParam("firstwarningsent", firstWarningSent_);
    builder->AddDateUpdateParam("finalwarningsent", finalWarningSent_);
    builder->AddDoubleUpdateParam("associatepercentage", associatePercentage_);
    builder->AddStringUpdateParam("associatechargepassword", associateChargePassword_);
    builder->AddStringUpdateParam("associatecookielife", associateCookieLife_);
    // Opened before the first write so that the account's own row and the cookie life on its
    // sibling accounts are committed together.
    DbTransaction transaction(db, Utility());
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    // A failed statement shows only as a stopped visit, so it is tested here, before the second
    // statement and before Commit.
    if (Stopped()) {
        return;
    }
    // The cookie life is the owner's as an associate of the site: every currency's account carries it.
    db->ExecuteQuery("UPDATE wq_wendquill.account SET associatecookielife = '" +
                     Common::SqlEscape(platform::Variant(associateCookieLife_)) +
                     "' WHERE siteid = " + std::to_string(siteId_) + " AND userid = " + std::to_string(userId_) +
                     ";");
    transaction.Commit();
}

// Fills totals with current, future and pending sums, in that order. It uses accountId_ as it
// stands, so the caller must have loaded the row. On false the sums must not be used.
bool Account::GetTotals(bool invoices, platform::Currency totals[3]) {
    // A group without items returns no row at all, so its total has to be zero beforehand.
    totals[0] = totals[1] = totals[2] = platform::Currency{};
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    if (!db) {
        return false;
    }
    // The one clock of the code and of the tests' fixed clocks, not the server's. A locking read: it counts the rows
    // committed last, also inside a transaction whose snapshot is older (a cart charged by another visit meanwhile).
    const std::string now = Common::SqlDateTime(platform::Variant(platform::Now()));
    const std::string alias = invoices ? "ai" : "ap";
    const std::string date = invoices ? "ai.invoicedate" : "ap.paymentdate";
    // Pending is tested first, so a pending item with a future date counts only as pending. With
    // items of 100 and 20 already due, 50 dated later and 30 pending, the groups are 1, 2 and 3
    // and totals becomes 120, 50, 30.
    auto rs = db->RunQuery("SELECT SUM(" + alias + ".amount) AS totalamount, CASE WHEN " + alias +
                           ".pending=-1 THEN 3 ELSE CASE WHEN " + date + " > '" + now +
                           "' THEN 2 ELSE 1 END END AS balancegroup FROM wq_wendquill." +
                           (invoices ? "accountinvoice ai" : "accountpayment ap") + " WHERE " + alias +
                           ".AccountId = " + std::to_string(accountId_) + " GROUP BY balancegroup LOCK IN SHARE MODE;");
    if (!rs) {
        return false;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        const long group = FieldLong(rs->Fields()["balancegroup"]);
        // Groups run from 1 to 3 and the array from 0 to 2; the test keeps any other number from
        // writing outside it.
        if (group >= 1 && group <= 3) {
            totals[group - 1] = FieldMoney(rs->Fields()["totalamount"]);
        }
    }
    rs->Close();
    return true;
}

void Account::RecalculateBalances() {
    LoadRow();
    if (accountId_ <= 0 || Stopped()) {
        return;
    }
    auto db = Utility()->SiteDB();
    auto databases = Utility()->DataBases();
    if (!db || !databases) {
        return;
    }
    // The transaction must begin before the locking SELECT, because the row lock lasts only until
    // the transaction ends.
    DbTransaction transaction(db, Utility());
    // The row is held until the balances are written, so that two recalculations do not cross.
    auto locked = db->RunQuery("SELECT accountid FROM wq_wendquill.account WHERE accountid = " +
                               std::to_string(accountId_) + " FOR UPDATE;");
    if (!locked) {
        return;
    }
    // Only the lock matters, not the value read; the result is closed before the next queries run
    // on the same connection.
    locked->Close();
    platform::Currency invoices[3];
    platform::Currency payments[3];
    if (!GetTotals(true, invoices) || !GetTotals(false, payments)) {
        return;
    }
    // For invoice totals of 120, 50, 30 and payment totals of 100, 0, 10 the balances are 20
    // current, 50 future and 20 pending. Payments above the invoices give a negative balance,
    // money held for the user.
    const platform::Currency current = invoices[0] - payments[0];
    const platform::Currency future = invoices[1] - payments[1];
    const platform::Currency pending = invoices[2] - payments[2];
    auto builder = databases->GetInsertUpdateQueryBuilder();
    builder->TableName("wq_wendquill.account");
    builder->WhereClause("accountid = " + std::to_string(accountId_));
    builder->AddCurrencyUpdateParam("currentbalance", current);
    builder->AddCurrencyUpdateParam("futurebalance", future);
    builder->AddCurrencyUpdateParam("pendingbalance", pending);
    builder->ExecuteUpdateQuery(*db);
    builder->ShutDown();
    // The members change only after a successful commit, so a failed one leaves the object with
    // its earlier balances rather than figures that were never stored.
    if (transaction.Commit()) {
        currentBalance_ = current;
        futureBalance_ = future;
        pendingBalance_ = pending;
    }
}

} // namespace wq
