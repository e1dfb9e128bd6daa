#pragma once
// The delivery component of the account component (component 1900): pays the order item's amount
// into the buyer's account at the site.
// Configured by Components.CreateDeliveryComponent with the IUtility and the delivery feature; its
// payment steps come with the billing subsystem and raise until then.

#include "core/shop/IDeliveryComponent.h"

namespace wq {

class AccountComponent : public PendingDeliveryComponent {
public:
    AccountComponent() : PendingDeliveryComponent("AccountComponent") {}
};

} // namespace wq
