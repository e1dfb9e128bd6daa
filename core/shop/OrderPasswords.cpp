// The order's validation code (one code with the shop feature's, for links reached without a log-in) and the
// password charge options unlocked for it.
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/shop/ShopSql.h"

namespace wq {

using shopsql::Id;

namespace {
// Longer texts are no code of ours: refused before they are compared.
constexpr std::size_t kLongestCode = 64;
} // namespace

// The shop feature makes the code from the order id and legacyValidate_; CheckValidateCode passes
// the same two values, so both must change together.
std::string Order::GetValidateCode() {
    EnsureLoaded();
    OrderProcessorFEature shop;
    shop.Configure(utility_, featureId_);
    return shop.GetValidateCode(orderId_, legacyValidate_);
}

bool Order::CheckValidateCode(std::string_view code) {
    // Tested before EnsureLoaded, so an empty or overlong code costs no read of the order.
    if (code.empty() || code.size() > kLongestCode) {
        return false;
    }
    EnsureLoaded();
    OrderProcessorFEature shop;
    shop.Configure(utility_, featureId_);
    return shop.IsValidateCode(orderId_, legacyValidate_, code); // exact, in constant time
}

// Adds the options of this shop feature that carry the password and are not on the order yet, and
// returns whether there were any. If two options share the password and one is already there, one
// row is added and the result is true; the same password again adds none and gives false.
bool Order::AddPasswordChargeOption(std::string_view password) {
    EnsureLoaded();
    if (locked_) {
        return false;
    }
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    const long added = db->ExecuteQuery(
        "INSERT INTO orderpasswordchargeoption(orderid, optionid, password) SELECT " + id +
        ", optionid, password FROM chargeoption WHERE password = '" + shopsql::Text(password) +
        "' AND featureid = " + Id(featureId_) +
        " AND optionid NOT IN (SELECT optionid FROM orderpasswordchargeoption WHERE orderid = " + id + ");");
    if (Stopped()) {
        return false;
    }
    // The new options can change the charges, so the total is reset in the transaction that adds
    // them.
    ResetChargeTotal();
    if (Stopped() || !transaction.Commit()) {
        return false;
    }
    return added > 0;
}

// Takes back the unlocked options together with the charges chosen from them, in one transaction.
void Order::RemovePasswordChargeOptions() {
    EnsureLoaded();
    if (locked_) {
        return;
    }
    const std::string id = Id(orderId_);
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    // The ids are read before the first DELETE, which removes the only rows that tell which charge
    // options were unlocked by a password.
    const std::string list = utility_->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT optionid FROM orderpasswordchargeoption WHERE orderid = " + id + ";", "optionid", db.get());
    // With nothing unlocked there is nothing to undo, and an empty list would make the IN() below
    // invalid SQL.
    if (list.empty() || Stopped()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM orderpasswordchargeoption WHERE orderid = " + id + ";");
    if (Stopped()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM orderchargeoption WHERE orderid = " + id + " AND chargeoptionid IN(" +
                     shopsql::Ids(list) + ");");
    if (Stopped()) {
        return;
    }
    ResetChargeTotal();
    if (!Stopped()) {
        transaction.Commit();
    }
}

// The query yields one row per option, so a password that unlocked two options is read twice.
std::string Order::GetOptionPasswords() {
    EnsureLoaded();
    auto db = SiteDb();
    return utility_->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT password FROM orderpasswordchargeoption WHERE orderid = " + Id(orderId_) + " ORDER BY password;",
        "password", db.get());
}

} // namespace wq
