#pragma once
// One shop feature (a feature of component 1000): it creates and hands out the visitor's basket, loads orders,
// tells whether password-protected charge options exist, lists the orders of the shop's summary and computes the
// validation code of an order's links. Made by the shop manager, configured with the service locator and the
// Feature or its id; the Feature is loaded on first use.
//
// A basket handed out in a web request (GetBasket, CreateBasket) is prepared: it gets its order, with the
// referral of the visitor's signed cookie "<siteId>-7" (an unsigned or altered cookie counts as none).
//
// Validation codes: the first 13 characters of the base64url HMAC-SHA-256 of "order:<siteId>:<orderId>" under the
// installation's key file keys/orders.key (WQ_ORDER_KEY_FILE); an order marked legacyvalidate keeps the older code,
// Common.CryptHash of "O" and the id. Codes are compared exactly, in constant time.

#include "core/request/visit/Service.h"
#include "platform/automation/Date.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Basket;
class Feature;
class IUtility;
class Order;

class OrderProcessorFEature {
public:
    virtual ~OrderProcessorFEature() = default;

    void Configure(IUtility* utility, std::shared_ptr<wq::Feature> feature);
    void Configure(IUtility* utility, long featureId);
    void ShutDown();

    long FeatureId() const noexcept { return featureId_; }
    // The shop's Feature, loaded on first use.
    std::shared_ptr<wq::Feature> Feature();

    // The basket of the id, prepared.
    virtual std::shared_ptr<Basket> GetBasket(long basketId);
    // The basket of the order; not prepared (the referral cookie is not read).
    virtual std::shared_ptr<Basket> GetBasketByOrderId(long orderId);
    // A new basket of the shop for the current user, prepared.
    virtual std::shared_ptr<Basket> CreateBasket();
    // A new order of the shop by its id.
    virtual std::shared_ptr<Order> GetOrder(long orderId);
    // Whether an option of the shop has the password (without one, or with an empty one: any password at all).
    bool HasPasswordChargeOption(std::optional<std::string_view> password = std::nullopt);
    // The orders completed between the dates, live ones, test ones, both or (neither) none.
    std::shared_ptr<platform::Recordset> GetOrderSummaryRs(platform::Date startDate, platform::Date finishDate,
                                                           bool includeLive, bool includeTest);
    // The order's validation code (of the current site's installation key, or the older form).
    std::string GetValidateCode(long orderId, bool legacyValidate);
    // Whether the code is the order's validation code, compared in constant time.
    bool IsValidateCode(long orderId, bool legacyValidate, std::string_view code);

private:
    void PrepareBasket(Basket& basket);

    ServicePtr<IUtility> utility_; // not owned: the visit outlives its shop features
    long featureId_ = 0;
    std::shared_ptr<wq::Feature> feature_;
};

} // namespace wq
