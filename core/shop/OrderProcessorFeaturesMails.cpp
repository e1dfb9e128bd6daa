// The mails of the shop's gateway-unavailable occasion: the site e-mail event the calling page names, fired for
// the order with the order's e-mail formatter.

#include "core/shop/OrderProcessorFeatures.h"

#include "core/common/NotBuilt.h"
#include "core/email/Emails.h"
#include "core/email/IEmailFormatter2.h"
#include "core/request/visit/IUtility.h"
#include "core/request/visit/Visit.h"
#include "core/shop/Basket.h"
#include "core/shop/Order.h"
#include "core/shop/OrderProcessorFEature.h"
#include "core/sites/ISiteEmailEvent.h"
#include "core/sites/Site.h"

namespace wq {

void OrderProcessorFeatures::SendWorldPayDownEmails2(long featureId, long emailEventId, long orderId) {
    // The order's formatter comes with the order subsystem: refuse before the first read while it is missing.
    RequireBuilt(*MakeOrder(Utility(), orderId), "Order", "GetOrderEmailFormatter");
    auto shop = GetOrderProcessorFeatureByFeatureId(featureId);
    auto basket = shop->GetBasketByOrderId(orderId);
    if (basket->OrderId() <= 0) {
        return;
    }
    auto order = shop->GetOrder(basket->OrderId());
    Visit* visit = Utility()->GetVisit();
    auto site = Utility()->Site();
    if (!visit || !site) {
        return;
    }
    auto event = visit->Emails()->GetSiteEmailEvent(site->SiteId(), emailEventId);
    auto formatter = order->GetOrderEmailFormatter(featureId);
    if (event && formatter) {
        event->Fire(*formatter);
    }
}

} // namespace wq
