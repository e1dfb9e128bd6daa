#pragma once
// Hosting accounts. Their members come with the billing subsystem; until then they raise. Virtual
// so that tests can hand out doubles (Visit::SetAccountsFactory).

#include "core/common/Manager.h"
#include "platform/automation/Currency.h"

#include <memory>

namespace wq {

class Account;

class Accounts : public Manager {
public:
    // The account of the user at the site in the currency, made with the credit limit when it does
    // not exist; `created` tells which.
    virtual std::shared_ptr<Account> GetOrCreateAccount(long siteId, long userId, long currencyId,
                                                        platform::Currency creditLimit, bool& created);
};

} // namespace wq
