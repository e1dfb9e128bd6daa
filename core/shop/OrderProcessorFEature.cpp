/*
 * An instance serves one feature id and reaches the database, site, user and cookies through the
 * IUtility passed to Configure, so Configure has to come before the calls that need them.
 * GetBasket and CreateBasket both end in PrepareBasket, which has the basket create its order;
 * GetBasketByOrderId leaves that step out. Queries are built as text, with ids passing through Id
 * and texts and dates through the shopsql helpers. Validation codes are not stored here:
 * IsValidateCode computes the code again with GetValidateCode and compares.
 */
#include "core/shop/OrderProcessorFEature.h"

#include "core/common/Common.h"
#include "core/common/SettingValues.h"
#include "core/features/Feature.h"
#include "core/features/Features.h"
#include "core/request/data/DB.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/SignedCookies.h"
#include "core/shop/Basket.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFeatures.h"
#include "core/shop/ShopSql.h"
#include "core/sites/Site.h"
#include "core/users/User.h"
#include "platform/ado/Recordset.h"
#include "platform/asp/RequestCollection.h"
#include "platform/asp/ScriptingContext.h"
#include "platform/automation/Conversions.h"
#include "platform/automation/Error.h"
#include "platform/crypto/Base64.h"
#include "platform/crypto/KeyedMac.h"

#include <openssl/crypto.h>

#include <algorithm>

namespace wq {

using shopsql::Id;

namespace {

// Codes are recomputed at each check, so replacing this key makes the non-legacy codes handed out
// earlier fail.
constexpr platform::KeyFileMac kOrderKey("WQ_ORDER_KEY_FILE", "keys/orders.key", "Order validation key file");

// The characters of the MAC's base64url text that a code carries.
constexpr std::size_t kCodeLength = 13;

} // namespace

void OrderProcessorFEature::Configure(IUtility* utility, std::shared_ptr<wq::Feature> feature) {
    utility_ = utility;
    feature_ = std::move(feature);
    // Reads the member, because the parameter has been moved from and is empty by now. A null
    // feature gives id 0.
    featureId_ = feature_ ? feature_->FeatureId() : 0;
}

void OrderProcessorFEature::Configure(IUtility* utility, long featureId) {
    utility_ = utility;
    featureId_ = featureId;
    // Drops a Feature left from an earlier Configure; otherwise Feature() would go on returning it
    // beside the new id.
    feature_.reset();
}

// featureId_ keeps its value, but methods that go through utility_ need a new Configure first.
void OrderProcessorFEature::ShutDown() {
    feature_.reset();
    utility_ = nullptr;
}

std::shared_ptr<wq::Feature> OrderProcessorFEature::Feature() {
    // Only a loaded Feature is kept: after a null result the next call asks again, so callers
    // check for null.
    if (!feature_) {
        feature_ = utility_->Features()->GetFeature(featureId_);
    }
    return feature_;
}

// The basket is returned even when PrepareBasket leaves early, so a non-null result does not prove
// that an order was created.
std::shared_ptr<Basket> OrderProcessorFEature::GetBasket(long basketId) {
    auto basket = std::make_shared<Basket>();
    basket->Configure(utility_, basketId);
    PrepareBasket(*basket);
    return basket;
}

std::shared_ptr<Basket> OrderProcessorFEature::GetBasketByOrderId(long orderId) {
    auto basket = std::make_shared<Basket>();
    basket->ConfigureByOrderId(utility_, orderId);
    return basket;
}

std::shared_ptr<Basket> OrderProcessorFEature::CreateBasket() {
    auto user = utility_->CurrentUser();
    // A visitor without a user is stored as user 0; PrepareBasket then creates no order for the
    // basket.
    const long userId = user ? user->UserId() : 0;
    auto db = utility_->SiteDB();
    db->ExecuteQuery("INSERT INTO basket(featureid, userid, created) VALUES(" + Id(featureId_) + ", " + Id(userId) +
                     ", '" + shopsql::NowLiteral() + "');");
    // Once the visit has shut down, the last insert id cannot be relied on to be this basket's, so
    // callers must be ready for null.
    if (utility_->IsShutDown()) {
        return nullptr;
    }
    auto basket = std::make_shared<Basket>();
    basket->Configure(utility_, static_cast<long>(db->GetLastInsertId()));
    PrepareBasket(*basket);
    return basket;
}

void OrderProcessorFEature::PrepareBasket(Basket& basket) {
    // Cookies belong to a web request, and a basket without a positive id has no row to attach an
    // order to.
    if (!utility_->IsWebRequest() || basket.BasketId() <= 0) {
        return;
    }
    auto* context = utility_->ScriptingContext();
    auto site = utility_->Site();
    long referalId = 0;
    // Without a context or a site the referral stays 0 and the order is still created.
    if (context && site) {
        // The cookie is signed where the referral is recorded: an unsigned or altered one reads as "".
        referalId = Common::ToLong(
            platform::Variant(SignedCookies::Read(context->Request().Cookies(), Id(site->SiteId()) + "-7")), 0);
        referalId = std::max(referalId, 0L); // referral ids are positive: anything else is none
    }
    auto feature = Feature();
    auto user = utility_->CurrentUser();
    // Both are dereferenced below; if either is missing the basket stays without an order.
    if (!feature || !user) {
        return;
    }
    const bool initialAccountAmountMax = SettingIsTrue(feature->GetSetting("InitialAccountAmountMax"));
    basket.CreateOrder(referalId, *user, *feature, initialAccountAmountMax);
}

std::shared_ptr<Order> OrderProcessorFEature::GetOrder(long orderId) {
    return OrderProcessorFeatures::MakeOrder(utility_, orderId);
}

bool OrderProcessorFEature::HasPasswordChargeOption(std::optional<std::string_view> password) {
    std::string sql = "SELECT optionid FROM chargeoption WHERE featureid = " + Id(featureId_) + " ";
    // An empty password is no password: the question is then whether any option has one.
    sql += password && !password->empty() ? "AND password = '" + shopsql::Text(*password) + "' "
                                          : std::string("AND password <> '' ");
    auto rs = utility_->SiteDB()->RunQuery(sql + "LIMIT 1;");
    // A null recordset counts as no matching option.
    return rs && !rs->Eof();
}

std::shared_ptr<platform::Recordset> OrderProcessorFEature::GetOrderSummaryRs(platform::Date startDate,
                                                                              platform::Date finishDate,
                                                                              bool includeLive, bool includeTest) {
    // The inner join leaves out orders whose currency has no row. BETWEEN includes both end dates,
    // and orders with feature id 0 are listed for every shop.
    std::string sql =
        "SELECT o.orderid, o.billingname, o.shippingname, o.billingorganization, o.shippingorganization, "
        "o.legacyvalidate, o.completed, c.currencycode AS currency, (o.grossamount + o.chargetotal) AS amount, o.live "
        "FROM customerorder o INNER JOIN wq_wendquill.currency c ON o.currencyid = c.currencyid WHERE o.completed "
        "BETWEEN '" +
        shopsql::DateTime(startDate) + "' AND '" + shopsql::DateTime(finishDate) + "' AND o.featureid IN(0, " +
        Id(featureId_) + ") ";
    // live is -1 for a live order and 0 for a test one. With both flags set no condition is added.
    if (includeLive && !includeTest) {
        sql += "AND o.live = -1 ";
    } else if (includeTest && !includeLive) {
        sql += "AND o.live = 0 ";
    } else if (!includeLive && !includeTest) {
        // No row can meet both conditions, so the caller still gets a recordset with the usual
        // columns, but empty.
        sql += "AND o.live = 0 AND o.live = -1 ";
    }
    // Amounts are in each order's own currency, so rows of one currency are kept together, newest
    // first.
    return utility_->SiteDB()->RunQuery(sql + "ORDER BY c.currencycode, o.completed DESC, o.billingname;");
}

std::string OrderProcessorFEature::GetValidateCode(long orderId, bool legacyValidate) {
    if (legacyValidate) {
        return Common::CryptHash("O" + Id(orderId));
    }
    auto site = utility_->Site();
    // Site 3 and order 57 give "order:3:57". The colon between the ids keeps site 1 with order 23
    // apart from site 12 with order 3.
    const std::string text = "order:" + Id(site ? site->SiteId() : 0) + ":" + Id(orderId);
    platform::Mac256 mac;
    // Throws instead of returning an empty text, so a failed computation cannot pass for a code.
    if (!kOrderKey.Key().Compute({text}, mac)) {
        throw Error(ErrorNumber::InternalError, "OrderProcessorFEature", "The order validation code was not made");
    }
    // The 32 MAC bytes encode to at least 43 characters; the 13 kept carry 6 bits each, 78 in all.
    return platform::Base64::EncodeUrl(std::string_view(reinterpret_cast<const char*>(mac.data()), mac.size()))
        .substr(0, kCodeLength);
}

bool OrderProcessorFEature::IsValidateCode(long orderId, bool legacyValidate, std::string_view code) {
    const std::string expected = GetValidateCode(orderId, legacyValidate);
    // The sizes must match before CRYPTO_memcmp runs, since it reads expected.size() bytes from
    // both sides. An empty expected code is refused, as it would otherwise equal an empty input.
    return !expected.empty() && code.size() == expected.size() &&
           CRYPTO_memcmp(code.data(), expected.data(), expected.size()) == 0;
}

} // namespace wq
