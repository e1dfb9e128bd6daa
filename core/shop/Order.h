#pragma once
// One order of a shop. Its members come with the shop subsystem; until then they raise. Virtual so
// that tests can hand out doubles.

#include "core/common/NotBuilt.h"

#include <memory>

namespace wq {

class OrderItem;

class Order {
public:
    virtual ~Order() = default;
    // An item of the order by its id.
    virtual std::shared_ptr<OrderItem> GetOrderItem(long orderItemId) {
        (void)orderItemId;
        RaiseNotBuilt("Order", "GetOrderItem");
    }
};

} // namespace wq
