#pragma once
// One hosting account: a row of wq_wendquill.account, one user's money position at one site in one currency.
// Made and configured only by Accounts, by site, user and currency or by account id; the row (with the code of
// its currency) is read on the first property access. A configuration without a row reads ids 0.
//
// Invoices raise what the account owes and payments lower it; its three balances are the invoice totals less the
// payment totals, each item counted in one of them: pending items in the pending balance, items dated after the
// current time in the future balance, all others in the current balance. Only RecalculateBalances writes them.
//
// Statements run on the visit's connection; a failed one is reported and ends the visit, and the member then stops.
// The credit forecast, suspension and warnings are in AccountSuspension.cpp. Virtual so that tests can hand out
// doubles (Visit::SetAccountsFactory).

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wq::platform {
class Recordset;
} // namespace wq::platform

namespace wq {

class AccountInvoice;
class AccountPayment;

class Account : public Manager {
public:
    using Manager::Configure;
    // Selects the account of the user at the site in the currency; reads nothing.
    void Configure(IUtility* utility, long siteId, long userId, long currencyId);
    // Selects the account by its id; reads nothing.
    void ConfigureById(IUtility* utility, long accountId);

    virtual long accountId();
    virtual long SiteId();
    virtual long UserId();
    virtual long CurrencyId();
    // The code of the account's currency, "" when the currency has no row.
    virtual std::string CurrencyCode();
    virtual platform::Currency CreditLimit();
    // Kept in the object until Update.
    virtual void CreditLimit(platform::Currency creditLimit);
    // What the account owes now (negative when it holds money).
    virtual platform::Currency CurrentBalance();
    virtual long DaysCredit();
    virtual bool OverDaysCredit();
    virtual platform::Currency SuggestedPayment();
    // The days a suggested payment covers: always 30, without reading the row.
    virtual long SuggestedPaymentDays();
    virtual bool Suspended();
    // The share of the orders of referred visitors credited to the account's owner, in per cent.
    virtual double AssociatePercentage();
    virtual void AssociatePercentage(double percentage);
    // The code the associate hands to the customers he refers ("" none); the shop compares it with its
    // charge options' codes.
    virtual std::string AssociateChargePassword();
    virtual void AssociateChargePassword(std::string_view password);
    // How long a referral cookie of the associate's visitors lasts: "years-months-days hours:minutes:seconds".
    virtual std::string AssociateCookieLife();
    virtual void AssociateCookieLife(std::string_view cookieLife);

    // The account's invoice or payment by id; another account's, or none, reads id 0.
    virtual std::shared_ptr<AccountInvoice> GetInvoice(std::int64_t accountInvoiceId);
    virtual std::shared_ptr<AccountPayment> GetPayment(std::int64_t accountPaymentId);
    // The account's invoices (with the invoice site's name) and payments, pending ones first, then by date.
    virtual std::shared_ptr<platform::Recordset> GetInvoiceRs();
    virtual std::shared_ptr<platform::Recordset> GetPaymentRs();
    // A new administrator's invoice or payment of the account, written by its Update.
    virtual std::shared_ptr<AccountInvoice> CreateAdHocInvoice();
    virtual std::shared_ptr<AccountPayment> CreateAdHocPayment();
    // Writes the credit limit, the forecast's values and the associate settings (never the keys or the balances),
    // and the cookie life on every account of the same site and user, in one transaction. A missing row: nothing.
    virtual void Update();
    // Recomputes the account's days of credit, suggested payment, suspension and warnings (the
    // suspension-date run for this account alone), then reads the row again on next use. An account
    // without a row: nothing.
    virtual void RecalculateSuspensionDate();

    // ---- for the classes of the core (the forecast, the plans' invoices, the shop)
    virtual void DaysCredit(long days);
    virtual void OverDaysCredit(bool over);
    virtual void SuggestedPayment(platform::Currency payment);
    virtual void Suspended(bool suspended);
    // When the seven-day and the one-day credit warnings were last sent (1001-01-01: never).
    virtual platform::Date FirstWarningSent();
    virtual void FirstWarningSent(platform::Date sent);
    virtual platform::Date FinalWarningSent();
    virtual void FinalWarningSent(platform::Date sent);
    // The balances not shown to users.
    platform::Currency FutureBalance();
    platform::Currency PendingBalance();

    // Writers of the money rows. Each raises 5 naming the account when its row does not exist, writing nothing.
    // A new invoice whose cumulative date is its invoice date; its id.
    virtual std::int64_t AddInvoice(platform::Currency amount, platform::Date invoiceDate, long type,
                                    long invoiceSiteId, long chargingPlanId, std::string_view comment,
                                    double rawUsage);
    // The invoice of the account, type, site, plan and cumulative date, written again with these values, or made.
    virtual void AddCumulativeInvoice(platform::Currency amount, platform::Date invoiceDate,
                                      platform::Date cumulativeDate, long type, long invoiceSiteId,
                                      long chargingPlanId, std::string_view comment, double rawUsage);
    // Money a shop order paid into the account.
    virtual void AddOrderPayment(long cartOrderId, platform::Currency amount, platform::Date paymentDate,
                                 std::string_view comment);
    // An associate's commission on a referred customer's order; its comment is the order's amount.
    virtual void AddCommissionPayment(long cartOrderId, platform::Currency orderAmount,
                                      platform::Currency commission, platform::Date paymentDate);
    // Recomputes the three balances from the rows and writes them, the row locked, in one transaction.
    virtual void RecalculateBalances();
    // The forecast step of one account over the coming days' charges (slot n: n days from today; the
    // last slot is not used): the account's own future invoices and payments are added, the days walked
    // against the available credit, the owner's sites suspended or released, the warnings sent and the
    // row written. The balances, the sites' flags and the row are one transaction; a warning's mail
    // leaves only after the row with its time has been committed.
    virtual void CalculateSuspensionDate(std::vector<platform::Currency>& forecast);
    // Whether no other account of the same site and user is suspended.
    bool NoOtherAccountSuspended();

private:
    void AddFutureRowsToForecast(std::vector<platform::Currency>& forecast, bool invoices);
    void SuspendSites();
    void ReleaseSites();
    void SendWarningEmail(std::string_view settingName);
    void LoadRow();
    bool Stopped() const;
    // The id of the existing row, else raises 5 naming the account.
    long RequireRow(std::string_view member);
    std::int64_t InsertInvoice(platform::Currency amount, platform::Date invoiceDate, platform::Date cumulativeDate,
                               long type, long invoiceSiteId, long chargingPlanId, std::string_view comment,
                               double rawUsage);
    void InsertPayment(platform::Date paymentDate, platform::Currency amount, long type, std::string_view comment,
                       long cartOrderId);
    // current, future and pending total of the invoices or payments.
    bool GetTotals(bool invoices, platform::Currency totals[3]);

    bool byId_ = false;
    bool loaded_ = false;
    long accountId_ = 0;
    long siteId_ = 0;
    long userId_ = 0;
    long currencyId_ = 0;
    std::string currencyCode_;
    platform::Currency creditLimit_;
    platform::Currency currentBalance_;
    platform::Currency futureBalance_;
    platform::Currency pendingBalance_;
    long daysCredit_ = 0;
    bool overDaysCredit_ = false;
    platform::Currency suggestedPayment_;
    bool suspended_ = false;
    platform::Date firstWarningSent_;
    platform::Date finalWarningSent_;
    double associatePercentage_ = 0.0;
    std::string associateChargePassword_;
    std::string associateCookieLife_;
};

} // namespace wq
