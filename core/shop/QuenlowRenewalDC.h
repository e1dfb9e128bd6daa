#pragma once
// The delivery component of the mail-server renewal (component 5500): renews a licence of the product
// through the maker's renewal interface.
// Configured by Components.CreateDeliveryComponent with the IUtility and the delivery feature; its
// purchase steps come with the shop subsystem and raise until then.

#include "core/shop/IDeliveryComponent.h"

namespace wq {

class QuenlowRenewalDC : public PendingDeliveryComponent {
public:
    QuenlowRenewalDC() : PendingDeliveryComponent("QuenlowRenewalDC") {}
};

} // namespace wq
