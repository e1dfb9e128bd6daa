#pragma once
// One shop feature of a site: its orders, baskets and charges. Its members come with the shop
// subsystem; until then they raise. Virtual so that tests can hand out doubles.

#include "core/common/NotBuilt.h"

#include <memory>

namespace wq {

class Order;

class OrderProcessorFEature {
public:
    virtual ~OrderProcessorFEature() = default;
    // A new order of the shop by its id.
    virtual std::shared_ptr<Order> GetOrder(long orderId) {
        (void)orderId;
        RaiseNotBuilt("OrderProcessorFEature", "GetOrder");
    }
};

} // namespace wq
