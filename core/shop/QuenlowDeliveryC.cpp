#include "core/shop/QuenlowDeliveryC.h"

#include "core/common/NotBuilt.h"

namespace wq {

bool QuenlowDeliveryC::DoPrePurchase(Site&, User&, Order&, OrderItem&) {
    RaiseNotBuilt("QuenlowDeliveryC", "DoPrePurchase");
}

void QuenlowDeliveryC::DoPostPurchase(Order&, OrderItem&) {
    RaiseNotBuilt("QuenlowDeliveryC", "DoPostPurchase");
}

bool QuenlowDeliveryC::ActionPostPurchase(Order&, OrderItem&) {
    RaiseNotBuilt("QuenlowDeliveryC", "ActionPostPurchase");
}

} // namespace wq
