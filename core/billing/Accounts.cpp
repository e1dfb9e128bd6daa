#include "core/billing/Accounts.h"

#include "core/billing/Account.h" // the result type
#include "core/common/NotBuilt.h"

namespace wq {

std::shared_ptr<Account> Accounts::GetOrCreateAccount(long, long, long, platform::Currency, bool&) {
    RaiseNotBuilt("Accounts", "GetOrCreateAccount");
}

} // namespace wq
