#pragma once
// Hosting accounts: one per site, user and currency, rows of wq_wendquill.account. One manager per
// visit, made by Visit.Accounts; it caches nothing, and every account it hands out is a new Account
// that reads its row on first use. Statements run on the visit's connection; a failed one is reported
// and ends the visit, and the member then stops.
//
// The cart credit: a buyer with an account at the site may pay a shop cart from it when an account
// feature (component 1900) names the cart in its "CartFeatureId" setting. The account's proportion
// rules (per account feature, currency and user group, from a balance threshold) make the credit
// worth more or less in such a cart. Reading the credit and charging a cart run in one transaction
// with the account row locked, so that one credit never pays two carts.
//
// The suspension-date run (AccountsSuspension.cpp) builds each account's forecast of the coming 42
// days' plan charges and hands it to the account's own step. Virtual so that tests can hand out
// doubles (Visit::SetAccountsFactory).

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
} // namespace wq::platform

namespace wq {

class Account;
class User;

class Accounts : public Manager {
public:
    // ---- cart credit and proportions
    // The credit the user can spend in the cart, in the currency (nothing charged).
    virtual platform::Currency GetMaximumCartCredit(long cartFeatureId, long currencyId, User& user);
    // Charges the amount to the user's account when it fits the cart credit: the id of the invoice, 0 when
    // nothing was charged. Joins the caller's transaction.
    virtual std::int64_t GetCartCreditAccountId(long cartFeatureId, long reference, long currencyId, User& user,
                                                platform::Currency amount);
    // The credit (with the proportion) of the user's account in the cart; charges `amount` when it is above 0 and
    // fits, setting `invoiceId`.
    virtual platform::Currency ProcessCartCredit(long cartFeatureId, long currencyId, User& user,
                                                 platform::Currency amount, std::int64_t& invoiceId, long reference);
    // What the account pays for a cart amount that the proportion made worth more or less.
    virtual platform::Currency GetCreditChargeAmount(platform::Currency amount, double proportion);
    // The whole cents a proportion of `proportion` per cent adds to the value.
    virtual platform::Currency GetProportionAmount(platform::Currency value, double proportion);
    // The rules of the account feature and currency for the groups of the comma-separated list.
    virtual std::shared_ptr<platform::Recordset> GetAccountProportionRs(long featureId, long currencyId,
                                                                        std::string_view userGroupIds);
    virtual void ClearProportions(long featureId, long currencyId, long userGroupId);
    virtual void AddProportion(long featureId, long currencyId, long userGroupId, platform::Currency threshold,
                               double proportion);
    // The currencies with rules for the feature, and the required one (when above 0).
    virtual std::shared_ptr<platform::Recordset> GetProportionCurrencyRs(long featureId, long requiredCurrencyId);
    // The currencies without a rule for the feature, but the excluded one (when above 0).
    virtual std::shared_ptr<platform::Recordset> GetAvailableProportionCurrencyRs(long featureId,
                                                                                  long excludeCurrencyId);

    // ---- accounts
    // The currencies in which the user has no account yet at the visit's site.
    virtual std::shared_ptr<platform::Recordset> GetAvailableNewAccountCurrencyRs(long userId);
    // The user's account at the visit's site in the currency, made with credit limit 0 when it does not exist.
    virtual std::shared_ptr<Account> CreateAccount(long userId, long currencyId);
    virtual std::shared_ptr<Account> GetAccountByCurrencyId(long userId, long currencyId);
    virtual std::shared_ptr<Account> GetAccountByAccountId(long accountId);
    virtual std::shared_ptr<Account> GetSiteUserAccount(long siteId, long userId, long currencyId);
    // The account of the user at the site in the currency, made with the credit limit when it does
    // not exist; `created` tells which. Two visits making one account at once end with one row; a
    // lock not obtained within 10 seconds raises 5, and nothing is written.
    virtual std::shared_ptr<Account> GetOrCreateAccount(long siteId, long userId, long currencyId,
                                                        platform::Currency creditLimit, bool& created);
    // Whether one of the user's accounts at the site, in any currency, is suspended.
    virtual bool HasSuspendedAccount(long siteId, long userId);
    // The account of the associate behind the referral in the currency; nullptr when none.
    virtual std::shared_ptr<Account> GetReferalAccount(long siteId, long referalId, long currencyId);
    // When the referral cookie of a visitor an associate of the site sent ends: now plus the associate's cookie
    // life; now when he has no account.
    virtual platform::Date GetReferalCookieExpiryDate(long siteId, long associateId);
    // The user's accounts at the site with their currencies.
    virtual std::shared_ptr<platform::Recordset> GetAccountsForUserRs(long siteId, long userId);
    // Invoice and payment totals of the site's accounts by currency, pending flag and month ("yyyy-m-1").
    virtual std::shared_ptr<platform::Recordset> GetInvoicesByMonthRs(long siteId);
    virtual std::shared_ptr<platform::Recordset> GetPaymentsByMonthRs(long siteId);
    // One row per account of the site whose user exists, or of one user when userId is above 0.
    virtual std::shared_ptr<platform::Recordset> GetSummaryByAccountRs(long siteId, long userId = 0);

    // ---- the suspension-date run
    // Works out the days of credit, suggested payment, suspension and warnings of the account (above
    // 0) or of every account, in ascending id order. A missing account: nothing.
    virtual void CalculateSuspensionDates(long accountId = 0);
    // The raw usage of the account's invoices for the site and plan dated on or after the date.
    virtual double GetRawUsageSince(long accountId, long chargingPlanId, long siteId, platform::Date since);

protected:
    // The new account's row; the account.
    std::shared_ptr<Account> InsertAccount(long siteId, long userId, long currencyId, platform::Currency creditLimit);
    // The cookie life of the user's first account at the site, "" when he has none.
    std::string GetAssociateCookieLife(long siteId, long userId);

private:
    bool Stopped() const;
};

} // namespace wq
