#pragma once
// A delivery component: what does something for a paid order item (buys or renews a product, pays
// into an account). Components.CreateDeliveryComponent makes one for a feature of a delivery
// component and configures it with the visit's IUtility and that feature. The interface's own
// bodies do nothing (the questions answer false).

#include "core/common/NotBuilt.h"
#include "core/request/visit/Service.h"

#include <memory>
#include <string>
#include <utility>

namespace wq {

class Feature;
class IUtility;
class Order;
class OrderItem;
class Site;
class User;

class IDeliveryComponent {
public:
    virtual ~IDeliveryComponent() = default;
    // Whether the component's steps are built; an order refuses, before its first write, a payment or a delivery
    // run that would reach one that is not.
    virtual bool IsBuilt() const { return true; }
    // Keeps the service locator and the delivery feature.
    virtual void Configure(IUtility* utility, std::shared_ptr<Feature> feature) { (void)utility, (void)feature; }
    // Whether the item may be bought.
    virtual bool DoPrePurchase(Site& site, User& user, Order& order, OrderItem& orderItem) {
        (void)site, (void)user, (void)order, (void)orderItem;
        return false;
    }
    // Called in the request in which the order became fully paid; must be quick.
    virtual void DoPostPurchase(Order& order, OrderItem& orderItem) { (void)order, (void)orderItem; }
    // Does the work, in the background service; false when the item was not delivered.
    virtual bool ActionPostPurchase(Order& order, OrderItem& orderItem) {
        (void)order, (void)orderItem;
        return false;
    }
};

// The keeping of what Configure is given, shared by the delivery components.
class ConfiguredDeliveryComponent : public IDeliveryComponent {
public:
    void Configure(IUtility* utility, std::shared_ptr<Feature> feature) override {
        utility_ = utility;
        feature_ = std::move(feature);
    }
    ServicePtr<IUtility> Utility() const noexcept { return utility_; }
    const std::shared_ptr<Feature>& DeliveryFeature() const noexcept { return feature_; }

protected:
    // The post-purchase step of the components that deliver in the background: the item's comment emptied and its
    // failed flag cleared and written, then the DeliveryComponentRequest of the item queued (after the write, so that
    // the background run sees the reset item). Under a hold of the queue the request waits for the hold's commit.
    void ResetAndQueueDelivery(Order& order, OrderItem& orderItem);
    // The request element: SiteId (the visit's site), OrderProcessorFeatureId (the order's shop), OrderId and
    // OrderItemId, each a decimal number in double quotes, one blank between them, closed by " />".
    static std::string DeliveryRequestXml(long siteId, long orderProcessorFeatureId, long orderId, long orderItemId);

private:
    ServicePtr<IUtility> utility_; // not owned: the visit outlives its delivery components
    std::shared_ptr<Feature> feature_;
};

} // namespace wq
