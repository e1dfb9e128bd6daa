#pragma once
// The delivery component of the account component (component 1900): pays the order item's amount
// into the buyer's account at the site.
// Configured by Components.CreateDeliveryComponent with the IUtility and the delivery feature; its
// payment steps come with the billing subsystem and raise until then.

#include "core/shop/IDeliveryComponent.h"

namespace wq {

class AccountComponent : public ConfiguredDeliveryComponent {
public:
    bool DoPrePurchase(Site& site, User& user, Order& order, OrderItem& orderItem) override;
    void DoPostPurchase(Order& order, OrderItem& orderItem) override;
    bool ActionPostPurchase(Order& order, OrderItem& orderItem) override;
};

} // namespace wq
