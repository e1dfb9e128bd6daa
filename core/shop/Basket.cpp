/*
 * Keeps one shopping basket: its row is read once on first use, found by basket id or by order id,
 * and later writes go straight to the database. The changes that take several statements run in a
 * DbTransaction, and after a statement the code asks Stopped and returns before Commit if the
 * visit has shut down. The currency, expiry and order id in memory follow only after a successful
 * Commit, so they do not run ahead of the row. CreateOrder is the largest step: under a named lock
 * it turns the basket into an order, fills in the customer's details and hands the lines over.
 */
#include "core/shop/Basket.h"

#include "core/billing/Account.h"
#include "core/billing/Accounts.h"
#include "core/common/FieldValues.h"
#include "core/common/NotBuilt.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbNamedLock.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/queryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/ShopSql.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Error.h"

#include <vector>

namespace wq {

using shopsql::Id;

namespace {

constexpr const char* kClassName = "Basket";
constexpr long kOrderLockWait = 10; // seconds

// The date the row holds before the first Touch: a basket never touched has lapsed.
bool Lapsed(platform::Date expires) {
    // An expiry equal to the current time has not lapsed yet.
    return expires < platform::Now();
}

} // namespace

// Only notes which row to read; clearing loaded_ makes the next access query it, so an object can
// be pointed at another basket.
void Basket::Configure(IUtility* utility, long basketId) {
    utility_ = utility;
    basketId_ = basketId;
    byOrderId_ = false;
    loaded_ = false;
}

void Basket::ConfigureByOrderId(IUtility* utility, long orderId) {
    utility_ = utility;
    orderId_ = orderId;
    byOrderId_ = true;
    loaded_ = false;
}

void Basket::ShutDown() {
    utility_ = nullptr;
}

// Tests the pointer first, since ShutDown sets it to null and the methods may be left holding a
// released utility.
bool Basket::Stopped() const {
    return !utility_ || utility_->IsShutDown();
}

void Basket::EnsureLoaded() {
    if (loaded_) {
        return;
    }
    // Set before the query, so a basket without a row is looked up once and not on every access.
    loaded_ = true;
    auto rs = utility_->SiteDB()->RunQuery(byOrderId_ ? "SELECT * FROM basket WHERE orderid = " + Id(orderId_) + ";"
                                                      : "SELECT * FROM basket WHERE basketid = " + Id(basketId_) + ";");
    if (!rs || rs->Eof()) {
        // Both ids become 0 when no row is found, which makes Exists answer false even if
        // Configure was given a positive id.
        basketId_ = 0;
        orderId_ = 0;
        return;
    }
    auto& f = rs->Fields();
    basketId_ = FieldLong(f["basketid"]);
    featureId_ = FieldLong(f["featureid"]);
    created_ = FieldDate(f["created"]);
    // storedUserId_ is the user the row holds; userId_ may differ from it until Update has written
    // the change.
    userId_ = storedUserId_ = FieldLong(f["userid"]);
    orderId_ = FieldLong(f["orderid"]);
    currencyId_ = FieldLong(f["currencyid"]);
    expires_ = FieldDate(f["expires"]);
    lastReferer_ = FieldText(f["lastreferer"]);
}

long Basket::BasketId() {
    EnsureLoaded();
    return basketId_;
}
long Basket::FeatureId() {
    EnsureLoaded();
    return featureId_;
}
long Basket::UserId() {
    EnsureLoaded();
    return userId_;
}
long Basket::OrderId() {
    EnsureLoaded();
    return orderId_;
}
long Basket::CurrencyId() {
    EnsureLoaded();
    return currencyId_;
}
std::string Basket::LastReferer() {
    EnsureLoaded();
    return lastReferer_;
}
// Changes the value in memory only; Update writes it to the row.
void Basket::LastReferer(std::string_view referer) {
    EnsureLoaded();
    lastReferer_ = referer;
}
bool Basket::Exists() {
    EnsureLoaded();
    return basketId_ >= 1;
}

// orderId_ is 0 until the basket has been given an order, and is passed on as it is.
std::shared_ptr<Order> Basket::GetOrder2() {
    EnsureLoaded();
    return utility_->Features()->OrderProcessorFeatures()->GetOrder(orderId_);
}

// Looks only at lines whose item type belongs to this shop feature and demands registration. If
// there are none, any user may buy, logged in or not. Otherwise a visitor without a user id is
// refused, and a user needs PurchaseAllowed on the sale feature of every such line; the first one
// lacking it decides.
bool Basket::UserCanPurchase(User& user) {
    EnsureLoaded();
    auto rs = utility_->SiteDB()->RunQuery(
        "SELECT salefeatureid FROM orderitem oi INNER JOIN itemtype it ON oi.itemtypeid = it.itemtypeid WHERE "
        "oi.basketid = " +
        Id(basketId_) + " AND it.featureid = " + Id(featureId_) + " AND it.requirereg = -1;");
    if (!rs || rs->Eof()) {
        return true;
    }
    if (user.UserId() <= 0) {
        return false;
    }
    for (; !rs->Eof(); rs->MoveNext()) {
        if (!user.HasPermission(FieldLong(rs->Fields()["salefeatureid"]), "PurchaseAllowed")) {
            return false;
        }
    }
    return true;
}

void Basket::SetCurrencyId(long currencyId) {
    EnsureLoaded();
    if (currencyId == currencyId_) {
        return;
    }
    // The order is fetched and checked before the transaction opens, so a member that is not built
    // stops the change while the basket still has its lines.
    auto order = GetOrder2();
    RequireBuilt(*order, "Order", "SetCurrencyId");
    auto db = utility_->SiteDB();
    DbTransaction transaction(db, utility_);
    // Changing the currency costs the basket its contents: a line stores its price as a plain
    // amount while the currency sits on the basket, so lines kept here would show their old
    // amounts in the new currency.
    EmptyContents();
    if (Stopped()) {
        return;
    }
    db->ExecuteQuery("UPDATE basket SET currencyid = " + Id(currencyId) + " WHERE basketid = " + Id(basketId_) + ";");
    if (Stopped()) {
        return;
    }
    order->SetCurrencyId(currencyId);
    if (Stopped()) {
        return;
    }
    if (transaction.Commit()) {
        currencyId_ = currencyId;
    }
}

// The total of a line is computed by the database and not stored: a price of 2.50 and a quantity
// of 3 give an itemtotal of 7.50.
std::shared_ptr<platform::Recordset> Basket::GetOrderItemRs() {
    EnsureLoaded();
    return utility_->SiteDB()->RunQuery(
        "SELECT orderitemid, itemid, title, description, descriptionstylesheetids, quantity, selectionpage, price AS "
        "itemprice, price * quantity AS itemtotal, deliveryfeatureid, orderitemtype FROM orderitem WHERE "
        "orderitem.basketid=" +
        Id(basketId_) + " ORDER BY orderitem.title;");
}

// Deletes the lines and their quantity rows but keeps the basket row. SetCurrencyId and Touch call
// it inside their own transaction.
void Basket::EmptyContents() {
    EnsureLoaded();
    auto db = utility_->SiteDB();
    // The line ids are collected first because the quantity rows are deleted by orderitemid, not
    // by basket. With no lines it returns early, as "IN()" with an empty list is not valid SQL.
    const std::string lines = utility_->DataBases()->GetCommaSeparatedListFromQuery(
        "SELECT orderitemid FROM orderitem WHERE basketid = " + Id(basketId_) + ";", "orderitemid", db.get());
    if (lines.empty() || Stopped()) {
        return;
    }
    DbTransaction transaction(db, utility_);
    db->ExecuteQuery("DELETE FROM orderitemquantity WHERE orderitemid IN(" + shopsql::Ids(lines) + ")");
    if (Stopped()) {
        return;
    }
    db->ExecuteQuery("DELETE FROM orderitem WHERE basketid=" + Id(basketId_) + ";");
    if (Stopped()) {
        return;
    }
    transaction.Commit();
}

// Extends the life of the basket, emptying it first if it has lapsed. With an expiry of 10:00, a
// touch at 9:55 keeps the lines, while one at 10:05 deletes them and goes on with the same basket
// id.
void Basket::Touch(platform::Date expires) {
    EnsureLoaded();
    auto db = utility_->SiteDB();
    DbTransaction transaction(db, utility_);
    // Has to look at the old expiry, so it comes before the update and before expires_ changes.
    if (Lapsed(expires_)) {
        EmptyContents();
        if (Stopped()) {
            return;
        }
    }
    db->ExecuteQuery("UPDATE basket SET expires = '" + shopsql::DateTime(expires) +
                     "' WHERE basketid = " + Id(basketId_) + ";");
    if (Stopped()) {
        return;
    }
    if (transaction.Commit()) {
        expires_ = expires;
    }
}

// Writes just the user and the last referer; currency, expiry and order id have their own
// statements in the methods that change them.
void Basket::Update() {
    EnsureLoaded();
    utility_->SiteDB()->ExecuteQuery("UPDATE basket SET userid = " + Id(userId_) + ", lastreferer = '" +
                                     shopsql::Text(lastReferer_) + "' WHERE basketid = " + Id(basketId_) + ";");
    if (!Stopped()) {
        storedUserId_ = userId_;
    }
}

// Asks in advance for the members CreateOrder will call, under the same conditions, so that one
// not built is reported before the lock is taken and any row written. The order made here with id
// 0 serves only for asking. A new call on the order or the accounts in CreateOrder needs its entry
// here too.
void Basket::RequireOrderStepBuilt(long referalId, User& user, bool initialAccountAmountMax) {
    const auto order = OrderProcessorFeatures::MakeOrder(utility_, 0);
    // Needed for every visitor, since the default countries are filled in for users who are not
    // logged in as well.
    std::vector<const char*> members = {"Update", "BillingCountryId", "ShippingCountryId"};
    const bool loggedIn = user.UserId() > 0;
    if (loggedIn) {
        for (const char* member :
             {"BillingName", "BillingOrganization", "BillingAddress1", "BillingAddress2", "BillingTown",
              "BillingCounty", "BillingPostCode", "BillingEmail", "BillingTelephone", "ShippingName",
              "ShippingOrganization", "ShippingAddress1", "ShippingAddress2", "ShippingTown", "ShippingCounty",
              "ShippingPostCode", "ShippingEmail", "ShippingTelephone"}) {
            members.push_back(member);
        }
    }
    if (referalId > 0) {
        members.push_back("AddPasswordChargeOption");
    }
    if (loggedIn && initialAccountAmountMax) {
        members.push_back("GetTotalAmount");
        members.push_back("AccountAmount");
    }
    for (const char* member : members) {
        RequireBuilt(*order, "Order", member);
    }
    if (referalId > 0 || (loggedIn && initialAccountAmountMax)) {
        auto accounts = utility_->Accounts();
        if (referalId > 0) {
            RequireBuilt(*accounts, "Accounts", "GetReferalAccount");
            RequireBuilt(*accounts, "Account", "AssociateChargePassword");
        }
        if (loggedIn && initialAccountAmountMax) {
            RequireBuilt(*accounts, "Accounts", "GetMaximumCartCredit");
        }
    }
}

void Basket::CreateOrder(long referalId, User& user, Feature& shopFeature, bool initialAccountAmountMax) {
    EnsureLoaded();
    // A basket gets one order at most; a repeated call changes nothing.
    if (orderId_ != 0) {
        return;
    }
    RequireOrderStepBuilt(referalId, user, initialAccountAmountMax);
    auto db = utility_->SiteDB();
    const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
    // The site id keeps equal basket ids of different sites apart: basket 17 of site 3 locks
    // "wq_basket_3_17". The lock is declared before the transaction and so destroyed after it,
    // which means a waiting request goes on only once this one's transaction has ended.
    const DbNamedLock lock(db, "wq_basket_" + Id(siteId) + "_" + Id(basketId_), kOrderLockWait);
    if (!lock.Held()) {
        throw Error(ErrorNumber::InvalidProcedureCall, kClassName,
                    "The basket " + Id(basketId_) + " is being given an order by another request");
    }
    // Another request may have given the basket its order while this one waited.
    const long current = utility_->DataBases()->GetLongFromQuery(
        "SELECT orderid FROM basket WHERE basketid = " + Id(basketId_) + ";", "orderid", db.get(), 0);
    if (Stopped()) {
        return;
    }
    // The order made by the other request is adopted as it is; this call's referral and user are
    // not applied to it.
    if (current != 0) {
        orderId_ = current;
        return;
    }

    DbTransaction transaction(db, utility_);
    const long userId = user.UserId();
    // 1. the basket takes the user
    if (userId != userId_) {
        // Done before the order row is built, because that row takes its userid from userId_.
        userId_ = userId;
        Update();
        if (Stopped()) {
            return;
        }
    }
    // 2. the order row
    auto builder = utility_->DataBases()->GetQueryBuilder();
    builder->AddLongField("userid", userId_);
    builder->AddDateField("created", platform::Now());
    builder->AddLongField("referalid", referalId);
    builder->AddLongField("featureid", featureId_);
    builder->AddLongField("currencyid", currencyId_);
    db->ExecuteQuery(builder->InsertText("customerorder"));
    if (Stopped()) {
        return;
    }
    // Must directly follow the insert, as a later insert on the same connection would replace the
    // id.
    const long orderId = static_cast<long>(db->GetLastInsertId());
    auto order = utility_->Features()->OrderProcessorFeatures()->GetOrder(orderId);
    // 3. the charge options of the associate's password
    if (referalId > 0) {
        // No account for this site, referral and currency, or an empty password, simply leaves the
        // order without such options.
        auto account = utility_->Accounts()->GetReferalAccount(siteId, referalId, currencyId_);
        if (account) {
            const std::string password = account->AssociateChargePassword();
            if (!password.empty()) {
                order->AddPasswordChargeOption(password);
            }
        }
        if (Stopped()) {
            return;
        }
    }
    // 4. the customer's details
    if (userId_ > 0) {
        // Read once and given to both addresses, so billing and shipping start out the same. The
        // email of both is taken from userName().
        const std::string name = user.FullName(), company = user.Company(), address1 = user.Address1(),
                          address2 = user.Address2(), town = user.Town(), county = user.County(),
                          postCode = user.PostCode(), email = user.userName(), telephone = user.Telephone();
        const long countryId = user.CountryId();
        order->BillingName(name);
        order->ShippingName(name);
        order->BillingOrganization(company);
        order->ShippingOrganization(company);
        order->BillingAddress1(address1);
        order->ShippingAddress1(address1);
        order->BillingAddress2(address2);
        order->ShippingAddress2(address2);
        order->BillingTown(town);
        order->ShippingTown(town);
        order->BillingCounty(county);
        order->ShippingCounty(county);
        order->BillingCountryId(countryId);
        order->ShippingCountryId(countryId);
        order->BillingPostCode(postCode);
        order->ShippingPostCode(postCode);
        order->BillingEmail(email);
        order->ShippingEmail(email);
        order->BillingTelephone(telephone);
        order->ShippingTelephone(telephone);
        order->Update();
        if (Stopped()) {
            return;
        }
    }
    // 5. the shop's default countries
    if (order->BillingCountryId() == 0) {
        // Reached when the order has no country yet, as for a visitor not logged in or a user
        // whose country id is 0. Billing and shipping are tested separately, each with its own
        // shop setting.
        order->BillingCountryId(Common::ToLong(shopFeature.GetSetting("DefaultBillingCountryId"), 0));
        order->Update();
    }
    if (order->ShippingCountryId() == 0) {
        order->ShippingCountryId(Common::ToLong(shopFeature.GetSetting("DefaultShippingCountryId"), 0));
        order->Update();
    }
    if (Stopped()) {
        return;
    }
    // 6. the basket and its lines move to the order
    db->ExecuteQuery("UPDATE basket SET orderid = " + Id(orderId) + " WHERE basketid = " + Id(basketId_) + ";");
    if (Stopped()) {
        return;
    }
    // The lines keep their basketid beside the new orderid, so GetOrderItemRs and EmptyContents
    // still find them. They belong to the order before its total is asked for below.
    db->ExecuteQuery("UPDATE orderitem SET orderid = " + Id(orderId) + " WHERE basketid = " + Id(basketId_) + ";");
    if (Stopped()) {
        return;
    }
    // 7. the customer's account credit
    if (userId_ > 0 && initialAccountAmountMax) {
        const platform::Currency credit = utility_->Accounts()->GetMaximumCartCredit(FeatureId(), currencyId_, user);
        if (credit > platform::Currency{}) {
            const platform::Currency total = order->GetTotalAmount();
            // Uses no more credit than the order costs: with a total of 45, a credit of 30 gives
            // 30 and a credit of 60 gives 45. A credit of zero or less never gets here.
            order->AccountAmount(total < credit ? total : credit);
            order->Update();
        }
        if (Stopped()) {
            return;
        }
    }
    // If the commit fails, orderId_ stays 0 and a later call can try again.
    if (transaction.Commit()) {
        orderId_ = orderId;
    }
}

} // namespace wq
