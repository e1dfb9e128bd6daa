// The order's customer, its currency and the part of its total paid from account credit.
#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/request/data/DB.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/ShopEnums.h"
#include "core/shop/ShopSql.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"

namespace wq {

using shopsql::Id;

// Fills a field only while it is blank, so anything already entered on the order wins over the
// value offered.
void Order::SetIfEmpty(std::string& field, const std::string& value) {
    if (field.empty()) {
        field = value;
    }
}

// Writes the user id to the order row and to its basket row, fills blanks in both addresses from
// the user, and lets Update() store the rest. All of it shares one transaction, and each early
// return leaves that transaction uncommitted.
void Order::SetUser(User& user) {
    EnsureLoaded();
    const long userId = user.UserId();
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    db->ExecuteQuery("UPDATE customerorder SET userid = " + Id(userId) + " WHERE orderid = " + Id(orderId_) + ";");
    if (Stopped()) {
        return;
    }
    db->ExecuteQuery("UPDATE basket SET userid = " + Id(userId) + " WHERE orderid = " + Id(orderId_) + ";");
    if (Stopped()) {
        return;
    }
    userId_ = userId;
    // A user id of 0 or less only changes the link: the addresses stay as they are, since there is
    // no account to copy from.
    if (userId > 0) {
        const std::string name = user.FullName(), company = user.Company(), address1 = user.Address1(),
                          address2 = user.Address2(), town = user.Town(), county = user.County(),
                          postCode = user.PostCode(), email = user.userName(), telephone = user.Telephone();
        const long countryId = user.CountryId();
        for (Address* a : {&billing_, &shipping_}) {
            SetIfEmpty(a->name, name);
            SetIfEmpty(a->organization, company);
            SetIfEmpty(a->address1, address1);
            SetIfEmpty(a->address2, address2);
            SetIfEmpty(a->town, town);
            SetIfEmpty(a->county, county);
            // Country id 0 plays the part of the empty string here. The change goes through
            // SetCountryId rather than a plain assignment to the member.
            if (a->countryId == 0) {
                SetCountryId(*a, countryId);
            }
            SetIfEmpty(a->postCode, postCode);
            SetIfEmpty(a->email, email);
            SetIfEmpty(a->telephone, telephone);
        }
    }
    Update();
    if (Stopped()) {
        return;
    }
    transaction.Commit();
}

// Stores a new currency and, for an order with a referral, asks the associate's account in that
// currency for a charge password. The same currency again returns early, so no option is added a
// second time.
void Order::SetCurrencyId(long currencyId) {
    EnsureLoaded();
    if (currencyId == currencyId_) {
        return;
    }
    std::shared_ptr<Accounts> accounts;
    if (referalId_ > 0) {
        // Refuse before the first write while the associate's account cannot be asked.
        accounts = utility_->Accounts();
        RequireBuilt(*accounts, "Accounts", "GetReferalAccount");
        RequireBuilt(*accounts, "Account", "AssociateChargePassword");
    }
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    db->ExecuteQuery("UPDATE customerorder SET currencyid=" + Id(currencyId) + " WHERE orderid=" + Id(orderId_) +
                     ";");
    if (Stopped()) {
        return;
    }
    if (referalId_ > 0) {
        const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
        auto account = accounts->GetReferalAccount(siteId, referalId_, currencyId);
        if (account) {
            const std::string password = account->AssociateChargePassword();
            // An account without a password adds no charge option; the currency change still goes
            // ahead.
            if (!password.empty()) {
                AddPasswordChargeOption(password);
            }
        }
        if (Stopped()) {
            return;
        }
    }
    // The member follows the database only after a successful commit. Otherwise the early return
    // for an equal currency would skip a later retry.
    if (transaction.Commit()) {
        currencyId_ = currencyId;
    }
}

// Tells whether the order has an item of the account payment type. The methods below then hold the
// credit part at zero. A query without a recordset counts as no such item.
bool Order::ContainsAccountCredit() {
    EnsureLoaded();
    auto rs = SiteDb()->RunQuery(std::string("SELECT orderitemid FROM orderitem ") + "WHERE orderid = " +
                                 Id(orderId_) + " AND orderitemtype = " + Id(OrderProcessorAccountPaymentOrderItem) +
                                 ";");
    const bool found = rs && !rs->Eof();
    if (rs) {
        rs->Close();
    }
    return found;
}

// Clamps the wanted amount to the range from zero to the order total. With a total of 30, a
// request for 50 becomes 30, 20 stays 20 and -5 becomes 0.
void Order::AccountAmount(platform::Currency amount) {
    EnsureLoaded();
    const platform::Currency total = GetTotalAmount();
    if (ContainsAccountCredit()) {
        amount = platform::Currency{};
    } else if (amount > total) {
        amount = total;
    } else if (amount < platform::Currency{}) {
        amount = platform::Currency{};
    }
    accountAmount_ = amount;
    // Compared after clamping, so a request for 50 against a total of 30 also counts as the
    // maximum.
    accountAmountSetMax_ = amount == total;
}

// The first read caps the amount at the current total and stores it together with its verified
// flag; later reads return the member directly.
platform::Currency Order::AccountAmount() {
    EnsureLoaded();
    if (!accountAmountVerified_) {
        const platform::Currency total = GetTotalAmount();
        if (Stopped()) {
            return accountAmount_;
        }
        platform::Currency amount = accountAmount_;
        if (amount > total) {
            amount = total;
        }
        StoreCalculatedAmount("accountamount", amount, "accountamountverified");
        // The members change only if the request is still running after the write, so an
        // interrupted check is made again on the next read.
        if (!Stopped()) {
            accountAmount_ = amount;
            accountAmountVerified_ = true;
        }
    }
    return accountAmount_;
}

// Brings the credit part back in line with the order. Without an account payment item, Update()
// runs only when the amount exceeds the total: 40 against a total of 25 is cut to 25, while 10 is
// left alone.
void Order::ValidateAccountAmount() {
    EnsureLoaded();
    if (ContainsAccountCredit()) {
        accountAmount_ = platform::Currency{};
        Update();
        return;
    }
    const platform::Currency total = GetTotalAmount();
    if (accountAmount_ > total) {
        accountAmount_ = total;
        Update();
    }
}

} // namespace wq
