/*
 * Loads an order's row into memory on first use, serves and changes its fields there, and writes
 * them back in Update, which then drops the loaded state. Field getters and setters pass through
 * EnsureLoaded, so Configure must come first. SiteDb throws when the visit has no database, while
 * after a write the code asks Stopped, or takes the result of Commit, before it changes the
 * calculation flags in memory. The item sum is kept in the row beside its flag, and the three
 * reset methods withdraw the flags from a given stage onward.
 */
#include "core/shop/Order.h"

#include "core/common/FieldValues.h"
#include "core/email/IEmailFormatter2.h" // the result type
#include "core/request/data/DB.h"
#include "core/request/data/Databases.h"
#include "core/request/data/DbTransaction.h"
#include "core/request/data/InsertUpdateQueryBuilder.h"
#include "core/request/visit/IUtility.h"
#include "core/shop/OrderItem.h" // the result type
#include "core/shop/ShopEnums.h"
#include "core/shop/ShopSql.h"
#include "core/sites/Site.h"
#include "platform/ado/Fields.h"
#include "platform/ado/Recordset.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"


namespace wq {

using shopsql::Id;

namespace {

constexpr const char* kClassName = "Order";

// Reads NULL as 0. Amount counts on this: SUM over an order without lines yields NULL, not 0.
platform::Currency FieldMoney(const platform::Field& field) {
    const platform::Variant& value = field.Value();
    return value.IsNull() ? platform::Currency{} : platform::CCur(value);
}

} // namespace

// May be called again to point the object at another order: clearing loaded_ makes the next member
// that needs a field read the new row, which replaces the old values still in memory.
void Order::Configure(IUtility* utility, long orderId) {
    utility_ = utility;
    orderId_ = orderId;
    loaded_ = false;
}

// Fields already loaded can still be read afterwards, because EnsureLoaded returns before it asks
// for the database. Whatever needs a statement then throws from SiteDb, and Stopped answers true.
void Order::ShutDown() {
    utility_ = nullptr;
}

bool Order::IsBuilt(std::string_view member) const {
    (void)member;
    return true;
}

// The database is asked of the visit at each use and not kept in the order, so that the end of the
// visit is noticed at the next statement. The result is never null; callers use it without a
// check.
std::shared_ptr<DB> Order::SiteDb() const {
    // A visit that has shut down (a failed statement ends it) has no database: nothing more is sent.
    std::shared_ptr<DB> db = utility_ ? utility_->SiteDB() : nullptr;
    if (!db) {
        throw Error(ErrorNumber::ObjectVariableNotSet, kClassName,
                    "The order " + Id(orderId_) + " has no database: the visit has ended");
    }
    return db;
}

// The question to ask after a statement, where SiteDb would throw: true means that the visit has
// ended, so the write just sent must not be taken as done and memory must stay as it was.
bool Order::Stopped() const {
    return !utility_ || utility_->IsShutDown();
}

// The site id keeps orders with the same number in two sites from sharing a lock: order 7 of site
// 3 gives "wq_order_3_7". Without a site the id is 0, giving "wq_order_0_7". The service locator
// must still be set.
std::string Order::OrderLockName() const {
    const long siteId = utility_->Site() ? utility_->Site()->SiteId() : 0;
    return "wq_order_" + Id(siteId) + "_" + Id(orderId_);
}

// Costs one query for each loaded state; later calls return at once until Configure or Update
// clears loaded_. A missing row is no error: the fields become empty and the order counts as
// loaded.
void Order::EnsureLoaded() {
    if (loaded_) {
        return;
    }
    // LEFT JOINs keep the order's row when an address has no matching country; an inner join would
    // lose the whole order. The aliases must stay prefix + "country" and prefix +
    // "countryacronym", since the loop below builds the field names that way.
    auto rs = SiteDb()->RunQuery(
        std::string("SELECT co.*, bc.country AS billingcountry, bc.acronym AS billingcountryacronym, ") +
        "sc.country AS shippingcountry, sc.acronym AS shippingcountryacronym " + "FROM customerorder co " +
        "LEFT JOIN wq_wendquill.country bc ON co.billingcountryid=bc.countryid " +
        "LEFT JOIN wq_wendquill.country sc ON co.shippingcountryid=sc.countryid " + "WHERE co.orderid=" +
        Id(orderId_) + ";");
    // The two arrays run in parallel: entry i of the prefixes names the columns read into entry i
    // of the addresses, so their order must change together.
    const std::string_view prefixes[] = {"billing", "shipping"};
    Address* addresses[] = {&billing_, &shipping_};
    if (rs && !rs->Eof()) {
        auto& f = rs->Fields();
        featureId_ = FieldLong(f["featureid"]);
        userId_ = FieldLong(f["userid"]);
        customerPurchaseNumber_ = FieldText(f["customerpurchasenumber"]);
        customerVatNumber_ = FieldText(f["customervatnumber"]);
        for (int i = 0; i < 2; ++i) {
            const std::string p(prefixes[i]);
            Address& a = *addresses[i];
            a.name = FieldText(f[p + "name"]);
            a.organization = FieldText(f[p + "organization"]);
            a.address1 = FieldText(f[p + "address1"]);
            a.address2 = FieldText(f[p + "address2"]);
            a.town = FieldText(f[p + "town"]);
            a.county = FieldText(f[p + "county"]);
            a.postCode = FieldText(f[p + "postcode"]);
            a.countryId = FieldLong(f[p + "countryid"]);
            a.email = FieldText(f[p + "email"]);
            a.telephone = FieldText(f[p + "telephone"]);
            a.fax = FieldText(f[p + "fax"]);
            // NULL here is what the join gives for an unknown or unset country id. Both names are
            // then emptied, so that a reload does not keep those of an earlier country.
            if (!f[p + "country"].Value().IsNull()) {
                a.country = FieldText(f[p + "country"]);
                a.acronym = FieldText(f[p + "countryacronym"]);
            } else {
                a.country.clear();
                a.acronym.clear();
            }
            // Remembers the country as stored at load time. SetCountryId leaves it alone, so
            // Update can compare the two and see whether the charges were worked out for another
            // country.
            a.chargeCountryId = a.countryId;
        }
        shippingNotes_ = FieldText(f["shippingnotes"]);
        accountAmount_ = FieldMoney(f["accountamount"]);
        accountAmountSetMax_ = FieldFlag(f["accountamountsetmax"]);
        locked_ = FieldFlag(f["locked"]);
        currencyId_ = FieldLong(f["currencyid"]);
        completed_ = FieldDate(f["completed"]);
        fullyPaid_ = FieldFlag(f["fullypaid"]);
        grossAmount_ = FieldMoney(f["grossamount"]);
        chargeTotal_ = FieldMoney(f["chargetotal"]);
        referalId_ = FieldLong(f["referalid"]);
        live_ = FieldFlag(f["live"]);
        legacyValidate_ = FieldFlag(f["legacyvalidate"]);
        grossAmountCalculated_ = FieldFlag(f["grossamountcalculated"]);
        chargeTotalCalculated_ = FieldFlag(f["chargetotalcalculated"]);
        accountAmountVerified_ = FieldFlag(f["accountamountverified"]);
    } else {
        // no row (any more): an empty record
        featureId_ = userId_ = currencyId_ = referalId_ = 0;
        customerPurchaseNumber_.clear();
        customerVatNumber_.clear();
        shippingNotes_.clear();
        billing_ = Address{};
        shipping_ = Address{};
        accountAmount_ = grossAmount_ = chargeTotal_ = platform::Currency{};
        completed_ = platform::Date{};
        accountAmountSetMax_ = locked_ = fullyPaid_ = live_ = legacyValidate_ = false;
        grossAmountCalculated_ = chargeTotalCalculated_ = accountAmountVerified_ = false;
    }
    if (rs) {
        rs->Close();
    }
    // Current in both cases: the join has just delivered the names, or the record is empty with
    // country id 0. EnsureCountry needs no query until an id changes.
    billing_.countryCurrent = true;
    shipping_.countryCurrent = true;
    // Set last, so that an exception during the query or a conversion leaves the order unloaded
    // and the next access tries again.
    loaded_ = true;
}

// Brings the country's name and acronym in line with the id in memory, which may not have been
// written yet. It queries only after SetCountryId has changed the id.
void Order::EnsureCountry(Address& address) {
    EnsureLoaded();
    // An id below 1 stands for no country: the names are emptied without a query.
    if (address.countryId < 1) {
        address.country.clear();
        address.acronym.clear();
        return;
    }
    if (address.countryCurrent) {
        return;
    }
    auto rs = SiteDb()->RunQuery("SELECT country,acronym FROM wq_wendquill.country WHERE countryid=" +
                                 Id(address.countryId) + ";");
    // Emptied before the row is looked at, so that an id without a country row gives empty names
    // and not those of the previous country. Such an id is marked current as well and is not
    // looked up again.
    address.country.clear();
    address.acronym.clear();
    if (rs && !rs->Eof()) {
        address.country = FieldText(rs->Fields()["country"]);
        address.acronym = FieldText(rs->Fields()["acronym"]);
    }
    if (rs) {
        rs->Close();
    }
    address.countryCurrent = true;
}

// Changes the id and only marks the names stale; they are fetched when someone asks for them.
// Going from country 5 to 7 and back to 5 costs a new lookup, but leaves the id equal to
// chargeCountryId, so Update keeps the charge total.
void Order::SetCountryId(Address& address, long countryId) {
    EnsureLoaded();
    if (address.countryId == countryId) {
        return;
    }
    address.countryId = countryId;
    address.countryCurrent = false;
}

// Only the two address lines are split at commas, and the blank after a comma stays: "1 High St,
// Flat 2" becomes "1 High St", CR LF, " Flat 2", CR LF. Empty lines and an empty town are left out
// whole; with an empty county the block ends in CR LF. Name, postcode and country are not part of
// it.
std::string Order::FullAddress(const Address& a) {
    std::string block;
    for (const std::string* line : {&a.address1, &a.address2}) {
        if (line->empty()) {
            continue;
        }
        for (const char c : *line) {
            if (c == ',') {
                block += "\r\n";
            } else {
                block += c;
            }
        }
        block += "\r\n";
    }
    if (!a.town.empty()) {
        block += a.town + "\r\n";
    }
    block += a.county;
    return block;
}

// Defines a getter and a setter of the same name for one text field. The setter loads first as
// well: were the row read only after the assignment, the load would overwrite the new value with
// the stored one.
#define WQ_ORDER_TEXT(Name, field)                                                                                    \
    std::string Order::Name() {                                                                                        \
        EnsureLoaded();                                                                                                \
        return field;                                                                                                  \
    }                                                                                                                  \
    void Order::Name(std::string_view value) {                                                                         \
        EnsureLoaded();                                                                                                \
        field = std::string(value);                                                                                    \
    }
WQ_ORDER_TEXT(CustomerPurchaseNumber, customerPurchaseNumber_)
WQ_ORDER_TEXT(CustomerVatNumber, customerVatNumber_)
WQ_ORDER_TEXT(ShippingNotes, shippingNotes_)
WQ_ORDER_TEXT(BillingName, billing_.name)
WQ_ORDER_TEXT(BillingOrganization, billing_.organization)
WQ_ORDER_TEXT(BillingAddress1, billing_.address1)
WQ_ORDER_TEXT(BillingAddress2, billing_.address2)
WQ_ORDER_TEXT(BillingTown, billing_.town)
WQ_ORDER_TEXT(BillingCounty, billing_.county)
WQ_ORDER_TEXT(BillingPostCode, billing_.postCode)
WQ_ORDER_TEXT(BillingEmail, billing_.email)
WQ_ORDER_TEXT(BillingTelephone, billing_.telephone)
WQ_ORDER_TEXT(BillingFax, billing_.fax)
WQ_ORDER_TEXT(ShippingName, shipping_.name)
WQ_ORDER_TEXT(ShippingOrganization, shipping_.organization)
WQ_ORDER_TEXT(ShippingAddress1, shipping_.address1)
WQ_ORDER_TEXT(ShippingAddress2, shipping_.address2)
WQ_ORDER_TEXT(ShippingTown, shipping_.town)
WQ_ORDER_TEXT(ShippingCounty, shipping_.county)
WQ_ORDER_TEXT(ShippingPostCode, shipping_.postCode)
WQ_ORDER_TEXT(ShippingEmail, shipping_.email)
WQ_ORDER_TEXT(ShippingTelephone, shipping_.telephone)
WQ_ORDER_TEXT(ShippingFax, shipping_.fax)
#undef WQ_ORDER_TEXT

#define WQ_ORDER_GETTER(Type, Name, field)                                                                            \
    Type Order::Name() {                                                                                               \
        EnsureLoaded();                                                                                                \
        return field;                                                                                                  \
    }
WQ_ORDER_GETTER(long, FeatureId, featureId_)
WQ_ORDER_GETTER(long, UserId, userId_)
WQ_ORDER_GETTER(long, CurrencyId, currencyId_)
WQ_ORDER_GETTER(platform::Date, Completed, completed_)
WQ_ORDER_GETTER(bool, FullyPaid, fullyPaid_)
WQ_ORDER_GETTER(long, ReferalId, referalId_)
WQ_ORDER_GETTER(bool, LegacyValidate, legacyValidate_)
WQ_ORDER_GETTER(bool, Locked, locked_)
WQ_ORDER_GETTER(bool, Live, live_)
WQ_ORDER_GETTER(long, BillingCountryId, billing_.countryId)
WQ_ORDER_GETTER(long, ShippingCountryId, shipping_.countryId)
#undef WQ_ORDER_GETTER

void Order::FullyPaid(bool value) {
    EnsureLoaded();
    fullyPaid_ = value;
}

void Order::Live(bool value) {
    EnsureLoaded();
    live_ = value;
}

// Neither country setter touches the charge total; that waits for Update, which compares both
// addresses at once.
void Order::BillingCountryId(long countryId) {
    SetCountryId(billing_, countryId);
}

void Order::ShippingCountryId(long countryId) {
    SetCountryId(shipping_, countryId);
}

std::string Order::BillingCountry() {
    EnsureCountry(billing_);
    return billing_.country;
}

std::string Order::BillingCountryAcronym() {
    EnsureCountry(billing_);
    return billing_.acronym;
}

std::string Order::ShippingCountry() {
    EnsureCountry(shipping_);
    return shipping_.country;
}

std::string Order::ShippingCountryAcronym() {
    EnsureCountry(shipping_);
    return shipping_.acronym;
}

std::string Order::GetFullBillingAddress() {
    EnsureLoaded();
    return FullAddress(billing_);
}

std::string Order::GetFullShippingAddress() {
    EnsureLoaded();
    return FullAddress(shipping_);
}

// Sums price times quantity over the order's lines and stores the result with its flag, so that
// later calls need no sum: 2 at 4.50 and 1 at 3.00 give 12.00. An order without lines gives 0,
// which is stored as a calculated amount too.
platform::Currency Order::Amount() {
    EnsureLoaded();
    // A locked order returns its stored amount even when the flag is clear, so later changes to
    // its lines do not alter what it shows.
    if (locked_ || grossAmountCalculated_) {
        return grossAmount_;
    }
    auto rs = SiteDb()->RunQuery("SELECT SUM(price * quantity) AS amount FROM orderitem WHERE orderid=" +
                                 Id(orderId_) + ";");
    platform::Currency amount{};
    if (rs && !rs->Eof()) {
        amount = FieldMoney(rs->Fields()["amount"]);
    }
    if (rs) {
        rs->Close();
    }
    // With the visit ended the sum is handed back but not stored, as the write would need a
    // database.
    if (Stopped()) {
        return amount;
    }
    StoreCalculatedAmount("grossamount", amount, "grossamountcalculated");
    // Asked again because the write itself can end the visit. Memory then stays uncalculated, in
    // step with a row that may not have the new amount.
    if (!Stopped()) {
        grossAmount_ = amount;
        grossAmountCalculated_ = true;
    }
    return amount;
}

// Amount and flag go into one UPDATE, so the row never shows the flag set beside an older amount.
// Memory is left to the caller, which must first check that the write stood.
void Order::StoreCalculatedAmount(std::string_view amountColumn, platform::Currency amount,
                                  std::string_view flagColumn) {
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.TableName("customerorder");
    builder.WhereClause("orderid = " + Id(orderId_));
    builder.AddCurrencyUpdateParam(amountColumn, amount);
    builder.AddBoolUpdateParam(flagColumn, true);
    builder.ExecuteUpdateQuery(*SiteDb());
    builder.ShutDown();
}

// Takes a fixed column name, which is joined into the statement as it stands. It changes the row
// only; the caller clears the matching member once the write has succeeded.
void Order::ClearFlagColumn(std::string_view column) {
    SiteDb()->ExecuteQuery("UPDATE customerorder SET " + std::string(column) + " = 0 " + "WHERE orderid = " +
                           Id(orderId_) + ";");
}

// Each reset clears its own flag and those after it in one transaction, so that no later flag stays set while an
// earlier one is cleared; memory follows only when the writes stand.
void Order::ResetGrossAmount() {
    // After this an unlocked order sums its lines again at the next Amount.
    EnsureLoaded();
    DbTransaction transaction(SiteDb(), utility_);
    ClearFlagColumn("grossamountcalculated");
    ClearFlagColumn("chargetotalcalculated");
    ClearFlagColumn("accountamountverified");
    if (transaction.Commit()) {
        grossAmountCalculated_ = false;
        chargeTotalCalculated_ = false;
        accountAmountVerified_ = false;
    }
}

// Starts at the second stage: the sum of the lines does not depend on addresses or charge options,
// so its flag stays set.
void Order::ResetChargeTotal() {
    EnsureLoaded();
    DbTransaction transaction(SiteDb(), utility_);
    ClearFlagColumn("chargetotalcalculated");
    ClearFlagColumn("accountamountverified");
    if (transaction.Commit()) {
        chargeTotalCalculated_ = false;
        accountAmountVerified_ = false;
    }
}

// The last stage has nothing after it, so a single statement is enough without a transaction, and
// Stopped takes the place of Commit's result.
void Order::ResetAccountAmountVerified() {
    EnsureLoaded();
    ClearFlagColumn("accountamountverified");
    if (!Stopped()) {
        accountAmountVerified_ = false;
    }
}

// Adds up the stored ordercharge rows of one category and starts no calculation, even when the
// charge total is marked stale. A category without rows gives 0.
platform::Currency Order::GetChargeCategoryTotal(long category) {
    EnsureLoaded();
    auto rs = SiteDb()->RunQuery("SELECT COALESCE(SUM(chargeamount), 0) AS total FROM ordercharge WHERE chargecat = " +
                                 Id(category) + " " + "AND orderid = " + Id(orderId_) + ";");
    platform::Currency total{};
    if (rs && !rs->Eof()) {
        total = FieldMoney(rs->Fields()["total"]);
    }
    if (rs) {
        rs->Close();
    }
    return total;
}

platform::Currency Order::GetTax() {
    return GetChargeCategoryTotal(ChargeCatTax);
}

platform::Currency Order::GetShipping() {
    return GetChargeCategoryTotal(ChargeCatShipping);
}

void Order::Update() {
    // All columns below are written, changed or not. Without this load, an Update on an unloaded
    // order would overwrite the stored row with empty defaults.
    EnsureLoaded();
    auto db = SiteDb();
    DbTransaction transaction(db, utility_);
    // User, currency, referral, the calculated totals and their flags are not among the columns,
    // so a change to them in memory is not saved here. The country names are left out because they
    // belong to the country table.
    InsertUpdateQueryBuilder builder;
    builder.Configure(utility_);
    builder.AddStringUpdateParam("billingname", billing_.name);
    builder.AddStringUpdateParam("billingorganization", billing_.organization);
    builder.AddStringUpdateParam("billingaddress1", billing_.address1);
    builder.AddStringUpdateParam("billingaddress2", billing_.address2);
    builder.AddStringUpdateParam("billingtown", billing_.town);
    builder.AddStringUpdateParam("billingcounty", billing_.county);
    builder.AddLongUpdateParam("billingcountryid", billing_.countryId);
    builder.AddStringUpdateParam("billingpostcode", billing_.postCode);
    builder.AddStringUpdateParam("billingemail", billing_.email);
    builder.AddStringUpdateParam("billingtelephone", billing_.telephone);
    builder.AddStringUpdateParam("billingfax", billing_.fax);
    builder.AddStringUpdateParam("customerpurchasenumber", customerPurchaseNumber_);
    builder.AddStringUpdateParam("customervatnumber", customerVatNumber_);
    builder.AddStringUpdateParam("shippingname", shipping_.name);
    builder.AddStringUpdateParam("shippingorganization", shipping_.organization);
    builder.AddStringUpdateParam("shippingaddress1", shipping_.address1);
    builder.AddStringUpdateParam("shippingaddress2", shipping_.address2);
    builder.AddStringUpdateParam("shippingtown", shipping_.town);
    builder.AddStringUpdateParam("shippingcounty", shipping_.county);
    builder.AddLongUpdateParam("shippingcountryid", shipping_.countryId);
    builder.AddStringUpdateParam("shippingpostcode", shipping_.postCode);
    builder.AddStringUpdateParam("shippingemail", shipping_.email);
    builder.AddStringUpdateParam("shippingtelephone", shipping_.telephone);
    builder.AddStringUpdateParam("shippingfax", shipping_.fax);
    builder.AddLongStringUpdateParam("shippingnotes", shippingNotes_);
    builder.AddCurrencyUpdateParam("accountamount", accountAmount_);
    builder.AddBoolUpdateParam("accountamountsetmax", accountAmountSetMax_);
    builder.AddBoolUpdateParam("locked", locked_);
    builder.AddDateUpdateParam("completed", completed_);
    builder.AddBoolUpdateParam("fullypaid", fullyPaid_);
    builder.AddBoolUpdateParam("live", live_);
    builder.TableName("customerorder");
    builder.WhereClause("orderid=" + Id(orderId_));
    builder.ExecuteUpdateQuery(*db);
    builder.ShutDown();
    // Leaves without Commit and with loaded_ still set, so the edited values remain in memory.
    if (Stopped()) {
        return;
    }
    // A locked order keeps the charges it was priced with, whatever its address now says.
    // Otherwise one changed country is enough: loaded with billing country 5 and now 7, the charge
    // total and the verified account amount are marked stale while this transaction is still open.
    if (!locked_) {
        if (billing_.countryId != billing_.chargeCountryId || shipping_.countryId != shipping_.chargeCountryId) {
            ResetChargeTotal();
            if (Stopped()) {
                return;
            }
        }
    }
    if (transaction.Commit() && !locked_) {
        billing_.chargeCountryId = billing_.countryId;
        shipping_.chargeCountryId = shipping_.countryId;
    }
    // Cleared only at the end, since ResetChargeTotal calls EnsureLoaded and would otherwise read
    // the row again halfway. It is also reached when Commit returns false: the edits in memory are
    // then given up for what the row holds.
    loaded_ = false;
}


} // namespace wq
