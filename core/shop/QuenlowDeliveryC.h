#pragma once
// The delivery component of the mail-server purchase (component 1800): buys a licence of the product for the order
// item from the maker's purchase interface (QuenlowPurchase). Configured by Components.CreateDeliveryComponent with
// the IUtility and the delivery feature, whose settings name the reseller account ("ResellerUserName",
// "ResellerPassword") and where an item code's product request id is looked up ("FormFeatureId", "ItemIdFieldId",
// "ProductRequestIdFieldId").
//
// The purchase runs in the background: the post-purchase step resets the item and queues its request; the
// background run buys. A purchase refused or not answered fails the item (its comment the error code and message),
// sends the failure mail to the installation's failure-notice recipients and answers false, so that its request is
// set aside; a purchase made marks the item actioned with the installation tag in its comment. The comments are
// built by the XML layer, so that an outside text never breaks their markup.

#include "core/shop/IDeliveryComponent.h"

#include <memory>
#include <string>
#include <string_view>

namespace wq {

class QuenlowPurchase;

class QuenlowDeliveryC : public ConfiguredDeliveryComponent {
public:
    bool DoPrePurchase(Site& site, User& user, Order& order, OrderItem& orderItem) override;
    void DoPostPurchase(Order& order, OrderItem& orderItem) override;
    bool ActionPostPurchase(Order& order, OrderItem& orderItem) override;

    // ---- internal
    // A configured purchase filled from the order's shipping details, the item and the feature's settings, sent.
    std::shared_ptr<QuenlowPurchase> CreatePurchase(Order& order, OrderItem& orderItem);
    // The product request id of the item code from the form the settings name; 0 without one.
    long GetProductRequestId(std::string_view itemCode);
    // "<DeliveryComment><InstallationTag>tag</InstallationTag></DeliveryComment>".
    static std::string GetSuccessComment(std::string_view installationTag);
    // "<DeliveryComment><ErrorCode>code</ErrorCode><ErrorMessage>message</ErrorMessage></DeliveryComment>".
    static std::string GetFailureComment(long errorCode, std::string_view errorMessage);

private:
    void SendFailureMail(QuenlowPurchase& purchase, Order& order, OrderItem& orderItem);
};

} // namespace wq
