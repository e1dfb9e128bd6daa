#pragma once
// The delivery component of the account component (component 1900): pays the order item's amount
// into the buyer's account at the site. Configured by Components.CreateDeliveryComponent with the
// IUtility and the delivery feature.
//
// Before the purchase it notes on the item the buyer's account in the order's currency (refusing the
// item when he has none); once the order is paid it writes the payment and marks the item delivered in
// one transaction, at most once per order item (a second call finds the payment and writes nothing),
// and then recomputes the account's credit forecast: after the caller's transaction has committed when
// it runs inside one, never after a rollback.

#include "core/shop/IDeliveryComponent.h"

#include <string>

namespace wq {

class AccountComponent : public ConfiguredDeliveryComponent {
public:
    bool DoPrePurchase(Site& site, User& user, Order& order, OrderItem& orderItem) override;
    void DoPostPurchase(Order& order, OrderItem& orderItem) override;
    // The background delivery has nothing to do for a payment: false.
    bool ActionPostPurchase(Order& order, OrderItem& orderItem) override;

    // The payment's note: <OnlineAccountPayment OrderId="..." OrderItemId="..."/>.
    static std::string PaymentNote(long orderId, long orderItemId);
};

} // namespace wq
