#pragma once
// A visitor's basket in one shop feature: a basket row of the site database. Its lines are orderitem rows with the
// basket's id and the id of its current order; the basket gets its order when the shop feature hands it out in a
// web request (CreateOrder) and keeps it until the order is completed. It keeps the visitor's user id, the
// currency, the expiry that decides whether its lines still hold stock, and the last referring page.
//
// The row is read once, by the first member that needs it (EnsureLoaded). A basket id or order id without a row
// gives Exists false and ids 0; the members then run against basket 0 and change nothing. Emptying, touching,
// changing the currency and getting the order are one transaction each; getting the order also holds the named
// lock "wq_basket_<siteId>_<basketId>", so that two requests never give one basket two orders.

#include "core/request/visit/Service.h"
#include "platform/automation/Date.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq::platform {
class Recordset;
}

namespace wq {

class Feature;
class IUtility;
class Order;
class User;

class Basket {
public:
    virtual ~Basket() = default;

    // Looks the row up by basket id.
    void Configure(IUtility* utility, long basketId);
    // Looks the row up by order id.
    void ConfigureByOrderId(IUtility* utility, long orderId);
    void ShutDown();

    long BasketId();
    long FeatureId();
    long UserId();
    long OrderId();
    long CurrencyId();
    std::string LastReferer();
    void LastReferer(std::string_view referer);
    bool Exists();

    // The basket's current order, from the shop manager.
    std::shared_ptr<Order> GetOrder2();
    // False when a line's item type requires registration and the user is anonymous or may not buy from the line's
    // sale view.
    bool UserCanPurchase(User& user);
    // Another currency empties the basket and passes to the order; the same one changes nothing.
    void SetCurrencyId(long currencyId);
    std::shared_ptr<platform::Recordset> GetOrderItemRs();
    // Deletes the lines and their stock links; the order row stays.
    void EmptyContents();
    // Moves the expiry on; a basket that has lapsed (or was never touched) is emptied first.
    void Touch(platform::Date expires);
    // Writes the user id and the last referer.
    void Update();

    // Gives the basket its order when it has none: a new customerorder row with the user's details, default
    // countries of the shop's settings, the charge options of the associate's password and the account credit.
    // Raises not-built before any statement while a member it would call is not built, and 5 when the basket's
    // lock is not obtained; a failure leaves no order and the basket as it was.
    void CreateOrder(long referalId, User& user, Feature& shopFeature, bool initialAccountAmountMax);

private:
    void EnsureLoaded();
    void RequireOrderStepBuilt(long referalId, User& user, bool initialAccountAmountMax);
    bool Stopped() const;

    ServicePtr<IUtility> utility_; // not owned: the visit outlives its baskets
    long basketId_ = 0;
    long orderId_ = 0;
    bool byOrderId_ = false;
    bool loaded_ = false;
    long featureId_ = 0;
    long userId_ = 0;
    long storedUserId_ = 0;
    long currencyId_ = 0;
    platform::Date created_{};
    platform::Date expires_{};
    std::string lastReferer_;
};

} // namespace wq
