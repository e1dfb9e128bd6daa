/*
 * Puts an order line back to its state before a failed delivery and queues a background request to
 * deliver it, an XML element that carries only the ids of site, feature, order and line.
 */
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/IDeliveryComponent.h"
#include "core/shop/Order.h"
#include "core/shop/OrderItem.h"
#include "core/sites/BackgroundService.h"
#include "core/sites/Site.h"

#include <string>

namespace wq {

// The values are all numbers, so nothing needs escaping inside the attributes.
std::string ConfiguredDeliveryComponent::DeliveryRequestXml(long siteId, long orderProcessorFeatureId, long orderId,
                                                            long orderItemId) {
    return "<DeliveryComponentRequest SiteId=\"" + std::to_string(siteId) + "\" OrderProcessorFeatureId=\"" +
           std::to_string(orderProcessorFeatureId) + "\" OrderId=\"" + std::to_string(orderId) + "\" OrderItemId=\"" +
           std::to_string(orderItemId) + "\" />";
}

void ConfiguredDeliveryComponent::ResetAndQueueDelivery(Order& order, OrderItem& orderItem) {
    orderItem.DeliveryComment("");
    orderItem.DeliveryFailed(false);
    // Stored before the request is queued, so that the background work does not meet the old
    // failure mark.
    orderItem.Update();
    auto utility = Utility();
    if (!utility || utility->IsShutDown()) {
        return; // the write failed and has ended the visit: nothing is queued
    }
    auto site = utility->Site();
    Visit* visit = utility->GetVisit();
    if (!site || !visit) {
        return;
    }
    visit->BackgroundService()->QueueRequest(
        DeliveryRequestXml(site->SiteId(), order.FeatureId(), order.OrderId(), orderItem.orderItemId()));
}

} // namespace wq
