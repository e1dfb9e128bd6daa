#include "core/billing/AccountComponent.h"

#include "core/common/NotBuilt.h"

namespace wq {

bool AccountComponent::DoPrePurchase(Site&, User&, Order&, OrderItem&) {
    RaiseNotBuilt("AccountComponent", "DoPrePurchase");
}

void AccountComponent::DoPostPurchase(Order&, OrderItem&) {
    RaiseNotBuilt("AccountComponent", "DoPostPurchase");
}

bool AccountComponent::ActionPostPurchase(Order&, OrderItem&) {
    RaiseNotBuilt("AccountComponent", "ActionPostPurchase");
}

} // namespace wq
