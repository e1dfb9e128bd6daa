#include "core/billing/Accounts.h"

#include "core/billing/Account.h" // the result type
#include "core/common/NotBuilt.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/visit/IUtility.h"

#include <string>

namespace wq {

std::shared_ptr<Account> Accounts::GetOrCreateAccount(long, long, long, platform::Currency, bool&) {
    RaiseNotBuilt("Accounts", "GetOrCreateAccount");
}

bool Accounts::HasSuspendedAccount(long siteId, long userId) {
    auto db = Utility() ? Utility()->SiteDB() : nullptr;
    auto databases = Utility() ? Utility()->DataBases() : nullptr;
    if (!db || !databases) {
        return false;
    }
    return databases->GetLongFromQuery("SELECT COUNT(*) AS suspendedaccounts FROM wq_wendquill.account a WHERE "
                                       "a.siteid = " +
                                           std::to_string(siteId) + " AND a.userid = " + std::to_string(userId) +
                                           " AND a.suspended = -1;",
                                       "suspendedaccounts", db.get(), 0) > 0;
}

platform::Date Accounts::GetReferalCookieExpiryDate(long /*siteId*/, long /*associateId*/) {
    RaiseNotBuilt("Accounts", "GetReferalCookieExpiryDate");
}

std::shared_ptr<Account> Accounts::GetReferalAccount(long, long, long) {
    RaiseNotBuilt("Accounts", "GetReferalAccount");
}

platform::Currency Accounts::GetMaximumCartCredit(long, long, User&) {
    RaiseNotBuilt("Accounts", "GetMaximumCartCredit");
}

bool Accounts::IsBuilt(std::string_view member) const {
    // GetOrCreateAccount and GetReferalCookieExpiryDate here, RecalculateSuspensionDate and the other members of
    // Account.
    return member != "GetOrCreateAccount" && member != "GetReferalCookieExpiryDate" &&
           member != "RecalculateSuspensionDate" && member != "GetReferalAccount" && member != "GetMaximumCartCredit" &&
           member != "AssociateChargePassword" && member != "AssociatePercentage" && member != "Update";
}

} // namespace wq
