#include "core/billing/Account.h"

#include "core/common/NotBuilt.h"

namespace wq {

void Account::AssociatePercentage(double) {
    RaiseNotBuilt("Account", "AssociatePercentage");
}

void Account::Update() {
    RaiseNotBuilt("Account", "Update");
}

std::string Account::AssociateChargePassword() {
    RaiseNotBuilt("Account", "AssociateChargePassword");
}

void Account::RecalculateSuspensionDate() {
    RaiseNotBuilt("Account", "RecalculateSuspensionDate");
}

} // namespace wq
