#pragma once
// The delivery component of the mail-server purchase (component 1800): buys a licence of the product
// for the order item from the maker's purchase interface.
// Configured by Components.CreateDeliveryComponent with the IUtility and the delivery feature; its
// purchase steps come with the shop subsystem and raise until then.

#include "core/shop/IDeliveryComponent.h"

namespace wq {

class QuenlowDeliveryC : public PendingDeliveryComponent {
public:
    QuenlowDeliveryC() : PendingDeliveryComponent("QuenlowDeliveryC") {}
};

} // namespace wq
