#pragma once
// One item of an order. Its members come with the shop subsystem; until then they raise. Virtual
// so that tests can hand out doubles.

#include "core/common/NotBuilt.h"

#include <string>

namespace wq {

class OrderItem {
public:
    virtual ~OrderItem() = default;
    // The feature of the delivery component that delivers the item.
    virtual long DeliveryFeatureId() { RaiseNotBuilt("OrderItem", "DeliveryFeatureId"); }
    // The delivery component has done its work for the item.
    virtual bool DeliveryActioned() { RaiseNotBuilt("OrderItem", "DeliveryActioned"); }
    // The delivery component failed for the item.
    virtual bool DeliveryFailed() { RaiseNotBuilt("OrderItem", "DeliveryFailed"); }
    // How many of the item the basket holds.
    virtual long quantity() { RaiseNotBuilt("OrderItem", "quantity"); }
    // The item's id within its order.
    virtual long orderItemId() { RaiseNotBuilt("OrderItem", "orderItemId"); }
    // The item's details document as XML text (the placed sale view's instance and parameter string, the choices).
    virtual std::string DetailsXml() { RaiseNotBuilt("OrderItem", "DetailsXml"); }
};

} // namespace wq
