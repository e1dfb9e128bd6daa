#include "core/shop/QuenlowRenewalDC.h"

#include "core/common/NotBuilt.h"

namespace wq {

bool QuenlowRenewalDC::DoPrePurchase(Site&, User&, Order&, OrderItem&) {
    RaiseNotBuilt("QuenlowRenewalDC", "DoPrePurchase");
}

void QuenlowRenewalDC::DoPostPurchase(Order&, OrderItem&) {
    RaiseNotBuilt("QuenlowRenewalDC", "DoPostPurchase");
}

bool QuenlowRenewalDC::ActionPostPurchase(Order&, OrderItem&) {
    RaiseNotBuilt("QuenlowRenewalDC", "ActionPostPurchase");
}

} // namespace wq
