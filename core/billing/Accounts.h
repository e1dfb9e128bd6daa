#pragma once
// Hosting accounts: one per site, user and currency, rows of wq_wendquill.account. One manager per
// visit, made by Visit.Accounts; it caches nothing. Members of the billing subsystem that are not
// built yet raise, and IsBuilt answers false for them (and for those of the accounts they hand
// out). Virtual so that tests can hand out doubles (Visit::SetAccountsFactory).

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string_view>

namespace wq {

class Account;
class User;

class Accounts : public Manager {
public:
    // The account of the user at the site in the currency, made with the credit limit when it does
    // not exist; `created` tells which.
    virtual std::shared_ptr<Account> GetOrCreateAccount(long siteId, long userId, long currencyId,
                                                        platform::Currency creditLimit, bool& created);
    // Whether one of the user's accounts at the site, in any currency, is suspended.
    virtual bool HasSuspendedAccount(long siteId, long userId);
    // When the referral cookie of a visitor an associate of the site sent ends (the associate's cookie life).
    virtual platform::Date GetReferalCookieExpiryDate(long siteId, long associateId);

    // The account of the associate behind a referral of the site, in the currency; nullptr for none.
    virtual std::shared_ptr<Account> GetReferalAccount(long siteId, long referalId, long currencyId);
    // The most the user's account may put toward an order of the shop feature in the currency; 0 for nothing.
    virtual platform::Currency GetMaximumCartCredit(long cartFeatureId, long currencyId, User& user);

    bool IsBuilt(std::string_view member) const override;
};

} // namespace wq
