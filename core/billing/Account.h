#pragma once
// One hosting account: a row of wq_wendquill.account. Its members come with the billing subsystem;
// until then they raise. Virtual so that tests can hand out doubles (Visit::SetAccountsFactory).

#include "core/common/Manager.h"

#include <string>

namespace wq {

class Account : public Manager {
public:
    // The share of the orders of referred visitors credited to the account's owner (let).
    virtual void AssociatePercentage(double percentage);
    // Writes the account row.
    virtual void Update();
    // The charge password the associate's referred orders get; empty for none.
    virtual std::string AssociateChargePassword();
    // Recomputes the date the account's credit runs out.
    virtual void RecalculateSuspensionDate();
};

} // namespace wq
